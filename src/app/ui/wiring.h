#pragma once

#include <memory>

#include "shell/ui/main_window.h"
#include "shell/ui/shell_windows.h"
#include "platform/ui/window_registry.h"

namespace ravelmon {

class Session;
namespace parties {
class ClientsResident;
}
namespace machines {
struct MachinesHooks;
}

// Ties the subsystems' windows to the main window: what the start-up shows, what the menu
// opens. Each subsystem adds its windows here as they are built.
class Wiring {
public:
    explicit Wiring(Session &s);
    ~Wiring();
    shell::MainWindowHooks mainWindowHooks();
    // Every window other windows and the menu can open, by class name.
    WindowRegistry &windows() { return windows_; }
    // The clients window and its tables, which other windows work on.
    parties::ClientsResident &clients() { return *clients_; }
    // What the machines windows call in other subsystems.
    machines::MachinesHooks &machinesHooks() { return *machines_; }

private:
    Session &s_;
    WindowRegistry windows_;
    std::unique_ptr<shell::ShellWindows> shell_;
    std::shared_ptr<parties::ClientsResident> clients_;
    std::shared_ptr<machines::MachinesHooks> machines_;
};

} // namespace ravelmon
