#include "parties_windows.h"

#include <QPointer>
#include <memory>

#include "parties/company_record.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/company_window.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

namespace {

// A window that lives for the whole run: made on its first opening, kept afterwards.
template <typename Window>
WindowRegistry::Opener resident(Session &s)
{
    auto window = std::make_shared<QPointer<Window>>();
    return [window, &s](const OpenRequest &request) {
        if (!*window)
            *window = new Window(s, request.parent);
        (*window)->open(request);
    };
}

} // namespace

std::shared_ptr<ClientsResident> registerWindows(WindowRegistry &registry, Session &s)
{
    // The company table's rules and the rights watch hold from the start, whether or not
    // the company window has been opened yet.
    installCompanyRules(s);

    registry.add(QStringLiteral("TFEmpresa"), resident<TFEmpresa>(s));

    // The clients window lives for the whole run too; its tables are made with it.
    auto clients = std::make_shared<ClientsResident>(s, registry);
    registry.add(QStringLiteral("TFClientes"), [clients](const OpenRequest &r) { clients->open(r); });
    return clients;
}

} // namespace ravelmon::parties
