#pragma once

#include <QPointer>
#include <memory>

class QWidget;

#include "shell/launchers.h"

namespace ravelmon {
class WindowRegistry;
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
    // The help window, made on first use.
    TFAyuda &ayuda(QWidget *parent);

private:
    Session &s_;
    Launchers launchers_;
    QPointer<TFAyuda> ayuda_;
};

} // namespace shell
} // namespace ravelmon
