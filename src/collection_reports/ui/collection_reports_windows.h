#pragma once

namespace ravelmon {
class Session;
class WindowRegistry;
}

namespace ravelmon::collection_reports {

// The collection listings window, resident for the whole run.
void registerWindows(WindowRegistry &windows, Session &s);

} // namespace ravelmon::collection_reports
