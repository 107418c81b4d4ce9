// Machine listings benchmark: over 1,000 machines with five years of weekly collections
// (260,000), ten moves and a hopper ledger each, three listings rendered and written to PDF
// as the selectors run them: the permits with "Fecha Rec.", the load vouchers with their
// hopper sums, and the moves with "M. Diaria". Prints the time and the peak memory of each;
// compare with one grouped query per listing in the sqlite3 tool (the commands are printed).
//
//   QT_QPA_PLATFORM=offscreen machine_listings_bench [database file; default: a temporary file]

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <random>

#include "app/all_tables.h"
#include "machines/installation_listings.h"
#include "machines/machine_listings.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/report/report_export.h"
#include "platform/schema.h"
#include "platform/session.h"

#include "peak_memory.h"

using namespace ravelmon;
using namespace ravelmon::machines;

using ravelmon::bench::peakKb;

namespace {

constexpr int Machines = 1000;
constexpr int Clients = 200;
constexpr int Weeks = 5 * 52;
constexpr int Moves = 10;
const QDate FirstDay(2021, 1, 4);

QString machine(int i) { return QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')); }
QString client(int i) { return QStringLiteral("%1").arg(i % Clients + 1, 5, 10, QLatin1Char('0')); }

void build(Database &db)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> gross(0, 600);
    Transaction tx(db);
    execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS', 1)"));
    SqlQuery cli(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES (:c, :l)"));
    for (int c = 0; c < Clients; ++c)
        cli.bind(QStringLiteral(":c"), client(c)).bind(QStringLiteral(":l"), QStringLiteral("LOCAL %1").arg(c + 1)).exec();
    SqlQuery maq(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Serie, Guia, Permiso, Inactivo) "
                                    "VALUES (:m, 'B', :c, 'MOD', :m, :m, :m, 0)"));
    SqlQuery rec(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, DiasMedias) VALUES (:f, :c, :m, :b, 7)"));
    SqlQuery ins(db, QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Local, CodOrigen, LocalOrigen, Modelo, Tipo) "
                                    "VALUES (:m, :f, :c, 'DESTINO', :o, 'ORIGEN', 'MOD', 'B')"));
    SqlQuery hop(db, QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe) VALUES (:m, :f, :k, :i)"));
    for (int i = 0; i < Machines; ++i) {
        const QString m = machine(i);
        // Ten moves, the last to the client the machine stands in; its collections there.
        for (int k = 0; k < Moves; ++k)
            ins.bind(QStringLiteral(":m"), m).bind(QStringLiteral(":f"), FirstDay.addDays(182 * k))
                .bind(QStringLiteral(":c"), client(i + Moves - 1 - k)).bind(QStringLiteral(":o"), client(i + Moves - k)).exec();
        maq.bind(QStringLiteral(":m"), m).bind(QStringLiteral(":c"), client(i)).exec();
        for (int w = 0; w < Weeks; ++w) {
            const QDate day = FirstDay.addDays(7 * w + i % 5);
            rec.bind(QStringLiteral(":f"), day).bind(QStringLiteral(":c"), client(i + Moves - 1 - std::min(Moves - 1, w / 26)))
                .bind(QStringLiteral(":m"), m).bind(QStringLiteral(":b"), gross(rng)).exec();
            if (w % 4 == 0)
                hop.bind(QStringLiteral(":m"), m).bind(QStringLiteral(":f"), day)
                    .bind(QStringLiteral(":k"), w % 8 == 0 ? QStringLiteral("CARGA HOPPER") : QStringLiteral("RECUPERACION HOPPER"))
                    .bind(QStringLiteral(":i"), w % 8 == 0 ? 50.0 : -20.0).exec();
        }
    }
    tx.commit();
}

void run(const char *name, const QString &pdf, const std::function<std::shared_ptr<report::Document>()> &render)
{
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    const auto doc = render();
    const double renderS = t.nsecsElapsed() / 1e9;
    report::exportDocument(*doc, report::ExportFormat::Pdf, pdf);
    std::printf("%-28s %6d rows %5d pages  %.2f s (rendered in %.2f s)  peak %ld kB (%ld kB before)\n", name, doc->detailCount,
                doc->pageCount(), t.nsecsElapsed() / 1e9, renderS, peakKb(), before);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("listings.db"));
    Schema schema;
    declareAllTables(schema);
    {
        DbConfig cfg;
        cfg.database = file;
        Database db(QStringLiteral("Construccion"), cfg, &schema);
        db.open();
        db.ensureSchema();
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt() == 0) {
            QElapsedTimer t;
            t.start();
            build(db);
            std::printf("database built in %.1f s\n", t.elapsed() / 1000.0);
        }
    }
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    Session s(AppPaths(dir.path()), schema, msg, clock);
    DbConfig cfg;
    cfg.database = file;
    s.useMainDatabase(cfg);
    s.openMain();

    MachineListingChoice permits;
    permits.fechaRec = true;
    run("Permisos, Fecha Rec.", dir.filePath(QStringLiteral("permisos.pdf")), [&] { return MachineListing(s, permits).render(); });
    MachineListingChoice vales;
    vales.tipoListado = MachineListingChoice::ValesCarga;
    run("Vales de carga", dir.filePath(QStringLiteral("vales.pdf")), [&] { return MachineListing(s, vales).render(); });
    InstallationListingChoice moves;
    moves.desdeFecha = QStringLiteral("01/01/2021");
    moves.hastaFecha = QStringLiteral("31/12/2026");
    run("Instalaciones, M. Diaria", dir.filePath(QStringLiteral("instala.pdf")), [&] { return TFLisInstala(s, moves).render(); });

    std::printf("compare, each with /usr/bin/time -f '%%e s %%M kB' sqlite3 %s \"...\" > /dev/null:\n", qPrintable(file));
    std::printf("  SELECT Maq.Codigo, MAX(R.Fecha) FROM MAQUINAS Maq LEFT JOIN Recauda R ON R.Maquina = Maq.Codigo "
                "AND R.CodLocal = Maq.Local GROUP BY Maq.Codigo\n");
    std::printf("  SELECT Maquina, Concepto, SUM(Importe) FROM Hopper GROUP BY Maquina, Concepto\n");
    std::printf("  SELECT I.Maquina, I.Fecha, SUM(R.EurBruto) / SUM(R.DiasMedias) FROM Instala I LEFT JOIN Recauda R "
                "ON R.CodLocal = I.CodLocal AND R.Maquina = I.Maquina GROUP BY I.Maquina, I.Fecha\n");
    return 0;
}
