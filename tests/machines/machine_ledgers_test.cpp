/*
 * Tests the ledgers under a machine window: LoadVouchers on CargasMaq, mirrored into the Hopper
 * ledger, plus MachineExpenses on GastosMaq, CoinChanges, and the lastLedgerBalance and
 * walkAfterInsert helpers. LedgerFixture opens a Dataset on MAQUINAS positioned on M001, and each
 * ledger is built on that dataset, so it follows the current machine record, as switching to M002
 * shows. M001 starts with a Hopper of 100 from a CARGA INICIAL row dated Opening, and hopperRows
 * filters by date so only the rows a test writes are compared. Delete confirmations come from
 * answers queued on env.msg(); refusals surface as Abort or UserError.
 */
#include <gtest/gtest.h>

#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/rights.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

Money eur(double v) { return Money::fromDouble(v); }
// Earlier than every row a test writes, so it both dates the opening load and filters it out of
// hopperRows.
const QDate Opening(2000, 1, 1);

// A machine window in miniature: the machine table on one machine and the ledger under test.
class LedgerFixture : public ::testing::Test {
protected:
    // Every test of these ledgers ends with the office sound; one that writes rows by hand, as
    // no path does, sets this off.
    bool endsSound = true;
    void TearDown() override
    {
        if (endsSound) {
            EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
        }
    }
    // M002 starts with a Hopper of 0 and no Hopper row. The ASSERT stops the test if the dataset
    // cannot be positioned on M001.
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR')");
        machine("M001", 100);
        machine("M002", 0);
        maquinas.open();
        ASSERT_TRUE(maquinas.findKey({"M001"}));
    }
    // A B machine whose Hopper was its first load, on the day before every row of a test.
    void machine(const QString &codigo, double hopper)
    {
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Hopper) VALUES (:c, 'B', '00010', 'MOD', 'EMP', :h)",
                {{":c", codigo}, {":h", hopper}});
        // A machine with no opening amount gets no Hopper row. Otherwise the opening row is
        // appended and rederive runs once.
        if (hopper != 0) {
            HopperLedger h(env.db());
            h.appendRow(codigo, Opening, "CARGA INICIAL", eur(hopper), "00010", "PC");
            h.rederive(codigo);
        }
    }
    Money machineHopper(const QString &codigo = "M001")
    {
        return Money::fromDouble(scalar(env.db(), "SELECT Hopper FROM MAQUINAS WHERE Codigo = :c", {{":c", codigo}}).toDouble());
    }
    QStringList hopperRows()
    {
        QStringList out;
        // Rows dated after Opening only, as "Concepto Importe Local Usuario".
        SqlQuery q(env.db(), "SELECT Concepto, Importe, Local, Usuario FROM Hopper WHERE Fecha > :o ORDER BY Id");
        q.bind(":o", Opening).exec();
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), Money::fromDouble(q.value(1).toDouble()).toString(),
                                                     q.value(2).toString(), q.value(3).toString());
        return out;
    }
    QStringList saldos(Dataset &ds)
    {
        QStringList out;
        // Walks from first to eof, so the dataset is left past its last record afterwards.
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.field("Saldo").asMoney().toString();
        return out;
    }

    test::TestEnv env;
    Dataset maquinas{env.db(), "MAQUINAS"};
};

// Only the given fields are set. Fecha defaults to the session's today, and Concepto is filled by
// the ledger: CARGA HOPPER for a Debe, RECUPERACION HOPPER for a Haber.
void voucher(Dataset &v, std::optional<double> debe, std::optional<double> haber, QDate fecha = {})
{
    v.append();
    if (fecha.isValid())
        v.setValue("Fecha", fecha);
    if (debe)
        v.setValue("Debe", *debe);
    if (haber)
        v.setValue("Haber", *haber);
    v.post();
}

} // namespace

// ---------------------------------------------------------------- load vouchers

