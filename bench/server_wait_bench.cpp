// Server wait benchmark: how long the interface thread's event loop goes unanswered while a
// window's read of the telemetry server waits on a server that accepts connections and then
// says nothing (a loopback relay that never answers), measured as the keep-alive benchmark
// does: the event loop runs a 5 ms timer and the longest gap between its ticks is the figure.
// For comparison it first times one read on the interface thread itself, as the windows did
// before. Each read waits for the connection's limit; the outage is told once.
// The same for route preparation (routePreparationWait): its local reads, the boards' read
// through the window's reads, on a main database of `boards` machines with a board.
//
// Then a save on the main database on a server (the test MariaDB server the test command
// starts, behind the same relay) that stops answering once the record is being stored: the
// same meter while the save waits for the connection's answer limit (here 5 s instead of 75 s),
// first with the connection on the interface thread as before, then on its own thread as the
// program's main database now is (mainDatabaseSave).
//   server_wait_bench [reads=3] [boards=500]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "platform/dataset.h"
#include "platform/errors.h"
#include "telemetry/route_preparation.h"
#include "telemetry/telemetry_connection.h"

#include "../tests/support/shared_database.h"
#include "silent_server.h"
#include "telemetry_bench_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// The collection data tab's first statement, as a window would run it.
int readBoards(Database &db)
{
    SqlQuery q(db, QStringLiteral("SELECT IMEI, FECHAULTCONEXION, CONTENTRADA, CONTSALIDA FROM GPRS_ULTLECTURA"));
    q.exec(QStringLiteral("Últimas lecturas de las placas"));
    int n = 0;
    while (q.next())
        ++n;
    return n;
}

// Route preparation with the cash alarm (every machine with a board is computed) while the
// server says nothing: before, its read of the boards on the interface thread; now through
// the window's reads, the event loop measured. True when the goal holds.
bool routePreparationWait(QCoreApplication &app, int boards)
{
    bench::telemetry_world::BenchSession b;
    bench::telemetry_world::localWorld(b.s, boards);
    test::SilentRelay silent;
    const TelemetrySettings settings = bench::silentServerSettings(silent);
    execute(b.s.db(), QStringLiteral("UPDATE Perundal SET BDTelemetria = :b, DirBDTelemetria = :h, DirIntBDTelemetria = :h, "
                                     "UserBDTelemetria = :u, PassBDTelemetria = :p, PuertoBDTelemetria = :o"),
            {{QStringLiteral(":b"), settings.database}, {QStringLiteral(":h"), settings.host}, {QStringLiteral(":u"), settings.user},
             {QStringLiteral(":p"), settings.password}, {QStringLiteral(":o"), settings.port}});
    const auto run = [](PreparacionRuta &hub) {
        hub.choice().alarmaEfectivo = true;
        // The window's gauge lets events in at each machine written.
        hub.run([](int, int) { QCoreApplication::processEvents(); });
    };
    {
        PreparacionRuta hub(b.s);
        QElapsedTimer t;
        t.start();
        try {
            run(hub);
        } catch (const UserError &) {
        }
        std::printf("route preparation, %d boards, the boards read on the interface thread: blocked %lld ms\n", boards,
                    static_cast<long long>(t.elapsed()));
    }
    const size_t shownBefore = b.msg.shown().size();
    RemoteReads reads(telemetryOutage(b.s), b.msg);
    PreparacionRuta hub(b.s);
    hub.conexion().setReader(&reads);
    bench::EventLoopGaps gaps;
    bool stopped = false;
    qint64 waited = 0;
    QTimer::singleShot(0, &app, [&] {
        QElapsedTimer t;
        t.start();
        try {
            run(hub);
        } catch (const Abort &) {
            stopped = true;
        } catch (const UserError &) {
        }
        waited = t.elapsed();
        QCoreApplication::quit();
    });
    gaps.start();
    app.exec();
    gaps.stop();
    const int told = int(b.msg.shown().size() - shownBefore);
    std::printf("route preparation through the window's reads: %lld ms waiting, %s, outage told %d time(s); "
                "longest event-loop gap %lld ms (goal: under 100 ms)\n",
                static_cast<long long>(waited), stopped ? "stopped quietly" : "not stopped", told, gaps.longestMs());
    return gaps.longestMs() < 100 && stopped && told == 1;
}

