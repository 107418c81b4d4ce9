// Telemetry aggregates benchmark: the collection data tab's per-day view over a month, a quarter
// and a year, and both weekly views over the last week of the year, on the 500-board world of
// telemetry_bench (a reading every 30 minutes for a year), each beside the same statements in
// the `mariadb` client (the view's three statements: counters before the period, machines,
// grouped readings). Each case runs in a process of its own, so its peak memory is its own.
// The world needs the machine index of sql/telemetry_server.sql as it now stands (the counters
// in ix_histo_codmaq); a world built before gets it with
//   ALTER TABLE GPRS_HISTOLECTURAS DROP KEY ix_histo_codmaq,
//     ADD KEY ix_histo_codmaq (CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA)
//
//   source <(scripts/test_services.sh start DIR)
//   telemetry_bench gen                    builds the world in database rv_bench_telemetry
//   telemetry_aggregates_bench [rounds=3]  measures on it
//   scripts/test_services.sh stop DIR

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "telemetry/telemetry_aggregates.h"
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

struct AggCase {
    const char *name;
    AggregateView view;
    QDate desde, hasta;
};

const AggCase kAggCases[] = {
    {"por día, diciembre", AggregateView::PorDia, QDate(2026, 12, 1), QDate(2026, 12, 31)},
    {"por día, último trimestre", AggregateView::PorDia, QDate(2026, 10, 1), QDate(2026, 12, 31)},
    {"por día, el año", AggregateView::PorDia, QDate(2026, 1, 1), QDate(2026, 12, 31)},
    {"semana y máquina, última semana", AggregateView::SemanaMaquina, QDate(2026, 12, 25), QDate(2026, 12, 31)},
    {"semana y hora, última semana", AggregateView::SemanaHora, QDate(2026, 12, 25), QDate(2026, 12, 31)},
};

QString aggWritten(const ServerStatement &st)
{
    return writtenIn(st.sql, st.binds);
}

int runCase(int index, int rounds)
{
    const AggCase &c = kAggCases[index];
    BenchSession local;
    Session &s = local.s;
    s.tempDb();
    TelemetryConnection conexion(benchSettings(), QStringLiteral("ConexionMySQL"), true);
    conexion.open();
    const long before = peakKb();

    TelemetryAggregates hub(s, conexion);
    // As the panel does: the gauge's events let in while the rows are read.
    int pumps = 0;
    hub.progress = [&](int, int) {
        ++pumps;
        QCoreApplication::processEvents();
    };
    const CollectionFilter f{QString(), QString(), c.desde, c.hasta};
    double best = 1e12;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        switch (c.view) {
        case AggregateView::PorDia: hub.porDia(f); break;
        case AggregateView::SemanaMaquina: hub.semanaMaquina(f, AggregateAmount::Bruto); break;
        case AggregateView::SemanaHora: hub.semanaHora(f, AggregateAmount::Bruto); break;
        }
        best = std::min(best, double(t.elapsed()));
    }
    const qlonglong groups = scalar(conexion.db(), QStringLiteral("SELECT COUNT(*) FROM (") + aggWritten(aggregateReadingsStatement(c.view, f))
                                                       + QStringLiteral(") AS g"))
                                 .toLongLong();
    const QString statements = aggWritten(countersBeforeStatement(f)) + QStringLiteral("; ") + aggWritten(aggregateMachinesStatement(f))
                               + QStringLiteral("; ") + aggWritten(aggregateReadingsStatement(c.view, f));
    const double baseline = mariadbRun(QStringLiteral("SELECT 1")).first;
    const auto [clientMs, clientKb] = mariadbRun(QStringList(rounds, statements).join(QStringLiteral("; ")));
    std::printf("| %s | %lld | %.0f ms | %.0f ms | %.1f MiB (%.1f antes) | %.1f MiB |\n", c.name, groups, best,
                (clientMs - baseline) / rounds, peakKb() / 1024.0, before / 1024.0, clientKb / 1024.0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return onWorld("telemetry_aggregates_bench [vueltas]", [&] {
        if (argc > 2 && QByteArray(argv[1]) == "caso")
            return runCase(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 3);
        const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
        // The world's server copy of the machines (steps 0,20) when telemetry_bench gen left it empty.
        Database remote(QStringLiteral("bench"), testServer(kBenchDb));
        remote.open();
        execute(remote, QStringLiteral("INSERT IGNORE INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                       "SELECT DISTINCT CODMAQ, 'CIRSA', 0.2, 0.2, 0, 0, '00001', IMEI FROM GPRS_ULTLECTURA"));
        std::printf("mundo: %lld lecturas\n", scalar(remote, QStringLiteral("SELECT COUNT(*) FROM GPRS_HISTOLECTURAS")).toLongLong());
        std::printf("| vista | filas agrupadas | vista (mejor de %d) | cliente mariadb | memoria máxima | memoria del cliente |\n", rounds);
        std::printf("|---|---|---|---|---|---|\n");
        std::fflush(stdout);
        for (int i = 0; i < int(std::size(kAggCases)); ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("caso"), QString::number(i), QString::number(rounds)});
            child.waitForFinished(-1);
        }
        return 0;
    });
}
