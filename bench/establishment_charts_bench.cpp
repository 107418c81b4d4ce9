// Establishment charts benchmark: the daily chart (30 days) and the hourly chart (one day) of
// an establishment with 20 machines, on the telemetry benchmarks' world (500 boards, a reading
// every 30 minutes for a year). For each chart: the statements it runs on the server (counted
// by the server's own session counters), its best time over the rounds and the growth of this
// process's peak memory, beside the same statements with their values written in, run by the
// `mariadb` client (its time, its start and connection taken off, and its peak memory).
//
// The server is the one scripts/test_services.sh starts (RAVELMON_TEST_MYSQL_* variables):
//   source <(scripts/test_services.sh start DIR)
//   establishment_charts_bench gen [boards=500] [days=365]   the world (as telemetry_bench gen)
//   establishment_charts_bench run [rounds=5]
//   scripts/test_services.sh stop DIR

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "telemetry/establishment_telemetry.h"
#include "telemetry/telemetry_connection.h"

#include "bench_tools.h"
#include "peak_memory.h"
#include "telemetry_bench_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

using ravelmon::bench::peakKb;
using ravelmon::bench::residentKb;
using ravelmon::bench::resetPeak;
using ravelmon::bench::testServer;
using namespace ravelmon::bench::telemetry_world;

