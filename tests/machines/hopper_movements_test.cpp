/*
 * Drives the hopper movements window over machine M001, whose ledger holds a check of 100, a
 * collector load of 20 and a shortfall of 5, so its balances run 100, 120 and 115. Each test
 * builds a HopperMovements over the shared MAQUINAS dataset and shows it. It then types a movement
 * with newMovement and field writes, and saves, cancels or deletes. Checks cover the window state,
 * the Hopper rows as ledger() formats them, and the machine's Hopper, HopperAut and check fields.
 * The HopperAutomatico flag on Perundal decides whether saving a hopper check first closes the
 * period, and message boxes are answered in advance through the test environment.
 */
#include <gtest/gtest.h>

#include "machines/hopper_ledger.h"
#include "machines/hopper_movements.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// Builds amounts through Money::fromDouble, so expectations compare as Money and not as raw
// doubles.
Money eur(double v) { return Money::fromDouble(v); }

class HopperWindowRules : public ::testing::Test {
protected:
    // The machine and client rows must exist before the ledger rows are appended. rederive then
    // recomputes every balance of M001 from its rows. The dataset is opened last, so it reads the
    // machine as rederive left it.
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Hopper, HopperAut) "
                          "VALUES ('M001', 'B', '00010', 'MOD', 'EMP', 0, 0)");
        execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE')");
        HopperLedger h(env.db());
        h.appendRow("M001", QDate(2026, 11, 1), "CHEQUEO HOPPER", eur(100), "00010", "PC");
        h.appendRow("M001", QDate(2026, 11, 20), "CARGA DE RECAUDADOR", eur(20), "00010", "PC");
        h.appendRow("M001", QDate(2026, 11, 20), "FALTA EN RECAUDACION", eur(-5), "00010", "PC");
        h.rederive("M001");
        maquinas.open();
    }
    // Sets the flag on every Perundal row. A check saved with it on closes the period before it
    // records the count.
    void automatic(bool on) { execute(env.db(), "UPDATE Perundal SET HopperAutomatico = :a", {{":a", on ? 1 : 0}}); }
    QStringList ledger()
    {
        QStringList out;
        // Ordering by Fecha and then Id keeps rows of the same day in the order they were written,
        // as the expected lists assume. Each line is concept, amount, balance and user, with
        // amounts formatted by Money so they read as 100,00.
        SqlQuery q(env.db(), "SELECT Concepto, Importe, Saldo, Usuario FROM Hopper ORDER BY Fecha, Id");
        q.exec();
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), Money::fromDouble(q.value(1).toDouble()).toString(),
                                                     Money::fromDouble(q.value(2).toDouble()).toString(), q.value(3).toString());
        return out;
    }
    QVariant machine(const char *field)
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM MAQUINAS WHERE Codigo = 'M001'").arg(QLatin1String(field)));
    }
    void type(HopperMovements &w, const QString &concepto, double importe)
    {
        // newMovement enters Activo only when a movement may be created, so the helper stops here
        // rather than typing into a window at rest.
        w.newMovement();
        ASSERT_EQ(w.state(), HopperMovements::State::Activo);
        w.ledger().setValue("Concepto", concepto);
        w.ledger().setValue("Importe", importe);
    }

    test::TestEnv env;
    // Declared after env because its initializer uses env.db(), and members initialize in
    // declaration order.
    Dataset maquinas{env.db(), "MAQUINAS"};
};

} // namespace

// Opening the window only reads: what the ledger's writers stored is what it shows, and a
// Hopper other than the ledger's (as a previous version could leave it) stays as it is.
TEST_F(HopperWindowRules, ShowingReadsTheLedgerAndChangesNoFigure)
{
    // Moves the machine's Hopper to 60, away from the ledger's 115. Showing the window must
    // neither rederive nor save that figure.
    execute(env.db(), "UPDATE MAQUINAS SET Hopper = 60");
    const QStringList before = ledger();
    HopperMovements w(env.session(), maquinas);
    w.show();
    EXPECT_EQ(w.state(), HopperMovements::State::Reposo);
    EXPECT_EQ(machine("Hopper").toDouble(), 60.0);
    EXPECT_EQ(ledger(), before);
    // No closing rows exist yet, so the sum of closings is zero.
    EXPECT_EQ(w.sumaCierres(), Money());
    EXPECT_EQ(w.ledger().recordCount(), 3);
    EXPECT_EQ(w.clientName("00010"), QStringLiteral("BAR PEPE"));
}

