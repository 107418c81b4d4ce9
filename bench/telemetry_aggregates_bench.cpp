// Telemetry aggregates benchmark: the collection data tab's per-day view over a month, a quarter
// and a year, and both weekly views over the last week of the year, on the 500-board world of
// telemetry_bench (a reading every 30 minutes for a year), each beside its floor: the view's
// four statements (first readings in the period, counters before it, machines, grouped
// readings) run bare on the same connection, every row fetched and every column read, nothing
// else done. The view and its floor take turns over the rounds, the order swapped each round,
// and are told as the median and range of the rounds, with the ratio per round. Each case runs
// in a process of its own, so its peak memory is its own.
// The world needs the machine index of sql/telemetry_server.sql as it now stands (the counters
// in ix_histo_codmaq); a world built before gets it with
//   ALTER TABLE GPRS_HISTOLECTURAS DROP KEY ix_histo_codmaq,
//     ADD KEY ix_histo_codmaq (CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA)
//
//   source <(scripts/test_services.sh start DIR)
//   telemetry_bench gen                    builds the world in database rv_bench_telemetry
//   telemetry_aggregates_bench [rounds=5]  measures on it
//   scripts/test_services.sh stop DIR

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <vector>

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

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// The floor: the statements on the view's own connection, forward only, every value read.
// `groups` gets the rows of the last one (the grouped readings).
double bareMs(Database &db, const std::vector<ServerStatement> &statements, qlonglong &groups)
{
    QElapsedTimer t;
    t.start();
    double sink = 0;
    for (const ServerStatement &st : statements) {
        QSqlQuery q(db.qt());
        q.setForwardOnly(true);
        q.prepare(st.sql);
        for (auto it = st.binds.begin(); it != st.binds.end(); ++it)
            q.bindValue(it.key(), it.value());
        if (!q.exec())
            throw UserError(q.lastError().text());
        const int columns = q.record().count();
        groups = 0;
        while (q.next()) {
            ++groups;
            for (int i = 0; i < columns; ++i)
                sink += q.value(i).toDouble();
        }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    return sink == -1 ? 0 : ms;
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
    const std::vector<ServerStatement> statements{firstReadingsStatement(f), countersBeforeStatement(f), aggregateMachinesStatement(f),
                                                  aggregateReadingsStatement(c.view, f)};
    auto viewMs = [&] {
        QElapsedTimer t;
        t.start();
        switch (c.view) {
        case AggregateView::PorDia: hub.porDia(f); break;
        case AggregateView::SemanaMaquina: hub.semanaMaquina(f, AggregateAmount::Bruto); break;
        case AggregateView::SemanaHora: hub.semanaHora(f, AggregateAmount::Bruto); break;
        }
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> view, bare, ratio;
    long viewPeak = 0;
    qlonglong groups = 0;
    for (int r = 0; r < rounds; ++r) {
        double v = 0, b = 0;
        if (r % 2 == 0) {
            v = viewMs();
            // The first view runs before any bare statement: the peak so far is the view's.
            if (r == 0)
                viewPeak = peakKb();
            b = bareMs(conexion.db(), statements, groups);
        } else {
            b = bareMs(conexion.db(), statements, groups);
            v = viewMs();
        }
        view.push_back(v);
        bare.push_back(b);
        ratio.push_back(v / b);
    }
    const Spread sv = spread(view), sb = spread(bare), sr = spread(ratio);
    std::printf("| %s | %lld | %.0f ms (%.0f-%.0f) | %.0f ms (%.0f-%.0f) | %.2fx (%.2f-%.2f) | %.1f MiB (%.1f antes) |\n", c.name,
                groups, sv.median, sv.low, sv.high, sb.median, sb.low, sb.high, sr.median, sr.low, sr.high, viewPeak / 1024.0,
                before / 1024.0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return onWorld("telemetry_aggregates_bench [vueltas]", [&] {
        if (argc > 2 && QByteArray(argv[1]) == "caso")
            return runCase(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 5);
        const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
        // The world's server copy of the machines (steps 0,20) when telemetry_bench gen left it empty.
        Database remote(QStringLiteral("bench"), testServer(kBenchDb));
        remote.open();
        execute(remote, QStringLiteral("INSERT IGNORE INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                       "SELECT DISTINCT CODMAQ, 'CIRSA', 0.2, 0.2, 0, 0, '00001', IMEI FROM GPRS_ULTLECTURA"));
        std::printf("mundo: %lld lecturas\n", scalar(remote, QStringLiteral("SELECT COUNT(*) FROM GPRS_HISTOLECTURAS")).toLongLong());
        std::printf("| vista | filas agrupadas | vista, mediana de %d (rango) | sentencias solas | vista / sentencias | memoria máxima tras la primera vista |\n", rounds);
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
