// Server wait benchmark: how long the interface thread's event loop goes unanswered while a
// window's read of the telemetry server waits on a server that accepts connections and then
// says nothing (a loopback relay that never answers), measured as the keep-alive benchmark
// does: the event loop runs a 5 ms timer and the longest gap between its ticks is the figure.
// For comparison it first times one read on the interface thread itself, as the windows did
// before. Each read waits for the connection's limit; the outage is told once.
//   server_wait_bench [reads=3]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "platform/errors.h"
#include "telemetry/telemetry_connection.h"

#include "silent_server.h"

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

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
    RemoteReads remote(outage);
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
            } catch (const TelemetryOutageError &) {
                ++told;
            } catch (const Abort &) {
                ++quiet;
            } catch (const UserError &) {
            }
        }
        waited = t.elapsed();
        QCoreApplication::quit();
    });
    gaps.start();
    app.exec();
    gaps.stop();
    std::printf("%d reads off the interface thread: %lld ms waiting in all, outage told %d time(s), %d quiet; "
                "longest event-loop gap %lld ms (goal: under 100 ms)\n",
                reads, static_cast<long long>(waited), told, quiet, gaps.longestMs());
    return gaps.longestMs() < 100 && told == 1 ? 0 : 1;
}
