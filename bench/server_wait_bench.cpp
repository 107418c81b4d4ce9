// Server wait benchmark: how long the interface thread's event loop goes unanswered while a
// window's read of the telemetry server waits on a server that accepts connections and then
// says nothing (a loopback relay that never answers), measured as the keep-alive benchmark
// does: the event loop runs a 5 ms timer and the longest gap between its ticks is the figure.
// For comparison it first times one read on the interface thread itself, as the windows did
// before. Each read waits for the connection's limit; the outage is told once.
//
// Then a save on the main database on a server (the test MariaDB server the test command
// starts, behind the same relay) that stops answering once the record is being stored: the
// same meter while the save waits for the connection's answer limit (here 5 s instead of 75 s),
// first with the connection on the interface thread as before, then on its own thread as the
// program's main database now is.
//   server_wait_bench [reads=3]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "platform/dataset.h"
#include "platform/errors.h"
#include "telemetry/telemetry_connection.h"

#include "../tests/support/shared_database.h"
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
    const bool telemetryHeld = gaps.longestMs() < 100 && told == 1;
    const bool saveHeld = mainDatabaseSave(app);
    return telemetryHeld && saveHeld ? 0 : 1;
}
