#include "machines_windows.h"

#include <memory>

#include "machines/ui/hopper_window.h"
#include "machines/ui/ledger_plugin.h"
#include "machines/ui/machines_window.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

void addLedgerPages(TFMaquinas &w, Session &s, WindowRegistry &windows)
{
    plugLedgerPages(w, s, windows);
}

void registerWindows(WindowRegistry &windows, Session &s)
{
    registerHopperWindow(windows, s);
    // The machine window lives for the whole run: made on first opening, then kept.
    auto resident = std::make_shared<std::unique_ptr<TFMaquinas>>();
    windows.add(QStringLiteral("TFMaquinas"), [resident, &windows, &s](const OpenRequest &r) {
        if (!*resident) {
            *resident = std::make_unique<TFMaquinas>(s, windows, nullptr);
            addLedgerPages(**resident, s, windows);
        }
        (*resident)->openWith(r);
    });
}

} // namespace ravelmon::machines
