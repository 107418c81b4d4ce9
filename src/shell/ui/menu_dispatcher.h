#pragma once

#include <QString>
#include <functional>

#include "shell/menu_entries.h"

class QWidget;

namespace ravelmon {
class WindowRegistry;
class Session;
namespace shell {


enum class RunResult {
    Opened,        // the window opened (or the program started)
    Refused,       // the access test failed; its message was shown
    Unavailable,   // the window is not part of this build yet
    Stopped,       // a condition of the entry stopped it, with its message
    Quit,          // the main window is to close
};

// Runs the entries of the main menu, the toolbar and the quick-access buttons: the access
// test, the entry's own condition, then the window with its mode and presets.
class MenuDispatcher {
public:
    MenuDispatcher(Session &s, const WindowRegistry &windows) : s_(s), windows_(windows) {}

    // False for an entry whose window is not registered (and for hidden entries).
    bool available(const MenuEntry &e) const;
    RunResult run(const MenuEntry &e, QWidget *parent = nullptr);
    RunResult run(const QString &entryId, QWidget *parent = nullptr);

    // What the main window does for the entries that open no window.
    std::function<void()> quit;
    std::function<void()> dailyMonitor;
    // The pending device-data check stops while the device import is open and runs after.
    std::function<void()> stopPendingCheck;
    std::function<void()> startPendingCheck;

    static constexpr const char *CompanyIncomplete = "Empresa y Cif deden estar cumplimentados en la ficha de Empresa";

private:
    bool companyHasCif();
    Session &s_;
    const WindowRegistry &windows_;
};

} // namespace shell
} // namespace ravelmon
