#pragma once

// The telemetry benchmarks' world on the test MariaDB server (database rv_bench_telemetry): B
// boards with a reading every 30 minutes from 1 January 2026 and four events a day, the local
// machines and clients (ten machines each), and the `mariadb` client to time bare statements.

#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <utility>
#include <cstdio>
#include <functional>
#include <cstdlib>

#include <QTemporaryDir>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"

#include "bench_tools.h"

namespace ravelmon::bench::telemetry_world {

inline const QString kBenchDb = QStringLiteral("rv_bench_telemetry");
inline const QDate kFirstDay(2026, 1, 1);

inline QString machineCode(int board)
{
    return QStringLiteral("%1").arg(board, 4, 10, QLatin1Char('0'));
}

// MariaDB's sequence tables make the rows on the server itself.
inline int generate(int boards, int days)
{
    Database db(QStringLiteral("bench"), testServer(kBenchDb));
    db.open();
    QElapsedTimer t;
    t.start();
    const int readings = days * 48;
    execute(db, QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA, ENT1, PAGADAS1) "
                               "SELECT b.seq, LPAD(b.seq, 4, '0'), DATE(TIMESTAMP('2026-01-01') + INTERVAL s.seq * 30 MINUTE), "
                               "TIME(TIMESTAMP('2026-01-01') + INTERVAL s.seq * 30 MINUTE), s.seq * 7, s.seq * 5, s.seq * 3, s.seq * 2 "
                               "FROM seq_1_to_%1 b JOIN seq_0_to_%2 s")
                               .arg(boards)
                               .arg(readings - 1));
    std::printf("lecturas: %d en %.1f s\n", boards * readings, t.elapsed() / 1000.0);
    t.restart();
    // Power on at 9:00 and off at 23:00, the program opened and closed in between.
    execute(db, QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, CodMaq, Fecha, Hora, Evento) "
                               "SELECT b.seq, LPAD(b.seq, 4, '0'), DATE('2026-01-01') + INTERVAL d.seq DAY, "
                               "MAKETIME(9 + e.seq * 4, 0, 0), ELT(e.seq + 1, 'ENCENDIDO', 'APERTURA DEL PROGRAMA', 'CIERRE DEL PROGRAMA', 'APAGADO') "
                               "FROM seq_1_to_%1 b JOIN seq_0_to_%2 d JOIN seq_0_to_3 e")
                               .arg(boards)
                               .arg(days - 1));
    execute(db, QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHA, HORA, FECHAULTCONEXION, HORAULTCONEXION, FENVIOCONT, HENVIOCONT) "
                               "SELECT b.seq, LPAD(b.seq, 4, '0'), '2026-12-31', '23:30:00', '2026-12-31', '23:55:00', '2026-12-31', '12:00:00' "
                               "FROM seq_1_to_%1 b")
                               .arg(boards));
    std::printf("eventos y estado: %.1f s\n", t.elapsed() / 1000.0);
    return 0;
}

// Drops and builds the world's database afresh.
inline int createWorld(int boards, int days)
{
    Database admin(QStringLiteral("admin"), testServer(QString()));
    admin.open();
    execute(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(kBenchDb));
    execute(admin, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(kBenchDb));
    {
        Database db(QStringLiteral("bench"), testServer(kBenchDb));
        db.open();
        telemetry::createTelemetryTables(db);
    }
    return generate(boards, days);
}

// The world's boards on the server, told with its readings.
inline int worldBoards(Database &remote)
{
    const int boards = scalar(remote, QStringLiteral("SELECT COUNT(*) FROM GPRS_ULTLECTURA")).toInt();
    const qlonglong readings = scalar(remote, QStringLiteral("SELECT COUNT(*) FROM GPRS_HISTOLECTURAS")).toLongLong();
    std::printf("mundo: %d placas, %lld lecturas\n", boards, readings);
    return boards;
}

// The local side: one client per ten machines, every machine with its board.
inline void localWorld(Session &s, int boards)
{
    Transaction tx(s.db());
    for (int b = 1; b <= boards; ++b) {
        if (b % 10 == 1)
            execute(s.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES (:c, :n)"),
                    {{QStringLiteral(":c"), QStringLiteral("%1").arg(b, 5, 10, QLatin1Char('0'))},
                     {QStringLiteral(":n"), QStringLiteral("BAR %1").arg(b)}});
        execute(s.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, IMEI, Modelo) VALUES (:c, :l, :i, 'CIRSA')"),
                {{QStringLiteral(":c"), machineCode(b)},
                 {QStringLiteral(":l"), QStringLiteral("%1").arg((b - 1) / 10 * 10 + 1, 5, 10, QLatin1Char('0'))},
                 {QStringLiteral(":i"), QString::number(b)}});
    }
    tx.commit();
}

