/*
 * Tests for CollectionArithmetic that replay a new-collection window on a seeded world.
 * runNewCollection builds a Reca row, then runs the days step, the gross step (single or
 * multi-counter), the typed values, and the difference and split steps. Each step reads the
 * current row and writes back only its own output columns. checkCase compares the expected columns
 * after one pass and after a repeated pass of difference and split, as well as the messages, the
 * window tag and the jackpot text. The last tests use a shared SQLite file to check that
 * SqlCollectionQueries and the steps release their read as required.
 */
#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "collection_world.h"
#include "collections/collection_arithmetic.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/money.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::World;

namespace {

// Bit flags that pick which steps runNewCollection runs; All (15) runs all four.
enum Steps : unsigned { Days = 1, Gross = 2, Difference = 4, Split = 8, All = 15 };

const QString Avg = CollectionArithmetic::AverageDaysWarning;
const QString Tax = CollectionArithmetic::TaxDaysWarning;
// A null QVariant. It leaves a seeded column empty, and in expect it requires the column to be
// empty.
const QVariant Empty;

// Every date here falls in 2026, and the collection is on 13 December.
QDate d(int month, int day) { return QDate(2026, month, day); }
QDate collectionDate() { return d(12, 13); }

// One collection: the world it is taken in, what is typed before the gross step (readings),
// what is typed or counted after it (gross typed over, cash count), and what must come out.
struct Case {
    const char *name;
    World world;
    QVariantMap reading;
    QVariantMap counted;
    // The steps default to all four, so a case lists steps only to stop early.
    unsigned steps = All;
    bool roundTaxes = true;
    QVariantMap expect;          // column -> value; a null value means the column must be empty
    QStringList messages;
    // The windowTag that the days step must report.
    int tag = 0;
    QString jackpot;             // empty: not checked
    bool exact = false;          // compare amounts bit for bit (no tolerance)
};

// Keys in over replace those in base, so each machine helper can take per-case overrides.
QVariantMap with(QVariantMap base, const QVariantMap &over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// A type B machine whose last readings are 1000 in and 400 out, with margin 50 and installation on
// 1 January.
QVariantMap machineB(const QVariantMap &over = {})
{
    return with({{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Margen", 50}, {"FechaInsta", d(1, 1)}}, over);
}

QVariantMap machineX(const QVariantMap &over = {})
{
    // Paso 1.0 makes the X gross equal the change of the entry counter: 1000 to 1150 gives 150.
    return with({{"Tipo", "X"}, {"Entrada1", 1000.0}, {"Salida1", 0.0}, {"Paso", 1.0}, {"Margen", 50}, {"FechaInsta", d(1, 1)}},
                over);
}

QVariantMap machineA3(const QVariantMap &over = {})
{
    // Three counters with steps of 0.2, 0.5 and 1.0. Readings of 1100, 520 and 205 give 20 + 10 +
    // 5 = 35.
    return with({{"Tipo", "A"}, {"NContadores", 3}, {"Entrada1", 1000.0}, {"EntradaAJ2", 500}, {"EntradaAJ3", 200},
                 {"Paso", 0.2}, {"PasoAJ2", 0.5}, {"PasoAJ3", 1.0}, {"Margen", 50}, {"FechaInsta", d(1, 1)}},
                over);
}

// A past collection with its date, gross and client code; the client defaults to 00001.
test::PastCollection past(QDate fecha, QVariant gross, QString client = QStringLiteral("00001"))
{
    test::PastCollection p;
    p.fecha = fecha;
    p.eurBruto = std::move(gross);
    p.codLocal = std::move(client);
    return p;
}

// One collection ten days before the collection date, with gross 100.
std::vector<test::PastCollection> tenDaysAgo() { return {past(d(12, 3), 100.0)}; }

// A double computed by the arithmetic as its money column keeps it: four decimals.
double asStored(double v) { return Money::fromDouble(v).toDouble(); }

struct Outcome {
    QVariantMap row;
    DaysOutcome days;
    GrossOutcome gross;
    QStringList messages;
    // Comparing rerun with row shows that running difference and split twice changes nothing.
    QVariantMap rerun;   // the row after the difference and the split ran a second time
};

// Runs the steps as the new-collection window does: pick (the row starts as the pick leaves it),
// days, gross, what the user types, difference and split; every step reads the Reca row and
// writes its outputs back by column name.
Outcome runNewCollection(const Case &k)
{
    test::TestEnv env;
    test::seedWorld(env.db(), k.world);

    // The machine and client records are read through Dataset, as the window has them, and then
    // turned into the structs the steps take.
    Dataset machines(env.db(), QStringLiteral("MAQUINAS"));
    machines.open();
    EXPECT_TRUE(machines.findKey({test::WorldMachine}));
    Dataset clients(env.db(), QStringLiteral("Clientes"));
    clients.open();
    EXPECT_TRUE(clients.findKey({test::WorldClient}));
    const MachineData m = MachineData::fromRecord(machines.currentRecord());
    const ClientData client = ClientData::fromRecord(clients.currentRecord());

    Dataset reca(env.db(), QStringLiteral("Reca"));
    reca.open();
    reca.append();
    // The row as the pick leaves it: every amount is 0 and the margin is the machine's own.
    const QVariantMap picked{{"Fecha", collectionDate()}, {"Hora", QTime(10, 0)}, {"CodLocal", test::WorldClient},
                             {"Maquina", test::WorldMachine}, {"Entrada", 0.0}, {"Salida", 0.0}, {"Diferencia", 0.0},
                             {"Premios", 0.0}, {"EurBruto", 0.0}, {"EurTasas", 0.0}, {"EurLocal", 0.0},
                             {"EurEmpresa", 0.0}, {"Picos", 0.0}, {"Fijo", 0.0}, {"Bote", 0.0}, {"Ajuste", 0.0},
                             {"Varios", 0.0}, {"TPendiente", 0.0}, {"TasaPdte", 0.0},
                             {"Margen", machines.value(QStringLiteral("Margen"))}};
    // The readings are applied after the pick, so a reading replaces a picked value of the same
    // column.
    for (const auto &values : {picked, k.reading})
        for (auto it = values.begin(); it != values.end(); ++it)
            reca.setValue(it.key(), it.value());

    SqlCollectionQueries queries(env.db());
    CollectionArithmetic calc(queries, env.msg());
    Outcome out;
    // Each step rebuilds CollectionData from the current row, so it sees what earlier steps wrote.
    // Only the step's outputs are written back; the other columns keep what the user or an earlier
    // step put there.
    const auto step = [&](CollectionArithmetic::Step s, auto &&fn) {
        CollectionData c = CollectionData::fromRecord(reca.currentRecord());
        fn(c);
        c.writeTo(reca, CollectionArithmetic::outputs(s));
    };
    using S = CollectionArithmetic::Step;
    if (k.steps & Days)
        step(S::VerDias, [&](CollectionData &c) { out.days = calc.verDias(c, m, client, k.roundTaxes); });
    if (k.steps & Gross) {
        const int counters = machines.field(QStringLiteral("NContadores")).asInt();
        // Only a multi-counter machine with 1 to 3 counters takes the per-counter gross. A J
        // machine with 0 counters goes through verBruto, as one edge case checks.
        if (m.isMultiCounter() && counters >= 1 && counters <= 3)
            step(S::VerBrutoJ, [&](CollectionData &c) { calc.verBrutoJ(c, m); });
        else
            step(S::VerBruto, [&](CollectionData &c) { out.gross = calc.verBruto(c, m); });
    }
    // Typed values land after the gross step, so a typed EurBruto overrides the computed one.
    for (auto it = k.counted.begin(); it != k.counted.end(); ++it)
        reca.setValue(it.key(), it.value());
    const auto differenceAndSplit = [&] {
        if (k.steps & Difference)
            step(S::VerDifer, [&](CollectionData &c) { calc.verDifer(c, m, client); });
        if (k.steps & Split)
            step(S::VerReparto, [&](CollectionData &c) { calc.verReparto(c, m, client); });
    };
    differenceAndSplit();
    out.row = reca.currentRecord();
    out.messages = env.msg().texts();
    // The window runs difference and split again when the gross field is left, so both passes must
    // leave the same row.
    differenceAndSplit();   // leaving the gross field a second time
    out.rerun = reca.currentRecord();
    return out;
}

void checkRow(const Case &k, const QVariantMap &row, const char *what)
{
    for (auto it = k.expect.begin(); it != k.expect.end(); ++it) {
        const QVariant got = row.value(it.key());
        SCOPED_TRACE(std::string(k.name) + " / " + what + " / " + it.key().toStdString());
        // A null expectation demands a null column; a 0 would fail.
        if (it.value().isNull()) {
            EXPECT_TRUE(got.isNull()) << "got " << got.toString().toStdString();
            continue;
        }
        // ASSERT leaves only checkRow, so a missing column still lets the other columns and the
        // second run be checked.
        ASSERT_FALSE(got.isNull());
        // exact compares with operator==; otherwise a difference of 1e-9 is allowed.
        if (k.exact)
            EXPECT_EQ(got.toDouble(), it.value().toDouble());
        else
            EXPECT_NEAR(got.toDouble(), it.value().toDouble(), 1e-9);
    }
}

void checkCase(const Case &k)
{
    const Outcome o = runNewCollection(k);
    checkRow(k, o.row, "first run");
    checkRow(k, o.rerun, "second run");
    EXPECT_EQ(o.messages, k.messages) << k.name;
    EXPECT_EQ(o.days.windowTag, k.tag) << k.name;
    // An empty jackpot in the case means the jackpot text is not checked.
    if (!k.jackpot.isEmpty()) {
        EXPECT_EQ(o.gross.jackpotText, k.jackpot) << k.name;
    }
}

// ---- edge cases ---------------------------------------------------------------------------

std::vector<Case> edgeCases()
{
    std::vector<Case> cases;
    // Weekly tax of 10 plus a pending 7. The expected weeks follow days / 7 rounded to the
    // nearest: 3 gives 0 (tax 7), 4 and 10 give 1 (17), 11 gives 2 (27).
    const auto weekly = [](const char *name, int days, double tax) {
        return Case{.name = name,
                    .world = {.machine = machineB({{"TipoTasa", "Semanal"}, {"ImporteTasa", 10.0}, {"TasaPdte", 7.0}}),
                              .history = {past(collectionDate().addDays(-days), 100.0)}},
                    .steps = Days,
                    .expect = {{"Dias", days}, {"EurTasas", tax}, {"TasaPdte", tax}}};
    };
    // Daily 1.25 over 10 days is 12.5, and the rounded form gives 12. The day cases trace days
    // back from 13 December: 13 November is 30 days back, 3 November is 40, and 20 December gives
    // -7. A collection at another client falls back to the installation date (5 December gives 8;
    // 1 January gives 346). Breakdowns count on 3 and 13 December, 1 + 2 = 3. For type A, the
    // typed 40 less the counters' 35 gives a difference of 5. With billed faults, (20 - 5) x 50%
    // gives the operator 7.5 and leaves the place 12.5. The table cases take 150 x 55% = 82.5, 200
    // x 55% = 110, and 400 x 40% = 160. For the empty X entry, the typed 10 less (0 - 1000) gives
    // 1010.
    cases = {
        {.name = "daily tax 1.25 x 10 days, rounded",
         .world = {.machine = machineB({{"ImporteTasa", 1.25}}), .history = tenDaysAgo()},
         .steps = Days,
         .expect = {{"Dias", 10}, {"DiasMedias", 10}, {"EurTasas", 12.0}, {"TasaPdte", 12.0}, {"Pruebas", 0.0}}},
        {.name = "daily tax 1.25 x 10 days, not rounded",
         .world = {.machine = machineB({{"ImporteTasa", 1.25}}), .history = tenDaysAgo()},
         .steps = Days,
         .roundTaxes = false,
         .expect = {{"EurTasas", 12.5}, {"TasaPdte", 12.5}}},
        weekly("weekly tax, 3 days: no week, only the pending tax", 3, 7.0),
        weekly("weekly tax, 4 days: one week", 4, 17.0),
        weekly("weekly tax, 10 days: one week", 10, 17.0),
        weekly("weekly tax, 11 days: two weeks", 11, 27.0),
        {.name = "fixed tax, whole amount after 1 day",
         .world = {.machine = machineB({{"TipoTasa", "Fija"}, {"ImporteTasa", 30.0}}), .history = {past(d(12, 12), 50.0)}},
         .steps = Days,
         .expect = {{"Dias", 1}, {"EurTasas", 30.0}}},
        {.name = "unknown tax kind charges only the pending tax",
         .world = {.machine = machineB({{"TipoTasa", "Mensual"}, {"ImporteTasa", 30.0}, {"TasaPdte", 4.0}}),
                   .history = tenDaysAgo()},
         .steps = Days,
         .expect = {{"EurTasas", 4.0}, {"TasaPdte", 4.0}}},
        {.name = "empty pending tax on the machine adds nothing",
         .world = {.machine = machineB({{"ImporteTasa", 2.0}, {"TasaPdte", Empty}}), .history = tenDaysAgo()},
         .steps = Days,
         .expect = {{"EurTasas", 20.0}, {"TasaPdte", 20.0}}},
        {.name = "latest gross 0: tax days from the one before, average days from the latest",
         .world = {.machine = machineB(), .history = {past(d(11, 13), 100.0), past(d(12, 3), 0.0)}},
         .steps = Days,
         .expect = {{"Dias", 30}, {"DiasMedias", 10}}},
        {.name = "stepping back over grosses without amount stops after two rows",
         .world = {.machine = machineB(),
                   .history = {past(d(10, 24), 80.0), past(d(11, 3), 0.0), past(d(11, 13), Empty), past(d(12, 3), 0.0)}},
         .steps = Days,
         .expect = {{"Dias", 40}, {"DiasMedias", 10}}},
        {.name = "previous collection at another client: both counts from the installation",
         .world = {.machine = machineB({{"FechaInsta", d(12, 5)}}), .history = {past(d(12, 3), 100.0, "00002")}},
         .steps = Days,
         .expect = {{"Dias", 8}, {"DiasMedias", 8}}},
        {.name = "reinstalled here after the previous collection: tax days from the installation",
         .world = {.machine = machineB({{"FechaInsta", d(12, 1)}}), .history = {past(d(11, 13), 100.0)}},
         .steps = Days,
         .expect = {{"Dias", 12}, {"DiasMedias", 30}}},
        {.name = "dated before the latest collection here: 1 day, warning, readings stay on the machine",
         .world = {.machine = machineB(), .history = {past(d(12, 20), 100.0)}},
         .steps = Days,
         .expect = {{"Dias", 1}, {"DiasMedias", -7}},
         .messages = {Tax},
         .tag = 1},
        {.name = "a later collection here without gross is stepped over, the count is 0: readings still stay",
         .world = {.machine = machineB({{"FechaInsta", collectionDate()}}),
                   .history = {past(d(11, 1), 100.0), past(d(12, 20), 0.0)}},
         .steps = Days,
         .expect = {{"Dias", 1}, {"DiasMedias", -7}},
         .messages = {Tax},
         .tag = 1},
        {.name = "a later collection at another client with a positive count: readings stay",
         .world = {.machine = machineB(), .history = {past(d(12, 3), 100.0), past(d(12, 20), 50.0, "00002")}},
         .steps = Days,
         .expect = {{"Dias", 346}},
         .tag = 1},
        {.name = "installed here on the collection date: 1 day with both warnings",
         .world = {.machine = machineB({{"FechaInsta", collectionDate()}})},
         .steps = Days,
         .expect = {{"Dias", 1}, {"DiasMedias", 1}},
         .messages = {Avg, Tax},
         .tag = 0},
        {.name = "no previous collection and no installation date: 1 day with both warnings",
         .world = {.machine = machineB({{"FechaInsta", Empty}, {"ImporteTasa", 2.0}})},
         .steps = Days,
         .expect = {{"Dias", 1}, {"DiasMedias", 1}, {"EurTasas", 2.0}},
         .messages = {Avg, Tax},
         .tag = 0},
        {.name = "breakdown tests within the days covered, both ends included",
         .world = {.machine = machineB(),
                   .history = tenDaysAgo(),
                   .breakdowns = {{d(12, 2), 100}, {d(12, 3), 1}, {d(12, 13), 2}, {d(12, 14), 50}}},
         .steps = Days,
         .expect = {{"Pruebas", 3.0}}},
        {.name = "type A, gross typed above the counters: the excess, without faults or tests",
         .world = {.machine = machineA3(),
                   .client = {{"FactuFallos", "N"}},
                   .history = tenDaysAgo(),
                   .breakdowns = {{d(12, 10), 2}}},
         .reading = {{"Entrada", 1100.0}, {"EntradaAJ2", 520}, {"EntradaAJ3", 205}},
         .counted = {{"EurBruto", 40.0}, {"Picos", 3.0}},
         .expect = {{"EurBruto", 40.0}, {"Premios", 0.0}, {"Pruebas", 2.0}, {"Diferencia", 5.0}, {"TPendiente", 2.0},
                    {"EurEmpresa", 20.0}, {"EurLocal", 20.0}, {"MediaDia", 4.0}}},
        {.name = "type B, faults not billed: difference 5 higher, base not reduced",
         .world = {.machine = machineB(), .client = {{"FactuFallos", "N"}}, .history = tenDaysAgo()},
         .reading = {{"Entrada", 1200.0}, {"Salida", 500.0}},
         .counted = {{"Picos", 5.0}},
         .expect = {{"EurBruto", 20.0}, {"Premios", 50.0}, {"Diferencia", 5.0}, {"TPendiente", 5.0},
                    {"EurEmpresa", 10.0}, {"EurLocal", 10.0}, {"MediaDia", 2.0}}},
        {.name = "type B, faults billed: no difference, faults come off the operator's base",
         .world = {.machine = machineB(), .history = tenDaysAgo()},
         .reading = {{"Entrada", 1200.0}, {"Salida", 500.0}},
         .counted = {{"Picos", 5.0}},
         .expect = {{"Diferencia", 0.0}, {"TPendiente", 0.0}, {"EurEmpresa", 7.5}, {"EurLocal", 12.5}}},
        {.name = "negative gross: shares and average keep their values",
         .world = {.machine = machineB(), .history = tenDaysAgo()},
         .reading = {{"Entrada", 1100.0}, {"Salida", 600.0}, {"EurEmpresa", 7.0}, {"EurLocal", 8.0}, {"MediaDia", 9.0}},
         .expect = {{"EurBruto", -20.0}, {"Premios", 200.0}, {"Diferencia", 0.0}, {"EurEmpresa", 7.0},
                    {"EurLocal", 8.0}, {"MediaDia", 9.0}}},
        {.name = "percentage table: gross 150 takes the step up to 200",
         .world = {.machine = machineX({{"Reparto", "S"}, {"Margen", 40}}),
                   .history = tenDaysAgo(),
                   .percentages = {{100, 60}, {200, 55}, {300, 50}}},
         .reading = {{"Entrada", 1150.0}},
         .expect = {{"EurBruto", 150.0}, {"Margen", 55}, {"EurEmpresa", 82.5}, {"EurLocal", 67.5}, {"MediaDia", 15.0}}},
        {.name = "percentage table: gross exactly on a step takes that step",
         .world = {.machine = machineX({{"Reparto", "S"}, {"Margen", 40}}),
                   .history = tenDaysAgo(),
                   .percentages = {{100, 60}, {200, 55}, {300, 50}}},
         .reading = {{"Entrada", 1200.0}},
         .expect = {{"Margen", 55}, {"EurEmpresa", 110.0}, {"EurLocal", 90.0}}},
        {.name = "percentage table: gross 400 above the last step takes the machine's margin",
         .world = {.machine = machineX({{"Reparto", "S"}, {"Margen", 40}}),
                   .history = tenDaysAgo(),
                   .percentages = {{100, 60}, {200, 55}, {300, 50}}},
         .reading = {{"Entrada", 1400.0}},
         .expect = {{"Margen", 40}, {"EurEmpresa", 160.0}, {"EurLocal", 240.0}}},
        {.name = "no change of the entry counter: payout 0, no division",
         .world = {.machine = machineB(), .history = tenDaysAgo()},
         .reading = {{"Entrada", 1000.0}, {"Salida", 450.0}},
         .steps = Days | Gross,
         .expect = {{"EurBruto", -10.0}, {"Premios", 0.0}}},
        {.name = "gross left empty: difference and shares empty",
         .world = {.machine = machineB(), .history = tenDaysAgo()},
         .reading = {{"Entrada", 1200.0}, {"Salida", 500.0}},
         .counted = {{"EurBruto", Empty}},
         .expect = {{"Diferencia", Empty}, {"TPendiente", Empty}, {"EurEmpresa", Empty}, {"EurLocal", Empty},
                    {"MediaDia", Empty}}},
        {.name = "type X: an empty entry reading counts 0 in the difference",
         .world = {.machine = machineX(), .history = tenDaysAgo()},
         .reading = {{"Entrada", Empty}},
         .counted = {{"EurBruto", 10.0}},
         .steps = Days | Gross | Difference,
         .expect = {{"Diferencia", 1010.0}}},
        {.name = "type J without a counter count: the two-counter gross on the entry counter",
         .world = {.machine = machineX({{"Tipo", "J"}, {"NContadores", 0}, {"Entrada1", 100.0}}), .history = tenDaysAgo()},
         .reading = {{"Entrada", 150.0}, {"EntradaAJ2", 999}},
         .steps = Days | Gross,
         .expect = {{"EurBruto", 50.0}}},
    };
    // Each case runs in its own environment through checkCase, so the order of the list does not
    // matter.
    return cases;
}

// ---- whole collections of each machine type, every output checked -------------------------

std::vector<Case> fullCollections()
{
    // The expected shares match taxes coming off the gross before the split: B (230 - 32) / 2 =
    // 99; J (29.3 - 10) x 40%; inactive B (80 - 14) / 2 = 33. For X, the billed faults of 2 also
    // come off the operator's half: (148 - 20 - 2) / 2 = 63, and the place gets 128 - 63 = 65.
    // Tests for B fall on 13 and 20 November, 1 + 4 = 5; the one on 12 November is before the
    // period.
    return {
        {.name = "B with hopper check, loads since the check, recoveries, tests and jackpot",
         .world = {.machine = machineB({{"Entrada1", 10000.0}, {"Salida1", 6000.0}, {"HopperAut", 150.0},
                                        {"FechaRevisado", d(11, 13)}, {"ImporteTasa", 1.0}, {"TasaPdte", 2.0},
                                        {"PorcenJack", 10.0}}),
                   .history = {past(d(11, 3), 280.0),
                               [] {
                                   // This is the latest collection before the current one; it
                                   // dates the 30 days and the hopper check.
                                   auto p = past(d(11, 13), 300.0);
                                   p.hora = QTime(9, 30);   // the hopper was checked at this collection
                                   return p;
                               }()},
                   .vouchers = {{d(11, 13), QTime(8, 0), Empty, 9.0},     // recovery before the period
                                {d(11, 13), QTime(9, 0), 30.0, Empty},    // load before the check hour
                                {d(11, 13), QTime(10, 0), 20.0, Empty},   // load after the check
                                {d(11, 20), QTime(8, 0), 50.0, Empty},
                                {d(12, 1), QTime(12, 0), Empty, 15.0},    // recovery in the period
                                {d(12, 13), QTime(9, 0), 5.0, Empty},     // load before this collection
                                {d(12, 13), QTime(11, 0), 40.0, Empty}},  // load after it
                   .breakdowns = {{d(11, 12), 100}, {d(11, 13), 1}, {d(11, 20), 4}}},
         .reading = {{"Entrada", 12000.0}, {"Salida", 7000.0}},
         .counted = {{"EurBruto", 230.0}, {"Fijo", 120.0}},
         // counters 400 - 200 = 200; 230 - 200 = 30; loads 20 + 50 + 5 = 75 -> -45; hopper
         // 150 - 120 = 30 -> -75 (pending); recoveries 15 -> -60; tests 5 -> -55, pending -70.
         .expect = {{"Dias", 30}, {"DiasMedias", 30}, {"EurTasas", 32.0}, {"TasaPdte", 32.0}, {"Pruebas", 5.0},
                    {"EurBruto", 230.0}, {"Premios", 50.0}, {"Diferencia", -55.0}, {"TPendiente", -70.0},
                    {"Margen", 50}, {"EurEmpresa", 99.0}, {"EurLocal", 99.0}, {"MediaDia", asStored(230.0 / 30.0)}},
         .jackpot = QStringLiteral("40,00 €")},
        {.name = "J with three counters, weekly tax",
         .world = {.machine = machineA3({{"Tipo", "J"}, {"Entrada1", 5000.0}, {"EntradaAJ2", 300}, {"EntradaAJ3", 100},
                                         {"Paso", 0.1}, {"PasoAJ2", 0.5}, {"PasoAJ3", 2.0}, {"Margen", 40},
                                         {"TipoTasa", "Semanal"}, {"ImporteTasa", 5.0}, {"TasaPdte", Empty}}),
                   .history = {past(d(11, 29), 50.0)},
                   .breakdowns = {{d(12, 1), 3}}},
         .reading = {{"Entrada", 5003.0}, {"EntradaAJ2", 310}, {"EntradaAJ3", 112}},
         // 0.3 + 5 + 24 = 29.3; two weeks of 5
         .expect = {{"Dias", 14}, {"DiasMedias", 14}, {"EurTasas", 10.0}, {"TasaPdte", 10.0}, {"Pruebas", 3.0},
                    {"EurBruto", 29.3}, {"Premios", 0.0}, {"Diferencia", 0.0}, {"TPendiente", 3.0}, {"Margen", 40},
                    {"EurEmpresa", 19.3 * 40 / 100}, {"EurLocal", 19.3 - 19.3 * 40 / 100}, {"MediaDia", asStored(29.3 / 14)}}},
        {.name = "X with a fixed tax and faults, first collection after installation",
         .world = {.machine = machineX({{"Entrada1", 2000.0}, {"Salida1", 100.0}, {"Paso", 0.5}, {"TipoTasa", "Fija"},
                                        {"ImporteTasa", 20.0}, {"FechaInsta", d(12, 1)}})},
         .reading = {{"Entrada", 2300.0}, {"Salida", 150.0}},
         .counted = {{"EurBruto", 148.0}, {"Picos", 2.0}},
         .expect = {{"Dias", 12}, {"DiasMedias", 12}, {"EurTasas", 20.0}, {"TasaPdte", 20.0}, {"Pruebas", 0.0},
                    {"EurBruto", 148.0}, {"Premios", 0.0}, {"Diferencia", -2.0}, {"TPendiente", 0.0}, {"Margen", 50},
                    {"EurEmpresa", 63.0}, {"EurLocal", 65.0}, {"MediaDia", asStored(148.0 / 12)}}},
        {.name = "inactive B: gross typed, no counter arithmetic",
         .world = {.machine = machineB({{"Activo", "NO"}, {"ImporteTasa", 2.0}}), .history = {past(d(12, 6), 70.0)}},
         .reading = {{"Entrada", 1500.0}, {"Salida", 600.0}},
         .counted = {{"EurBruto", 80.0}},
         .expect = {{"Dias", 7}, {"DiasMedias", 7}, {"EurTasas", 14.0}, {"TasaPdte", 14.0}, {"Pruebas", 0.0},
                    {"EurBruto", 80.0}, {"Premios", 0.0}, {"Diferencia", 0.0}, {"TPendiente", 0.0}, {"Margen", 50},
                    {"EurEmpresa", 33.0}, {"EurLocal", 33.0}, {"MediaDia", asStored(80.0 / 7)}}},
    };
}

} // namespace

TEST(CollectionArithmetic, EdgeCases)
{
    // Every case runs even after one fails, because checkRow only scopes its traces.
    for (const Case &k : edgeCases())
        checkCase(k);
}

TEST(CollectionArithmetic, FullCollectionsOfEachMachineType)
{
    for (const Case &k : fullCollections())
        checkCase(k);
}

TEST(CollectionArithmetic, MultiCounterAmountsAreCurrencyAndTheEntryExitGrossIsPlain)
{
    // Three steps of 0,10: 0,3 exactly in currency, 3 x 0.1 as a double on the two-counter form,
    // whose float artefact goes when the money column takes it to four decimals.
    checkCase({.name = "J gross in currency",
               .world = {.machine = machineA3({{"Tipo", "J"}, {"NContadores", 1}, {"Entrada1", 0.0}, {"Paso", 0.1}}),
                         .history = tenDaysAgo()},
               .reading = {{"Entrada", 3.0}},
               .counted = {{"EurBruto", 0.3}},
               .steps = Days | Gross | Difference,
               .expect = {{"EurBruto", 0.3}, {"Diferencia", 0.0}},
               .exact = true});
    // Paso 0.1 over three steps. The X gross is expected as the double 3 x 0.1 taken to four
    // decimals, which is why exact comparison can pass.
    checkCase({.name = "X gross plain",
               .world = {.machine = machineX({{"Entrada1", 0.0}, {"Paso", 0.1}}), .history = tenDaysAgo()},
               .reading = {{"Entrada", 3.0}},
               .steps = Days | Gross,
               .expect = {{"EurBruto", asStored(3 * 0.1)}},
               .exact = true});
}

// With no installation date and no history, the days step warns twice, and the flags in
// DaysOutcome must agree with the boxes shown.
TEST(CollectionArithmetic, DaysAndGrossReportWhatTheWindowShows)
{
    test::TestEnv env;
    World w{.machine = machineB({{"FechaInsta", Empty}})};
    test::seedWorld(env.db(), w);
    Dataset machines(env.db(), QStringLiteral("MAQUINAS"));
    machines.open();
    machines.first();
    const MachineData m = MachineData::fromRecord(machines.currentRecord());
    SqlCollectionQueries q(env.db());
    CollectionArithmetic calc(q, env.msg());
    CollectionData c;
    c.fecha = collectionDate();
    c.codLocal = test::WorldClient;
    c.maquina = test::WorldMachine;
    const DaysOutcome days = calc.verDias(c, m, {test::WorldClient, "S"}, true);
    EXPECT_TRUE(days.averageDaysWarned);
    EXPECT_TRUE(days.taxDaysWarned);
    ASSERT_EQ(env.msg().shown().size(), 2u);
    // Both warnings are questions with only an OK button.
    EXPECT_EQ(env.msg().shown()[0].kind, MsgKind::Confirmation);
    EXPECT_EQ(env.msg().shown()[0].buttons, MsgButtons::Ok);

    // No jackpot percentage: the amount shows "0 €".
    c.entrada = 1100;
    c.salida = 450;
    // In 650 and out 50 give a computed gross; the machine has no jackpot percentage, so the text
    // is "0 €" and no amount is set.
    const GrossOutcome g = calc.verBruto(c, m);
    EXPECT_TRUE(g.computed);
    EXPECT_EQ(g.jackpotText, QStringLiteral("0 €"));
    EXPECT_FALSE(g.jackpot.has_value());
}

// The company window (or another workstation) may change the percentage table while a
// collection window stays open: the next split reads the table as it is now.
TEST(CollectionArithmetic, APercentageTableChangedWhileTheWindowIsOpenIsTheOneUsed)
{
    test::TestEnv env;
    test::seedWorld(env.db(), World{.machine = machineX({{"Reparto", "S"}, {"Margen", 40}}),
                                    .percentages = {{100, 60}, {200, 55}}});
    SqlCollectionQueries q(env.db());
    ASSERT_EQ(q.percentageTable().size(), 2u);
    EXPECT_EQ(q.percentageTable()[1].reparto, 55);

    // The update goes through the same database the queries read, so only a fresh read can see 45.
    SqlQuery up(env.db(), QStringLiteral("UPDATE Reparto SET Reparto = 45 WHERE Hasta = 200"));
    up.exec(QStringLiteral("test"));
    const auto now = q.percentageTable();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[1].reparto, 45);
}

namespace {

// This workstation's connection to a database file another workstation shares, the world
// written there: a machine without installation date, collected three times, the last on the
// day of the collection (the day step warns twice, with the machine's latest still being read).
struct ArithmeticOnSharedFile {
    // The seed writes through the shared connection, and only then does this workstation open its
    // own, so both see the same file.
    ArithmeticOnSharedFile()
    {
        declareAllTables(schema);
        shared.emplace(test::SharedDatabase::Kind::SqliteFile, schema);
        test::seedWorld(shared->db(),
                        World{.machine = machineB({{"FechaInsta", Empty}, {"Reparto", "S"}}),
                              .history = {past(d(11, 29), 100.0), past(d(12, 6), 100.0), past(collectionDate(), 100.0)},
                              .percentages = {{100, 60}, {200, 55}}});
        mine = shared->connect();
        // A short busy timeout makes a refused write fail quickly, so writesAfterTheOther returns
        // false at once instead of waiting.
        mine->setBusyTimeoutMs(100);
    }
    // The other workstation writes, then this one: whether this one's write went through (a
    // read this one still holds is out of date by then, and its write is refused as busy).
    bool writesAfterTheOther()
    {
        const QString row = QStringLiteral("INSERT INTO Log (Fecha, Hora, Usuario, Concepto) VALUES ('2026-12-13', '09:00:00', :u, 'X')");
        // The other workstation's write goes first; if this one still holds an older read, its own
        // write that follows is refused.
        execute(shared->db(), row, {{QStringLiteral(":u"), QStringLiteral("OTRO")}});
        try {
            execute(*mine, row, {{QStringLiteral(":u"), QStringLiteral("YO")}});
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    MachineData machine()
    {
        // MachineData read through this workstation's connection: the first MAQUINAS row as
        // opened.
        Dataset machines(*mine, QStringLiteral("MAQUINAS"));
        machines.open();
        return MachineData::fromRecord(machines.currentRecord());
    }
    Schema schema;
    std::optional<test::SharedDatabase> shared;
    std::unique_ptr<Database> mine;
};

// Whether this workstation could write while each box was shown.
class BoxThatWrites : public MessageBox {
public:
    // Holds a reference to the fixture, which must outlive the box.
    explicit BoxThatWrites(ArithmeticOnSharedFile &file) : file_(file) {}
    std::vector<bool> wrote;
    // Each box shown records whether this workstation could write at that moment, then answers Ok,
    // so the step goes on as if confirmed.
    MsgResult show(const QString &, MsgKind, MsgButtons) override
    {
        wrote.push_back(file_.writesAfterTheOther());
        return MsgResult::Ok;
    }
    // Text prompts are answered as cancelled.
    std::optional<QString> askText(const QString &, const QString &, bool, const QString &) override { return std::nullopt; }

private:
    ArithmeticOnSharedFile &file_;
};

} // namespace

// The queries read together share one read of the file, held until the outermost scope ends
// and no longer; a query outside any scope lets go of its read once read.
TEST(SqlCollectionQueries, ReadsTogetherAreLetGoWhenTheOutermostScopeEnds)
{
    ArithmeticOnSharedFile file;
    SqlCollectionQueries q(*file.mine);
    const QDate day = collectionDate();
    // These queries run outside any scope, so each one must let go of its read once done, and the
    // write after them goes through.
    q.latestCollections(test::WorldMachine, 3);
    q.breakdownTests(test::WorldMachine, day.addDays(-7), day);
    EXPECT_TRUE(file.writesAfterTheOther());
    {
        // Opening ReadTogether starts one read that the queries inside it share.
        const ReadTogether reads(q);
        q.latestCollections(test::WorldMachine, 3);
        q.breakdownTests(test::WorldMachine, day.addDays(-7), day);
        {
            // A nested scope joins the outer read; ending it must not release the read, as the
            // refused write after it shows.
            const ReadTogether split(q);
            EXPECT_EQ(q.percentageTable().size(), 2u);
        }
        EXPECT_FALSE(file.writesAfterTheOther());
    }
    // Only the end of the outermost scope lets the write through again.
    EXPECT_TRUE(file.writesAfterTheOther());
}

// The steps hold nothing once they return, nor while a warning waits for the user: the day
// step's two warnings come once its reads are let go, in their order.
TEST(SqlCollectionQueries, TheStepsHoldNothingOnceDoneNorWhileAWarningShows)
{
    ArithmeticOnSharedFile file;
    SqlCollectionQueries q(*file.mine);
    BoxThatWrites box(file);
    CollectionArithmetic calc(q, box);
    const MachineData m = file.machine();
    const ClientData client{test::WorldClient, QStringLiteral("S")};
    CollectionData c;
    c.fecha = collectionDate();
    c.codLocal = test::WorldClient;
    c.maquina = test::WorldMachine;
    // Both warnings must appear while the step holds no read, so each write made inside a box
    // succeeds.
    const DaysOutcome days = calc.verDias(c, m, client, true);
    EXPECT_TRUE(days.averageDaysWarned && days.taxDaysWarned);
    EXPECT_EQ(box.wrote, (std::vector<bool>{true, true}));
    EXPECT_TRUE(file.writesAfterTheOther());

    c.entrada = 1100;
    c.salida = 450;
    calc.verBruto(c, m);
    // A cash count is typed before difference and split, as the window would do.
    c.fijo = 20.0;
    {
        // Inside this scope the two steps share the caller's read; the write after the block shows
        // the read was released.
        const ReadTogether amounts(q);   // as the window runs the difference and the split
        calc.verDifer(c, m, client);
        calc.verReparto(c, m, client);
    }
    EXPECT_TRUE(file.writesAfterTheOther());
    // Without a scope around them the steps still release their reads once they return.
    calc.verDifer(c, m, client);
    calc.verReparto(c, m, client);
    EXPECT_TRUE(file.writesAfterTheOther());
}
