/*
 * Keeps the clients hub and the clients window for the whole session. hub() makes the hub the
 * first time it is asked for, and the window factory passes that hub to each TFClientes it creates
 * and then runs every stored plug on it.
 */
#include "clients_resident.h"

#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"

namespace ravelmon::parties {

ClientsResident::ClientsResident(Session &s, const WindowRegistry &windows)
    : s_(s), window_([this, &windows](const OpenRequest &) {
          auto *w = new TFClientes(s_, hub(), &windows);
          for (const auto &plug : plugs_)
              plug(*w);
          return w;
      })
{
}

void ClientsResident::addPlug(Plug plug)
{
    plugs_.push_back(std::move(plug));
}

ClientsResident::~ClientsResident() = default;

ClientsHub &ClientsResident::hub()
{
    // The hub is created on first use, so other windows can reach it before the clients window
    // exists.
    if (!hub_)
        hub_ = std::make_unique<ClientsHub>(s_);
    return *hub_;
}

TFClientes &ClientsResident::window()
{
    return window_.window();
}

void ClientsResident::open(const OpenRequest &request)
{
    window_.open(request);
}

} // namespace ravelmon::parties
