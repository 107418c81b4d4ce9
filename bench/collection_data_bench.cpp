// Collection data benchmark: the telemetry listings' collection data views on the telemetry
// benchmark world (bench/telemetry_bench_world.h; 500 boards over 2026 give about 8.8 million
// readings): since the last collection by machine and by establishment, and a one-year period,
// each beside its server statement in the `mariadb` client. Prints times and the peak memory.
//
// The server is the one scripts/test_services.sh starts (RAVELMON_TEST_MYSQL_* variables):
//   source <(scripts/test_services.sh start DIR)
//   telemetry_bench gen [boards=500] [days=365]   builds the world in database rv_bench_telemetry
//   collection_data_bench [rounds=5]               measures on it
//   scripts/test_services.sh stop DIR

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "telemetry/collection_data.h"
#include "telemetry/telemetry_connection.h"

#include "bench_tools.h"
#include "peak_memory.h"
#include "telemetry_bench_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

using ravelmon::bench::peakKb;
using ravelmon::bench::testServer;
using namespace ravelmon::bench::telemetry_world;

namespace {

double bestOf(int rounds, const std::function<void()> &f)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.elapsed()));
    }
    return best;
}

int run(int rounds)
{
    QTemporaryDir dir;
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    Session s(AppPaths(dir.path()), schema, msg, clock);
    DbConfig cfg;
    cfg.database = dir.filePath(QStringLiteral("ravelmon.db"));
    s.useMainDatabase(cfg);
    s.openMain();

    Database remote(QStringLiteral("bench"), testServer(kBenchDb));
    remote.open();
    const int boards = scalar(remote, QStringLiteral("SELECT COUNT(*) FROM GPRS_ULTLECTURA")).toInt();
    std::printf("mundo: %d placas, %lld lecturas\n", boards,
                scalar(remote, QStringLiteral("SELECT COUNT(*) FROM GPRS_HISTOLECTURAS")).toLongLong());
    // The server's machine copies, which give the steps.
    execute(remote, QStringLiteral("INSERT IGNORE INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                   "SELECT CODMAQ, 'CIRSA', 0.2, 0.2, 0, 0, '', IMEI FROM GPRS_ULTLECTURA"));
    localWorld(s, boards);
    // Each machine collected on the first of every month; its counters those of 1 December.
    {
        Transaction tx(s.db());
        const qlonglong step = QDate(2026, 1, 1).daysTo(QDate(2026, 12, 1)) * 48;
        execute(s.db(), QStringLiteral("UPDATE MAQUINAS SET Entrada1 = :e, Salida1 = :s"),
                {{QStringLiteral(":e"), step * 7}, {QStringLiteral(":s"), step * 5}});
        SqlQuery ins(s.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora) VALUES (:f, :c, :m, '10:00:00')"));
        for (int b = 1; b <= boards; ++b)
            for (int month = 1; month <= 12; ++month)
                ins.bind(QStringLiteral(":f"), QDate(2026, month, 1).toString(Qt::ISODate))
                    .bind(QStringLiteral(":c"), QStringLiteral("%1").arg((b - 1) / 10 * 10 + 1, 5, 10, QLatin1Char('0')))
                    .bind(QStringLiteral(":m"), machineCode(b))
                    .exec();
        tx.commit();
    }

    TelemetrySettings settings;
    const DbConfig c = testServer(kBenchDb);
    settings.database = kBenchDb;
    settings.host = c.host;
    settings.port = c.port;
    settings.user = c.user;
    settings.password = c.password;
    TelemetryConnection conexion(settings, QStringLiteral("ConexionMySQL"), true);
    CollectionData hub(s, conexion);
    const CollectionFilter year{{}, {}, QDate(2026, 1, 1), QDate(2026, 12, 31)};

    const double baseline = clientMs(QStringLiteral("SELECT 1"));
    std::printf("cliente mariadb sin consulta (arranque y conexión): %.0f ms, restado abajo\n", baseline);

    // Since the last collection: the view, its server statement through our connection, the client.
    const double actual = bestOf(rounds, [&] { hub.ActualizarGridActual({}, true); });
    const size_t rows = CollectionData::rows(s).size();
    const double actualLocal = bestOf(rounds, [&] { hub.ActualizarGridActual({}, false); });
    const double actualStatement = bestOf(rounds, [&] {
        SqlQuery q(conexion.db(), CollectionData::latestReadingsSql({}));
        q.exec();
        while (q.next()) {
        }
    });
    const double actualClient = (clientMs(CollectionData::latestReadingsSql({}), rounds) - baseline) / rounds;
    std::printf("desde la última recaudación: %zu máquinas %.0f ms, por local %.0f ms; la consulta del servidor %.0f ms, "
                "cliente mariadb %.0f ms\n",
                rows, actual, actualLocal, actualStatement, actualClient);

    // A period of one year.
    const double periodo = bestOf(rounds, [&] { hub.ActualizarGridPeriodo(year, true); });
    const auto bound = [](QString sql) {
        for (int i = 1; i <= 4; ++i) {
            sql.replace(QStringLiteral(":desde%1").arg(i), QStringLiteral("'2026-01-01'"));
            sql.replace(QStringLiteral(":despues%1").arg(i), QStringLiteral("'2027-01-01'"));
        }
        return sql;
    };
    const double periodoStatement = bestOf(rounds, [&] {
        SqlQuery q(conexion.db(), CollectionData::periodCountersSql({}));
        for (int i = 1; i <= 4; ++i)
            q.bind(QStringLiteral(":desde%1").arg(i), QStringLiteral("2026-01-01")).bind(QStringLiteral(":despues%1").arg(i), QStringLiteral("2027-01-01"));
        q.exec();
        while (q.next()) {
        }
    });
    const double periodoClient = (clientMs(bound(CollectionData::periodCountersSql({})), rounds) - baseline) / rounds;
    std::printf("periodo de un año: %.0f ms; la consulta del servidor %.0f ms, cliente mariadb %.0f ms\n", periodo, periodoStatement,
                periodoClient);
    std::printf("memoria máxima: %.1f MiB\n", peakKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST").isEmpty()) {
        std::fprintf(stderr, "uso (con el servidor de scripts/test_services.sh y el mundo de telemetry_bench gen): "
                             "collection_data_bench [vueltas]\n");
        return 1;
    }
    try {
        return run(argc > 1 ? std::atoi(argv[1]) : 5);
    } catch (const UserError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