struct ClientRun {
    double ms = -1;
    long peakKb = -1;   // the client's peak resident memory
};

// Runs a statement (or several, separated by ";") `times` times in one mariadb client (under
// /usr/bin/time for its peak memory), its rows thrown away; ms -1 when there is no client.
inline ClientRun clientRun(const QString &sql, int times = 1)
{
    const DbConfig c = testServer(kBenchDb);
    QProcess p;
    p.setProcessEnvironment([&] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MYSQL_PWD"), c.password);
        return env;
    }());
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("mariadb"), QStringLiteral("-h"), c.host,
                                              QStringLiteral("-P"), QString::number(c.port), QStringLiteral("-u"), c.user, QStringLiteral("-B"),
                                              QStringLiteral("-N"), kBenchDb});
    if (!p.waitForStarted())
        return {};
    // On its input: one argument may not be longer than 128 kB.
    p.write((QStringList(times, sql).join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    ClientRun r;
    r.ms = t.elapsed();
    const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
    r.peakKb = err.value(err.size() - 1).toLong();
    return r;
}

inline double clientMs(const QString &sql, int times = 1) { return clientRun(sql, times).ms; }

// A session on a fresh SQLite main database in a folder of its own; today is 1 January 2027.
struct BenchSession {
    BenchSession()
    {
        declareAllTables(schema);
        DbConfig cfg;
        cfg.database = dir.filePath(QStringLiteral("ravelmon.db"));
        s.useMainDatabase(cfg);
        s.openMain();
    }
    QTemporaryDir dir;
    Schema schema;
    ScriptedMessageBox msg;
    FixedClock clock{QDateTime(QDate(2027, 1, 1), QTime(0, 0))};
    Session s{AppPaths(dir.path()), schema, msg, clock};
};

// A connection's settings for the benchmark database.
inline ravelmon::telemetry::TelemetrySettings benchSettings()
{
    const DbConfig c = testServer(kBenchDb);
    ravelmon::telemetry::TelemetrySettings settings;
    settings.database = kBenchDb;
    settings.host = c.host;
    settings.port = c.port;
    settings.user = c.user;
    settings.password = c.password;
    return settings;
}

// A benchmark's main on a world telemetry_bench gen built: the server must be there, and a
// refusal of ours ends the run with its message.
inline int onWorld(const char *usage, const std::function<int()> &body)
{
    if (qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST").isEmpty()) {
        std::fprintf(stderr, "uso (con el servidor de scripts/test_services.sh y el mundo de telemetry_bench gen): %s\n", usage);
        return 1;
    }
    try {
        return body();
    } catch (const UserError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

// A benchmark's main on this world: "gen [boards=500] [days=365]" builds it, "run [rounds=5]"
// measures on it.
inline int worldMain(int argc, char **argv, const char *name, int (*run)(int rounds))
{
    if (argc < 2) {
        std::fprintf(stderr, "uso (con el servidor de scripts/test_services.sh): %s gen [placas] [días] | run [vueltas]\n", name);
        return 1;
    }
    return onWorld("gen [placas] [días] | run [vueltas]", [&] {
        if (QString::fromLocal8Bit(argv[1]) == QLatin1String("gen"))
            return createWorld(argc > 2 ? std::atoi(argv[2]) : 500, argc > 3 ? std::atoi(argv[3]) : 365);
        return run(argc > 2 ? std::atoi(argv[2]) : 5);
    });
}

// Milliseconds and peak kB of one `mariadb` client process running `sql`, its rows thrown away.
inline std::pair<double, long> mariadbRun(const QString &sql)
{
    const DbConfig c = testServer(kBenchDb);
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), c.password);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("mariadb"), QStringLiteral("-h"), c.host,
                                               QStringLiteral("-P"), QString::number(c.port), QStringLiteral("-u"), c.user, QStringLiteral("-B"),
                                               QStringLiteral("-N"), kBenchDb, QStringLiteral("-e"), sql});
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
    return {ms, err.value(err.size() - 1).toLong()};
}

// A statement with its bound values written in (dates as 'YYYY-MM-DD'), for the client.
inline QString writtenIn(QString sql, const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        sql.replace(it.key(), QLatin1Char('\'') + it.value().toString() + QLatin1Char('\''));
    return sql;
}

} // namespace ravelmon::bench::telemetry_world
