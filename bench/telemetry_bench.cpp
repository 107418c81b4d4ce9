// Telemetry benchmark: a telemetry world on a MariaDB server (B boards, D days, a reading every
// 30 minutes, a few events a day; 500 boards and 365 days give about 8.8 million readings),
// then the activity grid's load and the listing data of types 1 and 2, each beside the same
// statement in the `mariadb` client. Prints times, the peak memory and the longest stall of
// the user-interface thread during a grid load.
//
// The server is the one scripts/test_services.sh starts (RAVELMON_TEST_MYSQL_* variables):
//   source <(scripts/test_services.sh start DIR)
//   telemetry_bench gen [boards=500] [days=365]   builds the world in database rv_bench_telemetry
//   telemetry_bench run [rounds=5]                 measures on it
//   scripts/test_services.sh stop DIR

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "telemetry/activity_grid.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_listings.h"

#include "bench_tools.h"
#include "telemetry_bench_world.h"
#include "peak_memory.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

using ravelmon::bench::peakKb;
using ravelmon::bench::testServer;
using namespace ravelmon::bench::telemetry_world;

namespace {

int run(int rounds)
{
    BenchSession bench;
    Session &s = bench.s;

    Database remote(QStringLiteral("bench"), testServer(kBenchDb));
    remote.open();
    const int boards = worldBoards(remote);
    localWorld(s, boards);
    const TelemetrySettings settings = benchSettings();

    // The grid: the request on this thread, the statement on the worker; a 5 ms ticker
    // measures how long this thread went without answering.
    double gridBest = 1e9, stallWorst = 0;
    for (int r = 0; r < rounds; ++r) {
        ActivityGridLoader loader;
        bool done = false;
        size_t rows = 0;
        QObject::connect(&loader, &ActivityGridLoader::loaded, [&](const std::vector<GridReading> &g, const QHash<QString, BoardMachine> &m) {
            rows = activityRows(g, m, bench.clock.now()).size();
            done = true;
        });
        QObject::connect(&loader, &ActivityGridLoader::failed, [&](const QString &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e));
            done = true;
        });
        QElapsedTimer t, tick;
        t.start();
        tick.start();
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, double(tick.restart()));
        });
        ticker.start();
        loader.request(readGridRequest(s, settings, {}, {}));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        stall = std::max(stall, double(tick.elapsed()));
        gridBest = std::min(gridBest, double(t.elapsed()));
        stallWorst = std::max(stallWorst, stall);
        if (r == 0)
            std::printf("rejilla: %zu filas\n", rows);
    }
    QStringList codes;
    for (int b = 1; b <= boards; ++b)
        codes << QStringLiteral("CODMAQ = '%1'").arg(machineCode(b));
    const QString gridSql = QStringLiteral("SELECT CODMAQ, IMEI, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, FEnvioCont, HEnvioCont "
                                           "FROM GPRS_ULTLECTURA WHERE (1=2 OR %1) ORDER BY CODMAQ")
                                .arg(codes.join(QStringLiteral(" OR ")));
    // The client runs each statement `rounds` times in one process; its own start and
    // connection (a run of SELECT 1) are taken off, the rest divided by the rounds.
    const double baseline = clientMs(QStringLiteral("SELECT 1"));
    std::printf("cliente mariadb sin consulta (arranque y conexión): %.0f ms, restado abajo\n", baseline);
    const double gridClient = (clientMs(gridSql, rounds) - baseline) / rounds;
    // The statement alone on a connection kept open, to tell it from the connection each load opens.
    double statementBest = 1e9;
    {
        const GridRequest request = readGridRequest(s, settings, {}, {});
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            readGridRows(remote, request);
            statementBest = std::min(statementBest, double(t.elapsed()));
        }
    }
    std::printf("rejilla: carga completa %.0f ms (conexión nueva, hilo y filas), la consulta sola %.0f ms, cliente mariadb %.0f ms; "
                "mayor parada de la interfaz %.0f ms\n",
                gridBest, statementBest, gridClient, stallWorst);

    // Types 1 and 2 for one machine over November.
    TelemetryConnection conexion(settings, QStringLiteral("ConexionMySQL"), true);
    ListingReports none;
    TelemetryListings hub(s, conexion, none);
    const QString maquina = machineCode(std::max(1, boards / 2));
    for (int tipo : {EstadoMaquina, EventosMaquina}) {
        double best = 1e9;
        size_t events = 0;
        for (int r = 0; r < rounds; ++r) {
            hub.RTipoClick(tipo);
            hub.cbUltRecaudacionClick(false);
            hub.choice().maquina = maquina;
            hub.choice().desdeFecha = QDate(2026, 11, 1);
            hub.choice().hastaFecha = QDate(2026, 11, 30);
            ListingData data;
            QElapsedTimer t;
            t.start();
            hub.PreparaQueryLecturas(data);
            best = std::min(best, double(t.elapsed()));
            events = data.eventos.size();
        }
        const QString imei = QString::number(maquina.toInt());
        QString sql = QStringLiteral("SELECT * FROM GPRS_HISTOLECTURAS AS Lec WHERE (1=2 OR Lec.IMEI = '%1') AND Lec.FECHA <= '2026-11-01' "
                                     "AND CONCAT(Lec.FECHA,' ',Lec.HORA) <= '2026-11-01 00:00:00' ORDER BY Lec.FECHA DESC, Lec.HORA DESC LIMIT 1; "
                                     "SELECT * FROM GPRS_HISTOLECTURAS AS Lec WHERE (1=2 OR Lec.IMEI = '%1') AND Lec.FECHA >= '2026-11-01' "
                                     "AND CONCAT(Lec.FECHA,' ',Lec.HORA) > '2026-11-01 00:00:00' AND Lec.FECHA <= '2026-11-30' "
                                     "AND CONCAT(Lec.FECHA,' ',Lec.HORA) <= '2026-11-30 23:59:59' ORDER BY Lec.FECHA DESC, Lec.HORA DESC LIMIT 1")
                          .arg(imei);
        if (tipo == EventosMaquina)
            sql += QStringLiteral("; SELECT * FROM GPRS_EVENTOS AS Eventos WHERE (1=2 OR Eventos.IMEI = '%1') AND Eventos.Fecha >= '2026-11-01' "
                                  "AND CONCAT(Eventos.Fecha,' ',Eventos.Hora) > '2026-11-01 00:00:00' AND Eventos.Fecha <= '2026-11-30' "
                                  "AND CONCAT(Eventos.Fecha,' ',Eventos.Hora) <= '2026-11-30 23:59:59' "
                                  "ORDER BY Eventos.Fecha DESC, Eventos.Hora DESC, Eventos.CodMaq")
                       .arg(imei);
        const double client = (clientMs(sql, rounds) - baseline) / rounds;
        std::printf("tipo %d: %.0f ms (cliente mariadb %.0f ms)%s\n", tipo, best, client,
                    tipo == EventosMaquina ? qPrintable(QStringLiteral(", %1 eventos").arg(events)) : "");
    }
    std::printf("memoria máxima: %.1f MiB\n", peakKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return worldMain(argc, argv, "telemetry_bench", run);
}
