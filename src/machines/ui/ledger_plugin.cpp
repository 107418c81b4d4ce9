#include "ledger_plugin.h"

#include "machines/ui/hopper_window.h"
#include "machines/ui/ledger_pages.h"
#include "machines/ui/machines_window.h"
#include "platform/session.h"
#include "platform/ui/guarded.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

void plugLedgerPages(TFMaquinas &w, Session &s, WindowRegistry &windows)
{
    auto *gastos = new MachineExpensesPage(s, w.maquinas());
    auto *vales = new LoadVouchersPage(s, w.maquinas());
    auto *cambios = new CoinChangesPage(s, w.maquinas());
    w.setExpensesWidget(gastos);
    w.setLoadVouchersWidget(vales);
    w.setCoinChangesWidget(cambios);

    // Only the page shown keeps its ledgers open.
    QObject::connect(&w, &TFMaquinas::pageActivated, gastos, [&w, &s, gastos, vales, cambios](int page) {
        guarded(s.msg(), [&] {
            if (page == TFMaquinas::Financiero) {
                gastos->setEditable(w.expensesEditable());
                gastos->open();
            } else {
                gastos->close();
            }
            if (page == TFMaquinas::GestionHopper) {
                vales->open();
                cambios->open();
            } else {
                vales->close();
                cambios->close();
            }
            w.showBalances();
        });
    });
    QObject::connect(&w, &TFMaquinas::closed, gastos, [gastos, vales, cambios] {
        gastos->close();
        vales->close();
        cambios->close();
    });
    QObject::connect(gastos, &MachineExpensesPage::saldoChanged, &w, &TFMaquinas::showBalances);
    QObject::connect(vales, &LoadVouchersPage::saldoChanged, &w, &TFMaquinas::showBalances);

    // Opened from this window, the hopper ledger updates the record the window shows.
    windows.add(QStringLiteral("TFHopper"), [&w, &s](const OpenRequest &r) {
        guarded(s.msg(), [&] {
            openHopperWindow(s, &w.maquinas(), r.presets.value(QStringLiteral("Maquina")).toString(), r.parent);
        });
    });
}

} // namespace ravelmon::machines