TEST_F(LedgerFixture, ALoadIsMirroredIntoTheHopperLedgerAndDeletingItTakesItBack)
{
    LoadVouchers vales(env.session(), maquinas);
    vales.open();
    voucher(vales.dataset(), 50, std::nullopt);

    Dataset &v = vales.dataset();
    EXPECT_EQ(v.field("Concepto").asString(), QStringLiteral("CARGA HOPPER"));
    EXPECT_EQ(v.field("Fecha").asDate(), QDate(2026, 12, 13));
    EXPECT_EQ(v.field("Local").asString(), QStringLiteral("00010"));
    EXPECT_EQ(hopperRows(), QStringList{"CARGA HOPPER 50,00 00010 ANA"});
    // The mirror row's IdCarga holds the voucher's Id; that link, not the amount or date, is how a
    // deletion finds its mirror.
    EXPECT_EQ(scalar(env.db(), "SELECT IdCarga FROM Hopper WHERE Fecha > :o", {{":o", Opening}}).toLongLong(), v.field("Id").asInt());
    // 100 opening + 50 load = 150.
    EXPECT_EQ(machineHopper(), eur(150));
    EXPECT_EQ(maquinas.field("Hopper").asMoney(), eur(150));   // the window's record follows
    EXPECT_EQ(vales.saldoActual(), eur(50));

    // The answer is queued before remove because the deletion asks the AskDelete question first.
    env.msg().answer(MsgResult::Yes);
    v.remove();
    EXPECT_EQ(env.msg().last(), QString::fromUtf8(LoadVouchers::AskDelete));
    EXPECT_EQ(hopperRows(), QStringList{});
    EXPECT_EQ(machineHopper(), eur(100));
    EXPECT_EQ(vales.saldoActual(), Money());
}

// The machine window's ledgers keep the rights of what they change, read at each save and
// deletion as stored: a load voucher or a coin change needs the right to modify the machines
// window (201) and its hopper page (225), an expense the expenses page (220). Refused,
// nothing is written (no voucher, no mirror, the machine's hopper as it was) and the page shows
// the browse buttons only.
TEST_F(LedgerFixture, TheLedgersOfAMachineKeepTheRightsOfWhatTheyChange)
{
    LoadVouchers vales(env.session(), maquinas);
    MachineExpenses gastos(env.session(), maquinas);
    vales.open();
    gastos.open();
    // Written while every right is granted, this gives one CargasMaq row and a Hopper of 110; each
    // case then expects both unchanged.
    voucher(vales.dataset(), 10, std::nullopt);
    const QStringList hopperBefore = hopperRows();
    struct Case {
        int process;
        bool vouchers, expenses;   // may still be written
    } cases[] = {{225, false, true}, {201, false, true}, {220, true, false}};
    const QString refused = QString::fromUtf8(Rights::NotAuthorised);
    for (const Case &c : cases) {
        env.setRight(c.process, 0, 9);   // browse only for ANA (5)
        EXPECT_EQ(vales.writable(), c.vouchers) << c.process;
        EXPECT_EQ(gastos.writable(), c.expenses) << c.process;
        if (!c.vouchers) {
            try {
                voucher(vales.dataset(), 50, std::nullopt);
                ADD_FAILURE() << "voucher stored without " << c.process;
            } catch (const UserError &e) {
                EXPECT_EQ(e.message(), refused);
            }
            // The refused post leaves the append pending, so it is cancelled before the stored
            // voucher is made current for the delete attempt, which is refused too even after Yes.
            vales.dataset().cancel();
            vales.dataset().first();
            env.msg().answer(MsgResult::Yes);
            EXPECT_THROW(vales.dataset().remove(), UserError) << c.process;
        }
        if (!c.expenses) {
            Dataset &g = gastos.dataset();
            g.append();
            g.setValue("Concepto", "GASTO");
            g.setValue("Debe", 5);
            EXPECT_THROW(g.post(), UserError) << c.process;
            g.cancel();
        }
        EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM CargasMaq").toInt(), 1) << c.process;
        EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM GastosMaq").toInt(), 0) << c.process;
        EXPECT_EQ(hopperRows(), hopperBefore) << c.process;
        EXPECT_EQ(machineHopper(), eur(110)) << c.process;
        env.setRight(c.process, 0, 0);
    }
}

TEST_F(LedgerFixture, ARecoveryIsMirroredNegativeAndLowersTheHopper)
{
    LoadVouchers vales(env.session(), maquinas);
    vales.open();
    voucher(vales.dataset(), std::nullopt, 20);
    EXPECT_EQ(vales.dataset().field("Concepto").asString(), QStringLiteral("RECUPERACION HOPPER"));
    EXPECT_EQ(hopperRows(), QStringList{"RECUPERACION HOPPER -20,00 00010 ANA"});
    EXPECT_EQ(machineHopper(), eur(80));
    EXPECT_EQ(vales.saldoActual(), eur(-20));
}

