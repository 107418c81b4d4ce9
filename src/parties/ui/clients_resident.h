#pragma once

#include <functional>
#include <memory>
#include <vector>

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

    // What other subsystems bring into the window (the collection pages...): each plug runs
    // once on the window when it is made, so this folder never links theirs.
    using Plug = std::function<void(TFClientes &)>;
    void addPlug(Plug plug);

    ClientsHub &hub();
    TFClientes &window();
    // What the registry's "TFClientes" does: the window's `open` with the opening's mode.
    void open(const OpenRequest &request);

private:
    Session &s_;
    std::unique_ptr<ClientsHub> hub_;
    std::vector<Plug> plugs_;
    // After the hub: the window refers to the hub's tables and goes first.
    Resident<TFClientes> window_;
};

} // namespace parties
} // namespace ravelmon
