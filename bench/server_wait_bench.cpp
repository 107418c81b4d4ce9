// Server wait benchmark: how long the interface thread's event loop goes unanswered while a
// window's read of the telemetry server waits on a server that accepts connections and then
// says nothing (a loopback relay that never answers), measured as the keep-alive benchmark
// does: the event loop runs a 5 ms timer and the longest gap between its ticks is the figure.
// For comparison it first times one read on the interface thread itself, as the windows did
// before. Each read waits for the connection's limit; the outage is told once.
// The same for route preparation (routePreparationWait): its local reads, the boards' read
// through the window's reads, on a main database of `boards` machines with a board.
//   server_wait_bench [reads=3] [boards=500]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "platform/errors.h"
#include "telemetry/route_preparation.h"
#include "telemetry/telemetry_connection.h"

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
    return readsHold && routeHolds ? 0 : 1;
}
