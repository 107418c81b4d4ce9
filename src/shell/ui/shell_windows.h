#pragma once

#include <memory>

#include "platform/ui/window_registry.h"
#include "shell/launchers.h"

namespace ravelmon {
class Session;
namespace shell {

class TFAyuda;
struct MainWindowHooks;

// The shell's own windows (help, users, look, notifications, remote assistance) and the
// launchers, kept for the whole run.
class ShellWindows {
public:
    explicit ShellWindows(Session &s);
    ~ShellWindows();

    void registerWindows(WindowRegistry &windows);
    // The menu, toolbar, quick access and background of the main window.
    void addMainWindowHooks(MainWindowHooks &hooks, const WindowRegistry &windows);
    Launchers &launchers() { return launchers_; }

private:
    Session &s_;
    Launchers launchers_;
    std::shared_ptr<Resident<TFAyuda>> ayuda_;
};

} // namespace shell
} // namespace ravelmon
