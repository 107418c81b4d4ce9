#include "parties_windows.h"

#include "parties/company_record.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/company_window.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

std::shared_ptr<ClientsResident> registerWindows(WindowRegistry &registry, Session &s)
{
    // The company table's rules and the rights watch hold from the start, whether or not
    // the company window has been opened yet.
    installCompanyRules(s);

    registry.add(QStringLiteral("TFEmpresa"),
                 residentOpener<TFEmpresa>([&s](const OpenRequest &r) { return new TFEmpresa(s, r.parent); }));

    // The clients window lives for the whole run too; its tables are made with it.
    auto clients = std::make_shared<ClientsResident>(s, registry);
    registry.add(QStringLiteral("TFClientes"), [clients](const OpenRequest &r) { clients->open(r); });
    return clients;
}

} // namespace ravelmon::parties
