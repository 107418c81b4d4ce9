/*
 * Checks the correction arithmetic for a stored collection against the arithmetic used when a
 * collection is first entered, case by case. Each case seeds a fresh database from a World
 * (machine, past collections, installations, hopper ledger, vouchers) and builds one collection
 * record. One copy goes through verDifer then verReparto, and another through nuevaDifer then
 * calcuReparto. The Outputs columns of each are compared with that path's own expectations. The
 * stored path is then run again over its own results to show it settles. Separate tests cover a
 * machine with no installation at this client, a blank step value, and diferSiguiente, which
 * recomputes the next collection against a reference.
 */
#include <gtest/gtest.h>

#include "collection_world.h"
#include "collections/collection_arithmetic.h"
#include "collections/collection_recompute.h"
#include "machines/hopper_ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::World;

namespace {

// A null QVariant: set as a column value, it blanks that column.
const QVariant Empty;
// Every date in these worlds falls in 2026, so cases name only month and day.
QDate d(int month, int day) { return QDate(2026, month, day); }

// Copies base and lets each key of over replace or add to it, which is how cases layer their few
// changes on the shared defaults.
QVariantMap with(QVariantMap base, const QVariantMap &over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The shared B machine has last readings of 1000 in and 400 out and was installed on 1 Jan;
// callers override single columns.
QVariantMap machineB(const QVariantMap &over = {})
{
    return with({{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 1.0}, {"LibN3", 1.0}, {"Margen", 50},
                 {"FechaInsta", d(1, 1)}},
                over);
}

// Every past collection carries a gross of 50 and defaults to the world's client 00001; more holds
// the columns a case cares about.
test::PastCollection past(QDate fecha, QVariantMap more, QString client = QStringLiteral("00001"))
{
    return {.fecha = fecha, .codLocal = std::move(client), .eurBruto = 50.0, .more = std::move(more)};
}

// The world most cases start from: a B machine installed on 1 Jan, collected here on 3 Dec at
// the counters the machine still holds.
World world(const QVariantMap &machine = {}, QVariantMap preceding = {})
{
    // The single past collection repeats the machine's 1000/400. Against either source, the
    // default collection therefore moves 200 in and 100 out, a net of 100 that matches its gross
    // of 100 and leaves a difference of 0.
    return {.machine = machineB(machine),
            .history = {past(d(12, 3), with({{"Entrada", 1000.0}, {"Salida", 400.0}}, preceding))},
            .installations = {{.fecha = d(1, 1), .entrada = 0.0, .salida = 0.0}}};
}

// The collection of 13 Dec as it stands: readings, counted money and day counts.
QVariantMap collection(const QVariantMap &over)
{
    // The defaults give a gross of 100, a margin of 50 and ten days; cases pass only the columns
    // that make their point.
    return with({{"Fecha", d(12, 13)}, {"Hora", QTime(10, 0)}, {"CodLocal", test::WorldClient}, {"Maquina", test::WorldMachine},
                 {"Margen", 50}, {"Dias", 10.0}, {"DiasMedias", 10.0}, {"Entrada", 1200.0}, {"Salida", 500.0},
                 {"EurBruto", 100.0}, {"EurTasas", 0.0}, {"Picos", 0.0}, {"Bote", 0.0}, {"Varios", 0.0}, {"Ajuste", 0.0},
                 {"Faltas", 0.0}, {"Fijo", 0.0}, {"Pruebas", 0.0}},
                over);
}

// Checks only the keys listed in want, so unlisted outputs may hold anything. A null expectation
// demands a null result, and any other is compared as a double within 1e-9. A null result where a
// number is wanted aborts the remaining checks of this call.
void expectColumns(const QVariantMap &got, const QVariantMap &want, const std::string &what)
{
    for (auto it = want.begin(); it != want.end(); ++it) {
        SCOPED_TRACE(what + " / " + it.key().toStdString());
        const QVariant g = got.value(it.key());
        if (it.value().isNull()) {
            EXPECT_TRUE(g.isNull()) << "got " << g.toDouble();
            continue;
        }
        ASSERT_FALSE(g.isNull());
        EXPECT_NEAR(g.toDouble(), it.value().toDouble(), 1e-9);
    }
}

// One collection computed as a new collection (the machine's readings, VerDifer and VerReparto)
// and as a corrected stored one (the history, NuevaDifer and CalcuReparto): where the two differ.
struct Case {
    const char *name;
    // The state seeded into this case's own database.
    World world;
    // The collection's columns before either path runs.
    QVariantMap row;
    QVariantMap fresh;    // new-collection steps
    QVariantMap stored;   // recomputation
};

// The columns both paths produce; the expectations list only the subset each case is about.
const QStringList Outputs{"Diferencia", "TPendiente", "Premios", "EurEmpresa", "EurLocal", "MediaDia", "Dias", "DiasMedias"};

void runBoth(const Case &k)
{
    // Each case gets its own database, so no world leaks into the next.
    test::TestEnv env;
    test::seedWorld(env.db(), k.world);
    // Machine and client are read back from the seeded database rather than taken from the World,
    // so both paths see each column in its stored form.
    const MachineData m = readMachineData(env.db(), test::WorldMachine);
    const ClientData client = readClientData(env.db(), test::WorldClient);
    SqlCollectionQueries q(env.db());
    const CollectionData start = CollectionData::fromRecord(k.row);

    // The new path and the stored path each start from an untouched copy of the same record.
    CollectionData fresh = start;
    CollectionArithmetic newCollection(q, env.msg());
    newCollection.verDifer(fresh, m, client);
    newCollection.verReparto(fresh, m, client);
    expectColumns(fresh.values(Outputs), k.fresh, std::string(k.name) + " / new");

    // The collection before it in the machine's order, when at this client.
    std::optional<CollectionData> preceding;
    // Walks the whole history. Each entry dated before the collection replaces preceding: with its
    // record when it is at this client, and with nothing when it is elsewhere. So the last earlier
    // entry in history order decides, and an earlier collection at another client leaves no
    // preceding one.
    for (const auto &p : k.world.history)
        if (p.fecha < start.fecha)
            preceding = p.codLocal == test::WorldClient
                            ? std::optional(CollectionData::fromRecord(with(p.more, {{"Fecha", p.fecha}, {"CodLocal", p.codLocal}})))
                            : std::nullopt;
    CollectionData stored = start;
    CorrectionArithmetic correction(q);
    // A false return, as when the machine has no installation at this client, would leave the
    // stored outputs untouched, so every case here must compute.
    ASSERT_TRUE(correction.nuevaDifer(stored, m, client, preceding)) << k.name;
    correction.calcuReparto(stored, m, client);
    expectColumns(stored.values(Outputs), k.stored, std::string(k.name) + " / stored");

    // Run again on its own results: the same.
    CollectionData again = stored;
    // The stored results must be a fixed point: feeding them back through both steps yields the
    // same columns, so correcting a collection twice changes nothing.
    correction.nuevaDifer(again, m, client, preceding);
    correction.calcuReparto(again, m, client);
    expectColumns(again.values(Outputs), k.stored, std::string(k.name) + " / stored again");
}

// Worked first case: the collection's 1200/500 against the machine's 1100/450 nets 50 against a
// gross of 100, a new-path difference of 50. Against the preceding collection's 1000/400 it nets
// 100, a stored difference of 0. In the second case, the blank exit counted as 0 gives 200 in and
// 500 out, a net of -300 and a stored difference of 400.
TEST(CorrectionArithmetic, EachListedDifferenceFromTheNewCollectionSteps)
{
    // Reinstalled on 1 Dec at 1100/450 after the preceding collection of 20 Nov, with a hopper
    // check of 90 in the ledger that day and a load voucher of 10 at midnight.
    World reinstalled = world({{"Entrada1", 1100.0}, {"Salida1", 450.0}, {"FechaInsta", d(12, 1)}, {"HopperAut", 100.0},
                               {"FechaRevisado", d(12, 1)}});
    reinstalled.history = {past(d(11, 20), {{"Entrada", 900.0}, {"Salida", 300.0}})};
    reinstalled.installations.push_back({.fecha = d(12, 1), .entrada = 1100.0, .salida = 450.0});
    reinstalled.ledger = {{.fecha = d(12, 1), .concepto = machines::hopper::ChequeoHopper, .importe = 90}};
    reinstalled.vouchers = {{d(12, 1), QTime(0, 0), 10.0, Empty}};

    // Recoveries of 4 on 3 Dec and 7 on 5 Dec: with the reference on 3 Dec, only the 7 counts on
    // the stored path.
    World recoveries = world();
    recoveries.vouchers = {{d(12, 3), QTime(12, 0), Empty, 4.0}, {d(12, 5), QTime(12, 0), Empty, 7.0}};

    // Type X with no exit counter, at a client whose FactuFallos is N, so the stored difference of
    // 3 is Picos alone, while the new path's 5 adds Pruebas 2 as well.
    World typeX = world({{"Tipo", "X"}, {"Salida1", Empty}});
    typeX.client = {{"FactuFallos", "N"}};
    // Type A with two extra counters, each with its own step; the preceding collection holds 510
    // and 200 for them, while the machine holds 500 and 200.
    World typeA = world({{"Tipo", "A"}, {"EntradaAJ2", 500}, {"EntradaAJ3", 200}, {"Paso", 0.2}, {"PasoAJ2", 0.5}, {"PasoAJ3", 1.0}},
                        {{"EntradaAJ2", 510}, {"EntradaAJ3", 200}});
    typeA.client = {{"FactuFallos", "N"}};
    // Reparto S plus one percentage-table row, giving a split that differs between the two paths.
    World table = world({{"Reparto", "S"}});
    table.client = {{"FactuFallos", "N"}};
    table.percentages = {{200, 60}};

    // In the hopper case the counters give a base difference of 0, and the count of 100 is set
    // against a last count. The machine's 150 gives -50 on the new path, and the preceding
    // collection's 120 gives -20 on the stored path.
    const Case cases[] = {
        {"previous readings: the preceding collection here, not the machine's",
         world({{"Entrada1", 1100.0}, {"Salida1", 450.0}}), collection({}),
         {{"Diferencia", 50.0}, {"TPendiente", 50.0}},
         {{"Diferencia", 0.0}, {"TPendiente", 0.0}, {"Premios", 50.0}}},
        {"an empty previous exit counts 0 and is no reason to skip the difference",
         world({{"Salida1", Empty}}, {{"Salida", Empty}}), collection({}),
         {{"Diferencia", 0.0}},
         {{"Diferencia", 400.0}, {"TPendiente", 400.0}, {"Premios", 0.0}}},
        {"recoveries from the day after the reference, not from the day count",
         recoveries, collection({{"Dias", 5.0}}),
         {{"Diferencia", 0.0}, {"TPendiente", 0.0}},
         {{"Diferencia", 7.0}, {"TPendiente", 0.0}}},
        {"hopper: the last count here, not the machine's",
         world({{"HopperAut", 150.0}, {"FechaRevisado", d(12, 3)}}, {{"Fijo", 120.0}}), collection({{"Fijo", 100.0}}),
         {{"Diferencia", -50.0}, {"TPendiente", -50.0}},
         {{"Diferencia", -20.0}, {"TPendiente", -20.0}}},
        {"reinstalled since the preceding collection: installation counters and check, a missing hour is 00:00:01",
         reinstalled, collection({{"EurBruto", 50.0}, {"Fijo", 80.0}}),
         {{"Diferencia", -30.0}, {"TPendiente", -30.0}},
         {{"Diferencia", -10.0}, {"TPendiente", -10.0}, {"Premios", 50.0}}},
        {"a negative gross: difference, payout and pending 0, the split still made",
         world(), collection({{"Entrada", 1100.0}, {"Salida", 450.0}, {"EurBruto", -10.0}, {"EurEmpresa", 7.0}, {"EurLocal", 8.0}}),
         {{"Diferencia", -60.0}, {"EurEmpresa", 7.0}, {"EurLocal", 8.0}},
         {{"Diferencia", 0.0}, {"TPendiente", 0.0}, {"Premios", 0.0}, {"EurEmpresa", -5.0}, {"EurLocal", -5.0}}},
        {"type X: faults when not billed, never the tests, pending 0",
         typeX, collection({{"Entrada", 1100.0}, {"Salida", Empty}, {"Picos", 3.0}, {"Pruebas", 2.0}}),
         {{"Diferencia", 5.0}, {"TPendiente", 2.0}},
         {{"Diferencia", 3.0}, {"TPendiente", 0.0}, {"Premios", 0.0}}},
        {"type A: the preceding collection's second and third counters, the faults, no currency step",
         typeA, collection({{"Entrada", 1100.0}, {"EntradaAJ2", 520}, {"EntradaAJ3", 205}, {"EurBruto", 40.0}, {"Picos", 3.0}}),
         {{"Diferencia", 5.0}},
         {{"Diferencia", 13.0}, {"TPendiente", 0.0}}},
        {"hopper machines add the tests only when there are some",
         world(), collection({{"Pruebas", Empty}}),
         {{"Diferencia", Empty}, {"TPendiente", Empty}},
         {{"Diferencia", 0.0}, {"TPendiente", 0.0}}},
        {"split, faults billed",
         world(), collection({{"EurTasas", 10.0}, {"Picos", 5.0}, {"Varios", 5.0}}),
         {{"EurEmpresa", 45.0}, {"EurLocal", 45.0}},
         {{"EurEmpresa", 45.0}, {"EurLocal", 45.0}}},
        {"split: the machine's margin over the table, faults not billed, the shortfall moved",
         table, collection({{"EurTasas", 10.0}, {"Picos", 5.0}, {"Varios", 5.0}, {"Faltas", 2.0}}),
         {{"Diferencia", 5.0}, {"EurEmpresa", 56.0}, {"EurLocal", 34.0}},
         {{"Diferencia", 5.0}, {"EurEmpresa", 49.5}, {"EurLocal", 40.5}}},
        {"split with a margin of 0 and empty day counts",
         world({{"Margen", 0}}),
         collection({{"Margen", 0}, {"Varios", 5.0}, {"EurEmpresa", 7.0}, {"Dias", Empty}, {"DiasMedias", Empty}}),
         {{"EurEmpresa", 7.0}, {"EurLocal", 93.0}, {"MediaDia", Empty}},
         {{"EurEmpresa", 5.0}, {"EurLocal", 95.0}, {"Dias", 1.0}, {"DiasMedias", 1.0}, {"MediaDia", 100.0}}},
    };
    // All cases run inside this one test, each in its own environment, with failures tagged by
    // case name and path.
    for (const Case &k : cases)
        runBoth(k);
}

TEST(CorrectionArithmetic, NoInstallationHereComputesNothing)
{
    // The only installation is at client 00002, so nuevaDifer finds none here, returns false and
    // leaves the preset Diferencia of 9 in place.
    test::TestEnv env;
    World w = world();
    w.installations = {{.fecha = d(1, 1), .entrada = 0.0, .salida = 0.0, .codLocal = QStringLiteral("00002")}};
    test::seedWorld(env.db(), w);
    SqlCollectionQueries q(env.db());
    CorrectionArithmetic calc(q);
    CollectionData c = CollectionData::fromRecord(collection({{"Diferencia", 9.0}}));
    EXPECT_FALSE(calc.nuevaDifer(c, readMachineData(env.db(), test::WorldMachine), {}, std::nullopt));
    EXPECT_EQ(c.diferencia, 9.0);
}

TEST(CorrectionArithmetic, AnEmptyStepValueStopsTheHopperBlockWithPayoutZeroAndTheTestsStillAdded)
{
    test::TestEnv env;
    // With LibN3 blank, the hopper block stops. The counters net 100 against a gross of 100,
    // Premios drops from the preset 33 to 0, and Pruebas 2 still reach both the difference and the
    // pending amount.
    test::seedWorld(env.db(), world({{"LibN3", Empty}}));
    SqlCollectionQueries q(env.db());
    CorrectionArithmetic calc(q);
    CollectionData c = CollectionData::fromRecord(collection({{"Pruebas", 2.0}, {"Premios", 33.0}}));
    // The preceding collection is passed in directly, holding the same 1000/400 the machine does.
    CollectionData p = CollectionData::fromRecord({{"Fecha", d(12, 3)}, {"Entrada", 1000.0}, {"Salida", 400.0}});
    ASSERT_TRUE(calc.nuevaDifer(c, readMachineData(env.db(), test::WorldMachine), {}, p));
    EXPECT_EQ(c.diferencia, 2.0);
    EXPECT_EQ(c.tPendiente, 2.0);
    EXPECT_EQ(c.premios, 0.0);
}

// ---------------------------------------------------------------------------------------------
// The next collection against its reference.

struct NextCase {
    const char *name;
    World world;
    QVariantMap ref, next;
    QVariantMap expect;
};

TEST(CorrectionArithmetic, TheNextCollectionAgainstTheCorrectedOne)
{
    // Recoveries of 4 on 3 Dec and 6 on 4 Dec: only the 6 falls after the 3 Dec reference, giving
    // a difference of 6 with Picos 3 left out.
    World faults = world();
    faults.client = {{"FactuFallos", "N"}};
    faults.vouchers = {{d(12, 3), QTime(12, 0), Empty, 4.0}, {d(12, 4), QTime(8, 0), Empty, 6.0}};
    World loads = world();
    // Checked at the reference (3 Dec, 9:00): the load before the check does not count.
    loads.history.front().more.insert("Fijo", 120.0);
    // The counted 100 against the reference's 120 is -20, and the one load after the check, 10 on
    // 8 Dec, makes -30.
    loads.vouchers = {{d(12, 3), QTime(8, 0), 50.0, Empty}, {d(12, 8), QTime(8, 0), 10.0, Empty}};
    const QVariantMap ref{{"Fecha", d(12, 3)}, {"CodLocal", test::WorldClient}, {"Maquina", test::WorldMachine},
                          {"Entrada", 1000.0}, {"Salida", 400.0}};
    // Further worked cases: an unchanged entry counter with an exit of 450 against 400 nets -50,
    // so a gross of 100 leaves 150 and a payout of 0. A gross of 0 zeroes the outputs even with
    // Pruebas 5 and a preset Diferencia of 8.
    const NextCase cases[] = {
        {"against the reference's counters, without the faults, recoveries from the day after", faults, ref,
         collection({{"Picos", 3.0}}), {{"Diferencia", 6.0}, {"TPendiente", 0.0}, {"Premios", 50.0}}},
        {"hopper: the reference's count against this one's, loads since the last check here", loads,
         with(ref, {{"Fijo", 120.0}}), collection({{"Fijo", 100.0}}),
         {{"Diferencia", -30.0}, {"TPendiente", -30.0}}},
        {"a gross of 0: zeros", world(), ref, collection({{"EurBruto", 0.0}, {"Pruebas", 5.0}, {"Diferencia", 8.0}}),
         {{"Diferencia", 0.0}, {"TPendiente", 0.0}, {"Premios", 0.0}}},
        {"no change of the entry counter: payout 0", world(), ref,
         collection({{"Entrada", 1000.0}, {"Salida", 450.0}}), {{"Diferencia", 150.0}, {"Premios", 0.0}}},
        {"type X: counters only, no tests", world({{"Tipo", "X"}}), ref,
         collection({{"Entrada", 1100.0}, {"Pruebas", 2.0}}), {{"Diferencia", 0.0}, {"TPendiente", 0.0}, {"Premios", 0.0}}},
    };
    for (const NextCase &k : cases) {
        test::TestEnv env;
        test::seedWorld(env.db(), k.world);
        SqlCollectionQueries q(env.db());
        CorrectionArithmetic calc(q);
        CollectionData next = CollectionData::fromRecord(k.next);
        // The reference is built straight from its record; only the machine is read from the
        // seeded database.
        calc.diferSiguiente(next, CollectionData::fromRecord(k.ref), readMachineData(env.db(), test::WorldMachine));
        expectColumns(next.values(Outputs), k.expect, k.name);
    }
}

} // namespace
