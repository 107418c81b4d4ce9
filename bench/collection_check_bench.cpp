// Collection check benchmark: the check against board counters over the collections database
// collection_bench builds (1,000 machines, five years of weekly collections: 260,000), each
// machine given a board, the board counters of every collection and a cash count every fourth
// week with its hopper. The period is the world's last quarter, so every machine is checked.
// Prints the time of the whole run (machines, the statements of each, the work table filled in
// one transaction and read back), the statements per machine and the peak memory, beside the
// same statements with their values written in, run by the sqlite3 command-line tool.
//
//   QT_QPA_PLATFORM=offscreen collection_check_bench [database file; default: a temporary file]

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "telemetry/collection_check.h"

#include "bench_tools.h"
#include "collection_database.h"
#include "peak_memory.h"

using namespace ravelmon;
using namespace ravelmon::bench;

namespace {

// The period is a quarter ending 7 * Weeks days after FirstDay; PeriodStart below opens it 91 days
// (thirteen weeks) earlier.
const QDate PeriodEnd = FirstDay.addDays(7 * Weeks);
const QDate PeriodStart = PeriodEnd.addDays(-91);

// Gives the collections database what the check reads beyond the collections themselves: clients,
// machines with an IMEI, board counters and cash counts. Returning when ContadoresGPRS already has
// rows keeps a reused file from being filled twice.
void addBoardsCountersAndCounts(Database &db)
{
    if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")).toInt() > 0)
        return;
    // One transaction holds every insert below. The counters insert adds one row per collection,
    // derived from its readings with each division truncated: Entrada 12,345 gives ContEnt1 1,234
    // and ContEnt2 617.
    Transaction tx(db);
    SqlQuery cli(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES (:c, :l)"));
    SqlQuery maq(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, IMEI, Paso, LibN3) VALUES (:m, 'B', :c, 'MOD', :i, 0.2, 0.2)"));
    for (int i = 0; i < Machines; ++i) {
        // A client row is added for every third machine: machine 6 adds LOCAL 3.
        if (i % 3 == 0)
            cli.bind(QStringLiteral(":c"), clientCode(i)).bind(QStringLiteral(":l"), QStringLiteral("LOCAL %1").arg(i / 3 + 1)).exec();
        // The IMEI is 350000 plus the index, so machine 12 gets 350012.
        maq.bind(QStringLiteral(":m"), machineCode(i)).bind(QStringLiteral(":c"), clientCode(i)).bind(QStringLiteral(":i"), 350000 + i).exec();
    }
    // Counters rise every week; a cash count with the hopper every fourth week.
    execute(db, QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt1, ContSal1, ContEnt2, ContSal2, Hopper1, Hopper2) "
                               "SELECT Fecha, Maquina, CodLocal, CAST(Entrada / 10 AS INTEGER), CAST(Salida / 20 AS INTEGER), "
                               "CAST(Entrada / 20 AS INTEGER), CAST(Salida / 40 AS INTEGER), 100, 150 FROM Recauda"));
    // Collections whose Entrada / 1000, truncated, is a multiple of four get a cash count: Entrada
    // 8,500 gives 8 and gets one, while 5,200 gives 5 and gets none. Column names that start with
    // a digit are quoted so they are read as columns.
    execute(db, QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper, \"1Euro\", \"2Euros\", \"5Euros\", Ajuste) "
                               "SELECT Maquina, Fecha, CodLocal, 250, 40, 60, 100, 1 FROM Recauda WHERE CAST(Entrada / 1000 AS INTEGER) % 4 = 0"));
    tx.commit();
}

