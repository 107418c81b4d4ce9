/*
 * Tests the telemetry activity grid in two layers. Pure functions choose a machine's icon and
 * build display rows from readings and local machines. Against a test telemetry server,
 * readGridRows applies client and machine filters, and ActivityGridLoader runs loads on a worker.
 * The server fixture seeds local clients, machines and server rows for each test, and request()
 * builds a GridRequest from the session's telemetry settings. The loader tests hold the worker
 * through a hook and two semaphores, so they can see that one load runs with at most one pending
 * and that stop() drops a result.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <gtest/gtest.h>
#include <thread>

#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/activity_grid.h"
#include "telemetry_server_fixture.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// A fixed reference instant, so every age in the cases is measured from the same moment rather
// than from the clock.
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0));

TEST(ActivityGrid, IconsByConnectionReadingAndCounters)
{
    // The table pins the thresholds. A reading 30 or 40 s old shows as reading and one 50 s old
    // only as connected. A connection 10 min old is off even with a fresh reading. Counters 25 h
    // old, or never sent, win over a recent connection and a fresh reading.
    struct Case {
        const char *name;
        int connectedSecsAgo;   // < 0: never
        int readSecsAgo;        // < 0: never
        int countersSecsAgo;    // < 0: never
        int icon;
    } cases[] = {
        {"connected 8 min ago, reading 30 s ago", 8 * 60, 30, 3600, IconReading},
        {"connected 8 min ago, reading 40 s ago", 8 * 60, 40, 3600, IconReading},
        {"connected 8 min ago, reading 50 s ago", 8 * 60, 50, 3600, IconConnected},
        {"connected 10 min ago, reading now", 10 * 60, 0, 3600, IconOff},
        {"counters sent 25 h ago, reading now", 60, 0, 25 * 3600, IconLateCounters},
        {"counters never sent", 60, 600, -1, IconLateCounters},
        {"never connected", -1, 0, 60, IconOff},
    };
    // Each age is subtracted from kNow. A negative age leaves the field as a null QDateTime, which
    // is the "never" case.
    for (const Case &c : cases) {
        GridReading r;
        r.codMaq = QStringLiteral("0001");
        if (c.connectedSecsAgo >= 0)
            r.ultConexion = kNow.addSecs(-c.connectedSecsAgo);
        if (c.readSecsAgo >= 0)
            r.lectura = kNow.addSecs(-c.readSecsAgo);
        if (c.countersSecsAgo >= 0)
            r.envioCont = kNow.addSecs(-c.countersSecsAgo);
        EXPECT_EQ(activityIcon(r, kNow), c.icon) << c.name;
    }
}

TEST(ActivityGrid, RowsJoinTheMachinesAndShowNever)
{
    // The third field becomes ultConex (60 s before kNow, shown as 09:59:00) and the fifth becomes
    // fhUltCont (90 s before, 09:58:30).
    GridReading seen{QStringLiteral("0001"), QStringLiteral("0000123"), kNow.addSecs(-60), kNow, kNow.addSecs(-90)};
    // A machine absent from machines and with no dates still gets a row: kNever texts, an empty
    // model and IconOff.
    GridReading never{QStringLiteral("0009"), QStringLiteral("356938035643809"), {}, {}, {}};
    const QHash<QString, BoardMachine> machines{
        {QStringLiteral("0001"), {QStringLiteral("0001"), QStringLiteral("CIRSA"), QStringLiteral("BAR UNO"), QStringLiteral("00001")}}};
    const auto rows = activityRows({seen, never}, machines, kNow);
    ASSERT_EQ(rows.size(), 2u);
    // The expectations fix imei2: '0000123' loses its leading zeros to become '123', and the
    // 15-digit IMEI is cut to its first seven characters, '3569380'.
    EXPECT_EQ(rows[0].imei2, QStringLiteral("123"));
    EXPECT_EQ(rows[0].modelo, QStringLiteral("CIRSA"));
    EXPECT_EQ(rows[0].local, QStringLiteral("BAR UNO"));
    EXPECT_EQ(rows[0].codCli, QStringLiteral("00001"));
    EXPECT_EQ(rows[0].ultConex, QStringLiteral("13/12/2026 09:59:00"));
    EXPECT_EQ(rows[0].fhUltCont, QStringLiteral("13/12/2026 09:58:30"));
    EXPECT_TRUE(rows[0].everConnected());
    EXPECT_EQ(rows[1].imei2, QStringLiteral("3569380"));
    EXPECT_EQ(rows[1].ultConex, kNever);
    EXPECT_EQ(rows[1].fhUltCont, kNever);
    EXPECT_EQ(rows[1].modelo, QString());
    EXPECT_FALSE(rows[1].everConnected());
    EXPECT_EQ(rows[1].icon, IconOff);
}

// ------------------------------------------------------------------ on the test server

class TelemetryActivityGridTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        // Stops when the base fixture skipped, for example with no test server, or failed, so
        // nothing is seeded without a server.
        if (IsSkipped() || HasFatalFailure())
            return;
        test::TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.client(QStringLiteral("00002"), QStringLiteral("BAR DOS"));
        // The third argument is the machine's local board IMEI. 0004 gets an empty one, which
        // makes it boardless.
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("000123"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("RF0456"));
        w.machine(QStringLiteral("0003"), QStringLiteral("00002"), QStringLiteral("789"));
        w.machine(QStringLiteral("0004"), QStringLiteral("00002"), QString());
        // 0004 has no local board: a server row under its code is not listed.
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHAULTCONEXION, HORAULTCONEXION) VALUES "
                                  "('123', '0001', '2026-12-13', '09:52:00'), ('RF0456', '0002', NULL, NULL), "
                                  "('789', '0003', '2026-12-13', '09:00:00'), ('999', '0004', '2026-12-13', '09:59:00')"));
    }

    // Besides the filters as given, the request carries the local machines keyed by code (byCode),
    // as the check on 0003's local below shows.
    GridRequest request(const QString &cliente = {}, const QString &maquina = {})
    {
        return readGridRequest(env_.session(), telemetry::readTelemetrySettings(env_.session()), cliente, maquina);
    }

    // Keeps the codes in the order returned, so the cases compare order as well as membership.
    static QStringList codes(const std::vector<GridReading> &rows)
    {
        QStringList c;
        for (const GridReading &r : rows)
            c << r.codMaq;
        return c;
    }
};

TEST_F(TelemetryActivityGridTest, ClientAndMachineFiltersTogether)
{
    struct Case {
        const char *cliente;
        const char *maquina;
        QStringList codes;
    } cases[] = {
        {"", "", {"0001", "0002", "0003"}},
        {"00001", "", {"0001", "0002"}},
        {"00001", "0002", {"0002"}},
        {"00002", "0001", {}},            // the machine is not that client's
        {"", "0004", {}},                 // no local board
        {"", "0001'--", {}},
    };
    // Each filter pair builds a fresh request. The last case passes a quote and a comment marker
    // as the machine code and must match nothing instead of widening the selection.
    for (const Case &c : cases) {
        const GridRequest r = request(QString::fromUtf8(c.cliente), QString::fromUtf8(c.maquina));
        EXPECT_EQ(codes(readGridRows(*server_, r)), c.codes) << c.cliente << "/" << c.maquina;
    }
    // Unfiltered, the rows come in code order. 0001's date and time columns combine into 09:52,
    // and 0002's NULL date gives an invalid QDateTime.
    const GridRequest all = request();
    EXPECT_EQ(all.byCode.value(QStringLiteral("0003")).local, QStringLiteral("BAR DOS"));
    const auto rows = readGridRows(*server_, all);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ultConexion, QDateTime(QDate(2026, 12, 13), QTime(9, 52)));
    EXPECT_FALSE(rows[1].ultConexion.isValid());
}

TEST_F(TelemetryActivityGridTest, OneLoadAtATimeWithOnePendingReload)
{
    ActivityGridLoader loader;
    QSemaphore entered, gate;
    // The hook runs on the worker: entered tells the test that a load has started, and gate holds
    // that load until the test releases it.
    loader.setWorkerHook([&] {
        entered.release();
        gate.acquire();
    });
    std::vector<QStringList> loads;
    QStringList failures;
    QObject::connect(&loader, &ActivityGridLoader::loaded, [&](const std::vector<GridReading> &rows, const QHash<QString, BoardMachine> &) {
        loads.push_back(codes(rows));
    });
    QObject::connect(&loader, &ActivityGridLoader::failed, [&](const QString &m) { failures << m; });

    loader.request(request());
    // Waiting here ensures the first load is running before the next two requests arrive.
    entered.acquire();
    loader.request(request(QStringLiteral("00001")));
    // Only one request waits, so the client-only request is dropped and never produces a result.
    loader.request(request(QString(), QStringLiteral("0003")));   // replaces the one above
    EXPECT_TRUE(loader.busy());
    EXPECT_TRUE(loader.hasPending());
    // Two permits: one for the held load and one for the pending load, whose worker passes through
    // the same hook.
    gate.release(2);
    // Counts outcomes of either kind, so an unexpected failure shows up in the checks below rather
    // than as a timeout.
    ASSERT_TRUE(test::waitFor([&] { return loads.size() + size_t(failures.size()) >= 2 && !loader.busy(); }));
    EXPECT_EQ(failures, QStringList());
    EXPECT_EQ(loads, (std::vector<QStringList>{{"0001", "0002", "0003"}, {"0003"}}));
    EXPECT_FALSE(loader.hasPending());
}

TEST_F(TelemetryActivityGridTest, FailedLoadSaysWhyAndStopDropsAResult)
{
    ActivityGridLoader loader;
    std::vector<size_t> loads;
    QStringList failures;
    QObject::connect(&loader, &ActivityGridLoader::loaded,
                     [&](const std::vector<GridReading> &rows, const QHash<QString, BoardMachine> &) { loads.push_back(rows.size()); });
    QObject::connect(&loader, &ActivityGridLoader::failed, [&](const QString &m) { failures << m; });

    // A server that refuses: the load fails with the connection's message.
    GridRequest refused = request();
    // Port 1 points the connection where no telemetry server runs.
    refused.settings.port = 1;
    loader.request(refused);
    ASSERT_TRUE(test::waitFor([&] { return !failures.isEmpty(); }));
    // Only the prefix is compared, so the rest of the message may vary.
    EXPECT_TRUE(failures.front().startsWith(QStringLiteral("No se ha podido conectar con el servidor de telemetría")))
        << failures.front().toStdString();
    EXPECT_EQ(loads, std::vector<size_t>());

    // Stopped while the worker is held: the worker is joined and its result never arrives.
    QSemaphore entered, gate;
    loader.setWorkerHook([&] {
        entered.release();
        gate.acquire();
    });
    loader.request(request());
    entered.acquire();
    // Queues a pending request as well, which stop() must also discard.
    loader.request(request());
    // The gate is opened from another thread because stop() joins the held worker and would
    // otherwise wait on it forever; the second permit covers the pending load should it start.
    std::thread releaser([&] { gate.release(2); });
    loader.stop();
    releaser.join();
    EXPECT_FALSE(loader.busy());
    EXPECT_FALSE(loader.hasPending());
    // Delivers any queued signal; a dropped result must not arrive late.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(loads, std::vector<size_t>());
    // The only failure is still the refused connection from the first part.
    EXPECT_EQ(failures.size(), 1);
}

} // namespace