TEST_F(LedgerFixture, DeletingAVoucherRemovesItsOwnMirrorNotARowThatLooksTheSame)
{
    endsSound = false;   // rows written by hand, their balances left out
    // Same machine, date and amount as the voucher, but not its mirror.
    HopperLedger(env.db()).appendRow("M001", QDate(2026, 12, 13), "CARGA INICIAL", eur(50), "00010", "PC");
    LoadVouchers vales(env.session(), maquinas);
    vales.open();
    voucher(vales.dataset(), 50, std::nullopt);
    voucher(vales.dataset(), 50, std::nullopt);
    // The machine's Hopper is the ledger's balance, the row written by hand included.
    EXPECT_EQ(machineHopper(), eur(250));

    env.msg().answer(MsgResult::Yes);
    vales.dataset().remove();
    EXPECT_EQ(hopperRows(), (QStringList{"CARGA INICIAL 50,00 00010 PC", "CARGA HOPPER 50,00 00010 ANA"}));
    EXPECT_EQ(machineHopper(), eur(200));
    // One voucher's mirror remains linked after the other voucher and its mirror went, leaving
    // 200.
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Hopper WHERE IdCarga IN (SELECT Id FROM CargasMaq)").toInt(), 1);
}

TEST_F(LedgerFixture, DecliningTheDeleteQuestionKeepsVoucherAndMirror)
{
    LoadVouchers vales(env.session(), maquinas);
    vales.open();
    voucher(vales.dataset(), 30, std::nullopt);
    env.msg().answer(MsgResult::No);
    // Declining makes remove throw Abort, and the voucher, its mirror and the 130 stay.
    EXPECT_THROW(vales.dataset().remove(), Abort);
    EXPECT_EQ(vales.dataset().recordCount(), 1);
    EXPECT_EQ(hopperRows().size(), 1);
    EXPECT_EQ(machineHopper(), eur(130));
}

TEST_F(LedgerFixture, AVoucherWithoutAMirrorIsDeletedWithoutTouchingTheHopper)
{
    endsSound = false;   // rows written by hand, their balances left out
    // A voucher and a look-alike Hopper row written by hand, not linked by IdCarga.
    execute(env.db(), "INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe) VALUES ('M001', '2026-12-01', 'CARGA HOPPER', 40)");
    HopperLedger(env.db()).appendRow("M001", QDate(2026, 12, 1), "CARGA HOPPER", eur(40), "00010", "PC");
    LoadVouchers vales(env.session(), maquinas);
    vales.open();
    env.msg().answer(MsgResult::Yes);
    vales.dataset().remove();
    EXPECT_EQ(hopperRows().size(), 1);
    // With no mirror found, nothing is rederived: the hand-written 40 row stays and Hopper stays
    // at 100.
    EXPECT_EQ(machineHopper(), eur(100));
}

TEST_F(LedgerFixture, EditingAStoredVoucherChangesItsBalanceOnlyAndSaysSo)
{
    LoadVouchers vales(env.session(), maquinas);
    vales.open();
    voucher(vales.dataset(), 50, std::nullopt);
    env.msg().clear();

    vales.dataset().edit();
    vales.dataset().setValue("Debe", 70.0);
    // The edited Debe of 70 changes only the voucher's balance; the mirror keeps 50, the Hopper
    // stays at 150, and LedgerNotChanged is shown.
    vales.dataset().post();

    EXPECT_EQ(vales.saldoActual(), eur(70));
    EXPECT_EQ(hopperRows(), QStringList{"CARGA HOPPER 50,00 00010 ANA"});
    EXPECT_EQ(machineHopper(), eur(150));
    EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(LoadVouchers::LedgerNotChanged)});

    // Changing only the date says nothing.
    env.msg().clear();
    vales.dataset().edit();
    vales.dataset().setValue("Fecha", QDate(2026, 12, 1));
    vales.dataset().post();
    EXPECT_EQ(env.msg().texts(), QStringList{});
}