namespace {

constexpr int kMachines = 20;
const QString kLocal = QStringLiteral("00001");
const QDate kStart(2026, 11, 1), kEnd(2026, 11, 30), kDay(2026, 11, 15);

// SELECTs the server ran on this connection, prepared or not (a SHOW is not one).
qlonglong serverStatements(Database &db)
{
    QSqlQuery q(db.qt());
    q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'"));
    return q.next() ? q.value(1).toLongLong() : -1;
}

QString lit(const QString &v) { return QLatin1Char('\'') + v + QLatin1Char('\''); }

QStringList machineCodes()
{
    QStringList codes;
    for (int b = 1; b <= kMachines; ++b)
        codes << machineCode(b);
    return codes;
}

QString anyMachine()
{
    QStringList any;
    for (const QString &c : machineCodes())
        any << QStringLiteral(" OR CODMAQ = ") + lit(c);
    return QStringLiteral("(1=2") + any.join(QString()) + QLatin1Char(')');
}

// The chart's machines: the establishment's boards the server has a row for.
QString machinesSql() { return QStringLiteral("SELECT CODMAQ FROM GPRS_ULTLECTURA WHERE ") + anyMachine() + QStringLiteral(" ORDER BY CODMAQ"); }

// Each machine's last reading before the day, one LIMIT 1 per machine in one statement.
QString lastBeforeSql(const QDate &day)
{
    QStringList parts;
    for (const QString &m : machineCodes())
        parts << QStringLiteral("(SELECT CODMAQ, CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE CODMAQ = %1 AND FECHA < %2 "
                                "ORDER BY FECHA DESC, HORA DESC LIMIT 1)")
                     .arg(lit(m), lit(isoDate(day)));
    return parts.join(QStringLiteral(" UNION ALL "));
}

QString dailyBare()
{
    return QStringList{machinesSql(),
                       QStringLiteral("SELECT CODMAQ, FECHA, CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE %1 "
                                      "AND FECHA >= %2 AND FECHA <= %3 ORDER BY CODMAQ, FECHA, HORA")
                           .arg(anyMachine(), lit(isoDate(kStart)), lit(isoDate(kEnd))),
                       lastBeforeSql(kStart)}
        .join(QStringLiteral("; "));
}

QString hourlyBare()
{
    return QStringList{machinesSql(),
                       QStringLiteral("SELECT CODMAQ, HORA, CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE %1 AND FECHA = %2 "
                                      "ORDER BY CODMAQ, HORA")
                           .arg(anyMachine(), lit(isoDate(kDay))),
                       lastBeforeSql(kDay)}
        .join(QStringLiteral("; "));
}

struct Measure {
    qlonglong statements = 0;
    double bestMs = 1e9;
    long peakGrowthKb = 0;
};

Measure measure(Database &server, int rounds, const std::function<void()> &chart)
{
    Measure m;
    for (int r = 0; r < rounds; ++r) {
        const qlonglong before = serverStatements(server);
        const long resident = residentKb();
        resetPeak();
        QElapsedTimer t;
        t.start();
        chart();
        m.bestMs = std::min(m.bestMs, t.nsecsElapsed() / 1e6);
        m.peakGrowthKb = std::max(m.peakGrowthKb, peakKb() - resident);
        m.statements = serverStatements(server) - before;
    }
    return m;
}

int run(int rounds)
{
    BenchSession bench;
    Session &s = bench.s;
    // The charts need level 3.
    s.logIn(CurrentUser{QStringLiteral("bench"), 3});
    Database remote(QStringLiteral("bench"), testServer(kBenchDb));
    remote.open();
    const int boards = worldBoards(remote);
    if (boards < kMachines) {
        std::fprintf(stderr, "el mundo tiene menos de %d placas\n", kMachines);
        return 1;
    }
    localWorld(s, boards);
    // One establishment of 20 machines: the first two clients' machines, with their steps.
    execute(s.db(), QStringLiteral("UPDATE MAQUINAS SET Local = :l, Paso = 0.2, LibN3 = 0.5 WHERE Codigo <= :last"),
            {{QStringLiteral(":l"), kLocal}, {QStringLiteral(":last"), machineCode(kMachines)}});

    const TelemetrySettings settings = benchSettings();
    TelemetryConnection conexion(settings, QStringLiteral("ConexionMySQL"));
    EstablishmentTelemetry hub(s, conexion);
    hub.setTarget({kLocal, QStringLiteral("BAR 1"), QString()});
    if (hub.connect() != EstablishmentTelemetry::Outcome::Loaded || hub.machines().size() != kMachines) {
        std::fprintf(stderr, "el local no se ha cargado: %s\n", qPrintable(bench.msg.texts().join(QStringLiteral("; "))));
        return 1;
    }

    size_t days = 0;
    const Measure daily = measure(conexion.db(), rounds, [&] { days = dailySeries(hub.daily(QString(), kStart, kEnd, true), true).labels.size(); });
    int hours = 0;
    const Measure hourly = measure(conexion.db(), rounds, [&] {
        const auto points = hourlyPoints(hub.hourly(QString(), kDay, ChartKind::Recaudacion), ChartKind::Recaudacion);
        hours = int(std::count_if(points.begin(), points.end(), [](const auto &p) { return p.has_value(); }));
    });

    // The client runs each chart's statements many times in one process, so that its own start
    // and connection (a run of SELECT 1, taken off) weigh little; the rest divided by the runs.
    const int clientRounds = rounds * 10;
    const ClientRun baseline = clientRun(QStringLiteral("SELECT 1"));
    const ClientRun dailyClient = clientRun(dailyBare(), clientRounds);
    const ClientRun hourlyClient = clientRun(hourlyBare(), clientRounds);
    const auto line = [&](const char *name, const Measure &m, const ClientRun &bare, const QString &what) {
        const double bareMs = (bare.ms - baseline.ms) / clientRounds;
        std::printf("%s: %lld sentencias en el servidor, %.1f ms (cliente mariadb %.1f ms, %.2fx); memoria +%.1f MiB "
                    "(cliente mariadb %.1f MiB en total, %.1f MiB sin consulta); %s\n",
                    name, m.statements, m.bestMs, bareMs, bareMs > 0 ? m.bestMs / bareMs : 0.0, m.peakGrowthKb / 1024.0,
                    bare.peakKb / 1024.0, baseline.peakKb / 1024.0, qPrintable(what));
    };
    std::printf("cliente mariadb sin consulta (arranque y conexión): %.0f ms, restado abajo\n", baseline.ms);
    line("diario (30 días, 20 máquinas)", daily, dailyClient, QStringLiteral("%1 días").arg(days));
    line("horario (un día, 20 máquinas)", hourly, hourlyClient, QStringLiteral("%1 horas con barra").arg(hours));
    std::printf("memoria máxima del proceso: %.1f MiB\n", peakKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return worldMain(argc, argv, "establishment_charts_bench", run);
}
