#pragma once

namespace ravelmon {
class WindowRegistry;
class Session;
namespace service {

// Registers the windows of breakdowns and agenda that are built ("TFOperarios", the prospects and their listing).
void registerWindows(WindowRegistry &windows, Session &s);

} // namespace service
} // namespace ravelmon
