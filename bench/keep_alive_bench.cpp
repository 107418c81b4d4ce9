// Keep-alive benchmark: how long the interface thread's event loop goes unanswered while a
// window's telemetry keep-alive ticks against a server that accepts connections and then says
// nothing (a loopback relay that never answers). The event loop runs a 5 ms timer; the longest
// gap between its ticks is the figure, taken over `seconds` with a keep-alive tick every
// `interval` ms (the windows tick every 25 s; a shorter interval makes more ticks land in the
// run). For comparison it first times one keep-alive run on the interface thread itself, as
// the windows did before.
//   keep_alive_bench [seconds=12] [interval=500]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "platform/errors.h"
#include "platform/message_box.h"
#include "telemetry/telemetry_connection.h"

#include "silent_server.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 12;
    const int interval = argc > 2 ? std::max(10, atoi(argv[2])) : 500;

    test::SilentRelay silent;   // accepts, never answers
    const TelemetrySettings settings = bench::silentServerSettings(silent);
    ScriptedMessageBox msg;

    // Before: the keep-alive on the interface thread.
    {
        TelemetryConnection c(settings, QStringLiteral("ConexionMySQL"), true);
        bool outage = false;
        QElapsedTimer t;
        t.start();
        keepAliveTellingOnce(c, msg, outage);
        std::printf("keepAlive() on the interface thread: blocked %lld ms\n", static_cast<long long>(t.elapsed()));
    }

    // Now: the background keep-alive, the event loop measured.
    TelemetryConnection c(settings, QStringLiteral("ConexionMySQL"), true);
    ServerOutage outage;
    BackgroundKeepAlive keepAlive(c, msg, outage);
    bench::EventLoopGaps gaps;
    QTimer tick;
    tick.setInterval(interval);
    QObject::connect(&tick, &QTimer::timeout, [&] { keepAlive.tick(); });
    gaps.start();
    tick.start();
    keepAlive.tick();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    tick.stop();
    gaps.stop();
    // The last worker still waiting ends before the relay goes.
    while (keepAlive.waiting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("background keep-alive, %d s, a tick every %d ms: %d ticks answered, outage told %s, "
                "longest event-loop gap %lld ms (goal: under 100 ms)\n",
                seconds, interval, keepAlive.ticksDone(), keepAlive.outage() ? "once" : "no",
                gaps.longestMs());
    return gaps.longestMs() < 100 ? 0 : 1;
}
