// Breakdown listing benchmark: 100,000 breakdowns (1,000 machines, five years) listed to PDF
// through the report engine. Prints the time and the peak memory; compare with the same
// SELECT in the sqlite3 tool (the command is printed).
//
//   breakdown_listing_bench [file]     builds the database in `file` (a temporary one if none)

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/report/report_export.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "service/breakdown_listing.h"
#include "service/breakdowns.h"

#include "peak_memory.h"

using namespace ravelmon;

using ravelmon::bench::peakKb;

namespace {

// One machine code per value of i, 0000 to 0999; with PerMachine below that makes 100,000
// breakdown rows.
constexpr int Machines = 1000;
constexpr int PerMachine = 100;   // twenty a year for five years

// Writes the machines, their clients and every breakdown, all committed together by the
// transaction at the end; the rows are spread so that dates, hours, models and fault kinds vary
// from machine to machine.
void fill(Session &s)
{
    Transaction t(s.db());
    SqlQuery m(s.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Modelo, Local) VALUES (:c, 'B', :m, :l)"));
    SqlQuery c(s.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES (:c, :n)"));
    SqlQuery a(s.db(), QStringLiteral("INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tipo, Tecnico, Estado, Tiempo) "
                                      "VALUES (:c, :f, :h, :m, :t, 'PEPE', 'TERMINADA', '00:45:00')"));
    const QStringList &kinds = service::faultKinds();
    for (int i = 0; i < Machines; ++i) {
        // Codes are zero-padded: machine 7 gets "0007" and client 7 / 4 = 1, which is "00001", so
        // four machines in a row share one client.
        const QString maquina = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString cliente = QStringLiteral("%1").arg(i / 4, 5, 10, QLatin1Char('0'));
        m.bind(QStringLiteral(":c"), maquina).bind(QStringLiteral(":m"), QStringLiteral("MODELO %1").arg(i % 37))
            .bind(QStringLiteral(":l"), cliente).exec();
        // Only the first machine of each group of four inserts the shared client, so each client
        // code is written once: 250 rows.
        if (i % 4 == 0)
            c.bind(QStringLiteral(":c"), cliente).bind(QStringLiteral(":n"), QStringLiteral("ESTABLECIMIENTO %1").arg(i / 4)).exec();
        // Breakdown k falls k * 18 days after 1 January 2021, shifted by i % 18: machine 20 with k
        // = 3 gives 54 + 2 = 56 days, which is 26 February. Hours run from 8 to 17 by k. The fault
        // kind index wraps round faultKinds(), which must not be empty.
        for (int k = 0; k < PerMachine; ++k)
            a.bind(QStringLiteral(":c"), cliente)
                .bind(QStringLiteral(":f"), QDate(2021, 1, 1).addDays(k * 18 + i % 18))
                .bind(QStringLiteral(":h"), QTime(8 + k % 10, i % 60))
                .bind(QStringLiteral(":m"), maquina)
                .bind(QStringLiteral(":t"), kinds[(i + k) % kinds.size()])
                .exec();
    }
    t.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // Without an argument the database lives in the temporary directory and goes with it; a named
    // file keeps it for the next run.
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("averias.db"));
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    Session s(AppPaths(dir.path()), schema, msg, clock);
    DbConfig cfg;
    cfg.database = file;
    s.useMainDatabase(cfg);
    s.openMain();
    // A file that already holds breakdowns is used as it stands, so the time of the build stays
    // out of later runs.
    if (scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM Averias")).toInt() == 0)
        fill(s);

    const long before = peakKb();
    QElapsedTimer t;
    // The query alone, every value read, as the report reads them.
    t.start();
    {
        // breakdownListingSql puts the statement's values into binds, and bindAll then applies
        // them.
        QVariantMap binds;
        SqlQuery q(s.db(), service::breakdownListingSql({}, binds));
        q.bindAll(binds).exec();
        int rows = 0;
        const int columns = q.record().count();
        // Every column of every row is read, so the time covers turning the values out as well as
        // stepping the rows.
        while (q.next()) {
            for (int i = 0; i < columns; ++i)
                q.value(i);
            ++rows;
        }
        std::printf("query walked: %d rows in %.0f ms\n", rows, t.nsecsElapsed() / 1e6);
    }
    // Restarting leaves the query walk out of the render time. totalMs below is read from the same
    // timer, so it covers rendering and export together.
    t.restart();
    service::TFLisAverias listing(s, {});
    const auto doc = listing.render();
    const double renderMs = t.nsecsElapsed() / 1e6;
    const QString pdf = dir.filePath(QStringLiteral("averias.pdf"));
    if (!report::exportDocument(*doc, report::ExportFormat::Pdf, pdf)) {
        std::fprintf(stderr, "no se pudo escribir %s\n", qPrintable(pdf));
        return 1;
    }
    const double totalMs = t.nsecsElapsed() / 1e6;
    std::printf("%d breakdowns, %d pages: rendered in %.0f ms, PDF written in %.0f ms in all\n", doc->detailCount,
                doc->pageCount(), renderMs, totalMs);
    std::printf("peak memory: %ld kB (%ld kB before the listing)\n", peakKb(), before);
    // Each %% prints a single %, so the printed command line carries /usr/bin/time's own format.
    std::printf("compare: /usr/bin/time -f '%%e s %%M kB' sqlite3 %s \"SELECT Ave.*, M.Modelo, C.Local FROM Averias Ave "
                "LEFT JOIN MAQUINAS M ON M.Codigo = Ave.Maquina LEFT JOIN Clientes C ON C.Codigo = Ave.Cliente "
                "ORDER BY Ave.Fecha, Ave.Hora\" > /dev/null\n",
                qPrintable(file));
    return 0;
}
