#include "clients_resident.h"

#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

ClientsResident::ClientsResident(Session &s, const WindowRegistry &windows) : s_(s), windows_(windows) {}

ClientsResident::~ClientsResident()
{
    // The window refers to the hub's tables: it goes first.
    window_.reset();
    hub_.reset();
}

ClientsHub &ClientsResident::hub()
{
    if (!hub_)
        hub_ = std::make_unique<ClientsHub>(s_);
    return *hub_;
}

TFClientes &ClientsResident::window()
{
    if (!window_)
        window_ = std::make_unique<TFClientes>(s_, hub(), &windows_);
    return *window_;
}

void ClientsResident::open(const OpenRequest &request)
{
    window().run(request);
}

} // namespace ravelmon::parties
