/*
 * Tests HopperLedger, the per-machine ledger of hopper movements: the closing that cancels a
 * period, a closing followed by a check, and the running balance that also sets the machine's
 * Hopper. It also covers the ordering of a day's rows by hour and the opening of older databases,
 * which rederives every ledger and leaves a notice. Most tests insert rows directly with addRows,
 * bypassing the ledger, so stored balances are only what each case gives. rowsAfter and maxId then
 * read back just what a call wrote. The upgrade tests run on an SQLite file and on a server
 * database, and the server runs are skipped when no server is running.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "app/all_tables.h"
#include "machines/hopper_ledger.h"
#include "machines/hopper_movements.h"
#include "machines/machine_ledgers.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/write_level.h"
#include "support/invariants.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

const QString M = QStringLiteral("M001");
const QString L = QStringLiteral("00010");
const QString Otro = QStringLiteral("00020");
const QDate D(2026, 12, 13);

// Builds Money from a double for expected amounts such as eur(-170).
Money eur(double v) { return Money::fromDouble(v); }

// A ledger row for addRows: without saldo its stored balance is NULL, and without local it belongs
// to client L, the client the closings are asked for.
struct Row {
    QDate fecha;
    QString concepto;
    double importe;
    std::optional<double> saldo = std::nullopt;
    QString local = L;
};

// Inserts the rows as given, with user X, so Saldo, order and client are exactly what each case
// sets, not what the ledger would store.
void addRows(Database &db, const std::vector<Row> &rows)
{
    for (const auto &r : rows)
        execute(db,
                QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Usuario, Saldo)"
                               " VALUES (:m, :f, :c, :i, :l, 'X', :s)"),
                {{":m", M}, {":f", r.fecha}, {":c", r.concepto}, {":i", r.importe}, {":l", r.local},
                 {":s", r.saldo ? QVariant(*r.saldo) : QVariant()}});
}

// A machine at client L with the given Hopper, type B unless another type is passed.
void addMachine(Database &db, const QString &codigo, double hopper = 0, const QString &tipo = QStringLiteral("B"))
{
    execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Hopper) VALUES (:c, :t, :l, 'MOD', 'EMP', :h)"),
            {{":c", codigo}, {":t", tipo}, {":l", L}, {":h", hopper}});
}

// The concept and amount of each row with an Id above lastId, in Id order and in the WrittenRow
// shape that RegularizarHopper returns, so both can be compared with one expected list.
std::vector<WrittenRow> rowsAfter(Database &db, qlonglong lastId)
{
    std::vector<WrittenRow> out;
    SqlQuery q(db, QStringLiteral("SELECT Concepto, Importe FROM Hopper WHERE Id > :id ORDER BY Id"));
    q.bind(":id", lastId).exec();
    while (q.next())
        out.push_back({q.value(0).toString(), Money::fromDouble(q.value(1).toDouble())});
    return out;
}

// COALESCE makes an empty ledger give 0, so rowsAfter then returns every row.
qlonglong maxId(Database &db) { return scalar(db, QStringLiteral("SELECT COALESCE(MAX(Id), 0) FROM Hopper")).toLongLong(); }

} // namespace

// Prints a written row as its concept and amount in gtest failures.
std::ostream &operator<<(std::ostream &os, const WrittenRow &r)
{
    return os << r.concepto.toStdString() << ' ' << r.importe.toString().toStdString();
}

// ---------------------------------------------------------------- the closing, case by case

struct ClosingCase {
    const char *name;
    std::vector<Row> before;
    // The basis passed to the closing, Importe or Saldo.
    ClosingBasis basis;
    // Chooses hopper::listaB() instead of hopper::listaA() as the concept list of the request.
    bool listB;
    std::vector<WrittenRow> expected;
    // Passed as the request's last field; with it set, only a first closing's version row is
    // written.
    bool versionOnly = false;
};

// Names the case in gtest output.
void PrintTo(const ClosingCase &c, std::ostream *os) { *os << c.name; }

class Closing : public ::testing::TestWithParam<ClosingCase> {};

// In each case, the rows the closing returns must be exactly the rows it wrote, in the same order.
TEST_P(Closing, WritesTheRowsThatCancelThePeriod)
{
    const ClosingCase &c = GetParam();
    test::TestEnv env;
    addMachine(env.db(), M);
    addRows(env.db(), c.before);
    const qlonglong last = maxId(env.db());

    // A request for machine M at client L, dated D, by user ANA.
    ClosingRequest r{M, L, D, QStringLiteral("ANA"), c.basis, c.listB ? hopper::listaB() : hopper::listaA(), c.versionOnly};
    const auto written = HopperLedger(env.db()).RegularizarHopper(r);

    EXPECT_EQ(written, c.expected);
    EXPECT_EQ(rowsAfter(env.db(), last), c.expected);
}

// Three dates in order, used for each period's rows.
const QDate d1(2026, 1, 10), d2(2026, 2, 10), d3(2026, 3, 10);

// In A_CheckThenMovements, the hopper rows since the check (100 + 20 + 50) are cancelled by -170
// and the differences (-5 + 3) by +2. B_VouchersAreDifferences counts the check's Saldo 100 and
// the unload -10 as hopper (-90) and the voucher rows (50 - 20) as a difference (-30). With no
// check point, First_RowsSinceTheLastSaldo starts from the last stored Saldo of 15, adds -3 and 4,
// and books -16 as a version row. A total of zero writes nothing.
INSTANTIATE_TEST_SUITE_P(
    HopperLedger, Closing,
    ::testing::Values(
        // List A, basis Importe.
        ClosingCase{"A_CheckThenMovements",
                    {{d1, "CHEQUEO HOPPER", 100}, {d2, "CARGA DE RECAUDADOR", 20}, {d2, "FALTA EN RECAUDACION", -5},
                     {d2, "SOBRA EN RECAUDACION", 3}, {d3, "CARGA HOPPER", 50}},
                    ClosingBasis::Importe, false,
                    {{"REGULARIZACION HOPPER", eur(-170)}, {"CIERRE DE DIFERENCIA", eur(2)}}},
        ClosingCase{"A_NoRowsSinceTheCheck", {{d1, "CARGA DE RECAUDADOR", 7}, {d2, "CHEQUEO HOPPER", 100}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION HOPPER", eur(-100)}}},
        // The period's movements already cancel the check point: nothing is booked for the hopper,
        // so the ledger keeps agreeing with the next count.
        ClosingCase{"A_CheckCancelledByItsMovements",
                    {{d1, "CHEQUEO HOPPER", 100}, {d2, "DESCARGA DE RECAUDADOR", -100}, {d2, "SOBRA EN RECAUDACION", -4}},
                    ClosingBasis::Importe, false, {{"CIERRE DE DIFERENCIA", eur(4)}}},
        ClosingCase{"A_OnlyTheLastCheckPointCounts",
                    {{d1, "CHEQUEO HOPPER", 80}, {d1, "CARGA DE RECAUDADOR", 10}, {d2, "CHEQUEO HOPPER", 90},
                     {d3, "CARGA DE RECAUDADOR", 5}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION HOPPER", eur(-95)}}},
        ClosingCase{"A_DifferenceClosingIsACheckPoint",
                    {{d1, "CIERRE DE DIFERENCIA", 7}, {d2, "SOBRA EN RECAUDACION", -10}},
                    ClosingBasis::Importe, false,
                    {{"REGULARIZACION HOPPER", eur(-7)}, {"CIERRE DE DIFERENCIA", eur(10)}}},
        ClosingCase{"A_WalkReachesTheFirstRowWithoutACheckPoint",
                    {{d1, "CHEQUEO HOPPER", 60, std::nullopt, Otro}, {d2, "CARGA DE RECAUDADOR", 30},
                     {d2, "FALTA EN RECAUDACION", -4}},
                    ClosingBasis::Importe, false,
                    {{"REGULARIZACION HOPPER", eur(-30)}, {"CIERRE DE DIFERENCIA", eur(4)}}},
        ClosingCase{"A_CheckPointsOnlyAtOtherClientsAndNoRowsHere",
                    {{d1, "CHEQUEO HOPPER", 60, std::nullopt, Otro}, {d2, "CARGA DE RECAUDADOR", 30, std::nullopt, Otro}},
                    ClosingBasis::Importe, false, {}},
        ClosingCase{"A_InitialLoadAfterTheSchemeStartIsACheckPoint",
                    {{QDate(2014, 5, 10), "CARGA INICIAL", 40}, {d1, "CARGA DE RECAUDADOR", 5}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION HOPPER", eur(-45)}}},
        // List B, basis Saldo: voucher rows are differences.
        ClosingCase{"B_VouchersAreDifferences",
                    {{d1, "CHEQUEO HOPPER", 100, 100.0}, {d2, "CARGA HOPPER", 50}, {d2, "RECUPERACION HOPPER", -20},
                     {d3, "DESCARGA DE RECAUDADOR", -10}},
                    ClosingBasis::Saldo, true,
                    {{"REGULARIZACION HOPPER", eur(-90)}, {"CIERRE DE DIFERENCIA", eur(-30)}}},
        // A check point whose Saldo is not stored yet counts its balance as it stands.
        ClosingCase{"B_CheckWithoutSaldoCountsItsBalance", {{d1, "CHEQUEO HOPPER", 100}, {d2, "CARGA DE RECAUDADOR", 20}},
                    ClosingBasis::Saldo, true, {{"REGULARIZACION HOPPER", eur(-120)}}},
        ClosingCase{"B_InitialLoadWithoutSaldoCountsTheRowsBeforeIt",
                    {{d1, "CARGA DE RECAUDADOR", 30, 30.0}, {d2, "CARGA INICIAL", 100}, {d3, "DESCARGA DE RECAUDADOR", -10}},
                    ClosingBasis::Saldo, true, {{"REGULARIZACION HOPPER", eur(-120)}}},
        ClosingCase{"A_SameRowsVoucherIsHopper", {{d1, "CHEQUEO HOPPER", 100, 100.0}, {d2, "CARGA HOPPER", 50}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION HOPPER", eur(-150)}}},
        ClosingCase{"B_SameRowsVoucherIsDifference", {{d1, "CHEQUEO HOPPER", 100, 100.0}, {d2, "CARGA HOPPER", 50}},
                    ClosingBasis::Saldo, true,
                    {{"REGULARIZACION HOPPER", eur(-100)}, {"CIERRE DE DIFERENCIA", eur(-50)}}},
        ClosingCase{"A_VersionOnlySkipsTheOrdinaryClosing", {{d1, "CHEQUEO HOPPER", 100}, {d2, "CARGA DE RECAUDADOR", 20}},
                    ClosingBasis::Importe, false, {}, true},
        // First closing of a machine: no check point at any client.
        ClosingCase{"First_RowsSinceTheLastSaldo",
                    {{d1, "CARGA DE RECAUDADOR", 10, 10.0}, {d1, "CARGA DE RECAUDADOR", 5, 15.0},
                     {d2, "SOBRA EN RECAUDACION", -3}, {d3, "CARGA DE RECAUDADOR", 4}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION VERSION", eur(-16)}}},
        ClosingCase{"First_LastRowHasASaldo", {{d1, "CARGA DE RECAUDADOR", 10, 10.0}, {d2, "DESCARGA DE RECAUDADOR", -2, 8.0}},
                    ClosingBasis::Saldo, true, {{"REGULARIZACION VERSION", eur(-8)}}},
        ClosingCase{"First_NoSaldoAnywhereAddsEveryRow",
                    {{d1, "CARGA DE RECAUDADOR", 10}, {d2, "FALTA EN RECAUDACION", 5}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION VERSION", eur(-15)}}},
        ClosingCase{"First_OnlyThisClientsRows",
                    {{d1, "CARGA DE RECAUDADOR", 70, std::nullopt, Otro}, {d2, "CARGA DE RECAUDADOR", 10}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION VERSION", eur(-10)}}},
        ClosingCase{"First_OldLoadsDoNotCount",
                    {{QDate(2014, 5, 9), "CARGA INICIAL", 40}, {QDate(2014, 5, 9), "CARGA HOPPER", 10}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION VERSION", eur(-50)}}},
        ClosingCase{"First_NothingWhenTheTotalIsZero", {{d1, "CARGA DE RECAUDADOR", 10}, {d2, "DESCARGA DE RECAUDADOR", -10}},
                    ClosingBasis::Importe, false, {}},
        ClosingCase{"First_VersionRowAlsoWithVersionOnly", {{d1, "CARGA DE RECAUDADOR", 10}},
                    ClosingBasis::Importe, false, {{"REGULARIZACION VERSION", eur(-10)}}, true}),
    [](const ::testing::TestParamInfo<ClosingCase> &i) { return std::string(i.param.name); });

TEST(HopperLedger, ClosingRowsCarryTheCallersMachineClientDateAndUserWithAnEmptySaldo)
{
    test::TestEnv env;
    addMachine(env.db(), M);
    addRows(env.db(), {{d1, "CHEQUEO HOPPER", 100, 100.0}, {d2, "SOBRA EN RECAUDACION", -6}});
    const qlonglong last = maxId(env.db());
    // A closing of a check of 100 and a surplus of -6 writes two rows, -100 and +6.
    HopperLedger(env.db()).RegularizarHopper({M, L, D, QStringLiteral("PC"), ClosingBasis::Importe, hopper::listaA()});

    // Every written row must carry the request's machine, date, client and user, with Saldo and
    // IdCarga left NULL.
    SqlQuery q(env.db(), QStringLiteral("SELECT Maquina, Fecha, Local, Usuario, Saldo, IdCarga FROM Hopper WHERE Id > :id"));
    q.bind(":id", last).exec();
    int n = 0;
    while (q.next()) {
        ++n;
        EXPECT_EQ(q.value(0).toString(), M);
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("2026-12-13"));
        EXPECT_EQ(q.value(2).toString(), L);
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("PC"));
        EXPECT_TRUE(q.value(4).isNull());
        EXPECT_TRUE(q.value(5).isNull());
    }
    // The count keeps the loop's checks from passing when nothing was written.
    EXPECT_EQ(n, 2);
}

TEST(HopperLedger, ClosingThenCheckRowOpensTheNewPeriodWithTheCount)
{
    test::TestEnv env;
    addMachine(env.db(), M);
    addRows(env.db(), {{d1, "CHEQUEO HOPPER", 100}, {d2, "CARGA DE RECAUDADOR", 20}, {d2, "FALTA EN RECAUDACION", -5}});
    HopperLedger h(env.db());
    // The closing cancels 100 + 20 with -120 and the -5 shortfall with +5; the check row then
    // books the count of 130.
    h.closeAndCheck({M, L, D, QStringLiteral("PC"), ClosingBasis::Importe, hopper::listaA()}, true, eur(130));

    // Rows of the client from the old check point on, closing included, add up to zero; the new
    // check row then carries the count, and the balance is the count.
    const auto b = h.CalcuSaldo(M);
    // The balance is the count, 130, sumaCierres is the one difference closing, 5, and the
    // machine's Hopper follows the balance.
    EXPECT_EQ(b.saldo, eur(130));
    EXPECT_EQ(b.sumaCierres, eur(5));
    EXPECT_EQ(Money::fromDouble(scalar(env.db(), "SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'").toDouble()), eur(130));
}

TEST(HopperLedger, AFailedCheckRowTakesTheClosingBackWithIt)
{
    test::TestEnv env;
    addMachine(env.db(), M);
    addRows(env.db(), {{d1, "CHEQUEO HOPPER", 100}, {d2, "CARGA DE RECAUDADOR", 20}});
    // The trigger refuses only check rows, so the closing on its own would be written.
    execute(env.db(), QStringLiteral("CREATE TRIGGER no_checks BEFORE INSERT ON Hopper WHEN NEW.Concepto = 'CHEQUEO HOPPER' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qlonglong last = maxId(env.db());
    // closeAndCheck lets the DbError through and takes the closing rows back with it, so nothing
    // after last remains.
    EXPECT_THROW(HopperLedger(env.db()).closeAndCheck({M, L, D, "PC", ClosingBasis::Saldo, hopper::listaB()}, true, eur(90)),
                 DbError);
    EXPECT_EQ(rowsAfter(env.db(), last), std::vector<WrittenRow>{});
}

// ---------------------------------------------------------------- running balance

TEST(HopperLedger, BalanceWalksAllClientsInDateThenWritingOrder)
{
    test::TestEnv env;
    addMachine(env.db(), M, 999);
    // M002, with Hopper 5 and its own row, shows that computing M001's balance leaves other
    // machines alone.
    addMachine(env.db(), QStringLiteral("M002"), 5);
    // Written out of date order, one row at another client, one of another machine.
    addRows(env.db(), {{d2, "CARGA DE RECAUDADOR", 20, 1.0},
                       {d1, "CARGA INICIAL", 100},
                       {d2, "CIERRE DE DIFERENCIA", -3},
                       {d1, "DESCARGA DE RECAUDADOR", -10, std::nullopt, Otro},
                       {d3, "CIERRE DE DIFERENCIA", 1.5}});
    execute(env.db(), "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe) VALUES ('M002', '2026-01-01', 'CARGA INICIAL', 7)");

    // Rows are walked in date then Id order across clients: 100, then -10 at Otro gives 90, 20
    // gives 110 (its stored 1.0 is replaced), -3 gives 107 and 1.5 gives 108.5; sumaCierres is the
    // two difference closings, -3 + 1.5 = -1.5.
    const auto b = HopperLedger(env.db()).CalcuSaldo(M);

    EXPECT_EQ(b.saldo, eur(108.5));
    EXPECT_EQ(b.sumaCierres, eur(-1.5));
    QStringList walk;
    SqlQuery q(env.db(), "SELECT Concepto, Saldo FROM Hopper WHERE Maquina = 'M001' ORDER BY Fecha, Id");
    q.exec();
    while (q.next())
        walk << q.value(0).toString() + ' ' + Money::fromDouble(q.value(1).toDouble()).toString();
    EXPECT_EQ(walk, (QStringList{"CARGA INICIAL 100,00", "DESCARGA DE RECAUDADOR 90,00", "CARGA DE RECAUDADOR 110,00",
                                 "CIERRE DE DIFERENCIA 107,00", "CIERRE DE DIFERENCIA 108,50"}));
    // The other machine's Hopper and its row's balance are untouched.
    EXPECT_EQ(scalar(env.db(), "SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M002'").toDouble(), 5.0);
    EXPECT_TRUE(scalar(env.db(), "SELECT Saldo FROM Hopper WHERE Maquina = 'M002'").isNull());
}

TEST(HopperLedger, BalanceKeepsAPendingEditOfTheMachineAndGivesItTheNewHopper)
{
    test::TestEnv env;
    addMachine(env.db(), M, 0);
    addRows(env.db(), {{d1, "CARGA INICIAL", 75}});
    Dataset maquinas(env.db(), "MAQUINAS");
    maquinas.open();
    // An edit with an unposted change is pending on the machine dataset when the balance is
    // computed.
    maquinas.edit();
    maquinas.setValue("Nota", "pendiente");

    // Given the dataset, CalcuSaldo writes the new Hopper into the pending edit and keeps the edit
    // open.
    HopperLedger(env.db()).CalcuSaldo(M, &maquinas);

    EXPECT_EQ(maquinas.state(), DsState::Edit);
    EXPECT_EQ(maquinas.field("Hopper").asMoney(), eur(75));
    // Posting stores both the pending note and the Hopper of 75.
    maquinas.post();
    EXPECT_EQ(scalar(env.db(), "SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'").toDouble(), 75.0);
    EXPECT_EQ(scalar(env.db(), "SELECT Nota FROM MAQUINAS WHERE Codigo = 'M001'").toString(), QStringLiteral("pendiente"));
}

// A check is a count: the balance after it is what it counted, whatever the rows before it left.
// A ledger whose balances were stored adding the check to them comes right in one recomputation;
// a movement dated before a later check then changes no balance after the check, nor the
// machine's Hopper.
TEST(HopperLedger, ACheckRowSetsTheBalanceToTheCount)
{
    test::TestEnv env;
    addMachine(env.db(), M, 210);
    // Balances stored as if the check added to what came before (100, 200, 210), with the
    // machine's Hopper also at 210.
    addRows(env.db(), {{d1, "CARGA INICIAL", 100, 100.0}, {d2, "CHEQUEO HOPPER", 100, 200.0}, {d3, "CARGA DE RECAUDADOR", 10, 210.0}});
    HopperLedger h(env.db());
    auto saldos = [&env] {
        QStringList out;
        SqlQuery q(env.db(), "SELECT Concepto, Saldo FROM Hopper ORDER BY Fecha, Id");
        q.exec();
        while (q.next())
            out << q.value(0).toString() + ' ' + (q.value(1).isNull() ? QStringLiteral("-") : Money::fromDb(q.value(1)).toString());
        return out;
    };
    auto hopper = [&env] { return Money::fromDb(scalar(env.db(), "SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'")); };

    // The walk resets at the check: 100, then the count of 100, then +10 gives 110; two rows are
    // corrected, and hopperWas reports the 210 that was replaced.
    const auto first = h.rederive(M);
    EXPECT_EQ(first.saldo, eur(110));
    EXPECT_EQ(first.rowsCorrected, 2);
    EXPECT_EQ(first.hopperWas, eur(210));
    EXPECT_EQ(saldos(), (QStringList{"CARGA INICIAL 100,00", "CHEQUEO HOPPER 100,00", "CARGA DE RECAUDADOR 110,00"}));
    EXPECT_EQ(hopper(), eur(110));

    // An unload dated the day after d1, before the check, stored with no balance.
    h.appendRow(M, d1.addDays(1), "DESCARGA DE RECAUDADOR", eur(-30), L, "JUAN");
    // Rederiving from its date only fills its balance, 100 - 30 = 70; the check resets to 100, so
    // no stored value changes and the balance stays 110.
    const auto moved = h.rederive(M, d1.addDays(1));
    EXPECT_FALSE(moved.changed());
    EXPECT_EQ(moved.rowsFilled, 1);
    EXPECT_EQ(saldos(), (QStringList{"CARGA INICIAL 100,00", "DESCARGA DE RECAUDADOR 70,00", "CHEQUEO HOPPER 100,00",
                                     "CARGA DE RECAUDADOR 110,00"}));
    EXPECT_EQ(h.balance(M), eur(110));
    EXPECT_EQ(hopper(), eur(110));
    EXPECT_EQ(h.CalcuSaldo(M).saldo, eur(110));
}

// A row dated before rows that carry their balance (a collection typed late, a voucher of an
// earlier day): the re-derivation from its date walks on from the stored balance of the row
// before it, and the later balances include it. A row before the date without its balance makes
// it walk from the first row.
TEST(HopperLedger, ARederivationWalksOnFromTheBalanceStoredBeforeItsDate)
{
    test::TestEnv env;
    addMachine(env.db(), M, 0);
    addRows(env.db(), {{d1, "CARGA INICIAL", 100}, {d3, "CARGA DE RECAUDADOR", 20}});
    HopperLedger h(env.db());
    // Stores the balances 100 and 120 on the first two rows.
    h.CalcuSaldo(M);
    // Two rows are added without balances, one before the d3 row and one after it.
    h.appendRow(M, d2, QStringLiteral("DESCARGA DE RECAUDADOR"), eur(-30), L, QStringLiteral("JUAN"));
    h.appendRow(M, d3.addDays(1), QStringLiteral("CARGA DE RECAUDADOR"), eur(5), L, QStringLiteral("JUAN"));

    auto saldos = [&env] {
        QStringList out;
        SqlQuery q(env.db(), "SELECT Concepto, Saldo FROM Hopper WHERE Maquina = 'M001' ORDER BY Fecha, Id");
        q.exec();
        while (q.next())
            out << q.value(0).toString() + ' ' + (q.value(1).isNull() ? QStringLiteral("-") : Money::fromDb(q.value(1)).toString());
        return out;
    };
    // The walk starts from the stored 100 of the row before d2: -30 gives 70 (filled), the d3 load
    // goes from 120 to 90 (corrected), and +5 gives 95 (filled).
    const auto r = h.rederive(M, d2);
    EXPECT_EQ(r.saldo, eur(95));
    EXPECT_EQ(r.rowsCorrected, 1);
    EXPECT_EQ(r.rowsFilled, 2);
    EXPECT_EQ(saldos(), (QStringList{"CARGA INICIAL 100,00", "DESCARGA DE RECAUDADOR 70,00", "CARGA DE RECAUDADOR 90,00",
                                     "CARGA DE RECAUDADOR 95,00"}));
    EXPECT_EQ(scalar(env.db(), "SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'").toDouble(), 95.0);

    // With the unload's balance cleared, the row before d3 has none, so rederiving from d3 walks
    // from the first row: 100, 70, 90, then the new +1 gives 91 and the last +5 gives 96.
    execute(env.db(), "UPDATE Hopper SET Saldo = NULL WHERE Concepto = 'DESCARGA DE RECAUDADOR'");
    h.appendRow(M, d3, QStringLiteral("CARGA DE RECAUDADOR"), eur(1), L, QStringLiteral("JUAN"));
    EXPECT_EQ(h.rederive(M, d3).saldo, eur(96));
    EXPECT_EQ(saldos(), (QStringList{"CARGA INICIAL 100,00", "DESCARGA DE RECAUDADOR 70,00", "CARGA DE RECAUDADOR 90,00",
                                     "CARGA DE RECAUDADOR 91,00", "CARGA DE RECAUDADOR 96,00"}));
}

// A day's rows in the order of their hours, whatever order they were written in: a count at
// 12:00 (a hopper check's) and then that day's 09:00 load voucher typed afterwards. The count
// holds the load: the balance is the count, in the ledger, the machine and the window, whose
// rows show the load before the count.
TEST(HopperLedger, ADaysRowsFollowTheirHoursNotTheOrderTheyWereWritten)
{
    test::TestEnv env;
    addMachine(env.db(), M, 0);
    execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES (:l, 'BAR')", {{":l", L}});
    HopperLedger h(env.db());
    // An initial load of 100 at 00:00 on d1.
    h.appendRow(M, d1, hopper::CargaInicial, eur(100), L, "PC", QTime(0, 0));
    // The count of 200 at 12:00 on D, with Saldo basis and the second argument false.
    h.closeAndCheck({M, L, D, "PC", ClosingBasis::Saldo, hopper::listaB(), false, false, QTime(12, 0)}, false, eur(200));
    h.rederive(M, D);
    // A 09:00 load voucher of 50 for the same day, written after the count; it is recomputed in
    // its own ledger and mirrored into the hopper ledger.
    execute(env.db(), "INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Local, Debe, Haber) "
                      "VALUES (:m, :f, '09:00:00', 'CARGA HOPPER', :l, 50, 0)",
            {{":m", M}, {":f", D}, {":l", L}});
    recomputeLedgerBalance(env.db(), QStringLiteral("CargasMaq"), M);
    mirrorLoadVoucher(env.db(), nullptr, scalar(env.db(), "SELECT MAX(Id) FROM CargasMaq").toLongLong(), QStringLiteral("ANA"));

    // The 09:00 load sorts before the 12:00 count, so the count still sets the balance at 200, not
    // 250.
    EXPECT_EQ(h.balance(M), eur(200));
    EXPECT_EQ(Money::fromDb(scalar(env.db(), "SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'")), eur(200));
    Dataset maquinas(env.db(), QStringLiteral("MAQUINAS"));
    maquinas.open();
    HopperMovements window(env.session(), maquinas);
    window.show();
    QStringList shown;
    // The movements window lists the initial load at 100, the load at 100 + 50 = 150, then the
    // count at 200.
    for (window.ledger().first(); !window.ledger().eof(); window.ledger().next())
        shown << window.ledger().value("Concepto").toString() + ' ' + window.ledger().field("Saldo").asMoney().toString();
    EXPECT_EQ(shown, (QStringList{"CARGA INICIAL 100,00", "CARGA HOPPER 150,00", "CHEQUEO HOPPER 200,00"}));
    EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
}

// ---------------------------------------------------------------- upgrade

namespace {

struct HopperUpgrade : ::testing::TestWithParam<test::SharedDatabase::Kind> {
    void SetUp() override
    {
        // Server runs need a running test server; without one the case is skipped instead of
        // failing.
        if (GetParam() == test::SharedDatabase::Kind::Server && !test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    }
    // What the upgrades have told that no user has seen yet.
    static QStringList told(const Database &d)
    {
        QStringList texts;
        for (const UpgradeNotice &n : unseenUpgradeNotices(d))
            texts << n.text;
        return texts;
    }
};

} // namespace

// Each upgrade test runs once per engine, named File or Server.
INSTANTIATE_TEST_SUITE_P(Engines, HopperUpgrade,
                         ::testing::Values(test::SharedDatabase::Kind::SqliteFile, test::SharedDatabase::Kind::Server),
                         [](const auto &info) { return std::string(info.param == test::SharedDatabase::Kind::SqliteFile ? "File" : "Server"); });

// A database the previous version left, in that version's shape (no save tokens, no breakdown
// identity in the breakdowns or their costs): ledgers summed adding the checks (M001, 250 for
// 150; M002, 400 for 150), one sound with the balances of its last rows empty (M003), an X
// machine whose collection set its Hopper with no row (M004). The first opening of this version
// adds what the level brought and makes every machine right, in its own step, and tells which;
// the next opening finds nothing.
TEST_P(HopperUpgrade, TheFirstOpeningRederivesEveryLedgerAndTellsWhichMachinesItPutRight)
{
    Schema schema;
    declareAllTables(schema);
    test::SharedDatabase shared(GetParam(), schema);
    Database &db = shared.db();
    // Marks the database as level 3 and removes the save-tokens table and the two breakdown
    // columns, so the opening has to add them back.
    execute(db, "UPDATE VersionMinima SET Nivel = 3");
    execute(db, "DROP TABLE SellosGrabacion");
    execute(db, "ALTER TABLE Averias DROP COLUMN Identidad");
    execute(db, "ALTER TABLE GastosMaq DROP COLUMN Averia");
    execute(db, "INSERT INTO Clientes (Codigo, Local) VALUES (:l, 'BAR')", {{":l", L}});
    struct Machine { const char *codigo, *tipo; double hopper; };
    // Hoppers as the older ledgers left them: M001 at 250, M002 at 400, M003 at 150 (matching its
    // rows), and M004, of type X, at 60 with no rows.
    for (const Machine &m : {Machine{"M001", "B", 250}, Machine{"M002", "B", 400}, Machine{"M003", "B", 150}, Machine{"M004", "X", 60}})
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Hopper) VALUES (:c, :t, :l, :h)",
                {{":c", m.codigo}, {":t", m.tipo}, {":l", L}, {":h", m.hopper}});
    struct Row { const char *maquina, *fecha, *concepto; double importe; std::optional<double> saldo; };
    // For M001, the summed balances read 100, 200 and 250, whereas with the check resetting to 100
    // the load gives 150; M002's later check of 100 plus 50 also gives 150, against its stored
    // 400; M003 already adds up to 150 and only lacks its last balance.
    for (const Row &r : {Row{"M001", "2026-11-01", "CARGA INICIAL", 100, 100.0}, Row{"M001", "2026-11-01", "CHEQUEO HOPPER", 100, 200.0},
                         Row{"M001", "2026-11-10", "CARGA HOPPER", 50, 250.0},
                         Row{"M002", "2026-11-01", "CARGA INICIAL", 150, 150.0}, Row{"M002", "2026-11-01", "CHEQUEO HOPPER", 150, 300.0},
                         Row{"M002", "2026-11-20", "CHEQUEO HOPPER", 100, 400.0}, Row{"M002", "2026-11-21", "CARGA HOPPER", 50, std::nullopt},
                         Row{"M003", "2026-11-01", "CARGA INICIAL", 100, 100.0}, Row{"M003", "2026-11-10", "CARGA HOPPER", 50, std::nullopt}})
        execute(db, "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Usuario, Saldo) VALUES (:m, :f, :c, :i, :l, 'PC', :s)",
                {{":m", r.maquina}, {":f", r.fecha}, {":c", r.concepto}, {":i", r.importe}, {":l", L}, {":s", r.saldo ? QVariant(*r.saldo) : QVariant()}});
    // Nine invariants are broken before the opening, and all of them must be cleared by it.
    EXPECT_EQ(test::brokenInvariants(db).size(), 9);

    test::TestEnv env;
    // Opening the shared database as the main one runs the level upgrade.
    env.session().useMainDatabase(shared.config());
    env.session().openMain();
    // The single notice names only the machines whose Hopper changed: M003 was already 150, so it
    // is left out, and M004, with no rows, goes to 0.
    EXPECT_EQ(told(env.session().db()),
              QStringList{QString::fromUtf8("Esta versión del programa ha recalculado el control de hopper de todas las máquinas: un "
                                            "«CHEQUEO HOPPER» es lo que contiene el hopper, no se suma a lo anterior. Se han corregido "
                                            "las cifras de 3 máquinas:\n\nM001: Hopper 250,00 → 150,00\nM002: Hopper 400,00 → "
                                            "150,00\nM004: Hopper 60,00 → 0,00")});
    EXPECT_EQ(test::brokenInvariants(db), QStringList());
    // The stored write level is raised to the program's, and the next opening finds nothing new to
    // tell.
    EXPECT_EQ(storedWriteLevel(db), ProgramWriteLevel);
    Database &opened = env.session().db();
    EXPECT_TRUE(opened.tableExists(QStringLiteral("SellosGrabacion")));
    // Each dropped column is back, matched without regard to case.
    for (const auto &[table, column] : {std::pair{"Averias", "Identidad"}, std::pair{"GastosMaq", "Averia"}}) {
        EXPECT_TRUE(opened.dialect().existingColumns(opened.qt(), QLatin1String(table)).contains(QLatin1String(column), Qt::CaseInsensitive))
            << table << "." << column;
    }

    test::TestEnv again;
    again.session().useMainDatabase(shared.config());
    again.session().openMain();
    // A second environment opens the same database and still finds exactly one unseen notice, so
    // no new one was added.
    EXPECT_EQ(told(again.session().db()).size(), 1);
}

// A database of the previous level, whose rows carry no hour: B002's device posting wrote its
// 09:00 load after its 10:30 collection (the collector's unload and the count), so its ledger
// gives 115 where the count and what came after it give 95; M001 holds a row typed at another
// client after its collection's count, which stays after it. The opening gives the rows their
// hours, puts B002 right and says so; the next opening finds nothing more to tell.
TEST_P(HopperUpgrade, TheOpeningOfLevelFiveOrdersEachDayByHourAndTellsWhichMachinesItPutRight)
{
    Schema schema;
    declareAllTables(schema);
    test::SharedDatabase shared(GetParam(), schema);
    Database &db = shared.db();
    execute(db, "UPDATE VersionMinima SET Nivel = 4");
    // The ledger's index as level 4 made it, without the hour.
    const bool file = GetParam() == test::SharedDatabase::Kind::SqliteFile;
    // The same index has a table-prefixed name in the SQLite file and a plain name on the server,
    // and each engine drops it with its own syntax.
    const QString index = file ? QStringLiteral("Hopper_iMaquina") : QStringLiteral("iMaquina");
    execute(db, file ? QStringLiteral("DROP INDEX Hopper_iMaquina") : QStringLiteral("DROP INDEX iMaquina ON Hopper"));
    // Recreated without Hora, so the opening has to add it between Fecha and Id.
    execute(db, QStringLiteral("CREATE INDEX %1 ON Hopper (Maquina, Fecha, Id)").arg(index));
    const auto indexColumns = [&] {
        // Reads the index's columns in order from each engine's catalogue.
        return columnTexts(db, file ? QStringLiteral("SELECT name FROM pragma_index_info(:i) ORDER BY seqno")
                                    : QStringLiteral("SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                                     "AND LOWER(TABLE_NAME) = 'hopper' AND INDEX_NAME = :i ORDER BY SEQ_IN_INDEX"),
                           {{QStringLiteral(":i"), index}});
    };
    execute(db, "INSERT INTO Clientes (Codigo, Local) VALUES (:l, 'BAR'), (:o, 'CAFE')", {{":l", L}, {":o", Otro}});
    for (const auto &[codigo, hopper] : {std::pair{"B002", 115.0}, std::pair{"M001", 55.0}})
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Hopper) VALUES (:c, 'B', :l, :h)", {{":c", codigo}, {":l", L}, {":h", hopper}});
    const QDate day(2026, 11, 20);
    // Both machines have a collection on that day at 10:30, after B002's 09:00 load voucher.
    for (const char *m : {"B002", "M001"})
        execute(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, Fijo) VALUES (:f, :l, :m, '10:30:00', 95)",
                {{":f", day}, {":l", L}, {":m", m}});
    // The 09:00 voucher of 20, whose hopper ledger row, linked by IdCarga, was written after the
    // collection's rows.
    execute(db, "INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Local, Debe, Haber, Saldo) "
                "VALUES ('B002', :f, '09:00:00', 'CARGA HOPPER', :l, 20, 0, 20)",
            {{":f", day}, {":l", L}});
    const QVariant voucher = scalar(db, "SELECT MAX(Id) FROM CargasMaq");
    struct Row { const char *maquina; QDate fecha; const char *concepto; double importe, saldo; QString local; const char *usuario; QVariant idCarga; };
    // As written, B002 reads 100, then the unload -25 gives 75, the count gives 95 and the load
    // +20 gives 115, its stored Hopper. In hour order the load comes first: 100 + 20 = 120, -25
    // gives 95, and the count of 95 holds, so Hopper becomes 95. M001's coin change at Otro stays
    // after its count: 50 + 5 = 55, unchanged.
    for (const Row &r : {Row{"B002", QDate(2026, 11, 1), "CARGA INICIAL", 100, 100, L, "ANA", {}},
                         Row{"B002", day, "DESCARGA DE RECAUDADOR", -25, 75, L, "LUIS", {}},
                         Row{"B002", day, "CHEQUEO HOPPER", 95, 95, L, "LUIS", {}},
                         Row{"B002", day, "CARGA HOPPER", 20, 115, L, "LUIS", voucher},
                         Row{"M001", QDate(2026, 11, 1), "CARGA INICIAL", 60, 60, L, "ANA", {}},
                         Row{"M001", day, "CHEQUEO HOPPER", 50, 50, L, "LUIS", {}},
                         Row{"M001", day, "CAMBIO DE MONEDAS", 5, 55, Otro, "ANA", {}}})
        execute(db, "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Saldo, Local, Usuario, IdCarga) "
                    "VALUES (:m, :f, :c, :i, :s, :l, :u, :v)",
                {{":m", r.maquina}, {":f", r.fecha}, {":c", r.concepto}, {":i", r.importe}, {":s", r.saldo}, {":l", r.local},
                 {":u", r.usuario}, {":v", r.idCarga}});

    test::TestEnv env;
    env.session().useMainDatabase(shared.config());
    env.session().openMain();
    // Only B002 is named, going from 115 to 95, while M001 keeps its 55.
    EXPECT_EQ(told(env.session().db()),
              QStringList{QString::fromUtf8("Esta versión del programa ordena el control de hopper de cada día por la hora de sus "
                                            "movimientos (una carga de las 09:00 va antes del recuento de las 12:00, aunque se anotara "
                                            "después). Se han corregido las cifras de 1 máquina:\n\nB002: Hopper 115,00 → 95,00")});
    EXPECT_EQ(storedWriteLevel(db), ProgramWriteLevel);
    // The ledger's index gains Hora between Fecha and Id.
    EXPECT_EQ(indexColumns(), (QStringList{"Maquina", "Fecha", "Hora", "Id"}));
    EXPECT_EQ(Money::fromDb(scalar(db, "SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'")), eur(55));
    EXPECT_EQ(test::brokenInvariants(db), QStringList());

    test::TestEnv again;
    again.session().useMainDatabase(shared.config());
    again.session().openMain();
    // The notice waits for a user to see it; the next opening adds nothing to it.
    EXPECT_EQ(told(again.session().db()).size(), 1);
}
