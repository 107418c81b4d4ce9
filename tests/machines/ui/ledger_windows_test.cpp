/*
 * Tests the hopper window (TFHopper) and the ledger pages for load vouchers, coin changes and
 * machine expenses, driven the way a user drives them: buttons, navigators and keyboard. The
 * fixture logs in a user and gives machine M001 two hopper movements. It opens the MAQUINAS
 * dataset only after those rows are written and rederived, so every window starts from the same
 * balance. Message boxes are answered and recorded through the test environment's scripted
 * messages. The checks cover button states in the Reposo and Activo states, the save question on
 * closing, opening through the window registry, printing, and which ledger the machine window
 * keeps open as its page changes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QTimer>

#include "machines/hopper_ledger.h"
#include "machines/hopper_movements.h"
#include "machines/machine_ledgers.h"
#include "machines/ui/machines_windows.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/hopper_window.h"
#include "machines/ui/ledger_pages.h"
#include "platform/ui/mi_previo.h"
#include "platform/dataset.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace ledger_windows_test {

class LedgerWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows are built from env.session(), so the user has to be added and logged in before
        // any test body runs.
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Hopper) VALUES ('M001', 'B', '00010', 'MOD', 'EMP', 0)");
        HopperLedger h(env.db());
        h.appendRow("M001", QDate(2026, 11, 1), "CHEQUEO HOPPER", Money::fromInt(100), "00010", "PC");
        h.appendRow("M001", QDate(2026, 11, 2), "CIERRE DE DIFERENCIA", Money::fromInt(-4), "00010", "PC");
        // Later expected values are traced from these two rows. 100 − 4 gives 96, so a movement of
        // 10 leaves 106 and a voucher of 25 leaves 121.
        h.rederive("M001");
        // Opened after rederive, so the dataset reads the machine row as the two movements left
        // it.
        maquinas.open();
    }
    test::TestEnv env;
    // Members are initialised in declaration order, and this initialiser calls env.db(), so it has
    // to stay below env.
    Dataset maquinas{env.db(), "MAQUINAS"};
};

} // namespace

TEST_F(LedgerWindows, HopperWindowButtonsFollowItsTwoStates)
{
    TFHopper w(env.session(), maquinas);
    auto *nuevo = w.button("BotonNuevo");
    auto *grabar = w.button("BotonGrabar");
    auto *imprimir = w.button("BotonImprimir");
    ASSERT_TRUE(nuevo && grabar && imprimir);
    EXPECT_TRUE(nuevo->isEnabled());
    EXPECT_FALSE(grabar->isEnabled());
    EXPECT_TRUE(imprimir->isEnabled());
    // Only the CIERRE DE DIFERENCIA row is summed here. The 100 of the CHEQUEO HOPPER row does not
    // count toward it, which gives -4,00.
    EXPECT_EQ(w.findChild<QLineEdit *>("EditSumaCierres")->text(), QStringLiteral("-4,00"));
    EXPECT_TRUE(w.findChild<QLineEdit *>("EditImporte")->isReadOnly());

    // Nuevo moves the window from Reposo to Activo, and the asserts below check that each button's
    // state flips with it.
    nuevo->click();
    EXPECT_EQ(w.movements().state(), HopperMovements::State::Activo);
    EXPECT_FALSE(nuevo->isEnabled());
    EXPECT_TRUE(grabar->isEnabled());
    EXPECT_FALSE(imprimir->isEnabled());   // not while a movement is being typed
    EXPECT_FALSE(w.findChild<QLineEdit *>("EditImporte")->isReadOnly());
    // The values are set on the ledger dataset directly rather than typed, so this step only
    // exercises Grabar.
    w.movements().ledger().setValue("Concepto", "CARGA DE RECAUDADOR");
    w.movements().ledger().setValue("Importe", 10.0);
    grabar->click();
    EXPECT_EQ(w.movements().state(), HopperMovements::State::Reposo);
    // The stored hopper is 96 + 10 = 106.
    EXPECT_EQ(scalar(env.db(), "SELECT Hopper FROM MAQUINAS").toDouble(), 106.0);
    // The two seeded movements plus the one just saved give 3 rows.
    EXPECT_EQ(w.grid()->model()->rowCount(), 3);
}

// Closing with a movement being typed asks; Cancelar keeps the window and the movement, No
// drops it, Sí stores it as typed, the date still in its edit included.
TEST_F(LedgerWindows, ClosingTheHopperWindowWithAMovementBeingTypedAsksWhetherToSaveIt)
{
    // Each case gives the answer queued before closing, whether the window should still be visible
    // afterwards, and the Hopper row count expected after that answer.
    const struct {
        MsgResult answer;
        bool staysOpen;
        int rows;
    } cases[] = {{MsgResult::Cancel, true, 2}, {MsgResult::No, false, 2}, {MsgResult::Yes, false, 3}};
    TFHopper w(env.session(), maquinas);
    // One window is reused for all three cases. After Cancel the movement is still Activo, so the
    // typing block below is skipped for the next case.
    for (const auto &c : cases) {
        w.show();
        if (w.movements().state() != HopperMovements::State::Activo) {
            w.button("BotonNuevo")->click();
            auto *importe = w.findChild<QLineEdit *>("EditImporte");
            // selectAll makes the typed amount replace the edit's content instead of being
            // appended to it.
            importe->selectAll();
            QTest::keyClicks(importe, "12,5");
            // The date last: the cursor is still in its edit when the window closes.
            auto *fecha = w.findChild<QLineEdit *>("EditFecha");
            fecha->setFocus();
            fecha->selectAll();
            // Digits only, read as day, month, year: 05122026 becomes 2026-12-05, as the check
            // after the loop shows.
            QTest::keyClicks(fecha, "05122026");
        }
        // The answer is queued before close() because closing is what raises the question.
        env.msg().answer(c.answer);
        w.close();
        EXPECT_EQ(env.msg().last(), QStringLiteral("¿Desea guardar los cambios?"));
        EXPECT_EQ(w.isVisible(), c.staysOpen) << int(c.answer);
        EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Hopper").toInt(), c.rows) << int(c.answer);
        if (!c.staysOpen)
            w.movements().show();   // the next case opens the window again
    }
    // Only the Yes case stored a row. Its date comes from the date edit, which still held focus at
    // the moment of closing.
    EXPECT_EQ(scalar(env.db(), "SELECT Fecha FROM Hopper WHERE Importe = 12.5").toDate(), QDate(2026, 12, 5));
    // Nothing being typed: it closes without a question.
    const int asked = env.msg().texts().size();
    w.show();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(env.msg().texts().size(), asked);
}

TEST_F(LedgerWindows, HopperWindowIsRegisteredAndOpensForAMachineCode)
{
    WindowRegistry windows;
    registerWindows(windows, env.session());
    QStringList shown;
    // The override stands in for running each modal dialog. It records the closings sum of every
    // TFHopper shown and returns Rejected, so nothing blocks.
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *h = qobject_cast<TFHopper *>(&d))
            shown << h->findChild<QLineEdit *>("EditSumaCierres")->text();
        return int(QDialog::Rejected);
    });
    OpenRequest r;
    r.presets = presets({{preset::Machine, QStringLiteral("M001")}});
    EXPECT_TRUE(windows.open("TFHopper", r));
    r.presets = presets({{preset::Machine, QStringLiteral("NADA")}});
    windows.open("TFHopper", r);   // no such machine: nothing shows
    // A single entry shows that only the M001 request produced a window.
    EXPECT_EQ(shown, QStringList{QStringLiteral("-4,00")});
}

TEST_F(LedgerWindows, VoucherPageWorksThroughItsNavigatorAndOnlyForHopperTypes)
{
    LoadVouchersPage page(env.session(), maquinas);
    page.open();
    int balances = 0;
    // Counts saldoChanged emissions, so the test can see that posting a voucher reported a new
    // balance.
    QObject::connect(&page, &LoadVouchersPage::saldoChanged, [&] { ++balances; });
    page.navigator()->click(DbNavigator::Insert);
    page.vouchers().setValue("Debe", 25.0);
    page.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(page.ledger().saldoActual(), Money::fromInt(25));
    // Posting the voucher also moves the machine's hopper: 96 + 25 = 121.
    EXPECT_EQ(scalar(env.db(), "SELECT Hopper FROM MAQUINAS").toDouble(), 121.0);
    EXPECT_GT(balances, 0);

    // The navigator is disabled for type A and enabled again for type R.
    page.setMachineType("A");
    EXPECT_FALSE(page.navigator()->isEnabled());
    page.setMachineType("R");
    EXPECT_TRUE(page.navigator()->isEnabled());
}

TEST_F(LedgerWindows, CoinChangePageRefusesAnUnbalancedChangeThroughItsNavigator)
{
    CoinChangesPage page(env.session(), maquinas);
    page.open();
    page.navigator()->click(DbNavigator::Insert);
    // A 20 in IMP20R with nothing set against it is refused as unbalanced.
    page.ledger().dataset().setValue("IMP20R", 20.0);
    page.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(CoinChanges::NotBalanced)});
    // After the refusal the record stays in Insert, so the typed values are kept for correction.
    EXPECT_EQ(page.ledger().dataset().state(), DsState::Insert);
    // Adding 20 in IMP2C balances the 20 in IMP20R, and the post now stores one record.
    page.ledger().dataset().setValue("IMP2C", 20.0);
    page.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(page.ledger().dataset().recordCount(), 1);
}

TEST_F(LedgerWindows, ExpensesPageHidesItsNavigatorWhenBrowseOnly)
{
    MachineExpensesPage page(env.session(), maquinas);
    page.open();
    // The page must be shown, because isVisible() stays false for a child of a hidden window.
    page.show();
    page.setEditable(false);
    EXPECT_FALSE(page.navigator()->isVisible());
    page.setEditable(true);
    EXPECT_TRUE(page.navigator()->isVisible());
}

// An expense typed by keyboard (Tab walks Fecha, Concepto, Debe, Haber in order) and the page
// closed before the navigator's post: the row is stored as typed, the date still in its edit.
TEST_F(LedgerWindows, ExpensesTypedByKeyboardAreStoredWhenThePageCloses)
{
    MachineExpensesPage page(env.session(), maquinas);
    page.open();
    page.show();
    // keyClicks below aims at QApplication::focusWidget(), which only follows focus inside the
    // active window.
    QApplication::setActiveWindow(&page);
    page.navigator()->click(DbNavigator::Insert);
    auto *fecha = page.findChild<QLineEdit *>("EditFecha");
    ASSERT_NE(fecha, nullptr);
    fecha->setFocus();
    // 12.5 is typed with a dot but stored as 12,50. The first date is replaced further down.
    const char *typed[] = {"05/11/2026", "REPARACION", "12.5", "2"};
    // Each value goes to whichever field has focus, and the Tab after it moves focus to the next
    // field.
    for (const char *t : typed) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(t));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Retyping the date after the Tab walk leaves the cursor in the date edit, and the stored
    // 2026-11-06 comes from this text, not from 05/11/2026.
    fecha->setFocus();
    fecha->selectAll();
    QTest::keyClicks(fecha, QStringLiteral("06112026"));   // still in the edit when the page closes
    // Closing without the navigator's Post still stores the row and asks nothing, as the empty
    // message list shows.
    page.close();
    EXPECT_EQ(env.msg().texts(), QStringList{});
    SqlQuery q(env.db(), QStringLiteral("SELECT Fecha, Concepto, Debe, Haber FROM GastosMaq"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(2026, 11, 6));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("REPARACION"));
    EXPECT_EQ(Money::fromDb(q.value(2)).toString(), QStringLiteral("12,50"));
    EXPECT_EQ(Money::fromDb(q.value(3)).toString(), QStringLiteral("2,00"));
}

TEST(LedgerPagesInTheMachineWindow, PagesOpenWithTheirPageAndAVoucherMovesTheShownHopper)
{
    test::TestEnv env;
    env.addUser("ANA", 5);
    env.login("ANA");
    // Machine 0001 starts with a stored hopper of 0. After the one 100 movement below is
    // rederived, the voucher posted later brings it to 150.
    execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo, Hopper) "
                      "VALUES ('0001', 'B', '00010', 'M', 'E', 'SI', 0)");
    HopperLedger h(env.db());
    h.appendRow("0001", QDate(2026, 11, 1), "CARGA INICIAL", Money::fromInt(100), "00010", "PC");
    h.rederive("0001");
    WindowRegistry windows;
    registerWindows(windows, env.session());
    TFMaquinas w(env.session(), windows);
    // Adds the ledger pages to the machine window, so they can be found below as its children.
    addLedgerPages(w, env.session());
    auto *vales = w.findChild<LoadVouchersPage *>();
    auto *gastos = w.findChild<MachineExpensesPage *>();
    ASSERT_TRUE(vales && gastos);

    OpenRequest r;
    r.mode = 6;   // hopper management page
    // Only the page chosen by the mode opens its ledger: the vouchers ledger is open and the
    // expenses ledger is not.
    w.prepare(r);
    EXPECT_TRUE(vales->ledger().isOpen());
    EXPECT_FALSE(gastos->ledger().isOpen());

    vales->navigator()->click(DbNavigator::Insert);
    vales->vouchers().setValue("Debe", 50.0);
    vales->navigator()->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{});
    // The machine window's own record shows 100 + 50 = 150, and the vouchers balance label shows
    // 50,00.
    EXPECT_EQ(w.maquinas().field("Hopper").asMoney(), Money::fromInt(150));
    EXPECT_EQ(w.findChild<QLabel *>("SaldoVales")->text(), QStringLiteral("50,00"));

    // Changing page closes the vouchers ledger and opens the expenses one, and finish() then
    // closes that one too.
    w.pages()->setCurrentIndex(TFMaquinas::Financiero);
    EXPECT_FALSE(vales->ledger().isOpen());
    EXPECT_TRUE(gastos->ledger().isOpen());
    w.finish();
    EXPECT_FALSE(gastos->ledger().isOpen());
}

// "Imprimir": the balance is worked out again, then the ledger is previewed; an empty ledger
// shows no preview at all.
TEST_F(LedgerWindows, HopperWindowPrintsTheLedgerWithItsBalanceRecomputed)
{
    TFHopper w(env.session(), maquinas);
    // With every stored balance cleared, the printed balances can only come from recomputing them.
    execute(env.db(), "UPDATE Hopper SET Saldo = NULL");
    QStringList arrastre;
    int previews = 0;
    // The click does not return while the preview is open. The timer finds the preview once it is
    // visible and printable, collects the text items whose left edge lies strictly between 176 and
    // 178, and closes it so the click can return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<report::TFMiPrevio *>(top); p && p->isVisible() && p->printEnabled()) {
                ++previews;
                for (const auto &page : p->document()->pages)
                    for (const auto &i : page.items)
                        if (i.kind == report::PageItem::Kind::Text && i.rect.left() > 176 && i.rect.left() < 178)
                            arrastre << i.text;
                p->close();
            }
    });
    poll.start(10);
    w.button("BotonImprimir")->click();
    EXPECT_EQ(previews, 1);
    // A heading followed by the running balance after each row: 100, then 100 − 4 = 96.
    EXPECT_EQ(arrastre, (QStringList{"Arrastre", "100,00", "96,00"}));

    // With the ledger emptied, the second print shows no preview and no message.
    execute(env.db(), "DELETE FROM Hopper");
    w.button("BotonImprimir")->click();
    poll.stop();
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(env.msg().shown().empty());
}
