#pragma once

#include <QPointer>
#include <memory>

namespace ravelmon {
class WindowRegistry;
struct OpenRequest;
class Session;
namespace parties {

class ClientsHub;
class TFClientes;

// The clients window and its working tables, kept for the whole run. The window is made on
// its first opening; the tables on first use, so the new-collection, cash-count and
// installation windows can work on the current client and machine through `hub()`.
class ClientsResident {
public:
    ClientsResident(Session &s, const WindowRegistry &windows);
    ~ClientsResident();

    ClientsHub &hub();
    TFClientes &window();
    // Shows the window modally with the opening's mode; the mode is not kept afterwards.
    void open(const OpenRequest &request);

private:
    Session &s_;
    const WindowRegistry &windows_;
    std::unique_ptr<ClientsHub> hub_;
    std::unique_ptr<TFClientes> window_;
};

} // namespace parties
} // namespace ravelmon
