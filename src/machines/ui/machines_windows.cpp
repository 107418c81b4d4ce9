#include "machines_windows.h"

#include <memory>

#include "machines/ui/hopper_window.h"
#include "machines/ui/ledger_plugin.h"
#include "machines/ui/machine_search_window.h"
#include "machines/ui/machines_window.h"
#include "platform/session.h"
#include "platform/guarded.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

void addLedgerPages(TFMaquinas &w, Session &s)
{
    plugLedgerPages(w, s);
}

void registerWindows(WindowRegistry &windows, Session &s)
{
    // The machine window lives for the whole run: made on first opening, then kept.
    auto maquinas = std::make_shared<Resident<TFMaquinas>>([&windows, &s](const OpenRequest &) {
        auto *w = new TFMaquinas(s, windows, nullptr);
        addLedgerPages(*w, s);
        return w;
    });
    windows.add(QStringLiteral("TFMaquinas"), residentOpener(maquinas));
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
}

} // namespace ravelmon::machines
