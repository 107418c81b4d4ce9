#include "machines_windows.h"

#include <memory>

#include "machines/hopper_ledger.h"
#include "machines/installation_history.h"
#include "machines/machine_server_rows.h"
#include "machines/ui/client_chart_page.h"
#include "machines/ui/hopper_check_window.h"
#include "machines/ui/hopper_window.h"
#include "machines/ui/install_window.h"
#include "machines/ui/installation_history_window.h"
#include "machines/ui/ledger_pages.h"
#include "machines/ui/ledger_plugin.h"
#include "machines/ui/load_breakdown_window.h"
#include "machines/ui/machine_listings_windows.h"
#include "machines/ui/machine_search_window.h"
#include "machines/ui/machines_page.h"
#include "machines/ui/machine_controls_windows.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/manufacturers_window.h"
#include "machines/ui/models_window.h"
#include "machines/ui/replacement_window.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_resident.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

void addLedgerPages(TFMaquinas &w, Session &s, const WindowRegistry *windows)
{
    plugLedgerPages(w, s);
    // The load's breakdown opens on the voucher page's current row.
    auto *vales = w.findChild<LoadVouchersPage *>();
    if (vales && windows)
        bindOpener(vales->BotonDesglose, vales, windows, QStringLiteral("TFDesgloseCarga"), [windows, vales] {
            windows->open(QStringLiteral("TFDesgloseCarga"), OpenRequest{0, {}, vales});
        });
}