TEST_F(LedgerFixture, VoucherBalanceFollowsDateTimeAndWritingOrderAfterEveryPostAndDelete)
{
    LoadVouchers vales(env.session(), maquinas);
    vales.open();
    Dataset &v = vales.dataset();
    voucher(v, 50, std::nullopt, QDate(2026, 12, 10));
    voucher(v, std::nullopt, 20, QDate(2026, 12, 12));
    voucher(v, 10, std::nullopt, QDate(2026, 12, 1));   // earlier: every later balance moves
    // Balances follow date, not entry order: 10 on the 1st, 50 on the 10th, then -20 on the 12th,
    // giving 10, 60, 40.
    EXPECT_EQ(saldos(v), (QStringList{"10,00", "60,00", "40,00"}));
    EXPECT_EQ(vales.saldoActual(), eur(40));

    env.msg().answer(MsgResult::Yes);
    v.first();
    // Removing the first row (the 10) gives 50 and 30.
    v.remove();
    EXPECT_EQ(saldos(v), (QStringList{"50,00", "30,00"}));
    // Vouchers of the other machine are a ledger of their own.
    ASSERT_TRUE(maquinas.findKey({"M002"}));
    EXPECT_EQ(vales.saldoActual(), Money());
    EXPECT_EQ(v.recordCount(), 0);
}

// ---------------------------------------------------------------- expenses

TEST_F(LedgerFixture, ExpensesRunningBalance)
{
    MachineExpenses gastos(env.session(), maquinas);
    gastos.open();
    Dataset &g = gastos.dataset();
    g.appendRecord({{"Fecha", QDate(2026, 1, 1)}, {"Concepto", "AMORTIZACION"}, {"Debe", 100.0}});
    g.appendRecord({{"Fecha", QDate(2026, 2, 1)}, {"Concepto", "REPARACION"}, {"Debe", 50.0}});
    g.appendRecord({{"Fecha", QDate(2026, 3, 1)}, {"Concepto", "OTROS"}, {"Haber", 30.0}});
    // 100, then +50, then Haber 30: 100, 150, 120.
    EXPECT_EQ(saldos(g), (QStringList{"100,00", "150,00", "120,00"}));
    EXPECT_EQ(gastos.saldoActual(), eur(120));
    EXPECT_EQ(g.field("Maquina").asString(), QStringLiteral("M001"));

    // A row written elsewhere (breakdowns) gets its balance when the ledger is shown again.
    execute(env.db(), "INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe) VALUES ('M001', '2026-02-15', 'GASTO AVERIA X', 5)");
    gastos.close();
    gastos.open();
    // The hand row of 5, dated between February and March, gets its balance on reopening: 100,
    // 150, 155, 125.
    EXPECT_EQ(saldos(g), (QStringList{"100,00", "150,00", "155,00", "125,00"}));

    g.moveTo(1);
    // Removes the 50 row, so later balances shrink by 50: 100, 105, 75.
    g.remove();
    EXPECT_EQ(saldos(g), (QStringList{"100,00", "105,00", "75,00"}));
}

// ---------------------------------------------------------------- coin changes

struct ChangeCase {
    const char *name;
    QVariantMap values;
    bool saves;
};