TEST_F(HopperWindowRules, ACheckWithAutomaticClosingClosesThePeriodThenOpensTheNextWithTheCount)
{
    automatic(true);
    HopperMovements w(env.session(), maquinas);
    w.show();
    type(w, "CHEQUEO HOPPER", 130);
    // A new row is pre-filled with the logged-in user and a date, and both are checked before
    // anything is saved.
    EXPECT_EQ(w.ledger().field("Usuario").asString(), QStringLiteral("ANA"));
    EXPECT_EQ(w.ledger().field("Fecha").asDate(), QDate(2026, 12, 13));
    // Expected trace: the balance of 115 is closed by a REGULARIZACION HOPPER of -120, leaving -5,
    // and then by a CIERRE DE DIFERENCIA of 5 that brings it to 0. Only then is the count of 130
    // written, so the balance, Hopper and HopperAut all read 130, and sumaCierres reports the 5
    // that was closed.
    w.save();

    EXPECT_EQ(w.state(), HopperMovements::State::Reposo);
    EXPECT_EQ(ledger(), (QStringList{"CHEQUEO HOPPER 100,00 100,00 PC", "CARGA DE RECAUDADOR 20,00 120,00 PC",
                                     "FALTA EN RECAUDACION -5,00 115,00 PC", "REGULARIZACION HOPPER -120,00 -5,00 ANA",
                                     "CIERRE DE DIFERENCIA 5,00 0,00 ANA", "CHEQUEO HOPPER 130,00 130,00 ANA"}));
    EXPECT_EQ(machine("Hopper").toDouble(), 130.0);
    EXPECT_EQ(machine("HopperAut").toDouble(), 130.0);
    EXPECT_EQ(machine("FechaRevisado").toString(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(machine("HoraUltChequeo").toString(), QStringLiteral("00:00:00"));
    EXPECT_EQ(w.sumaCierres(), eur(5));
    // After the save the dataset is positioned on the new check, not on one of the closing rows
    // written before it.
    EXPECT_EQ(w.ledger().field("Concepto").asString(), QStringLiteral("CHEQUEO HOPPER"));   // on the new row
}

TEST_F(HopperWindowRules, ACheckWithoutAutomaticClosingOnlyRecordsTheCount)
{
    automatic(false);
    HopperMovements w(env.session(), maquinas);
    w.show();
    type(w, "CHEQUEO HOPPER", 90);
    w.save();
    // Without the flag no closing rows are written, so the three rows plus the check make four.
    EXPECT_EQ(ledger().size(), 4);
    EXPECT_EQ(machine("HopperAut").toDouble(), 90.0);
    // The count is what the hopper holds: not added to the 115 before it.
    EXPECT_EQ(machine("Hopper").toDouble(), 90.0);
}

TEST_F(HopperWindowRules, OtherMovementsLeaveTheCheckAloneAndMoveTheHopper)
{
    automatic(true);
    // HopperAut and FechaRevisado start at values that a movement other than a check must leave as
    // they are.
    execute(env.db(), "UPDATE MAQUINAS SET HopperAut = 77, FechaRevisado = '2026-11-01'");
    HopperMovements w(env.session(), maquinas);
    w.show();
    type(w, "CAMBIO DE MONEDAS", 12.5);
    w.save();
    EXPECT_EQ(ledger().size(), 4);
    EXPECT_EQ(machine("HopperAut").toDouble(), 77.0);
    EXPECT_EQ(machine("FechaRevisado").toString(), QStringLiteral("2026-11-01"));
    // 127.5 is the ledger's 115 plus the 12.5 typed: this concept adds its amount to the balance.
    EXPECT_EQ(machine("Hopper").toDouble(), 127.5);
}

TEST_F(HopperWindowRules, AFailedSaveWritesNeitherTheClosingNorTheRow)
{
    automatic(true);
    // The trigger refuses only the check row written by ANA. The fixture rows are by PC and the
    // closing rows carry other concepts, so the closings pass the trigger. The count of 3
    // afterwards shows that none of them remain.
    execute(env.db(), "CREATE TRIGGER refuse BEFORE INSERT ON Hopper WHEN NEW.Concepto = 'CHEQUEO HOPPER' AND NEW.Usuario = 'ANA' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    HopperMovements w(env.session(), maquinas);
    w.show();
    type(w, "CHEQUEO HOPPER", 130);
    EXPECT_THROW(w.save(), DbError);
    EXPECT_EQ(w.state(), HopperMovements::State::Activo);
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Hopper").toInt(), 3);
    EXPECT_EQ(machine("HopperAut").toDouble(), 0.0);
    // After the failed save the window stays Activo, and cancel is what returns it to rest.
    w.cancel();
    EXPECT_EQ(w.state(), HopperMovements::State::Reposo);
}

// A save that fails after the row is written (the machine's last check refused here; a server
// lost before the commit alike) writes nothing and leaves the movement being typed, in the
// ledger as it was: "Grabar" then stores it, once, with its closing.
TEST_F(HopperWindowRules, ASaveThatFailsAfterItsRowLeavesTheMovementToBeSavedAgain)
{
    automatic(true);
    // The trigger fails the machine's HopperAut update, which comes after the ledger rows. Rows
    // already written by this save must therefore not remain.
    execute(env.db(), "CREATE TRIGGER refuse BEFORE UPDATE OF HopperAut ON MAQUINAS BEGIN SELECT RAISE(ABORT, 'refused'); END");
    HopperMovements w(env.session(), maquinas);
    w.show();
    type(w, "CHEQUEO HOPPER", 130);
    EXPECT_THROW(w.save(), DbError);
    EXPECT_EQ(ledger().size(), 3);
    EXPECT_EQ(w.state(), HopperMovements::State::Activo);
    // The dataset is still inserting and keeps the typed 130, while recordCount stays at the three
    // stored rows.
    EXPECT_EQ(w.ledger().state(), DsState::Insert);
    EXPECT_EQ(w.ledger().recordCount(), 3);
    EXPECT_EQ(w.ledger().field("Importe").asMoney(), eur(130));

    execute(env.db(), "DROP TRIGGER refuse");
    // With the trigger dropped, the same typed movement saves once: two closing rows and the
    // check, six rows in all, with no second set of closings.
    w.save();
    EXPECT_EQ(w.state(), HopperMovements::State::Reposo);
    EXPECT_EQ(ledger(), (QStringList{"CHEQUEO HOPPER 100,00 100,00 PC", "CARGA DE RECAUDADOR 20,00 120,00 PC",
                                     "FALTA EN RECAUDACION -5,00 115,00 PC", "REGULARIZACION HOPPER -120,00 -5,00 ANA",
                                     "CIERRE DE DIFERENCIA 5,00 0,00 ANA", "CHEQUEO HOPPER 130,00 130,00 ANA"}));
    EXPECT_EQ(machine("HopperAut").toDouble(), 130.0);
    EXPECT_EQ(w.ledger().recordCount(), 6);
}

TEST_F(HopperWindowRules, DeletingAllRecomputesBeforeReportingSuccess)
{
    HopperMovements w(env.session(), maquinas);
    w.show();
    // Answering No leaves every row. Unlike deleteCurrent, no Abort escapes here.
    env.msg().answer(MsgResult::No);
    w.deleteAll();
    EXPECT_EQ(w.ledger().recordCount(), 3);

    env.msg().clear();
    env.msg().answer(MsgResult::Yes);
    w.deleteAll();
    // On Yes the window asks, deletes, recomputes and only then reports Done, so the two texts
    // arrive in that order.
    EXPECT_EQ(env.msg().texts(), (QStringList{QString::fromUtf8(HopperMovements::AskDeleteAll), QString::fromUtf8(HopperMovements::Done)}));
    EXPECT_EQ(w.ledger().recordCount(), 0);
    // With no rows left, the machine's Hopper rederives to zero and no closings remain.
    EXPECT_EQ(machine("Hopper").toDouble(), 0.0);
    EXPECT_EQ(w.sumaCierres(), Money());
}

TEST_F(HopperWindowRules, DeletingOneRowAsksAndRecomputes)
{
    HopperMovements w(env.session(), maquinas);
    w.show();
    // moveTo counts from zero, so index 1 is the collector load of 20, the row missing from the
    // list afterwards.
    w.ledger().moveTo(1);
    env.msg().answer(MsgResult::No);
    // Refusing the confirmation throws Abort and deletes nothing.
    EXPECT_THROW(w.deleteCurrent(), Abort);
    EXPECT_EQ(w.ledger().recordCount(), 3);
    env.msg().answer(MsgResult::Yes);
    w.deleteCurrent();
    EXPECT_EQ(w.ledger().recordCount(), 2);
    // Removing the 20 recomputes the later balance as 100 - 5 = 95, and the machine's Hopper
    // follows it.
    EXPECT_EQ(machine("Hopper").toDouble(), 95.0);
    EXPECT_EQ(ledger(), (QStringList{"CHEQUEO HOPPER 100,00 100,00 PC", "FALTA EN RECAUDACION -5,00 95,00 PC"}));
}

TEST_F(HopperWindowRules, NoNewMovementForAMachineInTheWarehouseOrTheScrapyard)
{
    // The same check runs for each of the two location codes that the test name calls the
    // warehouse and the scrapyard.
    for (const char *local : {"99999", "99998"}) {
        execute(env.db(), "UPDATE MAQUINAS SET Local = :l", {{":l", QString::fromLatin1(local)}});
        // The dataset is refreshed so the window reads the new Local.
        maquinas.refresh();
        HopperMovements w(env.session(), maquinas);
        w.show();
        EXPECT_FALSE(w.canCreate()) << local;
        // With canCreate false, newMovement does nothing and the window stays at rest.
        w.newMovement();
        EXPECT_EQ(w.state(), HopperMovements::State::Reposo);
    }
}