std::shared_ptr<MachinesHooks> registerWindows(WindowRegistry &windows, Session &s,
                                               const std::shared_ptr<parties::ClientsResident> &clients)
{
    auto hooks = std::make_shared<MachinesHooks>();
    // A moved machine's board follows it on the telemetry server, on a connection of its own.
    hooks->ubicacionTelemetria = [&s](const QString &maquina) { ActualizarUbicacionTelemetria(s, maquina); };
    // The machine window lives for the whole run: made on first opening, then kept.
    auto maquinas = std::make_shared<Resident<TFMaquinas>>([&windows, &s](const OpenRequest &) {
        auto *w = new TFMaquinas(s, windows, nullptr);
        addLedgerPages(*w, s, &windows);
        w->onResetTelemetry = [w] { w->hub().resetBoardCounters(); };
        w->onMassUpdate = [w](MassUpdate what) { w->hub().massUpdate(what); };
        return w;
    });
    windows.add(QStringLiteral("TFMaquinas"), residentOpener(maquinas));
    // The machine rows the clients' windows write (an authorisation assigned or withdrawn)
    // show in the machine window's table at once.
    if (clients)
        QObject::connect(&clients->hub(), &parties::ClientsHub::machineStored, &clients->hub(),
                         [maquinas, &s](const QString &codigo, const QStringList &fields) {
                             if (TFMaquinas *w = maquinas->get())
                                 guarded(s.msg(), [&] { syncMachineRecord(s.db(), &w->maquinas(), codigo, fields); });
                         });
    // The machine search is kept from one opening to the next; the destination search is
    // made for each.
    windows.add(QStringLiteral("TFBuscaMaquinas"), residentOpener<TFBuscaMaquinas>([&windows, &s](const OpenRequest &) {
                    return new TFBuscaMaquinas(s, &windows, false);
                }));
    windows.add(QStringLiteral("TFBuscaDestino"), freshOpener<TFBuscaMaquinas>([&windows, &s](const OpenRequest &r) {
                    return new TFBuscaMaquinas(s, &windows, true, r.parent);
                }));
    // The hopper ledger works on the machine window's record when that window shows its
    // machine, so the window sees the new hopper at once.
    windows.add(QStringLiteral("TFHopper"), [maquinas, &s](const OpenRequest &r) {
        TFMaquinas *w = maquinas->get();
        guarded(s.msg(), [&] { openHopperWindow(s, w ? &w->maquinas() : nullptr, r); });
    });
    // The alarm thresholds and the coin counters work on the machine window's own record.
    windows.add(QStringLiteral("TFAlarmaHopper"), [maquinas, &s](const OpenRequest &r) {
        TFMaquinas *w = maquinas->get();
        if (!w)
            return;
        auto *d = new TFAlarmaHopper(s, w->maquinas(), w->hub().browseOnly(), r.parent ? r.parent : w);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open(r);
    });
    windows.add(QStringLiteral("TFContadoresMaquina"), [maquinas, &s](const OpenRequest &r) {
        TFMaquinas *w = maquinas->get();
        if (!w)
            return;
        guarded(s.msg(), [&] {
            auto *d = new TFContadoresMaquina(s, w->maquinas(), w->hub().browseOnly(), r.parent ? r.parent : w);
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->open(r);
        });
    });
    // The hopper check breakdown keeps the machine window's record in step with what it stores.
    windows.add(QStringLiteral("TFDesgloseHopper"), [maquinas, &s](const OpenRequest &r) {
        TFMaquinas *w = maquinas->get();
        guarded(s.msg(), [&] {
            auto *d = new TFDesgloseHopper(s, r, w ? &w->maquinas() : nullptr, r.parent);
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->open(r);
        });
    });
    windows.add(QStringLiteral("TFDesgloseCarga"), [&s](const OpenRequest &r) {
        auto *page = qobject_cast<LoadVouchersPage *>(r.parent);
        if (!page)
            return;
        TFDesgloseCarga d(s, page->vouchers(), page);
        d.open(r);
    });

    // The installation dialog keeps the clients window's machines in step with what it writes,
    // and hands a moved machine's telemetry location to the hook of the moment.
    parties::ClientsResident *resident = clients.get();
    windows.add(QStringLiteral("TFInstala"), freshOpener<TFInstala>([&windows, &s, resident, hooks](const OpenRequest &r) {
                    Dataset *tabla = resident ? &resident->hub().TMaquinas() : nullptr;
                    auto ubicacion = [hooks](const QString &maquina) {
                        if (hooks->ubicacionTelemetria)
                            hooks->ubicacionTelemetria(maquina);
                    };
                    return new TFInstala(s, &windows, tabla, ubicacion, r.parent);
                }));
    if (clients)
        clients->addPlug([&s, &windows](parties::TFClientes &w) { plugMachinesPage(w, s, windows); });
    if (clients)
        clients->addPlug([&s](parties::TFClientes &w) { plugClientChartPage(w, s); });
    // The installation history of the opener's machine (modes 1 and 3) or client (mode 2).
    windows.add(QStringLiteral("TFHistoInstala"), freshOpener<TFHistoInstala>([&s](const OpenRequest &r) {
                    const QString code = (r.mode == InstallationHistory::Client ? r.preset(preset::Client) : r.preset(preset::Machine)).toString();
                    return new TFHistoInstala(s, r.mode, code, r.parent);
                }));
    windows.add(QStringLiteral("TFFabricantes"), freshOpener<TFFabricantes>([&s](const OpenRequest &r) {
                    return new TFFabricantes(s, r.parent);
                }));
    windows.add(QStringLiteral("TFMaquinaSust"), freshOpener<TFMaquinaSust>([&s](const OpenRequest &r) {
                    return new TFMaquinaSust(s, r.mode, r.preset(preset::Code).toString(), r.parent);
                }));
    windows.add(QStringLiteral("TFModelos"), freshOpener<TFModelos>([&s](const OpenRequest &r) { return new TFModelos(s, r.parent); }));
    // The collection listings' model filter: the type typed there narrows the list.
    windows.add(QStringLiteral("TFModelSel"), freshOpener<TFModelSel>([&s](const OpenRequest &r) {
                    return new TFModelSel(s, r.preset(preset::EditTipo).toString(), r.parent);
                }));

    // The machine, installation and location listings, made for each opening.
    windows.add(QStringLiteral("TFSelMaquinas"), freshOpener<TFSelMaquinas>([&windows, &s](const OpenRequest &r) {
                    return new TFSelMaquinas(s, &windows, r.parent);
                }));
    windows.add(QStringLiteral("TFSelInstala"), freshOpener<TFSelInstala>([&windows, &s](const OpenRequest &r) {
                    return new TFSelInstala(s, &windows, r.parent);
                }));
    return hooks;
}

} // namespace ravelmon::machines
