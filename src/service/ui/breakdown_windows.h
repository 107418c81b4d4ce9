#pragma once

#include <memory>

namespace ravelmon {
class Session;
class WindowRegistry;
namespace parties {
class ClientsResident;
}
namespace service {

// The breakdown window ("TFAverias"), the breakdown listings ("TFSelAverias") and the clients
// window's breakdowns page.
void registerBreakdownWindows(WindowRegistry &windows, Session &s, const std::shared_ptr<parties::ClientsResident> &clients);

} // namespace service
} // namespace ravelmon
