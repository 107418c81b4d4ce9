/*
 * Tests HopperCheck, which totals the hopper amounts of a counters row and stores a check. In
 * Machine mode it shows the machine's last check row and starts new rows from it. Posting then
 * writes the ledger rows, with a closing when automatic hopper is on, updates the machine and
 * hands the total to the caller. In CashCount mode it edits the row of a count, writes no ledger
 * rows, changes the machine only when asked, and refuses another client's row.
 */
#include <gtest/gtest.h>

#include "machines/hopper_check.h"
#include "machines/hopper_ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/test_env.h"

namespace ravelmon {
// Lets gtest print Money values as their formatted text in failure messages.
inline void PrintTo(const Money &m, std::ostream *os) { *os << m.toString().toStdString(); }
}

using namespace ravelmon;
using namespace ravelmon::machines;
using Mode = HopperCheck::Mode;

namespace {

const QString M = QStringLiteral("M001");
const QString L = QStringLiteral("00010");
const QDate lastCheck(2026, 11, 1);
const QDate today(2026, 12, 13);   // the test clock's

TEST(HopperCheckTotal, SumsTheAmountsShownAndStoresTheShownTotalToTheCent)
{
    struct Case {
        const char *name;
        QVariantMap row;
        QString shown;
        double stored;
    };
    // Each case is totalled, formatted and parsed back: third_decimal shows 1234.567 as 1.234,57
    // and stores 1234.57, null amounts are skipped and negatives subtract.
    const Case cases[] = {
        {"empty", {}, "0,00 €", 0},
        {"coins_and_notes", {{"Hopper010", 1.5}, {"Hopper2", 40.0}, {"Hopper50", 100.0}}, "141,50 €", 141.5},
        {"negative_lowers", {{"Hopper1", 30.0}, {"Hopper5", -10.0}}, "20,00 €", 20},
        {"third_decimal", {{"Hopper20", 1234.567}}, "1.234,57 €", 1234.57},
        {"empty_amounts_skipped", {{"Hopper010", QVariant()}, {"Hopper020", 0.2}}, "0,20 €", 0.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // storedTotal is given the shown text, not the raw total, so the value stored is the one
        // the user saw.
        const QString shown = HopperCheck::shownTotal(HopperCheck::total(c.row));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(HopperCheck::storedTotal(shown), Money::fromDouble(c.stored));
    }
}

// A machine last checked on 1 November (a counters row of that day, a ledger with its check
// point, a collector's load and a shortfall since: a Hopper of 115).
void seed(Database &db)
{
    {
        execute(db, "INSERT INTO Clientes (Codigo, Local) VALUES (:l, 'BAR')", {{":l", L}});
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Hopper, HopperAut, FechaRevisado) "
                          "VALUES (:m, 'B', :l, 'MOD', 'EMP', 115, 150, :f)",
                {{":m", M}, {":l", L}, {":f", lastCheck}});
        execute(db, "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt050, ContSal2, Hopper1) "
                          "VALUES (:f, :m, :l, 31, 7, 20)",
                {{":f", lastCheck}, {":m", M}, {":l", L}});
        // The ledger is built over the same database, so its rows and balance line up with the
        // machine's Hopper.
        HopperLedger h(db);
        h.appendRow(M, lastCheck, hopper::ChequeoHopper, Money::fromInt(100), L, "PC");
        // Forces the check row's balance to 100 before the later rows are added; rederive then
        // walks 100 + 20 - 5 = 115, the machine's Hopper.
        execute(db, "UPDATE Hopper SET Saldo = 100");
        h.appendRow(M, QDate(2026, 11, 20), hopper::CargaRecaudador, Money::fromInt(20), L, "PC");
        h.appendRow(M, QDate(2026, 11, 20), hopper::FaltaEnRecaudacion, Money::fromInt(-5), L, "PC");
        h.rederive(M);
    }
}