// The seven statements of each machine with their values written in.
QString bareScript(Database &db)
{
    QString script;
    // These are the machines collected in the period, each with its latest collection date there,
    // which the statements below use as c.
    SqlQuery machines(db, QStringLiteral("SELECT Maquina, MAX(Fecha) FROM Recauda WHERE Fecha >= :d AND Fecha <= :h GROUP BY Maquina"));
    machines.bind(QStringLiteral(":d"), PeriodStart).bind(QStringLiteral(":h"), PeriodEnd).exec();
    const QString counters = QStringLiteral("g.ContEnt010, g.ContEnt020, g.ContEnt050, g.ContEnt1, g.ContEnt2, g.ContEnt5, g.ContEnt10, "
                                            "g.ContEnt20, g.ContEnt50, g.ContSal010, g.ContSal020, g.ContSal050, g.ContSal1, g.ContSal2, "
                                            "g.ContSal5, g.ContSal10, g.ContSal20, g.ContSal50");
    // Only %1 is filled here. %2 is then the lowest placeholder left, so join.arg(m) later puts
    // the machine code in it.
    const QString join = QStringLiteral("SELECT rec.Fecha, rec.Hora, rec.Entrada, rec.Salida, rec.EurBruto, rec.Play10, rec.Diferencia, %1 "
                                        "FROM Recauda rec LEFT JOIN ContadoresGPRS g ON g.Fecha = rec.Fecha AND g.CodMaq = rec.Maquina "
                                        "WHERE rec.Maquina = '%2' ")
                             .arg(counters);
    while (machines.next()) {
        const QString m = machines.value(0).toString();
        const QString c = machines.value(1).toString();
        // p is one week before the last collection: 2025-12-29 gives 2025-12-22. It opens the date
        // ranges of the hopper, load and change statements.
        const QString p = dateFromIso(c).addDays(-7).toString(Qt::ISODate);
        // This is the latest collection in the whole period, leaving out the client codes 99999
        // and 99998.
        script += join.arg(m) + QStringLiteral("AND rec.Fecha >= '%1' AND rec.Fecha <= '%2' AND rec.CodLocal <> '99999' AND rec.CodLocal <> '99998' "
                                               "ORDER BY rec.Fecha DESC, rec.Hora DESC LIMIT 1;\n")
                                    .arg(PeriodStart.toString(Qt::ISODate), PeriodEnd.toString(Qt::ISODate));
        // This is the latest collection before 10:00 on c, or on any earlier day; both %1 take c.
        // The cut-off matches the 10:00 the clock is set to in main.
        script += join.arg(m) + QStringLiteral("AND (rec.Fecha < '%1' OR (rec.Fecha = '%1' AND rec.Hora < '10:00:00')) "
                                               "ORDER BY rec.Fecha DESC, rec.Hora DESC LIMIT 1;\n")
                                    .arg(c);
        // This is the latest cash count before c with a non-zero hopper.
        script += QStringLiteral("SELECT Fecha, Hopper FROM Arqueos WHERE CodMaquina = '%1' AND Fecha < '%2' AND Hopper <> 0 ORDER BY Fecha DESC LIMIT 1;\n")
                      .arg(m, c);
        script += QStringLiteral("SELECT Hopper010, Hopper020, Hopper050, Hopper1, Hopper2, Hopper5, Hopper10, Hopper20, Hopper50 "
                                 "FROM ContadoresGPRS WHERE CodMaq = '%1' AND Fecha = '%2';\n")
                      .arg(m, p);
        // Loads are summed from p to c, with both days included.
        script += QStringLiteral("SELECT SUM(E010), SUM(E020), SUM(E050), SUM(E1), SUM(E2), SUM(E5), SUM(E10), SUM(E20), SUM(E50) "
                                 "FROM CargasMaq WHERE Maquina = '%1' AND Fecha >= '%2' AND Fecha <= '%3';\n")
                      .arg(m, p, c);
        script += QStringLiteral("SELECT Fecha, Hora, IMP010C, IMP020C, IMP050C, IMP1C, IMP2C, IMP5C, IMP10C, IMP20C, IMP50C, IMP010R, IMP020R, "
                                 "IMP050R, IMP1R, IMP2R, IMP5R, IMP10R, IMP20R, IMP50R FROM Cambios WHERE CODMAQ = '%1' AND Fecha >= '%2' AND Fecha <= '%3';\n")
                      .arg(m, p, c);
        // This is the cash count on day c itself.
        script += QStringLiteral("SELECT Ajuste, Hopper, \"10cts\", \"20cts\", \"50cts\", \"1Euro\", \"2Euros\", \"5Euros\", \"10Euros\", \"20Euros\", "
                                 "\"50Euros\" FROM Arqueos WHERE CodMaquina = '%1' AND Fecha = '%2';\n")
                      .arg(m, c);
    }
    return script;
}

} // namespace

