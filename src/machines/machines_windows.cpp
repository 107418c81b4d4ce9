#include "machines_windows.h"

#include <memory>

#include "machines/ui/machines_window.h"
#include "platform/session.h"
#include "shell/window_registry.h"

namespace ravelmon::machines {

void addLedgerPages(TFMaquinas &w, Session &s, shell::WindowRegistry &windows)
{
    // The expenses grid goes into w.setExpensesWidget(...), the load vouchers into
    // w.setLoadVouchersWidget(...) and the coin changes into w.setCoinChangesWidget(...).
    Q_UNUSED(w);
    Q_UNUSED(s);
    Q_UNUSED(windows);
}

void registerWindows(shell::WindowRegistry &windows, Session &s)
{
    // The machine window lives for the whole run: made on first opening, then kept.
    auto resident = std::make_shared<std::unique_ptr<TFMaquinas>>();
    windows.add(QStringLiteral("TFMaquinas"), [resident, &windows, &s](const shell::OpenRequest &r) {
        if (!*resident) {
            *resident = std::make_unique<TFMaquinas>(s, windows, nullptr);
            addLedgerPages(**resident, s, windows);
        }
        (*resident)->openWith(r);
    });
}

} // namespace ravelmon::machines
