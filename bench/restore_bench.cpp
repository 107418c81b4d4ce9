// Restore benchmark: a copy of the collections database collection_bench builds (260,000
// collections, their loads and breakdowns, the clients and machines, a year of hopper
// movements: about 320,000 rows) restored over the database, as the company window's utility
// does: the copy checked, the restored database built beside it with every row checked against
// the program's columns, brought up to date, checked whole and put in place. Prints the rows,
// each restore's time and, of it, the rows copied and checked (from the first table to the
// last), and the peak memory.
//
//   QT_QPA_PLATFORM=offscreen restore_bench [database file; default: a temporary file] [restores=3]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/schema.h"

#include "collection_database.h"
#include "peak_memory.h"

using namespace ravelmon;
using namespace ravelmon::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("Ravelmon.sqlite"));
    const int restores = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Schema schema;
    declareAllTables(schema);
    auto db = openBenchDatabase(file, schema);
    buildIfEmpty(*db);
    addListingClientsAndMachines(*db);
    addHopperYear(*db);
    qint64 rows = 0;
    for (const auto &t : schema.tables())
        rows += scalar(*db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t->name())).toLongLong();
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    DatabaseCopy(*db).copyTo(copy);
    std::printf("restore of a copy of %lld rows (%lld KB)\n", rows, (QFile(copy).size() + 1023) / 1024);

    for (int i = 0; i < restores; ++i) {
        QElapsedTimer whole, tables;
        qint64 tablesMs = 0;
        DatabaseCopy c(*db);
        c.setRestoreHook([&](const QString &step) {
            if (step == QLatin1String("created"))
                tables.start();
            else if (step == QLatin1String("updated"))
                tablesMs = tables.elapsed();
            return true;
        });
        whole.start();
        c.restoreFrom(copy);
        std::printf("  restore %d: %.2f s, of it rows copied and checked %.2f s (and the seeds)\n", i + 1, whole.elapsed() / 1000.0,
                    tablesMs / 1000.0);
    }
    std::printf("peak memory: %ld KB\n", peakKb());
    return 0;
}
