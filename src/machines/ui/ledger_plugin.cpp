/*
 * Creates the three ledger pages on the machine window's machines dataset and hands them to the
 * window. It ties each page's ledgers to the page shown and refreshes the window's balances when a
 * saldo changes.
 */
#include "ledger_plugin.h"

#include "machines/ui/ledger_pages.h"
#include "machines/ui/machines_window.h"
#include "platform/session.h"
#include "platform/guarded.h"

namespace ravelmon::machines {

void plugLedgerPages(TFMaquinas &w, Session &s)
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
                // Rights are applied before each open of the expenses ledger.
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
    // Closing the window stores or drops each page's pending row and closes all three ledgers.
    QObject::connect(&w, &TFMaquinas::closed, gastos, [gastos, vales, cambios] {
        gastos->close();
        vales->close();
        cambios->close();
    });
    // Only expenses and vouchers report a saldo; the coin changes page declares no such signal.
    QObject::connect(gastos, &MachineExpensesPage::saldoChanged, &w, &TFMaquinas::showBalances);
    QObject::connect(vales, &LoadVouchersPage::saldoChanged, &w, &TFMaquinas::showBalances);
}

} // namespace ravelmon::machines
