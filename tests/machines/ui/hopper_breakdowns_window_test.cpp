#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "machines/hopper_ledger.h"
#include "machines/ui/hopper_check_window.h"
#include "machines/ui/ledger_pages.h"
#include "machines/ui/load_breakdown_window.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// A user on the hopper page of the machine window, through the program's own registrations.
class HopperBreakdowns : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo, IMEI, Hopper, HopperAut, FechaRevisado) "
                          "VALUES ('M001', 'B', '00010', 'MOD', 'EMP', 'SI', '3566', 100, 100, '2026-11-01')");
        execute(env.db(), "UPDATE Perundal SET HopperAutomatico = 0");
        registerWindows(windows, env.session());
    }
    // Opens the machine window on its hopper page and runs `onMachine` there, `onBreakdown` on
    // the breakdown window it opens.
    void run(const std::function<void(TFMaquinas &)> &onMachine, const std::function<void(QDialog &)> &onBreakdown)
    {
        ModalRunnerOverride runner([&](QDialog &d) {
            if (auto *m = qobject_cast<TFMaquinas *>(&d)) {
                onMachine(*m);
                m->finish();
            } else {
                onBreakdown(d);
            }
            return int(QDialog::Rejected);
        });
        windows.open(QStringLiteral("TFMaquinas"), OpenRequest{7, presets({{preset::Machine, QStringLiteral("M001")}})});
    }
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClicks(e, text);
    }

    test::TestEnv env;
    WindowRegistry windows;
};

TEST_F(HopperBreakdowns, AHopperCheckFromTheMachineWindowGoesToLedgerAndMachine)
{
    int opened = 0;
    run(
        [](TFMaquinas &m) {
            auto *fecha = m.findChild<QLineEdit *>(QStringLiteral("EditFechaRevisado"));
            ASSERT_TRUE(fecha && !fecha->actions().isEmpty());
            QAction *breakdown = fecha->actions().first();
            ASSERT_TRUE(breakdown->isEnabled());
            breakdown->trigger();
            EXPECT_EQ(m.maquinas().field("HopperAut").asMoney(), Money::fromDouble(45.5));
        },
        [&](QDialog &d) {
            auto *w = qobject_cast<TFDesgloseHopper *>(&d);
            ASSERT_TRUE(w);
            ++opened;
            EXPECT_EQ(w->check().mode(), HopperCheck::Mode::Machine);
            EXPECT_EQ(w->navigator()->visibleButtons(), nav::Insert | nav::Post | nav::Cancel);
            w->navigator()->click(DbNavigator::Insert);
            type(w->edit("Hopper2"), "40.5");     // "." enters ","
            EXPECT_EQ(w->edit("Hopper2")->text(), QStringLiteral("40,5"));
            type(w->edit("Hopper1"), "5x");       // letters are refused
            EXPECT_EQ(w->edit("Hopper1")->text(), QStringLiteral("5"));
            emit w->edit("Hopper1")->editingFinished();
            EXPECT_EQ(w->EditTotal->text(), QStringLiteral("45,50 €"));
            w->navigator()->click(DbNavigator::Post);
            EXPECT_EQ(env.msg().texts(), QStringList{});
            EXPECT_TRUE(w->close());
        });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(scalar(env.db(), "SELECT Concepto FROM Hopper").toString(), hopper::ChequeoHopper);
    EXPECT_EQ(Money::fromDb(scalar(env.db(), "SELECT Importe FROM Hopper")), Money::fromDouble(45.5));
    EXPECT_EQ(scalar(env.db(), "SELECT FechaRevisado FROM MAQUINAS").toDate(), env.session().today());
}

TEST_F(HopperBreakdowns, ALoadIsEnteredCoinByCoinOnTheCurrentVoucher)
{
    struct Case {
        const char *name;
        std::function<void(TFDesgloseCarga &)> act;
        int rows;
        QVariant debe;
    };
    const Case cases[] = {
        {"all_empty", [](TFDesgloseCarga &w) { w.BotonGrabar->click(); }, 1, 0.0},
        {"value_not_yet_left",
         [](TFDesgloseCarga &w) {
             type(w.edit("E1"), "12");
             emit w.edit("E1")->editingFinished();
             EXPECT_EQ(w.EditTotal->text(), QStringLiteral("12,00 €"));
             type(w.edit("E50"), "50");   // still in its edit
             w.BotonGrabar->click();
         },
         1, 62.0},
        {"cancel_drops_the_new_row", [](TFDesgloseCarga &w) { type(w.edit("E2"), "8"); w.BotonCancelar->click(); }, 0,
         QVariant()},
        // A coin's box showing what it refuses is said at "Grabar" and kept: no load without it.
        {"a_refused_value_is_said_and_kept",
         [this](TFDesgloseCarga &w) {
             type(w.edit("E1"), "12");
             type(w.edit("E50"), "1.2.3");
             w.BotonGrabar->click();
             QApplication::processEvents();
             EXPECT_EQ(env.msg().texts().size(), 1);
             EXPECT_NE(w.result(), int(QDialog::Accepted));
             EXPECT_EQ(w.edit("E50")->text(), QStringLiteral("1,2.3"));
             QTest::keyClick(w.edit("E50"), Qt::Key_Escape);
             w.BotonGrabar->click();
             EXPECT_EQ(w.result(), int(QDialog::Accepted));
         },
         1, 12.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env.msg().clear();
        execute(env.db(), "DELETE FROM CargasMaq");
        int rows = -1;
        QVariant debe;
        run(
            [&](TFMaquinas &m) {
                auto *page = m.findChild<LoadVouchersPage *>();
                ASSERT_TRUE(page);
                page->navigator()->click(DbNavigator::Insert);
                ASSERT_TRUE(page->BotonDesglose->isEnabled());
                // The "Carga" column of the grid opens it as its button does.
                auto *grid = page->findChild<DbGrid *>(QStringLiteral("GridVales"));
                ASSERT_TRUE(grid);
                emit grid->doubleClicked(grid->model()->index(0, 3));
                // Left for the machine window to store.
                rows = page->vouchers().isEditing() ? 1 : page->vouchers().recordCount();
                debe = page->vouchers().isEditing() ? page->vouchers().value("Debe") : QVariant();
                page->navigator()->click(DbNavigator::Cancel);
            },
            [&](QDialog &d) {
                auto *w = qobject_cast<TFDesgloseCarga *>(&d);
                ASSERT_TRUE(w);
                EXPECT_EQ(w->EditTotal->text(), QStringLiteral("0,00 €"));
                c.act(*w);
            });
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(Money::fromDb(debe), Money::fromDb(c.debe));
        EXPECT_EQ(debe.isNull(), c.debe.isNull());
    }
}

} // namespace
