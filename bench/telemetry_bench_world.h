#pragma once

// The telemetry benchmarks' world on the test MariaDB server (database rv_bench_telemetry): B
// boards with a reading every 30 minutes from 1 January 2026 and four events a day, the local
// machines and clients (ten machines each), and the `mariadb` client to time bare statements.

#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "app/all_tables.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "telemetry/telemetry_connection.h"

#include "platform/database.h"
#include "platform/session.h"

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

// Runs a statement `times` times in one mariadb client, its rows thrown away; -1 when there is
// no client.
inline double clientMs(const QString &sql, int times = 1)
{
    const DbConfig c = testServer(kBenchDb);
    QProcess p;
    p.setProcessEnvironment([&] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MYSQL_PWD"), c.password);
        return env;
    }());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mariadb"), {QStringLiteral("-h"), c.host, QStringLiteral("-P"), QString::number(c.port), QStringLiteral("-u"), c.user,
                                        QStringLiteral("-B"), QStringLiteral("-N"), kBenchDb, QStringLiteral("-e"),
                                        QStringList(times, sql).join(QStringLiteral("; "))});
    if (!p.waitForStarted())
        return -1;
    p.waitForFinished(-1);
    p.readAllStandardOutput();
    return t.elapsed();
}

// A session over a fresh local database of its own, its clock at 1 January 2027 (after the world).
struct LocalSession {
    QTemporaryDir dir;
    Schema schema;
    ScriptedMessageBox msg;
    FixedClock clock{QDateTime(QDate(2027, 1, 1), QTime(0, 0))};
    std::unique_ptr<Session> session;

    LocalSession()
    {
        declareAllTables(schema);
        session = std::make_unique<Session>(AppPaths(dir.path()), schema, msg, clock);
        DbConfig cfg;
        cfg.database = dir.filePath(QStringLiteral("ravelmon.db"));
        session->useMainDatabase(cfg);
        session->openMain();
    }
};

// The telemetry settings that reach the world's database.
inline ravelmon::telemetry::TelemetrySettings worldSettings()
{
    ravelmon::telemetry::TelemetrySettings settings;
    const DbConfig c = testServer(kBenchDb);
    settings.database = kBenchDb;
    settings.host = c.host;
    settings.port = c.port;
    settings.user = c.user;
    settings.password = c.password;
    return settings;
}

} // namespace ravelmon::bench::telemetry_world
