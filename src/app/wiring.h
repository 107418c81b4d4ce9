#pragma once

#include "shell/main_window.h"
#include "shell/window_registry.h"

namespace ravelmon {

class Session;

// Ties the subsystems' windows to the main window: what the start-up shows, what the menu
// opens. Each subsystem adds its windows here as they are built.
class Wiring {
public:
    explicit Wiring(Session &s);
    shell::MainWindowHooks mainWindowHooks();
    // Windows that live for the whole run are made here, after the main window.
    void createResidentWindows(shell::TFMain &main);
    // Every window other windows and the menu can open, by class name.
    shell::WindowRegistry &windows() { return windows_; }

private:
    Session &s_;
    shell::WindowRegistry windows_;
};

} // namespace ravelmon
