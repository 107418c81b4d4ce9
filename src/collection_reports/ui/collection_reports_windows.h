#pragma once

namespace ravelmon {
class Session;
class WindowRegistry;
}

namespace ravelmon::collection_reports {

// The collection listings window, resident for the whole run; the bulletins; the company
// window's statistics page.
void registerWindows(WindowRegistry &windows, Session &s);

} // namespace ravelmon::collection_reports