class HopperCheckStore : public ::testing::Test {
protected:
    void SetUp() override { seed(env.db()); }
    // Every test of this path ends with the office sound.
    void TearDown() override { EXPECT_EQ(test::brokenInvariants(env.db()), QStringList()); }
    // Sets the automatic hopper flag, which decides whether storing a check also writes a closing.
    void automatic(bool on) { execute(env.db(), "UPDATE Perundal SET HopperAutomatico = :a", {{":a", on ? 1 : 0}}); }
    // Concepts of the ledger rows written after a given Id, in writing order, so a test sees
    // exactly what one post added.
    QStringList conceptsAfter(qlonglong id)
    {
        SqlQuery q(env.db(), "SELECT Concepto FROM Hopper WHERE Id > :id ORDER BY Id");
        q.bind(":id", id).exec();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    qlonglong lastId() { return scalar(env.db(), "SELECT MAX(Id) FROM Hopper").toLongLong(); }
    QVariant machine(const char *column)
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM MAQUINAS").arg(QLatin1String(column)));
    }

    test::TestEnv env;
};

TEST_F(HopperCheckStore, FromTheMachineWindowANewCheckClosesWhenAutomaticAndAlwaysAddsTheCheckRow)
{
    struct Case {
        bool automatic;
        QStringList rows;
    };
    const Case cases[] = {
        {true, {hopper::RegularizacionHopper, hopper::CierreDiferencia, hopper::ChequeoHopper}},
        {false, {hopper::ChequeoHopper}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.automatic);
        // Each case writes rows and changes the machine, so every table seed touches is emptied
        // and reseeded.
        execute(env.db(), "DELETE FROM MAQUINAS");
        execute(env.db(), "DELETE FROM ContadoresGPRS");
        execute(env.db(), "DELETE FROM Hopper");
        execute(env.db(), "DELETE FROM Clientes");
        seed(env.db());
        automatic(c.automatic);
        const qlonglong before = lastId();
        HopperCheck check(env.session(), Mode::Machine, M);
        EXPECT_EQ(check.fecha(), lastCheck);
        Dataset ds(env.db(), "ContadoresGPRS");
        std::optional<Money> handed;
        check.attach(ds, nullptr, [&](Money t) { handed = t; });
        ds.open();
        ASSERT_EQ(ds.recordCount(), 1);   // the last check shown
        ds.append();
        // A new check of today, with the counters of the last one and no hopper amounts.
        EXPECT_EQ(ds.value("Fecha").toDate(), today);
        EXPECT_EQ(ds.value("CodLocal").toString(), L);
        EXPECT_EQ(ds.value("ContEnt050").toLongLong(), 31);
        EXPECT_EQ(ds.value("ContSal2").toLongLong(), 7);
        EXPECT_TRUE(ds.value("Hopper1").isNull());
        // 30 + 50.004 totals 80.004, shown and stored as 80, which becomes the check row's Importe
        // and the machine's new Hopper and HopperAut.
        ds.setValue("Hopper1", 30.0);
        ds.setValue("Hopper50", 50.004);
        ds.post();

        // With automatic on, the check closes the period before writing its own row; with it off,
        // only the check row is written.
        EXPECT_EQ(conceptsAfter(before), c.rows);
        EXPECT_EQ(Money::fromDb(scalar(env.db(), "SELECT Importe FROM Hopper WHERE Id = (SELECT MAX(Id) FROM Hopper)")),
                  Money::fromInt(80));
        EXPECT_EQ(Money::fromDb(machine("HopperAut")), Money::fromInt(80));
        EXPECT_EQ(Money::fromDb(machine("Hopper")), Money::fromInt(80));
        EXPECT_EQ(machine("FechaRevisado").toDate(), today);
        EXPECT_EQ(machine("HoraUltChequeo").toTime(), QTime(10, 0));
        EXPECT_EQ(scalar(env.db(), "SELECT FUltArqHopper FROM ContadoresGPRS WHERE Fecha = :f", {{":f", today}}).toDate(), today);
        // The callback receives the stored total, 80.
        EXPECT_EQ(handed, Money::fromInt(80));
        // The table goes on to show the check just stored.
        check.follow(ds);
        EXPECT_EQ(ds.value("Fecha").toDate(), today);
    }
}

