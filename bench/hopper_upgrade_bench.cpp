// The opening that raises a database to write level 4 re-derives every machine's hopper ledger
// in the transaction that raises the level. A database file of M machines, each with a ledger of
// R rows a previous version stored (its checks added to the balance, the balances of its last
// rows empty), left at level 3: the seconds of that opening, the machines it put right, and the
// seconds of the next opening (nothing left to do).
//
//   hopper_upgrade_bench [machines=4000] [rows per machine=150] [database file; default: a temporary file]

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/schema.h"
#include "platform/write_level.h"

using namespace ravelmon;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int machines = args.size() > 1 ? args[1].toInt() : 4000;
    const int rows = args.size() > 2 ? args[2].toInt() : 150;
    QTemporaryDir dir;
    DbConfig config;
    config.database = args.size() > 3 ? args[3] : dir.filePath(QStringLiteral("Ravelmon.sqlite"));
    Schema schema;
    declareAllTables(schema);
    {
        Database db(QStringLiteral("Ravelmon"), config, &schema);
        db.open();
        db.ensureSchema();
        Transaction t(db);
        SqlQuery m(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Hopper) VALUES (:c, 'B', '00001', :h)"));
        SqlQuery h(db, QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Usuario, Saldo) "
                                      "VALUES (:m, :f, :c, :i, '00001', 'PC', :s)"));
        for (int i = 0; i < machines; ++i) {
            const QString codigo = QStringLiteral("%1").arg(i, 4, 36, QLatin1Char('0')).toUpper();
            double added = 0;
            for (int r = 0; r < rows; ++r) {
                // A load, then a week's unload and a count, in turn; the last tenth without balances.
                const bool check = r % 3 == 2;
                const double importe = r == 0 ? 100 : check ? 100 : (r % 3 == 1 ? -10 : 10);
                added += importe;
                h.bind(QStringLiteral(":m"), codigo)
                    .bind(QStringLiteral(":f"), QDate(2020, 1, 1).addDays(r * 3))
                    .bind(QStringLiteral(":c"), r == 0 ? QStringLiteral("CARGA INICIAL") : check ? QStringLiteral("CHEQUEO HOPPER")
                                                                                                  : QStringLiteral("CARGA DE RECAUDADOR"))
                    .bind(QStringLiteral(":i"), importe)
                    .bind(QStringLiteral(":s"), r >= rows - rows / 10 ? QVariant() : QVariant(added))
                    .exec();
            }
            m.bind(QStringLiteral(":c"), codigo).bind(QStringLiteral(":h"), added).exec();
        }
        execute(db, QStringLiteral("UPDATE VersionMinima SET Nivel = 3"));
        t.commit();
    }
    for (const char *which : {"upgrade", "next opening"}) {
        Database db(QStringLiteral("Ravelmon"), config, &schema);
        db.open();
        QElapsedTimer timer;
        timer.start();
        db.ensureSchema();
        const double seconds = double(timer.elapsed()) / 1000;
        const std::vector<UpgradeNotice> told = unseenUpgradeNotices(db);
        markUpgradeNoticesSeen(db, told, QStringLiteral("bench"));
        qlonglong lines = 0;
        for (const UpgradeNotice &n : told)
            lines += n.text.count(QLatin1Char('\n'));
        std::printf("%s: %d machines x %d rows: %.2f s, %lld lines told\n", which, machines, rows, seconds, lines);
    }
    return 0;
}
