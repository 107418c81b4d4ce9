/*
 * Tests the cash count of a collection, first as pure functions and then against a seeded
 * database. The pure part covers three things: the total and its colour against the collection's
 * gross, the colour of one amount's text, and the map that storing writes back into the
 * collection, which depends on the mode and the client's "FactuFallos" flag. The database part
 * stores and removes counts through CashCount itself and through a Dataset attached to it,
 * checking each refusal and what it leaves behind in Arqueos, MAQUINAS and the Hopper ledger.
 * Every helper builds its map by overlaying a case's overrides on defaults with `with`, so each
 * case states only what it changes.
 */
#include <gtest/gtest.h>

#include "collection_world.h"
#include "collections/cash_count.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;
using ravelmon::test::World;
using ravelmon::test::WorldClient;
using ravelmon::test::WorldMachine;
using Mode = CashCount::Mode;

namespace {

// A null value stands for a denomination or amount left blank; cases overlay it to make a count
// that counted nothing.
const QVariant Empty;
// Every date of the world, the collection row, the counts and the ledger rows is taken on
// countDate, so they all fall on the same day, and d(12, 20) is a later day.
QDate d(int month, int day) { return QDate(2026, month, day); }
QDate countDate() { return d(12, 13); }

// base is taken by value, so the caller's map is never changed; each key of over replaces or adds,
// e.g. with({a:1, b:2}, {b:5}) gives {a:1, b:5}.
QVariantMap with(QVariantMap base, const QVariantMap &over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// 5 in coins of 0,10 and 100 in notes of 20: a total of 105.
QVariantMap count(const QVariantMap &over = {})
{
    // The values are amounts in euros, not coin counts, and every non-denomination amount starts
    // at 0 so a case moves only what it overrides.
    return with({{"10cts", 5.0}, {"20Euros", 100.0}, {"Hopper", 0.0}, {"Fallos", 0.0}, {"Bote", 0.0}, {"Varios", 0.0},
                 {"Ajuste", 0.0}, {"Picos", 0.0}},
                over);
}

// Reads a stored or written value back through Money so that both sides of a comparison are Money
// figures turned to double.
double num(const QVariant &v) { return Money::fromDb(v).toDouble(); }

// ---------------------------------------------------------------------------------------------
// Total and its colour.

struct TotalCase {
    const char *name;
    QVariantMap count;
    // The collection's gross that the total is coloured against.
    double eurBruto;
    // The client's flag, "S" or "N", on how faults are invoiced.
    QString factuFallos;
    double total;
    TotalColour colour;
};
// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const TotalCase &c, std::ostream *os) { *os << c.name; }

class CashCountTotal : public ::testing::TestWithParam<TotalCase> {};

TEST_P(CashCountTotal, SumsPositiveDenominationsAndColoursAgainstTheGross)
{
    const auto &c = GetParam();
    const Money t = CashCount::total(c.count);
    EXPECT_EQ(t.toDouble(), c.total);
    EXPECT_EQ(CashCount::colour(t, Money::fromDouble(c.eurBruto), c.count, c.factuFallos), c.colour);
}

// Worked cases: the default count totals 105 (5 + 100); an adjustment of 5 explains a gross of 100
// and stays black, while faults of 5 under "S" turn it red. Under "N", faults 3 plus manual
// payments 2 cover the gap of 5, but faults 3 alone do not. A negative 50Euros and blank entries
// are left out of the total, and all twelve denominations add up to 888,8.
INSTANTIATE_TEST_SUITE_P(
    Cases, CashCountTotal,
    ::testing::Values(
        TotalCase{"equal_to_gross", count(), 105, "S", 105, TotalColour::Black},
        TotalCase{"equal_to_gross_plus_adjustment", count({{"Ajuste", 5.0}}), 100, "S", 105, TotalColour::Black},
        TotalCase{"differs_invoiced_faults", count({{"Fallos", 5.0}}), 100, "S", 105, TotalColour::Red},
        TotalCase{"differs_by_faults_and_manual_payments_N", count({{"Fallos", 3.0}, {"Picos", 2.0}}), 100, "N", 105,
                  TotalColour::Black},
        TotalCase{"differs_otherwise_N", count({{"Fallos", 3.0}}), 100, "N", 105, TotalColour::Red},
        TotalCase{"negative_denomination_left_out", count({{"50Euros", -50.0}}), 105, "S", 105, TotalColour::Black},
        TotalCase{"empty_denominations_left_out", count({{"10cts", Empty}, {"1Euro", Empty}}), 0, "S", 100,
                  TotalColour::Red},
        TotalCase{"every_denomination", {{"10cts", 0.1}, {"20cts", 0.2}, {"50cts", 0.5}, {"1Euro", 1.0}, {"2Euros", 2.0},
                                         {"5Euros", 5.0}, {"10Euros", 10.0}, {"20Euros", 20.0}, {"50Euros", 50.0},
                                         {"100Euros", 100.0}, {"200Euros", 200.0}, {"500Euros", 500.0}},
                  888.8, "S", 888.8, TotalColour::Black}),
    [](const auto &info) { return std::string(info.param.name); });

// amountColour reads the edit's formatted text with "." thousands and "," decimals; a negative
// amount is red, zero or more is black, and a text that reads as no number gives no colour at all.
TEST(CashCountAmount, ADenominationEditShowsRedWhileNegative)
{
    struct Case {
        const char *text;
        std::optional<TotalColour> colour;
    };
    const Case cases[] = {
        {"-5,00 €", TotalColour::Red},   {"5,00 €", TotalColour::Black}, {"0,00 €", TotalColour::Black},
        {"-1.234,50 €", TotalColour::Red}, {"abc €", std::nullopt},      {" €", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CashCount::amountColour(QString::fromUtf8(c.text)), c.colour);
    }
}

// ---------------------------------------------------------------------------------------------
// What storing writes back into the collection.

struct WriteBackCase {
    const char *name;
    Mode mode;
    QString factuFallos;
    QVariantMap count;
    QVariantMap collection;              // the collection before the store
    QVariant eurBruto;                   // expected; null = not written
};
void PrintTo(const WriteBackCase &c, std::ostream *os) { *os << c.name; }

class CashCountWriteBack : public ::testing::TestWithParam<WriteBackCase> {};

// The write-back renames as it copies: Hopper goes to Fijo, Fallos to Picos and Picos to
// PicosReal, while Bote, Ajuste and Varios keep their names. EurBruto is present only when the
// case expects a gross.
TEST_P(CashCountWriteBack, SetsTheCountedAmountsAndTheGrossByTheWayOfInvoicingFaults)
{
    const auto &c = GetParam();
    const QVariantMap out = CashCount::writeBack(c.mode, c.count, c.collection, c.factuFallos);
    EXPECT_EQ(num(out.value("Fijo")), num(c.count.value("Hopper")));
    EXPECT_EQ(num(out.value("Picos")), num(c.count.value("Fallos")));
    EXPECT_EQ(num(out.value("PicosReal")), num(c.count.value("Picos")));
    EXPECT_EQ(num(out.value("Bote")), num(c.count.value("Bote")));
    EXPECT_EQ(num(out.value("Ajuste")), num(c.count.value("Ajuste")));
    EXPECT_EQ(num(out.value("Varios")), num(c.count.value("Varios")));
    EXPECT_EQ(out.contains("EurBruto"), !c.eurBruto.isNull());
    if (!c.eurBruto.isNull()) {
        EXPECT_EQ(num(out.value("EurBruto")), c.eurBruto.toDouble());
    }
}

// Faults 3 plus manual payments 2 make 5 and the adjustment is 5; with count()'s 105 in
// denominations, the expected grosses below are 105 - 5 = 100 under "S" and 105 - 5 - 5 = 95 under
// "N".
const QVariantMap amounts{{"Hopper", 30.0}, {"Fallos", 3.0}, {"Picos", 2.0}, {"Ajuste", 5.0}, {"Bote", 7.0}, {"Varios", 1.5}};
// Blanking both denominations that count() fills leaves nothing counted, so no total comes from
// the denominations.
const QVariantMap nothingCounted{{"10cts", Empty}, {"20Euros", Empty}};
// The collection as calculated before any count: gross 100, no faults and no manual payments yet.
const QVariantMap computed{{"EurBruto", 100.0}, {"Picos", 0.0}, {"PicosReal", Empty}};
// The same entry after a first store of an empty count took 3 + 2 off.
const QVariantMap storedOnce{{"EurBruto", 95.0}, {"Picos", 3.0}, {"PicosReal", 2.0}};

// The expected grosses: history under "S" writes no gross, and under "N" it writes 95. An empty
// count keeps the gross except for a new collection under "N", where 100 - 3 - 2 = 95. Stored
// again from storedOnce it is 95 + 3 + 2 - 3 - 2 = 95, so the amounts are taken off once; with
// faults changed to 10 it is 95 + 5 - 10 - 2 = 88. Four decimals survive: 100,0001 - 0,5 =
// 99,5001.
INSTANTIATE_TEST_SUITE_P(
    Cases, CashCountWriteBack,
    ::testing::Values(
        WriteBackCase{"history_S_keeps_gross", Mode::History, "S", count(amounts), computed, Empty},
        WriteBackCase{"history_N_total", Mode::History, "N", count(amounts), computed, 95.0},
        WriteBackCase{"history_N_empty_count_keeps_gross", Mode::History, "N", with(count(amounts), nothingCounted),
                      computed, Empty},
        WriteBackCase{"new_S_total", Mode::NewCollection, "S", count(amounts), computed, 100.0},
        WriteBackCase{"new_S_empty_count_keeps_gross", Mode::NewCollection, "S", with(count(amounts), nothingCounted),
                      computed, Empty},
        WriteBackCase{"new_N_total", Mode::NewCollection, "N", count(amounts), computed, 95.0},
        WriteBackCase{"new_N_empty_count_takes_faults_off", Mode::NewCollection, "N",
                      with(count(amounts), nothingCounted), computed, 95.0},
        WriteBackCase{"new_N_empty_count_stored_again_takes_them_off_once", Mode::NewCollection, "N",
                      with(count(amounts), nothingCounted), storedOnce, 95.0},
        WriteBackCase{"new_N_empty_count_changed_faults", Mode::NewCollection, "N",
                      with(count(amounts), with(nothingCounted, {{"Fallos", 10.0}})), storedOnce, 88.0},
        WriteBackCase{"new_total_four_decimals", Mode::NewCollection, "S",
                      count({{"10cts", 0.0001}, {"20Euros", 100.0}, {"Ajuste", 0.5}}), computed, 99.5001}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Storing against the database.

QVariantMap collectionRow(const QVariantMap &over = {})
{
    // The entry being counted, on WorldMachine for WorldClient: an empty Factura means it is not
    // invoiced, and the view-only cases override Factura or CtrLec1.
    return with({{"Maquina", WorldMachine}, {"CodLocal", WorldClient}, {"Fecha", countDate()}, {"EurBruto", 100.0},
                 {"Factura", ""}, {"CtrLec1", 5.0}, {"Picos", 0.0}, {"PicosReal", Empty}},
                over);
}

// A type B machine whose Hopper 500 and HopperAut 150 the store tests check for being kept or
// replaced, plus one earlier collection of the count's day for WorldClient with a gross of 100.
World world(const QVariantMap &machine = {}, const QString &factuFallos = "S")
{
    World w;
    w.machine = with({{"Tipo", "B"}, {"Hopper", 500.0}, {"HopperAut", 150.0}}, machine);
    w.client = {{"FactuFallos", factuFallos}};
    w.history.push_back({countDate(), WorldClient, 100.0});
    return w;
}

// The office a cash count is stored in: every count ends with it sound. A test that writes hopper
// rows by hand, or takes a table away, keeps a plain TestEnv.
struct CountOffice : TestEnv {
    // Runs after each test that uses it, so a broken invariant fails the test that left it.
    ~CountOffice() { EXPECT_EQ(test::brokenInvariants(db()), QStringList()); }
};

// Returns the first row's columns by field name, or an empty map when the query finds no row.
QVariantMap row(Database &db, const QString &sql, const QVariantMap &binds = {})
{
    SqlQuery q(db, sql);
    q.bindAll(binds).exec();
    QVariantMap out;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            out.insert(q.record().fieldName(i), q.value(i));
    return out;
}

// The table name is spliced into the SQL; it is only ever given the test's own constants.
int countRows(Database &db, const QString &table)
{
    SqlQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    q.exec();
    q.next();
    return q.value(0).toInt();
}

// Appends one ledger row for the machine on the count's day; tests order these rows by Id to tell
// the first check row from the last.
void addHopperRow(Database &db, const QString &concepto, double importe)
{
    Dataset h(db, QStringLiteral("Hopper"));
    h.open();
    // Written by the collection's save: its collector's rows.
    h.appendRecord({{"Maquina", WorldMachine}, {"Fecha", countDate()}, {"Concepto", concepto}, {"Importe", importe},
                    {"Local", WorldClient}, {"Usuario", "COB1"}});
}

// Stores an existing count of 40 in notes, with the given hopper, for codLocal, which may be
// another client than WorldClient.
void addCount(Database &db, const QString &codLocal, double hopper)
{
    Dataset a(db, QStringLiteral("Arqueos"));
    a.open();
    a.appendRecord({{"CodMaquina", WorldMachine}, {"Fecha", countDate()}, {"CodLocal", codLocal}, {"20Euros", 40.0},
                    {"Hopper", hopper}, {"Fallos", 0.0}, {"Bote", 0.0}, {"Varios", 0.0}, {"Ajuste", 0.0},
                    {"Picos", 0.0}});
}

// The client is "N", so the returned gross is 105 - faults 3 = 102; Notas is kept in the row but
// adds nothing to the total.
TEST(CashCountStore, NewCollectionWritesTheCountOnlyAndReturnsTheWriteBack)
{
    CountOffice env;
    test::seedWorld(env.db(), world({}, "N"));
    CashCount cc(env.session(), Mode::NewCollection, collectionRow());
    EXPECT_FALSE(cc.exists());
    const auto out = cc.store(count({{"Hopper", 80.0}, {"Fallos", 3.0}, {"Notas", "revisada"}}));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(num(out->value("EurBruto")), 102.0);
    EXPECT_EQ(num(out->value("Fijo")), 80.0);

    const QVariantMap a = row(env.db(), "SELECT CodLocal, Hopper, Notas FROM Arqueos");
    EXPECT_EQ(a.value("CodLocal").toString(), WorldClient);
    EXPECT_EQ(num(a.value("Hopper")), 80.0);
    EXPECT_EQ(a.value("Notas").toString(), "revisada");
    // The save of the entry sets the machine's hopper, not the count.
    const QVariantMap m = row(env.db(), "SELECT Hopper, HopperAut FROM MAQUINAS");
    EXPECT_EQ(num(m.value("Hopper")), 500.0);
    EXPECT_EQ(num(m.value("HopperAut")), 150.0);

    // Storing again replaces the row.
    ASSERT_TRUE(cc.store({{"Hopper", 90.0}}).has_value());
    // A second store of the same collection replaces its row instead of adding one, even when it
    // carries only the hopper.
    EXPECT_EQ(countRows(env.db(), "Arqueos"), 1);
    EXPECT_EQ(num(row(env.db(), "SELECT Hopper FROM Arqueos").value("Hopper")), 90.0);
}

// A board machine is one with an IMEI; only an adjustment combined with a zero hopper is refused,
// with MustCheckHopper shown and no row written.
TEST(CashCountStore, RecoveryWithoutHopperCheckIsRefusedOnABoardMachine)
{
    struct Case {
        const char *name;
        QVariantMap machine;
        QVariantMap count;
        bool stored;
    };
    const Case cases[] = {
        {"board_adjustment_no_hopper", {{"IMEI", "123456"}}, {{"Ajuste", 5.0}, {"Hopper", 0.0}}, false},
        {"board_adjustment_hopper", {{"IMEI", "123456"}}, {{"Ajuste", 5.0}, {"Hopper", 20.0}}, true},
        {"board_no_adjustment", {{"IMEI", "123456"}}, {{"Ajuste", 0.0}, {"Hopper", 0.0}}, true},
        {"no_board", {}, {{"Ajuste", 5.0}, {"Hopper", 0.0}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CountOffice env;
        test::seedWorld(env.db(), world(c.machine));
        CashCount cc(env.session(), Mode::NewCollection, collectionRow());
        EXPECT_EQ(cc.store(count(c.count)).has_value(), c.stored);
        EXPECT_EQ(countRows(env.db(), "Arqueos"), c.stored ? 1 : 0);
        EXPECT_EQ(env.msg().last(), c.stored ? QString() : CashCount::MustCheckHopper);
    }
}

// A count of the same machine and day held by client 00002 blocks both modes: store and remove
// both fail, and the count's row and the machine's hopper are left as they were.
TEST(CashCountStore, AnotherClientsCountOfTheSameDayIsNeverChanged)
{
    for (Mode mode : {Mode::NewCollection, Mode::History}) {
        SCOPED_TRACE(int(mode));
        CountOffice env;
        test::seedWorld(env.db(), world());
        addCount(env.db(), "00002", 10.0);
        CashCount cc(env.session(), mode, collectionRow());
        EXPECT_TRUE(cc.heldByOtherClient());
        EXPECT_FALSE(cc.store(count({{"Hopper", 70.0}})).has_value());
        EXPECT_EQ(env.msg().last(), CashCount::OtherClientsCount);
        EXPECT_FALSE(cc.remove());
        const QVariantMap a = row(env.db(), "SELECT CodLocal, Hopper FROM Arqueos");
        EXPECT_EQ(a.value("CodLocal").toString(), "00002");
        EXPECT_EQ(num(a.value("Hopper")), 10.0);
        EXPECT_EQ(num(row(env.db(), "SELECT Hopper FROM MAQUINAS").value("Hopper")), 500.0);
    }
}

// Typing 70 over the stored 40 rewrites the first check row to 70 and makes HopperAut 70; the
// machine's Hopper becomes the day's later check of 41. The CARGA row keeps its 20 in every case.
TEST(CashCountStore, HistoryHopperChangeUpdatesMachineAndFirstCheckRow)
{
    struct Case {
        const char *name;
        double hopper;                   // typed
        bool checkRow;
        double machineHopper, machineHopperAut, checkImporte;
    };
    // The machine's Hopper becomes its ledger's balance: the day's later check (41) stands after
    // the corrected one; without a check row the ledger has no count to correct, and the Hopper
    // stays.
    const Case cases[] = {
        {"changed_with_check_row", 70.0, true, 41.0, 70.0, 70.0},
        {"changed_without_check_row", 70.0, false, 500.0, 70.0, 0},
        {"unchanged", 40.0, true, 500.0, 150.0, 40.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        test::seedWorld(env.db(), world());
        addCount(env.db(), WorldClient, 40.0);
        addHopperRow(env.db(), "CARGA HOPPER", 20.0);
        if (c.checkRow) {
            addHopperRow(env.db(), "CHEQUEO HOPPER", 40.0);
            addHopperRow(env.db(), "CHEQUEO HOPPER", 41.0);
        }
        CashCount cc(env.session(), Mode::History, collectionRow());
        ASSERT_TRUE(cc.exists());
        ASSERT_TRUE(cc.hopperEditable());
        ASSERT_TRUE(cc.store({{"Hopper", c.hopper}}).has_value());
        const QVariantMap m = row(env.db(), "SELECT Hopper, HopperAut FROM MAQUINAS");
        EXPECT_EQ(num(m.value("Hopper")), c.machineHopper);
        EXPECT_EQ(num(m.value("HopperAut")), c.machineHopperAut);
        EXPECT_EQ(num(row(env.db(), "SELECT Importe FROM Hopper WHERE Concepto = 'CARGA HOPPER'").value("Importe")), 20.0);
        if (c.checkRow) {
            // ORDER BY Id reads the first check row, the one corrected; DESC reads the later one,
            // which must stay 41.
            EXPECT_EQ(num(row(env.db(), "SELECT Importe FROM Hopper WHERE Concepto = 'CHEQUEO HOPPER' ORDER BY Id").value("Importe")),
                      c.checkImporte);
            EXPECT_EQ(num(row(env.db(), "SELECT Importe FROM Hopper WHERE Concepto = 'CHEQUEO HOPPER' ORDER BY Id DESC").value("Importe")),
                      41.0);
        }
    }
}

// Dropping the Hopper table makes the store fail part way; the test needs a shown message and both
// the count row and the machine kept unchanged, so nothing written before the failure may remain.
TEST(CashCountStore, AFailedWriteLeavesCountAndMachineAsTheyWere)
{
    TestEnv env;
    test::seedWorld(env.db(), world());
    addCount(env.db(), WorldClient, 40.0);
    CashCount cc(env.session(), Mode::History, collectionRow());
    SqlQuery(env.db(), QStringLiteral("DROP TABLE Hopper")).exec();
    EXPECT_FALSE(cc.store({{"Hopper", 70.0}, {"Fallos", 2.0}}).has_value());
    EXPECT_FALSE(env.msg().last().isEmpty());
    EXPECT_EQ(num(row(env.db(), "SELECT Hopper FROM MAQUINAS").value("Hopper")), 500.0);
    const QVariantMap a = row(env.db(), "SELECT Hopper, Fallos FROM Arqueos");
    EXPECT_EQ(num(a.value("Hopper")), 40.0);
    EXPECT_EQ(num(a.value("Fallos")), 0.0);
}

// The rows show the rules: a hand-read latest collection may change its hopper, and a board
// machine its hopper check, but either stops once a later collection exists. Invoiced entries, and
// entries with CtrLec1 1 or 4 followed by a later collection, open read-only with their reason,
// while a missing right opens read-only with no reason.
TEST(CashCountStore, HistoryOpensViewOnlyWhenTheCollectionMayNotChange)
{
    struct Case {
        const char *name;
        QVariantMap collection;
        bool laterCollection;
        bool mayChange;
        QVariantMap machine;
        bool readOnly;
        QString reason;
        bool hopperEditable;
        bool hopperCheckEditable;
    };
    const QVariantMap board{{"IMEI", "123456"}};
    const Case cases[] = {
        {"hand_read_latest", {}, false, true, {}, false, "", true, false},
        {"hand_read_with_later", {}, true, true, {}, false, "", false, false},
        {"board_latest", {}, false, true, board, false, "", false, true},
        {"board_with_later", {}, true, true, board, false, "", false, false},
        {"invoiced", {{"Factura", "F-12*E1"}}, false, true, {}, true, CashCount::Invoiced, false, false},
        {"bluetooth_with_later", {{"CtrLec1", 1.0}}, true, true, {}, true, CashCount::LaterCollections, false, false},
        {"telemetry_with_later", {{"CtrLec1", 4.0}}, true, true, board, true, CashCount::LaterCollections, false, false},
        {"telemetry_latest", {{"CtrLec1", 4.0}}, false, true, board, false, "", false, true},
        {"no_right", {}, false, false, {}, true, "", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CountOffice env;
        World w = world(c.machine);
        if (c.laterCollection)
            w.history.push_back({d(12, 20), "00002", 50.0});
        test::seedWorld(env.db(), w);
        addCount(env.db(), WorldClient, 40.0);
        // The fourth argument says whether the user may change the collection at all.
        CashCount cc(env.session(), Mode::History, collectionRow(c.collection), c.mayChange);
        EXPECT_EQ(cc.readOnly(), c.readOnly);
        EXPECT_EQ(cc.readOnlyReason(), c.reason);
        EXPECT_EQ(cc.hopperEditable(), c.hopperEditable);
        EXPECT_EQ(cc.hopperCheckEditable(), c.hopperCheckEditable);
        // A read-only count refuses both store and remove, and the stored hopper of 40 stays.
        if (c.readOnly) {
            EXPECT_FALSE(cc.store({{"Hopper", 70.0}}).has_value());
            EXPECT_FALSE(cc.remove());
            EXPECT_EQ(num(row(env.db(), "SELECT Hopper FROM Arqueos").value("Hopper")), 40.0);
        }
    }
}

// On a new collection of a board machine the hopper is editable, and the argument decides whether
// the hopper check is.
TEST(CashCountStore, NewCollectionHopperCheckOpensEditableOnlyWithAReading)
{
    CountOffice env;
    test::seedWorld(env.db(), world({{"IMEI", "123456"}}));
    CashCount cc(env.session(), Mode::NewCollection, collectionRow());
    EXPECT_TRUE(cc.hopperEditable());
    EXPECT_TRUE(cc.hopperCheckEditable(true));
    EXPECT_FALSE(cc.hopperCheckEditable(false));
}

// After remove deletes the row, exists() reports the count as gone.
TEST(CashCountStore, RemoveDeletesThisCollectionsCount)
{
    CountOffice env;
    test::seedWorld(env.db(), world());
    addCount(env.db(), WorldClient, 40.0);
    CashCount cc(env.session(), Mode::NewCollection, collectionRow());
    EXPECT_TRUE(cc.remove());
    EXPECT_EQ(countRows(env.db(), "Arqueos"), 0);
    EXPECT_FALSE(cc.exists());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The window's table of the count follows the same rules.

namespace {

// attach hooks the count's rules into the dataset: a refused post throws Abort and leaves the
// dataset in Insert with its edits, while an accepted post hands the write-back to the callback.
// With a hopper of 20 the gross is 100 in notes - adjustment 5 = 95 under "S".
TEST(CashCountTable, ANewCollectionsCountStoresThroughItsTable)
{
    CountOffice env;
    test::seedWorld(env.db(), world({{"IMEI", "123456"}}));
    CashCount cc(env.session(), Mode::NewCollection, collectionRow());
    Dataset ds(env.db(), QStringLiteral("Arqueos"));
    std::optional<QVariantMap> back;
    cc.attach(ds, [&](const QVariantMap &columns) { back = columns; });
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    ds.append();
    EXPECT_EQ(num(ds.value("Ajuste")), 0.0);
    ds.setValue("20Euros", 100.0);
    ds.setValue("Ajuste", 5.0);

    // A recovery on a board machine needs its hopper checked: refused, the edits stay.
    EXPECT_THROW(ds.post(), Abort);
    EXPECT_EQ(env.msg().last(), CashCount::MustCheckHopper);
    EXPECT_EQ(ds.state(), DsState::Insert);
    EXPECT_EQ(num(ds.value("20Euros")), 100.0);
    EXPECT_EQ(countRows(env.db(), "Arqueos"), 0);
    EXPECT_FALSE(back.has_value());

    ds.setValue("Hopper", 20.0);
    ds.post();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(num(back->value("EurBruto")), 95.0);
    EXPECT_EQ(num(back->value("Fijo")), 20.0);
    EXPECT_EQ(row(env.db(), "SELECT CodLocal FROM Arqueos").value("CodLocal").toString(), WorldClient);

    // Deleting asks first.
    env.msg().answer(MsgResult::No);
    EXPECT_THROW(ds.remove(), Abort);
    EXPECT_EQ(countRows(env.db(), "Arqueos"), 1);
    ds.remove();
    EXPECT_EQ(env.msg().last(), CashCount::AskDelete);
    EXPECT_EQ(countRows(env.db(), "Arqueos"), 0);
}

// Re-posting the stored hopper of 40 keeps HopperAut at 150, while 70 replaces it. With no check
// row that day the machine's Hopper stays 500 either way, and the faults are stored in both cases.
TEST(CashCountTable, AStoredCollectionsCountTouchesTheMachineOnlyWhenTheHopperChanged)
{
    for (double hopper : {40.0, 70.0}) {
        SCOPED_TRACE(hopper);
        CountOffice env;
        test::seedWorld(env.db(), world({{"IMEI", "123456"}}));
        addCount(env.db(), WorldClient, 40.0);
        CashCount cc(env.session(), Mode::History, collectionRow());
        Dataset ds(env.db(), QStringLiteral("Arqueos"));
        cc.attach(ds, {});
        ds.open();
        ds.edit();
        ds.setValue("Hopper", hopper);
        ds.setValue("Fallos", 2.0);
        ds.post();
        const QVariantMap m = row(env.db(), "SELECT Hopper, HopperAut FROM MAQUINAS");
        // No check row of the day: the Hopper stays its ledger's.
        EXPECT_EQ(num(m.value("Hopper")), 500.0);
        EXPECT_EQ(num(m.value("HopperAut")), hopper == 40.0 ? 150.0 : 70.0);
        EXPECT_EQ(num(row(env.db(), "SELECT Fallos FROM Arqueos").value("Fallos")), 2.0);
    }
}

} // namespace
