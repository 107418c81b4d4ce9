/*
 * Registers the breakdown windows under their names with the window registry, hooks a breakdowns
 * page into every clients window the clients resident builds, and then adds the breakdown sending
 * windows. The session and registry are captured by reference, so both must outlive every opener
 * and plug.
 */
#include "breakdown_windows.h"

#include "parties/ui/clients_resident.h"
#include "platform/ui/window_registry.h"
#include "service/ui/breakdown_listing_window.h"
#include "service/ui/breakdown_mail_window.h"
#include "service/ui/breakdowns_page.h"
#include "service/ui/breakdowns_window.h"

namespace ravelmon::service {

void registerBreakdownWindows(WindowRegistry &windows, Session &s, const std::shared_ptr<parties::ClientsResident> &clients)
{
    // The page is a QObject parented to the clients window, so it lives and dies with that window.
    clients->addPlug([&s, &windows](parties::TFClientes &w) { new BreakdownsPage(w, s, windows); });
    windows.add(QStringLiteral("TFAverias"), freshOpener<TFAverias>([&windows, &s](const OpenRequest &r) {
                    return new TFAverias(s, &windows, r.parent);
                }));
    windows.add(QStringLiteral("TFSelAverias"), freshOpener<TFSelAverias>([&windows, &s](const OpenRequest &r) {
                    return new TFSelAverias(s, &windows, r.parent);
                }));
    registerBreakdownSending(windows, s);
}

} // namespace ravelmon::service