TEST_F(LedgerFixture, CoinChangeSavesOnlyWhenRetiredEqualsLoaded)
{
    const ChangeCase cases[] = {
        {"20 in a note against ten 2 € coins", {{"IMP20R", 20.0}, {"IMP2C", 20.0}}, true},
        {"20 against 19,90", {{"IMP20R", 20.0}, {"IMP2C", 18.0}, {"IMP050C", 1.0}, {"IMP020C", 0.6}, {"IMP010C", 0.3}}, false},
        {"notes without edits count", {{"IMP100R", 100.0}, {"IMP200R", 200.0}, {"IMP50C", 300.0}}, true},
        {"retired coins against notes", {{"IMP1R", 3.0}, {"IMP2R", 2.0}, {"IMP5C", 5.0}}, true},
        {"nothing loaded", {{"IMP5R", 5.0}}, false},
        {"equal to the cent", {{"IMP010R", 0.1}, {"IMP020R", 0.2}, {"IMP050C", 0.3}}, true},
    };
    CoinChanges cambios(env.session(), maquinas);
    cambios.open();
    Dataset &c = cambios.dataset();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        env.msg().clear();
        const int before = c.recordCount();
        c.append();
        // A new row takes the session's date and a time of 10:00.
        EXPECT_EQ(c.field("Fecha").asDate(), QDate(2026, 12, 13));
        EXPECT_EQ(c.field("Hora").asTime(), QTime(10, 0));
        for (auto it = k.values.begin(); it != k.values.end(); ++it)
            c.setValue(it.key(), it.value());
        if (k.saves) {
            c.post();
            EXPECT_EQ(c.recordCount(), before + 1);
            EXPECT_EQ(env.msg().texts(), QStringList{});
        } else {
            // A refused post throws Abort, keeps the dataset in Insert with NotBalanced shown, and
            // is cancelled so the row count is unchanged.
            EXPECT_THROW(c.post(), Abort);
            EXPECT_EQ(c.state(), DsState::Insert);
            EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(CoinChanges::NotBalanced)});
            c.cancel();
            EXPECT_EQ(c.recordCount(), before);
        }
    }
    // No coin change touches the Hopper ledger or the machine's Hopper.
    EXPECT_EQ(hopperRows(), QStringList{});
    EXPECT_EQ(machineHopper(), eur(100));
}

TEST_F(LedgerFixture, CoinChangeAmountIsWhatWasLoaded)
{
    CoinChanges cambios(env.session(), maquinas);
    cambios.open();
    cambios.dataset().appendRecord({{"IMP50R", 50.0}, {"IMP2C", 40.0}, {"IMP1C", 10.0}});
    // The amount is the loaded side, 40 + 10 = 50, whether read from the current record or from a
    // row's stored values.
    EXPECT_EQ(CoinChanges::importe(cambios.dataset()), eur(50));
    EXPECT_EQ(CoinChanges::importe(cambios.dataset().rowValues(0), cambios.dataset()), eur(50));
    env.msg().answer(MsgResult::No);
    EXPECT_THROW(cambios.dataset().remove(), Abort);
    EXPECT_EQ(env.msg().last(), QString::fromUtf8(CoinChanges::AskDelete));
    EXPECT_EQ(cambios.dataset().recordCount(), 1);
}

// Rows other windows insert with "last balance + amount" (an installation's vouchers, a
// breakdown's expense): dated before rows already there, the machine's balances are walked.
TEST_F(LedgerFixture, ARowInsertedBeforeOthersWalksTheMachinesBalances)
{
    for (const char *table : {"GastosMaq", "CargasMaq"}) {
        const QString t = QString::fromLatin1(table);
        // Inserts the way other windows do, with last balance plus amount, then asks
        // walkAfterInsert whether later rows had to be rebalanced.
        auto insert = [&](const QDate &fecha, double debe) {
            const Money saldo = lastLedgerBalance(env.db(), t, "M001") + Money::fromDouble(debe);
            SqlQuery q(env.db(), QStringLiteral("INSERT INTO %1 (Maquina, Fecha, Debe, Saldo) VALUES ('M001', :f, :d, :s)").arg(t));
            q.bind(":f", fecha).bind(":d", debe).bind(":s", saldo.toDouble()).exec();
            return walkAfterInsert(env.db(), t, "M001", q.lastInsertId().toLongLong());
        };
        EXPECT_FALSE(insert(QDate(2026, 12, 10), 50)) << table;
        EXPECT_FALSE(insert(QDate(2026, 12, 12), 20)) << table;
        // The first two inserts add after the last row, so no walk is needed. The third, dated the
        // 1st, is stored with 70 + 10 = 80, so walkAfterInsert returns true.
        EXPECT_TRUE(insert(QDate(2026, 12, 1), 10)) << table;
        QStringList out;
        SqlQuery q(env.db(), QStringLiteral("SELECT Saldo FROM %1 WHERE Maquina = 'M001' ORDER BY Fecha, Id").arg(t));
        q.exec();
        while (q.next())
            out << Money::fromDb(q.value(0)).toString();
        // After the walk, balances run in date order: 10, 60, 80.
        EXPECT_EQ(out, (QStringList{"10,00", "60,00", "80,00"})) << table;
        EXPECT_EQ(lastLedgerBalance(env.db(), t, "M001"), eur(80)) << table;
    }
}
