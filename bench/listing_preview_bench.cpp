// The whole-period detailed listing by client (260,000 collections, about 15,800 pages) over
// the collections database collection_bench builds, previewed as "Pantalla" does: the rows read
// (the listings window says so meanwhile), then the preview's run. For each way the preview
// answers the user while it makes the pages (after every page, as it once did, and a few
// times a second, as it does now; the order alternated over the rounds): the time to the first
// page shown, to the last page made, and the longest the window left the user unanswered (a
// 5 ms timer's longest gap). Beside them the engine alone making the same pages.
//
//   QT_QPA_PLATFORM=offscreen listing_preview_bench [database file; default: a temporary file] [rounds=2]
//   prints one line per run: "mode first_page_s all_pages_s longest_gap_ms pages"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/all_tables.h"
#include "collection_reports/collection_listings.h"
#include "platform/ui/mi_previo.h"

#include "collection_database.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;
using namespace ravelmon::bench;

namespace {

struct Run {
    double firstPage = -1, allPages = 0, longestGapMs = 0;
    int pages = 0;
};

Run previewRun(Session &s, report::Layout &layout, int eventsEveryMs)
{
    Run r;
    report::TFMiPrevio w(s);
    w.setEventsEvery(eventsEveryMs);
    w.setInforme(layout);
    w.showMaximized();
    QApplication::processEvents();
    QElapsedTimer clock, gap;
    clock.start();
    gap.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        r.longestGapMs = std::max(r.longestGapMs, gap.nsecsElapsed() / 1e6);
        gap.restart();
        if (r.firstPage < 0 && w.pageCount() >= 1 && w.pageLabel().startsWith(QStringLiteral("Página   1")))
            r.firstPage = clock.nsecsElapsed() / 1e9;
    });
    tick.start(5);
    w.prepare();
    r.allPages = clock.nsecsElapsed() / 1e9;
    tick.stop();
    r.pages = w.pageCount();
    w.close();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.db"));
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    {
        Schema schema;
        declareAllTables(schema);
        const auto db = openBenchDatabase(file, schema);
        buildIfEmpty(*db);
        addListingClientsAndMachines(*db);
    }
    BenchSession b(file);
    CollectionListings hub(b.s);
    hub.options().chooseType(ClientesDetalle);
    ListingFilterInput in;
    in.desdeFecha = QStringLiteral("01/01/2021");
    in.hastaFecha = QStringLiteral("31/12/2026");
    const DetailHeading heading{QStringLiteral("E1"), in.desdeFecha, in.hastaFecha, {}, {}, {}};
    QElapsedTimer t;
    t.start();
    int reports = 0;
    hub.setRowsRead([&reports](int) { ++reports; });
    const auto listing = hub.prepare(in, heading);
    if (!listing)
        return 1;
    std::printf("rows read in %.2f s (%d reports of progress)\n", t.nsecsElapsed() / 1e9, reports);
    t.restart();
    const auto doc = listing->render();
    std::printf("engine alone: %d pages in %.2f s\n", doc->pageCount(), t.nsecsElapsed() / 1e9);

    std::printf("mode first_page_s all_pages_s longest_gap_ms pages\n");
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            const int every = (k + round) % 2 == 0 ? report::TFMiPrevio::EventsEveryMs : 0;
            const Run r = previewRun(b.s, listing->layout(), every);
            std::printf("%s %.3f %.2f %.0f %d\n", every ? "few-times-a-second" : "every-page", r.firstPage, r.allPages,
                        r.longestGapMs, r.pages);
            std::fflush(stdout);
        }
    return 0;
}