// A client's new note stored on the main server while the server stops answering: how long
// the save holds the interface thread, or its event loop's longest gap when the connection
// answers on its own thread. True when the wait was shown and ended in its message within
// the goal.
bool mainDatabaseSave(QCoreApplication &app)
{
    if (!test::SharedDatabase::serverAvailable()) {
        std::printf("a save on the main server database: not measured (no test MariaDB server; "
                    "scripts/test_services.sh starts one)\n");
        return true;
    }
    constexpr int answerSeconds = 5;
    Schema schema;
    schema.table(QStringLiteral("Notas")).integer(QStringLiteral("Id")).text(QStringLiteral("Texto"), 40).key({QStringLiteral("Id")});
    test::SharedDatabase shared(test::SharedDatabase::Kind::Server, schema);
    test::SilentRelay relay(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
    DbConfig config = shared.config();
    config.port = relay.port();
    config.options = serverLimitOptions(kServerConnectSeconds, answerSeconds);
    int id = 0;
    // Opens, then stores one note once the server has stopped answering; the message it ends in.
    const auto save = [&](Database &db) {
        relay.resume();
        db.open();
        Dataset notas(db, QStringLiteral("Notas"));
        notas.open();
        notas.append();
        notas.setValue(QStringLiteral("Id"), ++id);
        notas.setValue(QStringLiteral("Texto"), QStringLiteral("Llamar al encargado"));
        relay.silence();
        try {
            notas.post();
        } catch (const UserError &e) {
            return e.message();
        }
        return QString();
    };

    // Before: the connection on the interface thread.
    {
        Database db(QStringLiteral("Ravelmon"), config, &schema);
        QElapsedTimer t;
        t.start();
        save(db);
        std::printf("a save on the main server database, its connection on the interface thread: blocked %lld ms\n",
                    static_cast<long long>(t.elapsed()));
    }

    // Now: the connection on its own thread, the event loop measured.
    Database db(QStringLiteral("Ravelmon"), config, &schema);
    db.answerOnOwnThread();
    QElapsedTimer since;
    qint64 shownAt = -1;
    db.onWaiting.push_back([&](bool on) {
        if (on)
            shownAt = since.elapsed();
    });
    bench::EventLoopGaps gaps;
    QString told;
    qint64 waited = 0;
    QTimer::singleShot(0, &app, [&] {
        since.start();
        told = save(db);
        waited = since.elapsed();
        QCoreApplication::quit();
    });
    gaps.start();
    app.exec();
    gaps.stop();
    const bool lost = told.contains(QStringLiteral("El servidor de base de datos no ha respondido a tiempo"));
    std::printf("the same save, its connection on its own thread: waited %lld ms (limit %d s), the wait shown after %lld ms, "
                "ended in the loss's message: %s; longest event-loop gap %lld ms (goal: under 100 ms)\n",
                static_cast<long long>(waited), answerSeconds, static_cast<long long>(shownAt), lost ? "yes" : "no",
                gaps.longestMs());
    return gaps.longestMs() < 100 && shownAt >= 0 && lost;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int boards = argc > 2 ? std::max(1, atoi(argv[2])) : 500;

    test::SilentRelay silent;   // accepts, never answers
    const TelemetrySettings settings = bench::silentServerSettings(silent);

    // Before: the read on the interface thread.
    {
        TelemetryConnection c(settings, QStringLiteral("ConexionMySQL"), true);
        QElapsedTimer t;
        t.start();
        try {
            c.read(readBoards);
        } catch (const UserError &) {
        }
        std::printf("a read on the interface thread: blocked %lld ms\n", static_cast<long long>(t.elapsed()));
    }

    // Now: the window's reads off the interface thread, the event loop measured.
    ServerOutage outage;
    ScriptedMessageBox msg;
    RemoteReads remote(outage, msg);
    TelemetryConnection c(settings, QStringLiteral("ConexionMySQL"), true);
    c.setReader(&remote);
    bench::EventLoopGaps gaps;
    int told = 0, quiet = 0;
    qint64 waited = 0;
    QTimer::singleShot(0, &app, [&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < reads; ++i) {
            try {
                c.read(readBoards);
            } catch (const Abort &) {
                ++quiet;
            } catch (const UserError &) {
            }
        }
        waited = t.elapsed();
        told = int(msg.shown().size());
        QCoreApplication::quit();
    });
    gaps.start();
    app.exec();
    gaps.stop();
    std::printf("%d reads off the interface thread: %lld ms waiting in all, outage told %d time(s), %d quiet; "
                "longest event-loop gap %lld ms (goal: under 100 ms)\n",
                reads, static_cast<long long>(waited), told, quiet, gaps.longestMs());
    const bool readsHold = gaps.longestMs() < 100 && told == 1;
    const bool routeHolds = routePreparationWait(app, boards);
    const bool saveHolds = mainDatabaseSave(app);
    return readsHold && routeHolds && saveHolds ? 0 : 1;
}
