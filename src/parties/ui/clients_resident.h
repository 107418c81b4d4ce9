#pragma once

#include <memory>

#include "platform/ui/window_registry.h"

namespace ravelmon {
class Session;
namespace parties {

class ClientsHub;
class TFClientes;

// The clients window and its working tables, kept for the whole run. The window is a
// resident like any other, made on its first opening; the tables are made on first use, so
// the new-collection, cash-count and installation windows can work on the current client and
// machine through `hub()` before the window ever shows.
class ClientsResident {
public:
    ClientsResident(Session &s, const WindowRegistry &windows);
    ~ClientsResident();

    ClientsHub &hub();
    TFClientes &window();
    // What the registry's "TFClientes" does: the window's `open` with the opening's mode.
    void open(const OpenRequest &request);

private:
    Session &s_;
    std::unique_ptr<ClientsHub> hub_;
    // After the hub: the window refers to the hub's tables and goes first.
    Resident<TFClientes> window_;
};

} // namespace parties
} // namespace ravelmon
