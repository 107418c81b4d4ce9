// History benchmark: the busiest client's collections read as the history page reads them (the
// client's rows in date order, each fetched as the grid shows it, walked to the end), then
// one day's consult in client format, walked the same way. Prints times and the peak memory;
// compare with the same SELECT in the sqlite3 tool (the command is printed).
//
//   collection_bench 0 <file>      builds the 260,000-collection database once
//   history_bench <file> [rounds=20]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: history_bench <base de datos> [vueltas]\n");
        return 1;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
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

    SqlQuery busiest(s.db(), QStringLiteral("SELECT CodLocal, COUNT(*) FROM Recauda GROUP BY CodLocal ORDER BY 2 DESC"));
    busiest.exec();
    if (!busiest.next()) {
        std::fprintf(stderr, "sin recaudaciones\n");
        return 1;
    }
    const QString client = busiest.value(0).toString();
    const QDate day = scalar(s.db(), QStringLiteral("SELECT MAX(Fecha) FROM Recauda WHERE CodLocal = :c"), {{QStringLiteral(":c"), client}}).toDate();
    const long before = peakKb();

    Dataset history(s.db(), QStringLiteral("Recauda"));
    history.setIndexName(QStringLiteral("iCodLocal"));
    history.setRange({QStringLiteral("CodLocal")}, {client});
    QElapsedTimer t;
    t.start();
    double check = 0;
    qint64 openNs = 0;
    for (int i = 0; i < rounds; ++i) {
        history.close();
        QElapsedTimer o;
        o.start();
        history.open();
        openNs += o.nsecsElapsed();
        check += walk(history);
    }
    const double historyMs = t.nsecsElapsed() / 1e6 / rounds;

    DayConsult consult(s);
    t.restart();
    for (int i = 0; i < rounds; ++i) {
        consult.consult(client, day, QTime(), QString());
        check += walk(consult.recaux());
        consult.leave();
    }
    const double consultMs = t.nsecsElapsed() / 1e6 / rounds;

    std::printf("client %s: %d collections; day %s\n", qPrintable(client), history.recordCount(), qPrintable(formatDate(day)));
    std::printf("history opened and walked to the end: %.1f ms (opening %.1f ms)\n", historyMs, openNs / 1e6 / rounds);
    std::printf("day consult copied and walked: %.1f ms\n", consultMs);
    std::printf("peak memory: %ld kB (%ld kB before the history)\n", peakKb(), before);
    std::printf("checksum %.2f\n", check);
    std::printf("compare: /usr/bin/time -f '%%e s %%M kB' sqlite3 %s \"SELECT * FROM Recauda WHERE CodLocal = '%s' "
                "ORDER BY CodLocal, Fecha, Maquina\" > /dev/null\n",
                qPrintable(file), qPrintable(client));
    return 0;
}