int main(int argc, char **argv)
{
    // The variable is set before QGuiApplication is built; a platform already chosen in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.db"));
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(PeriodEnd, QTime(10, 0)));
    Session s(AppPaths(dir.path()), schema, msg, clock);
    DbConfig cfg;
    cfg.database = file;
    s.useMainDatabase(cfg);
    s.openMain();
    Database &db = s.db();
    db.ensureSchema();
    {
        QElapsedTimer t;
        t.start();
        // The database is built only on an empty file, with the same seed and machines as
        // collection_bench, so a file from either program holds the same collections.
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt() == 0) {
            std::mt19937 rng(20261213);
            std::vector<collections::MachineData> machines;
            for (int i = 0; i < Machines; ++i)
                machines.push_back(makeMachine(i, rng));
            buildDatabase(db, machines, rng);
        }
        // This is called on every run; it returns early when the boards are already in.
        addBoardsCountersAndCounts(db);
        std::printf("database: %lld collections, %lld cash counts, ready in %.1f s\n", scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong(),
                    scalar(db, QStringLiteral("SELECT COUNT(*) FROM Arqueos")).toLongLong(), t.elapsed() / 1000.0);
    }

    // The sqlite3 tool first.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // -1 marks a part that was not measured, and it is printed as "-".
    std::pair<double, long> bare{-1, -1};
    // Without a sqlite3 tool on the PATH, the comparison is skipped.
    if (!tool.isEmpty()) {
        const QString scriptFile = dir.filePath(QStringLiteral("bare.sql"));
        QFile f(scriptFile);
        f.open(QIODevice::WriteOnly);
        f.write(bareScript(db).toUtf8());
        f.close();
        // An empty script times only the tool's start-up and the opening of the file. That time is
        // taken off the script's time, never going below zero.
        QFile empty(dir.filePath(QStringLiteral("empty.sql")));
        empty.open(QIODevice::WriteOnly);
        empty.close();
        const double start = sqliteRun(tool, file, {}, empty.fileName()).first;
        bare = sqliteRun(tool, file, {}, scriptFile);
        bare.first = std::max(0.0, bare.first - start);
    }

    // The peak before the check separates the memory of the setup from the check's own.
    const long before = peakKb();
    telemetry::ComprobacionRecaudaciones hub(s);
    hub.choice().desde = PeriodStart;
    hub.choice().hasta = PeriodEnd;
    QElapsedTimer t;
    t.start();
    // This times the whole check on the chosen period; the number of rows returned is printed
    // under "machines".
    const auto rows = hub.PreparaListado();
    const double secs = t.nsecsElapsed() / 1e9;
    std::printf("\n%-28s %8s %10s %10s %10s %12s\n", "", "machines", "check s", "sqlite3 s", "peak MiB", "sqlite3 MiB");
    std::printf("%-28s %8zu %10.3f %10s %10.1f %12s\n", "last quarter, every machine", rows.size(), secs,
                bare.first < 0 ? "-" : qPrintable(QString::number(bare.first, 'f', 3)), peakKb() / 1024.0,
                bare.second < 0 ? "-" : qPrintable(QString::number(bare.second / 1024.0, 'f', 1)));
    std::printf("\nstatements: 1 for the machines, 7 per machine (prepared once), the inserts in one transaction;\n"
                "peak before the check: %.1f MiB\n",
                before / 1024.0);
    return 0;
}
