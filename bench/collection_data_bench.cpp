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
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/database.h"
#include "platform/session.h"
#include "telemetry/collection_data.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_work_tables.h"

#include "bench_tools.h"
#include "peak_memory.h"
#include "telemetry_bench_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

using ravelmon::bench::peakKb;
using ravelmon::bench::sqliteRun;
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

// The view's local statements with their values written in, for the sqlite3 tool: the machine
// list, each machine's last collection, and Telemetria dropped, created and filled (its rows as
// the last run wrote them) in one transaction on the listings database.
QString localScript(Session &s)
{
    Database &temp = s.tempDb();
    QString sql = QStringLiteral("ATTACH '%1' AS t;\n").arg(temp.config().database);
    sql += QStringLiteral("SELECT m.Codigo, m.Modelo, m.Paso, m.LibN3, m.Entrada1, m.Salida1, m.IMEI, c.Codigo AS CodCli, c.Local AS NLocal "
                          "FROM MAQUINAS m LEFT JOIN Clientes c ON m.Local = c.Codigo WHERE m.IMEI IS NOT NULL AND m.IMEI <> '' "
                          "ORDER BY c.Local, c.Codigo, m.Codigo;\n");
    for (const QString &m : columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM MAQUINAS ORDER BY Codigo")))
        sql += QStringLiteral("SELECT Fecha, Hora FROM Recauda WHERE Maquina = '%1' ORDER BY Fecha DESC, Hora DESC LIMIT 1;\n").arg(m);
    const QString create = scalar(temp, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Telemetria'")).toString();
    sql += QStringLiteral("DROP TABLE IF EXISTS t.Telemetria;\n") + QString(create).replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE t.")) +
           QStringLiteral(";\nBEGIN;\n");
    const QStringList columns = workTableDef(s, WorkTable::Telemetria).columnNames();
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QStringLiteral("quote(%1)").arg(c);
    for (const QString &row : columnTexts(temp, QStringLiteral("SELECT %1 FROM Telemetria").arg(quoted.join(QStringLiteral(" || ',' || ")))))
        sql += QStringLiteral("INSERT INTO t.Telemetria (%1) VALUES (%2);\n").arg(columns.join(QStringLiteral(", ")), row);
    return sql + QStringLiteral("COMMIT;\n");
}

int run(int rounds)
{
    BenchSession bench;
    Session &s = bench.s;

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

    const long setUpKb = peakKb();
    const TelemetrySettings settings = benchSettings();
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
    // The client repeats each statement often enough for its start-up to drown in.
    const int repeat = 20 * rounds;
    const double actualClient = (clientMs(CollectionData::latestReadingsSql({}), repeat) - baseline) / repeat;
    std::printf("desde la última recaudación: %zu máquinas %.0f ms, por local %.0f ms; la consulta del servidor %.0f ms, "
                "cliente mariadb %.1f ms\n",
                rows, actual, actualLocal, actualStatement, actualClient);
    hub.ActualizarGridActual({}, true);
    const double rebuild = bestOf(rounds, [&] { rebuildWorkTable(s, WorkTable::Telemetria); });
    hub.ActualizarGridActual({}, true);
    if (const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3")); !tool.isEmpty()) {
        const QString script = bench.dir.filePath(QStringLiteral("local.sql")), empty = bench.dir.filePath(QStringLiteral("empty.sql"));
        for (const auto &[file, text] : {std::pair{script, localScript(s)}, std::pair{empty, QString()}}) {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(text.toUtf8());
        }
        const QString main = s.db().config().database;
        double start = 1e9, local = 1e9;
        long peak = 0;
        for (int r = 0; r < rounds; ++r) {
            start = std::min(start, sqliteRun(tool, main, {}, empty).first);
            const auto [secs, kb] = sqliteRun(tool, main, {}, script);
            local = std::min(local, secs);
            peak = std::max(peak, kb);
        }
        std::printf("  sus sentencias locales en sqlite3: %.0f ms (%.1f MiB); la tabla de trabajo rehecha sola %.0f ms\n",
                    std::max(0.0, local - start) * 1000, peak / 1024.0, rebuild);
    }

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
    const double periodoClient = (clientMs(bound(CollectionData::periodCountersSql({})), repeat) - baseline) / repeat;
    std::printf("periodo de un año: %.0f ms; la consulta del servidor %.0f ms, cliente mariadb %.0f ms\n", periodo, periodoStatement,
                periodoClient);
    std::printf("memoria máxima: %.1f MiB (%.1f MiB antes de las vistas)\n", peakKb() / 1024.0, setUpKb / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return onWorld("collection_data_bench [vueltas]", [&] {
        return run(argc > 1 ? std::atoi(argv[1]) : 5);
    });
}
