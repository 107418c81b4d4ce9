/*
 * Tests for CollectionCoinCounters. Each test seeds a machine and a ContadoresGPRS row for it,
 * loads the row, and then calls fetchAgain with a callback that stands in for the board reading.
 * The checks cover three things: what fetchAgain returns, which messages it shows in order, and
 * which counter columns change on the row and on MAQUINAS.
 */
#include <gtest/gtest.h>

#include "collection_world.h"
#include "collections/coin_counters.h"
#include "collections/collection_save.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

// Every row and every collection in this file is dated on this day.
QDate collected() { return QDate(2026, 12, 10); }

CoinReading boardReading(qlonglong in, qlonglong out)
{
    CoinReading r;
    r.entrada = in;
    r.salida = out;
    // Each value is distinct so the test can tell which column each one lands in. The checks below
    // expect the first entry in ContEnt010, the eighth entry in ContEnt20 and the last payout in
    // ContSal50, which also goes to B50SAL on the machine.
    r.ent = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    r.pagadas = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    return r;
}

// A stored collection's counters row with a hopper check written on it, fetched again.
TEST(CollectionCoinCounters, FetchingAgainUpdatesTheRowAndTheMachineOnlyWhenItIsTheLatest)
{
    // stored is what fetchAgain must return. machineUpdated says whether MAQUINAS takes the
    // reading. shown is the exact list of message texts, in order.
    struct Row {
        const char *name;
        bool laterCollection = false;
        MsgResult answer = MsgResult::Yes;
        std::optional<CoinReading> reading;
        bool failure = false;
        bool stored;
        bool machineUpdated;
        QStringList shown;
    };
    const QString ask = CollectionCoinCounters::AskFetch;
    // The cases are: the latest collection stores everywhere; a later collection keeps the reading
    // in the row only; a "No" answer stops after the question; a missing reading adds NoReading; a
    // reading with both totals at 0 is dropped without any further message.
    const Row rows[] = {
        {"latest collection", false, MsgResult::Yes, boardReading(500, 200), false, true, true,
         {ask, CollectionSave::ReadingStoredEverywhere}},
        {"collected since", true, MsgResult::Yes, boardReading(500, 200), false, true, false,
         {ask, CollectionSave::ReadingStoredOnlyInCollection}},
        {"declined", false, MsgResult::No, boardReading(500, 200), false, false, false, {ask}},
        {"no reading", false, MsgResult::Yes, std::nullopt, false, false, false, {ask, CollectionCoinCounters::NoReading}},
        {"a reading with both counters at 0", false, MsgResult::Yes, boardReading(0, 0), false, false, false, {ask}},
    };
    for (const auto &r : rows) {
        // Each case gets a fresh environment, so neither rows nor recorded messages carry over
        // from the case before.
        test::TestEnv env;
        Database &db = env.db();
        test::World w{.machine = {{"Tipo", "B"}, {"IMEI", "351234"}, {"M010", 99}}};
        // A collection three days later makes this one no longer the machine's latest.
        if (r.laterCollection)
            w.history.push_back({.fecha = collected().addDays(3), .codLocal = "00002"});
        test::seedWorld(db, w);
        // The stored row starts with ContEnt010 5, ContEnt100 4 and Hopper5 25. The checks expect
        // the last two to survive any fetch.
        execute(db, QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, Hora, CodMaq, CodLocal, ContEnt010, ContEnt100, Hopper5) "
                                   "VALUES (:f, '11:15:00', :m, :l, 5, 4, 25)"),
                {{QStringLiteral(":f"), collected()}, {QStringLiteral(":m"), test::WorldMachine}, {QStringLiteral(":l"), test::WorldClient}});
        CollectionCoinCounters counters(env.session(), test::WorldMachine, collected());
        ASSERT_TRUE(counters.load()) << r.name;
        env.msg().answer(r.answer);
        QTime askedAt;
        // The callback records the time it was asked for and hands back the case's reading, which
        // may be empty.
        EXPECT_EQ(counters.fetchAgain([&](const QString &, const QDate &, const QTime &t) {
                      askedAt = t;
                      return r.reading;
                  }),
                  r.stored)
            << r.name;
        EXPECT_EQ(env.msg().texts(), r.shown) << r.name;
        // askedAt is only set when the answer lets the fetch go ahead; the board is asked at the
        // row's stored Hora.
        if (r.answer == MsgResult::Yes) {
            EXPECT_EQ(askedAt, QTime(11, 15)) << r.name;
        }
        // When nothing is stored, ContEnt010 keeps its seeded 5 and the columns that were never
        // set read as 0.
        EXPECT_EQ(counters.value(QStringLiteral("ContEnt010")).toInt(), r.stored ? 1 : 5) << r.name;
        EXPECT_EQ(counters.value(QStringLiteral("ContEnt20")).toInt(), r.stored ? 8 : 0) << r.name;
        EXPECT_EQ(counters.value(QStringLiteral("ContSal50")).toInt(), r.stored ? 19 : 0) << r.name;
        EXPECT_EQ(counters.value(QStringLiteral("ContEnt100")).toInt(), 4) << r.name;
        EXPECT_EQ(counters.value(QStringLiteral("Hopper5")).toDouble(), 25.0) << r.name;
        // M010 was seeded as 99, so reading 1 means the first entry value reached the machine.
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT M010 FROM MAQUINAS")).toInt(), r.machineUpdated ? 1 : 99) << r.name;
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT B50SAL FROM MAQUINAS")).toInt(), r.machineUpdated ? 19 : 0) << r.name;
    }
}

