#include "parties_windows.h"

#include "parties/ui/clients_resident.h"
#include "platform/session.h"
#include "shell/window_registry.h"

namespace ravelmon::parties {

std::shared_ptr<ClientsResident> registerWindows(shell::WindowRegistry &registry, Session &s)
{
    // The clients window lives for the whole run: made on its first opening, then kept.
    auto clients = std::make_shared<ClientsResident>(s, registry);
    registry.add(QStringLiteral("TFClientes"), [clients](const shell::OpenRequest &r) { clients->open(r); });
    return clients;
}

} // namespace ravelmon::parties