TEST_F(HopperCheckStore, ARowThatCannotBeWrittenLeavesLedgerAndMachineAndARetryClosesOnce)
{
    automatic(true);
    // Today's row already exists: the new check cannot be written.
    execute(env.db(), "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal) VALUES (:f, :m, :l)",
            {{":f", today}, {":m", M}, {":l", L}});
    const qlonglong before = lastId();
    HopperCheck check(env.session(), Mode::Machine, M);
    Dataset ds(env.db(), "ContadoresGPRS");
    check.attach(ds, nullptr, {});
    ds.open();
    ds.append();
    ds.setValue("Hopper2", 60.0);
    // The duplicate row makes post throw UserError before any ledger row or machine change, and
    // the dataset stays in insert so the user can retry.
    EXPECT_THROW(ds.post(), UserError);
    EXPECT_EQ(ds.state(), DsState::Insert);
    EXPECT_EQ(conceptsAfter(before), QStringList{});
    EXPECT_EQ(Money::fromDb(machine("HopperAut")), Money::fromInt(150));
    EXPECT_EQ(machine("FechaRevisado").toDate(), lastCheck);

    execute(env.db(), "DELETE FROM ContadoresGPRS WHERE Fecha = :f", {{":f", today}});
    // Once the clash is gone the same insert posts, the closing rows appear once rather than
    // twice, and HopperAut becomes the 60 entered.
    ds.post();
    EXPECT_EQ(conceptsAfter(before), (QStringList{hopper::RegularizacionHopper, hopper::CierreDiferencia, hopper::ChequeoHopper}));
    EXPECT_EQ(Money::fromDb(machine("HopperAut")), Money::fromInt(60));
}

TEST_F(HopperCheckStore, FromACashCountTheMachineChangesOnlyForAStoredCollection)
{
    for (bool storesMachine : {false, true}) {
        SCOPED_TRACE(storesMachine);
        const qlonglong before = lastId();
        // A count on the last check's day at the machine's own client, so the existing row
        // (Hopper1 20) is the one edited.
        HopperCheck check(env.session(), Mode::CashCount, M, lastCheck, L, storesMachine);
        Dataset ds(env.db(), "ContadoresGPRS");
        std::optional<Money> handed;
        check.attach(ds, nullptr, [&](Money t) { handed = t; });
        ds.open();
        ds.edit();
        // The 20 already there plus 15 gives 35, handed back in both cases.
        ds.setValue("Hopper5", 15.0);
        ds.post();
        EXPECT_EQ(handed, Money::fromInt(35));
        EXPECT_EQ(conceptsAfter(before), QStringList{});   // no ledger rows from a count
        // HopperAut takes the 35 only when the count stores the machine, and FechaRevisado never
        // moves because of a count.
        EXPECT_EQ(Money::fromDb(machine("HopperAut")), Money::fromInt(storesMachine ? 35 : 150));
        EXPECT_EQ(machine("FechaRevisado").toDate(), lastCheck);
    }
}

TEST_F(HopperCheckStore, AnotherClientsRowIsNeverChangedFromACount)
{
    // A count for client 00099 over a row that belongs to client 00010.
    HopperCheck check(env.session(), Mode::CashCount, M, lastCheck, QStringLiteral("00099"), true);
    Dataset ds(env.db(), "ContadoresGPRS");
    check.attach(ds, nullptr, {});
    ds.open();
    EXPECT_TRUE(check.heldByOtherClient(ds.currentRecord()));
    // Editing aborts with the OtherClientsRow message and leaves the row's Hopper1 and the machine
    // as they were.
    EXPECT_THROW(ds.edit(), Abort);
    EXPECT_EQ(env.msg().last(), HopperCheck::OtherClientsRow);
    EXPECT_EQ(Money::fromDb(scalar(env.db(), "SELECT Hopper1 FROM ContadoresGPRS")), Money::fromInt(20));
    EXPECT_EQ(Money::fromDb(machine("HopperAut")), Money::fromInt(150));
}

TEST_F(HopperCheckStore, AMachineNeverCheckedShowsNoRowAndStartsOneWithoutCounters)
{
    // With no revision date there is no last check to show.
    execute(env.db(), "UPDATE MAQUINAS SET FechaRevisado = NULL");
    HopperCheck check(env.session(), Mode::Machine, M);
    Dataset ds(env.db(), "ContadoresGPRS");
    check.attach(ds, nullptr, {});
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    ds.append();
    // With no earlier check, the new row has no counters to copy, only today's date.
    EXPECT_TRUE(ds.value("ContEnt050").isNull());
    EXPECT_EQ(ds.value("Fecha").toDate(), today);
}

} // namespace
