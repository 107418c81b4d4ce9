// History benchmark: the busiest client's collections read as the history page reads them (the
// client's rows in date order, each fetched as the grid shows it, walked to the end), beside
// its floor: the same SELECT prepared on the sqlite3 library in this process and stepped to its
// last row, every column read. Each round both get a connection of their own, opened before
// the clock starts (the page's session is open before the page is); they take turns, the order
// swapped from round to round, and are told as the median and range of the rounds. Then one day's consult in client format, walked the same way, and the peak
// memory the history added.
//
//   collection_bench 0 <file>      builds the 260,000-collection database once
//   history_bench <file> [rounds=21]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "app/all_tables.h"
#include "collections/day_consult.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"

#include "peak_memory.h"

using namespace ravelmon;
using namespace ravelmon::collections;

using ravelmon::bench::peakKb;

namespace {

double walk(Dataset &ds)
{
    double sum = 0;
    for (int r = 0; r < ds.recordCount(); ++r)
        sum += Money::fromDb(ds.rowValues(r).value(ds.def().columnIndex(QStringLiteral("EurBruto")))).toDouble();
    ds.last();
    return sum;
}

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// The history page's way: a session on the file, the client's range opened and walked.
double oursMs(const QString &file, const QString &client, int &rows)
{
    QTemporaryDir dir;
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    Session s(AppPaths(dir.path()), schema, msg, clock);
    DbConfig cfg;
    cfg.database = file;
    s.useMainDatabase(cfg);
    s.openMain();
    QElapsedTimer t;
    t.start();
    Dataset history(s.db(), QStringLiteral("Recauda"));
    history.setIndexName(QStringLiteral("iCodLocal"));
    history.setRange({QStringLiteral("CodLocal")}, {client});
    history.open();
    const double sum = walk(history);
    const double ms = t.nsecsElapsed() / 1e6;
    rows = history.recordCount();
    return sum == -1 ? 0 : ms;
}

// The floor: the same rows from the sqlite3 library, each column read as its type.
double floorMs(const QString &file, const QString &client, int &rows)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(h, "SELECT * FROM Recauda WHERE CodLocal = ?1 ORDER BY CodLocal, Fecha, Maquina", -1, &q, nullptr);
    const QByteArray c = client.toUtf8();
    sqlite3_bind_text(q, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
    double sink = 0;
    rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < sqlite3_column_count(q); ++i) {
            switch (sqlite3_column_type(q, i)) {
            case SQLITE_INTEGER: sink += double(sqlite3_column_int64(q, i)); break;
            case SQLITE_FLOAT: sink += sqlite3_column_double(q, i); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(q, i); break;
            default: break;
            }
        }
    }
    sqlite3_finalize(q);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(h);
    return sink == -1 ? 0 : ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: history_bench <base de datos> [vueltas]\n");
        return 1;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 21);
    QTemporaryDir dir;
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    QString client;
    QDate day;
    {
        Session s(AppPaths(dir.path()), schema, msg, clock);
        DbConfig cfg;
        cfg.database = file;
        s.useMainDatabase(cfg);
        s.openMain();
        SqlQuery busiest(s.db(), QStringLiteral("SELECT CodLocal, COUNT(*) FROM Recauda GROUP BY CodLocal ORDER BY 2 DESC"));
        busiest.exec();
        if (!busiest.next()) {
            std::fprintf(stderr, "sin recaudaciones\n");
            return 1;
        }
        client = busiest.value(0).toString();
        day = scalar(s.db(), QStringLiteral("SELECT MAX(Fecha) FROM Recauda WHERE CodLocal = :c"), {{QStringLiteral(":c"), client}}).toDate();
    }

    // The memory and the consult first, on one session, before the rounds have used the heap.
    Session s(AppPaths(dir.path()), schema, msg, clock);
    DbConfig cfg;
    cfg.database = file;
    s.useMainDatabase(cfg);
    s.openMain();
    bench::resetPeak();
    const long before = bench::residentKb();
    Dataset history(s.db(), QStringLiteral("Recauda"));
    history.setIndexName(QStringLiteral("iCodLocal"));
    history.setRange({QStringLiteral("CodLocal")}, {client});
    history.open();
    double check = walk(history);
    const long afterHistory = peakKb();
    DayConsult consult(s);
    std::vector<double> consults;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        consult.consult(client, day, QTime(), QString());
        check += walk(consult.recaux());
        consult.leave();
        consults.push_back(t.nsecsElapsed() / 1e6);
    }

    // Rounds in turn, the order swapped each round; a first round of each warms the file.
    std::vector<double> ours, bare, ratio;
    int rows = 0, bareRows = 0;
    oursMs(file, client, rows);
    floorMs(file, client, bareRows);
    for (int i = 0; i < rounds; ++i) {
        double o, b;
        if (i % 2 == 0) {
            o = oursMs(file, client, rows);
            b = floorMs(file, client, bareRows);
        } else {
            b = floorMs(file, client, bareRows);
            o = oursMs(file, client, rows);
        }
        ours.push_back(o);
        bare.push_back(b);
        ratio.push_back(o / b);
    }

    const Spread o = spread(ours), b = spread(bare), r = spread(ratio), c = spread(consults);
    std::printf("client %s: %d collections (floor %d); day %s; %d rounds, order alternated\n", qPrintable(client), rows, bareRows,
                qPrintable(formatDate(day)), rounds);
    std::printf("history opened and walked: median %.1f ms (%.1f-%.1f)\n", o.median, o.low, o.high);
    std::printf("floor, the SELECT on sqlite3:  median %.1f ms (%.1f-%.1f)\n", b.median, b.low, b.high);
    std::printf("ours / floor, per round:       median %.2fx (%.2f-%.2f)\n", r.median, r.low, r.high);
    std::printf("day consult copied and walked: median %.1f ms (%.1f-%.1f)\n", c.median, c.low, c.high);
    std::printf("peak memory: %ld kB; opening the history rose it %ld kB over what was resident\n", peakKb(), afterHistory - before);
    std::printf("checksum %.2f\n", check);
    return 0;
}