// A trigger makes every update of the counters row fail. fetchAgain must then return false and end
// on an error message, and the machine's M010 must keep its 99.
TEST(CollectionCoinCounters, TheMachineAndTheRowGoTogether)
{
    test::TestEnv env;
    Database &db = env.db();
    test::seedWorld(db, {.machine = {{"Tipo", "B"}, {"IMEI", "351234"}, {"M010", 99}}});
    execute(db, QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, Hora, CodMaq, CodLocal) VALUES (:f, '11:15:00', :m, '00001')"),
            {{QStringLiteral(":f"), collected()}, {QStringLiteral(":m"), test::WorldMachine}});
    execute(db, QStringLiteral("CREATE TRIGGER fail_row BEFORE UPDATE ON ContadoresGPRS BEGIN SELECT RAISE(ABORT, 'x'); END"));
    CollectionCoinCounters counters(env.session(), test::WorldMachine, collected());
    ASSERT_TRUE(counters.load());
    EXPECT_FALSE(counters.fetchAgain([](const QString &, const QDate &, const QTime &) { return boardReading(500, 200); }));
    EXPECT_EQ(env.msg().shown().back().kind, MsgKind::Error);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT M010 FROM MAQUINAS")).toInt(), 99);
}

// The stored row belongs to client 00002 while the counters are opened for test::WorldClient.
// fetchAgain must refuse before asking for a reading, show only OtherClientsCounters, and leave
// both the row and the machine unchanged.
TEST(CollectionCoinCounters, AnotherClientsRowIsNeverFetchedAgainFromThisCollection)
{
    test::TestEnv env;
    Database &db = env.db();
    test::seedWorld(db, {.machine = {{"Tipo", "B"}, {"IMEI", "351234"}, {"M010", 99}}});
    execute(db, QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, Hora, CodMaq, CodLocal, ContEnt010) VALUES (:f, '11:15:00', :m, '00002', 5)"),
            {{QStringLiteral(":f"), collected()}, {QStringLiteral(":m"), test::WorldMachine}});
    CollectionCoinCounters counters(env.session(), test::WorldMachine, collected(), test::WorldClient);
    ASSERT_TRUE(counters.load());
    bool asked = false;
    EXPECT_FALSE(counters.fetchAgain([&](const QString &, const QDate &, const QTime &) {
        asked = true;
        return boardReading(500, 200);
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(env.msg().texts(), QStringList{CollectionCoinCounters::OtherClientsCounters});
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT ContEnt010 FROM ContadoresGPRS")).toInt(), 5);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT M010 FROM MAQUINAS")).toInt(), 99);
}

} // namespace
