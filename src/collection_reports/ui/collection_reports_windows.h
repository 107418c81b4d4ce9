#pragma once

class QWidget;

namespace ravelmon {
class Session;
class WindowRegistry;
}

namespace ravelmon::collection_reports {

// The collection listings window, resident for the whole run; the bulletins; the company
// window's statistics page.
void registerWindows(WindowRegistry &windows, Session &s);

// The clients not collected in the control record's last days, as the start-up shows them: the
// listings window opens on type 3 for that period, previews it and closes (it stays open when
// nothing is found).
void showStartupListing(Session &s, const WindowRegistry &windows, QWidget *parent);

} // namespace ravelmon::collection_reports
