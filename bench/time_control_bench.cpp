// Time control benchmark: one establishment of 20 machines with a board in the telemetry world
// of telemetry_bench (a reading every 30 minutes, four events a day per board), its powered,
// played and open times worked out over a period as "Mostrar" does, beside the same
// statements run in the `mariadb` client. Prints the time, the process's peak memory before
// and after, and the client's time and peak; run it once per period to compare peaks.
//
// The server is the one scripts/test_services.sh starts (RAVELMON_TEST_MYSQL_* variables), the
// world the one `telemetry_bench gen` builds:
//   time_control_bench [days=31] [rounds=3]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "telemetry/counter_increments.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/time_control.h"

#include "bench_tools.h"
#include "peak_memory.h"
#include "telemetry_bench_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

using ravelmon::bench::peakKb;
using ravelmon::bench::testServer;
using namespace ravelmon::bench::telemetry_world;

namespace {

const QString kClient = QStringLiteral("T0001");
constexpr int kMachines = 20;


int run(int days, int rounds)
{
    BenchSession local;
    Session &s = local.s;

    // The establishment on the server: the world's first 20 boards.
    Database remote(QStringLiteral("bench"), testServer(kBenchDb));
    remote.open();
    execute(remote, QStringLiteral("DELETE FROM MAQUINAS WHERE LOCAL = :l"), {{QStringLiteral(":l"), kClient}});
    for (int b = 1; b <= kMachines; ++b)
        execute(remote, QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                       "VALUES (:c, 'CIRSA', 0.2, 0.2, 0, 0, :l, :i)"),
                {{QStringLiteral(":c"), machineCode(b)}, {QStringLiteral(":l"), kClient}, {QStringLiteral(":i"), QString::number(b)}});

    const QDate desde(2026, 3, 1);
    const CollectionFilter f{kClient, QString(), desde, desde.addDays(days - 1)};
    const qlonglong readings = scalar(remote, QStringLiteral("SELECT COUNT(*) FROM GPRS_HISTOLECTURAS WHERE IMEI IN "
                                                             "(SELECT IMEI FROM MAQUINAS WHERE LOCAL = :l) AND FECHA BETWEEN :d AND :h"),
                                      {{QStringLiteral(":l"), kClient}, {QStringLiteral(":d"), f.desde}, {QStringLiteral(":h"), f.hasta}})
                                   .toLongLong();
    std::printf("%d máquinas, %d días (%s a %s), %lld lecturas\n", kMachines, days, qPrintable(formatDate(f.desde)),
                qPrintable(formatDate(f.hasta)), readings);

    TelemetryConnection conexion(benchSettings(), QStringLiteral("ConexionMySQL"), true);
    conexion.open();

    const long before = peakKb();
    double best = 1e18;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        ActualizarGridFunc(s, conexion, f);
        const std::vector<TimeControlRow> rows = timeControlRows(s, false);
        const std::vector<PlayMinutes> minutes = playMinutes(s);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (r == 0)
            std::printf("filas %zu, máquinas %zu\n", rows.size(), minutes.size());
    }
    std::printf("control de tiempos: %.0f ms; memoria máxima %.1f MiB (antes %.1f MiB)\n", best, peakKb() / 1024.0, before / 1024.0);

    // The same statements in the client: the machines, the program events, two per machine.
    QVariantMap values{{QStringLiteral(":local"), kClient},
                       {QStringLiteral(":desde"), f.desde.toString(Qt::ISODate)},
                       {QStringLiteral(":hasta"), f.hasta.toString(Qt::ISODate)},
                       {QStringLiteral(":encendido"), QStringLiteral("ENCENDIDO")},
                       {QStringLiteral(":apagado"), QStringLiteral("APAGADO")},
                       {QStringLiteral(":apertura"), QStringLiteral("APERTURA DEL PROGRAMA")},
                       {QStringLiteral(":cierre"), QStringLiteral("CIERRE DEL PROGRAMA")}};
    QStringList statements{writtenIn(timeControlMachinesSql(false), values), writtenIn(programEventsSql(), values)};
    for (int b = 1; b <= kMachines; ++b) {
        values.insert(QStringLiteral(":codmaq"), machineCode(b));
        statements << writtenIn(machineEventsSql(), values) << writtenIn(machineReadingsSql(readingOrder(remote)), values);
    }
    // The client's start and connection, at its quickest, come off its figure.
    double startMs = 1e18, clientBest = 1e18;
    long clientKb = 0;
    for (int r = 0; r < rounds; ++r) {
        startMs = std::min(startMs, mariadbRun(QStringLiteral("SELECT 1")).first);
        const auto [ms, kb] = mariadbRun(statements.join(QStringLiteral("; ")));
        clientBest = std::min(clientBest, ms);
        clientKb = std::max(clientKb, kb);
    }
    clientBest -= startMs;
    std::printf("cliente mariadb, %lld sentencias: %.0f ms (sin su arranque de %.0f ms), %.2fx; memoria máxima %.1f MiB\n",
                qlonglong(statements.size()), clientBest, startMs, best / clientBest, clientKb / 1024.0);

    execute(remote, QStringLiteral("DELETE FROM MAQUINAS WHERE LOCAL = :l"), {{QStringLiteral(":l"), kClient}});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return onWorld("time_control_bench [días=31] [vueltas=3]", [&] {
        return run(argc > 1 ? std::atoi(argv[1]) : 31, argc > 2 ? std::atoi(argv[2]) : 3);
    });
}
