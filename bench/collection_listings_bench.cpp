// Detailed collection listings benchmark: the listing by client (TFLisRecauda1) and by machine
// (TFLisRecauda2) over the collections database collection_bench builds (1,000 machines, five
// years of weekly collections: 260,000), each for the whole period and for one client, made
// through the listings window's rules as "Pantalla" makes them. For each: the data time (the
// one query with its joins and previous counters, the rows read and each line's figures), the
// same SQL walked bare through Qt, the rendering time, the PDF time and the peak memory, each
// case in a process of its own; beside the same SQL in the sqlite3 command-line tool.
//
//   QT_QPA_PLATFORM=offscreen collection_listings_bench [database file; default: a temporary file]
//   collection_listings_bench <file> <case 0-3>     one case, as "rows pages data bare render pdf peak_kb before_kb"
//   collection_listings_bench <file> stats          only the averages and control listings (cases 100 on)
//   RAVELMON_BENCH_DATA_ONLY=1 ...                  skips rendering and PDF (data figures only)
//   collection_listings_bench <file> dump <case> <out> [desde hasta]
//                                                   writes the listing's page dump, to compare two builds

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "app/all_tables.h"
#include "collection_reports/collection_listings.h"
#include "collection_reports/company_charts.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/report/report_export.h"
#include "platform/schema.h"
#include "platform/session.h"

#include "bench_tools.h"
#include "collection_database.h"
#include "peak_memory.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;
using namespace ravelmon::bench;

namespace {

struct Case {
    const char *name;
    int type;
    bool oneClient;
};
const Case Cases[] = {
    {"por locales, todo el periodo", ClientesDetalle, false},
    {"por locales, un cliente", ClientesDetalle, true},
    {"por máquinas, todo el periodo", MaquinasDetalle, false},
    {"por máquinas, un cliente", MaquinasDetalle, true},
};
const QString Desde = QStringLiteral("01/01/2021"), Hasta = QStringLiteral("31/12/2026");
const QString OneClient = clientCode(0);

ListingFilterInput input(const Case &c)
{
    ListingFilterInput in;
    in.desdeFecha = Desde;
    in.hastaFecha = Hasta;
    if (c.oneClient)
        in.local = OneClient;
    return in;
}

// The listing's own query, written out: the same columns, joins and order. (The machine
// listing's previous counters are one look-up per machine beside it, not part of it.)
QString listingSql(const Case &c, const SqlCondition &where)
{
    QString sql = QStringLiteral(
        "SELECT Rec.Fecha, Rec.CodLocal, Rec.Maquina, Rec.Recaudador, Rec.EurBruto, Rec.EurTasas, Rec.EurEmpresa, "
        "Rec.EurLocal, Rec.Picos, Rec.Entrada, Rec.Salida, Rec.Diferencia, Rec.Premios, Rec.DiasMedias, "
        "Cli.Local AS NombreLocal, Maq.Modelo AS MaqModelo, Maq.Tipo AS MaqTipo, Maq.Permiso AS MaqPermiso, "
        "Maq.Margen AS MaqMargen");
    const bool byMachine = c.type == MaquinasDetalle;
    sql += QStringLiteral(" FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
                          "LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina WHERE 1 = 1");
    if (!where.isEmpty())
        sql += QStringLiteral(" AND ") + where.text();
    return sql + (byMachine ? QStringLiteral(" ORDER BY Rec.Maquina, Rec.Fecha") : QStringLiteral(" ORDER BY Rec.CodLocal, Rec.Fecha, Rec.Maquina"));
}

// The same statement with its values written in, for the sqlite3 tool. The tool does not know
// the program's Spanish collation: the client's names are compared binary there (written out
// for a file of an earlier version, whose schema named the program's collation).
QString literalSql(QString sql, const QVariantMap &binds)
{
    sql.replace(QRegularExpression(QStringLiteral("\\b(Cli|MC)\\.(Local|Poblacion)\\b")), QStringLiteral("\\1.\\2 COLLATE BINARY"));
    for (auto it = binds.constKeyValueBegin(); it != binds.constKeyValueEnd(); ++it) {
        const QVariant &v = it->second;
        const QString text = v.metaType().id() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
        sql.replace(QRegularExpression(QRegularExpression::escape(it->first) + QStringLiteral("\\b")),
                    QLatin1Char('\'') + text + QLatin1Char('\''));
    }
    return sql;
}

// Every value of every row of an executed statement read as a listing reads them; the count
// of the non-empty ones, so nothing is optimised away.
double walkBare(SqlQuery &q)
{
    double check = 0;
    const int columns = q.record().count();
    while (q.next())
        for (int i = 0; i < columns; ++i)
            check += q.value(i).isNull() ? 0 : 1;
    return check;
}

// Makes the listing as "Pantalla" does, renders it and writes its PDF, then walks the same
// data bare on the connection the listing has warmed; prints "rows pages data bare render
// pdf peak_kb before_kb check".
int timeListing(BenchSession &b, CollectionListings &hub, const ListingFilterInput &in, const DetailHeading &heading,
                const QString &bareSql, const QVariantMap &binds, long before)
{
    QElapsedTimer t;
    t.start();
    const auto listing = hub.prepare(in, heading);
    const double dataS = t.nsecsElapsed() / 1e9;
    if (!listing)
        return 1;
    // RAVELMON_BENCH_DATA_ONLY: the data and bare figures alone, to iterate on them.
    const bool dataOnly = qEnvironmentVariableIsSet("RAVELMON_BENCH_DATA_ONLY");
    t.restart();
    const auto doc = dataOnly ? std::make_shared<report::Document>() : listing->render();
    const double renderS = t.nsecsElapsed() / 1e9;
    t.restart();
    if (!dataOnly)
        report::exportDocument(*doc, report::ExportFormat::Pdf, b.dir.filePath(QStringLiteral("listado.pdf")));
    const double pdfS = t.nsecsElapsed() / 1e9;
    const long peak = peakKb();
    t.restart();
    double check = 0;
    for (const QString &statement : bareSql.split(QLatin1Char(';'))) {
        SqlQuery bare(b.s.db(), statement);
        bare.bindAll(binds).exec();
        check += walkBare(bare);
    }
    const double bareS = t.nsecsElapsed() / 1e9;
    std::printf("%d %d %.4f %.4f %.4f %.4f %ld %ld %.0f\n", doc->detailCount, doc->pageCount(), dataS, bareS, renderS, pdfS,
                peak, before, check);
    return 0;
}

int runCase(const QString &file, const Case &c)
{
    BenchSession b(file);
    const long before = peakKb();
    CollectionListings hub(b.s);
    hub.options().chooseType(c.type);
    const ListingFilterInput in = input(c);
    const DetailHeading heading{QStringLiteral("E1"), Desde, Hasta, {}, {}, c.oneClient ? OneClient : QString()};
    const SqlCondition where = hub.filters(c.type, in);
    return timeListing(b, hub, in, heading, listingSql(c, where), where.binds(), before);
}

// ---- The listings without detail, the clients not collected, the client averages, the
// averages of machines and models, the commercial level and the control listings over the
// five years (the clients not collected over two days of the last week; type 12 at one date
// over every machine, with a year of hopper movements each). Bare: the listing's main grouped
// statement walked through Qt; for the listings of a line per collection, every statement the
// listing runs, with its filters ("%W").
struct StatCase {
    const char *name;
    int type;
    void (*set)(ListingOptions &);
    const char *bare;
    const char *desde = nullptr, *hasta = nullptr;   // the period, when not the five years
};
void grouping(ListingOptions &o, int g)
{
    o[QStringLiteral("Agrupar")].value = g;
    o.agruparClick();
}
const StatCase StatCases[] = {
    {"sin detalle por meses", SinDetalle, [](ListingOptions &o) { grouping(o, agrupar::Meses); },
     "SELECT Rec.CodLocal, Rec.Maquina, CAST(strftime('%m', Rec.Fecha) AS INTEGER), SUM(Rec.EurBruto) FROM Recauda AS Rec "
     "LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE Rec.Fecha >= '2025-01-01' AND Rec.Fecha <= '2025-12-31' "
     "GROUP BY 1, 2, 3",
     "01/01/2025", "31/12/2025"},
    {"sin detalle por años", SinDetalle, [](ListingOptions &o) { grouping(o, agrupar::Anyos); },
     "SELECT Rec.CodLocal, substr(Rec.Fecha, 1, 4), SUM(Rec.EurBruto), SUM(Rec.EurLocal), SUM(Rec.EurEmpresa), SUM(Rec.EurTasas) "
     "FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
     "WHERE Rec.Fecha >= '2022-01-01' AND Rec.Fecha <= '2026-12-31' GROUP BY 1, 2"},
    {"sin detalle por máquinas", SinDetalle, [](ListingOptions &o) { grouping(o, agrupar::Maquinas); },
     "SELECT Rec.Maquina, Rec.Modelo, Rec.CodLocal, Cli.Local, Cli.Poblacion, SUM(Rec.EurBruto), SUM(Rec.EurEmpresa), "
     "SUM(Rec.EurTasas), SUM(Rec.EurEmpresa + Rec.EurTasas), SUM(Rec.DiasMedias) FROM Recauda AS Rec "
     "LEFT JOIN Clientes AS Cli ON Cli.Codigo = Rec.CodLocal WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' "
     "GROUP BY Rec.Maquina, Rec.Modelo, Rec.CodLocal, Cli.Local, Cli.Poblacion "
     "ORDER BY SUM(Rec.EurEmpresa + Rec.EurTasas) / SUM(Rec.DiasMedias) DESC"},
    {"sin detalle por zonas", SinDetalle, [](ListingOptions &o) { grouping(o, agrupar::Zonas); },
     "SELECT Rec.Zona, Rec.Recaudador, COUNT(DISTINCT Rec.CodLocal), COUNT(DISTINCT Rec.Maquina), SUM(Rec.EurBruto), "
     "SUM(Rec.EurEmpresa), SUM(Rec.EurTasas), SUM(Rec.Diferencia), SUM(Rec.DiasMedias) FROM Recauda AS Rec "
     "LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' "
     "GROUP BY Rec.Zona, Rec.Recaudador"},
    {"clientes no recaudados", NoRecaudados, nullptr,
     "SELECT Cli.Codigo, Cli.Local, (SELECT MAX(R.Fecha) FROM Recauda AS R WHERE R.CodLocal = Cli.Codigo) FROM Clientes AS Cli "
     "WHERE NOT EXISTS (SELECT 1 FROM Recauda AS Rec WHERE Rec.CodLocal = Cli.Codigo AND Rec.Fecha >= '2025-12-22' "
     "AND Rec.Fecha <= '2025-12-23') ORDER BY Cli.Codigo",
     "22/12/2025", "23/12/2025"},
    {"máquinas no recaudadas", NoRecaudados, [](ListingOptions &o) { o[QStringLiteral("CheckMaqNoRec")].value = true; },
     "SELECT Maq.Local, Cli.Local, Maq.Codigo, Maq.Modelo, (SELECT MAX(R.Fecha) FROM Recauda AS R WHERE R.Maquina = Maq.Codigo) "
     "FROM MAQUINAS AS Maq LEFT JOIN Clientes AS Cli ON Maq.Local = Cli.Codigo WHERE NOT EXISTS (SELECT 1 FROM Recauda AS Rec "
     "WHERE Rec.Maquina = Maq.Codigo AND Rec.Fecha >= '2025-12-22' AND Rec.Fecha <= '2025-12-23') ORDER BY Maq.Local, Maq.Codigo",
     "22/12/2025", "23/12/2025"},
    {"medias de clientes", MediasClientes, nullptr,
     "SELECT Rec.CodLocal, Rec.Maquina, MAX(Cli.Local), SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), "
     "SUM(Rec.DiasMedias) FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
     "WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' GROUP BY Rec.CodLocal, Rec.Maquina"},
    {"medias de máquinas", MediasMaquinas, nullptr,
     "SELECT Rec.Maquina, Rec.Modelo, Rec.CodLocal, Cli.Local, SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), "
     "SUM(Rec.DiasMedias) FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
     "WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' GROUP BY Rec.Maquina, Rec.Modelo, Rec.CodLocal, Cli.Local "
     "ORDER BY SUM(Rec.EurBruto) / SUM(Rec.DiasMedias) DESC"},
    {"medias de máquinas por modelo", MediasMaquinas, [](ListingOptions &o) {
         o[QStringLiteral("ROrdenMediaMaq")].value = 2;
         o.rOrdenMediaMaqClick();
     },
     "SELECT Rec.Maquina, Rec.CodLocal, MAX(Maq.Modelo), SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), "
     "SUM(Rec.DiasMedias) FROM Recauda AS Rec LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina "
     "WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' GROUP BY Rec.Maquina, Rec.CodLocal"},
    {"medias de modelos", MediasModelos, nullptr,
     "SELECT Rec.Modelo, SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), SUM(Rec.DiasMedias), "
     "COUNT(DISTINCT Rec.Maquina) FROM Recauda AS Rec WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' "
     "GROUP BY Rec.Modelo"},
    {"nivel comercial", NivelComercial, nullptr,
     "SELECT Rec.CodLocal, Rec.Maquina, SUM(Rec.EurBruto), SUM(Rec.DiasMedias), MAX(Cli.Local), MAX(Maq.Modelo) "
     "FROM Recauda AS Rec INNER JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina AND Maq.Local = Rec.CodLocal "
     "INNER JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' "
     "GROUP BY Rec.CodLocal, Rec.Maquina ORDER BY Rec.CodLocal, Rec.Maquina"},
    {"totales y diferencias", Diferencias, nullptr,
     "SELECT Rec.CodLocal, Rec.Maquina, SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), SUM(Rec.EurLocal), "
     "SUM(Rec.Diferencia) FROM Recauda AS Rec WHERE Rec.Fecha >= '2021-01-01' AND Rec.Fecha <= '2026-12-31' "
     "GROUP BY Rec.CodLocal, Rec.Maquina ORDER BY Rec.CodLocal, Rec.Maquina"},
    {"fallos y bote por fechas", FallosBote, [](ListingOptions &o) {
         o[QStringLiteral("DetalleRecauda2")].value = true;
         o.detalleRecauda2Click();
     },
     "SELECT Rec.CodLocal, Rec.Fecha, SUM(Rec.EurBruto), SUM(Rec.Picos), SUM(Rec.Bote), SUM(Rec.Varios), SUM(Rec.Ajuste), "
     "SUM(Rec.PicosReal), MAX(Cli.Local) FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
     "WHERE 1 = 1%W GROUP BY Rec.Fecha, Rec.CodLocal ORDER BY Rec.Fecha, Rec.CodLocal;"
     "SELECT M.Fecha, M.CodLocal, M.Maquina, M.Modelo, M.EurBruto, M.Picos, M.Bote, M.Varios, M.Ajuste, M.PicosReal "
     "FROM Recauda AS M INNER JOIN (SELECT Rec.Fecha AS F, Rec.CodLocal AS C FROM Recauda AS Rec LEFT JOIN Clientes AS Cli "
     "ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1%W GROUP BY Rec.Fecha, Rec.CodLocal) AS T ON M.Fecha = T.F AND M.CodLocal = T.C "
     "ORDER BY M.Fecha, M.CodLocal, M.Maquina"},
    {"accesos desde PDA", AccesosPDA, nullptr,
     "SELECT Rec.Fecha, Cli.Local, Rec.CodLocal, Rec.Maquina, Rec.Hora, Rec.EurBruto, Rec.CtrLec1, Rec.CtrAcc1, Rec.CtrAcc2, "
     "Rec.CtrAcc2t FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
     "WHERE 1 = 1%W ORDER BY Rec.Fecha, Rec.CodLocal, Rec.Maquina"},
    {"chequeos y diferencias hopper", HopperDif, nullptr,
     "SELECT X.Maquina, SUM(X.Importe) FROM Hopper AS X LEFT JOIN (SELECT Maquina, MAX(Fecha) AS F FROM Hopper "
     "WHERE Concepto = 'CHEQUEO HOPPER' AND Fecha <= '2026-12-31' GROUP BY Maquina) AS L ON L.Maquina = X.Maquina "
     "WHERE X.Fecha > L.F AND X.Fecha < '2026-12-31' GROUP BY X.Maquina"},
    // Two listings in the order of the clients' names: each date's totals of a client with its
    // machine lines (one year: 17,400 totals, 52,000 lines), and the clients' totals alone.
    {"sin detalle por clientes", SinDetalle, [](ListingOptions &o) { grouping(o, agrupar::Clientes); },
     "SELECT Rec.CodLocal, Cli.Local, Rec.Fecha, SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), SUM(Rec.EurLocal) "
     "FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1%W "
     "GROUP BY Rec.CodLocal, Rec.Fecha, Cli.Local ORDER BY Cli.Local, Rec.CodLocal, Rec.Fecha;"
     "SELECT M.Fecha, M.CodLocal, M.Maquina, M.Modelo, M.EurBruto, M.EurLocal, M.EurEmpresa, M.EurTasas FROM Recauda AS M "
     "INNER JOIN (SELECT Rec.Fecha AS F, Rec.CodLocal AS C FROM Recauda AS Rec LEFT JOIN Clientes AS Cli "
     "ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1%W GROUP BY Rec.Fecha, Rec.CodLocal) AS T ON M.Fecha = T.F AND M.CodLocal = T.C "
     "LEFT JOIN Clientes AS MC ON MC.Codigo = M.CodLocal ORDER BY MC.Local, M.CodLocal, M.Fecha, M.Maquina",
     "01/01/2025", "31/12/2025"},
    {"sin detalle, alfabético", SinDetalle, [](ListingOptions &o) {
         grouping(o, agrupar::Clientes);
         o[QStringLiteral("DetalleRecauda")].value = false;
         o.detalleRecaudaClick();
         o[QStringLiteral("OrdenPor2")].value = 1;
     },
     "SELECT Rec.CodLocal, Cli.Local, SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), SUM(Rec.EurLocal) "
     "FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1%W "
     "GROUP BY Rec.CodLocal, Cli.Local ORDER BY Cli.Local, Rec.CodLocal"},
};
constexpr int StatOffset = 100;

// The stat case's window state and period on a hub.
ListingFilterInput setUpStatCase(CollectionListings &hub, const StatCase &c)
{
    hub.options().chooseType(c.type);
    if (c.set)
        c.set(hub.options());
    ListingFilterInput in;
    in.desdeFecha = c.desde ? QString::fromLatin1(c.desde) : Desde;
    in.hastaFecha = c.hasta ? QString::fromLatin1(c.hasta) : Hasta;
    return in;
}

// The case's bare statements with the listing's own filters written in where "%W" stands.
std::pair<QString, QVariantMap> statBare(CollectionListings &hub, const StatCase &c, const ListingFilterInput &in)
{
    QString sql = QString::fromUtf8(c.bare);
    if (!sql.contains(QLatin1String("%W")))
        return {sql, {}};
    const SqlCondition where = hub.filters(c.type, in);
    return {sql.replace(QStringLiteral("%W"), where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.text()), where.binds()};
}

int runStatCase(const QString &file, const StatCase &c)
{
    BenchSession b(file);
    const long before = peakKb();
    CollectionListings hub(b.s);
    const ListingFilterInput in = setUpStatCase(hub, c);
    const DetailHeading heading{QStringLiteral("E1"), in.desdeFecha, in.hastaFecha, {}, {}, {}};
    const auto [bare, binds] = statBare(hub, c, in);
    return timeListing(b, hub, in, heading, bare, binds, before);
}

// The sqlite3 tool's time and peak for a stat case's bare statements.
std::pair<double, long> statTool(const QString &tool, const QString &file, const StatCase &c)
{
    BenchSession b(file);
    CollectionListings hub(b.s);
    const ListingFilterInput in = setUpStatCase(hub, c);
    const auto [bare, binds] = statBare(hub, c, in);
    return sqliteRun(tool, file, literalSql(bare, binds));
}

// ---- The company window's charts over every year and company (all the collections): the
// monthly chart and the client ranking, beside their grouped statement walked bare.
struct ChartCase {
    const char *name;
    CompanyChart chart;
    const char *bare;
};
const ChartCase ChartCases[] = {
    {"gráfico mensual de empresa", CompanyChart::Meses,
     "SELECT substr(Fecha, 6, 2), SUM(EurBruto), SUM(EurEmpresa), SUM(EurTasas), SUM(DiasMedias), COUNT(DISTINCT Maquina) "
     "FROM Recauda GROUP BY 1"},
    {"ranking de clientes", CompanyChart::Clientes,
     "SELECT Rec.CodLocal, MAX(Cli.Local), SUM(Rec.EurBruto), SUM(Rec.EurEmpresa), SUM(Rec.EurTasas), SUM(Rec.DiasMedias), "
     "COUNT(DISTINCT Rec.Maquina) FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Cli.Codigo = Rec.CodLocal GROUP BY Rec.CodLocal"},
};
constexpr int ChartOffset = 200;

int runChartCase(const QString &file, const ChartCase &c)
{
    Schema schema;
    declareAllTables(schema);
    DbConfig cfg;
    cfg.database = file;
    Database db(QStringLiteral("Graficos"), cfg, &schema);
    db.open();
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    CompanyChartInput in;
    in.importe = QStringLiteral("BRUTA");
    const CompanyChartData data = companyChart(db, c.chart, in);
    const double dataS = t.nsecsElapsed() / 1e9;
    const long peak = peakKb();
    t.restart();
    SqlQuery bare(db, QString::fromUtf8(c.bare));
    bare.exec();
    const double check = walkBare(bare);
    const double bareS = t.nsecsElapsed() / 1e9;
    std::printf("%lld %.4f %.4f %ld %ld %.0f\n", static_cast<long long>(data.labels.size()), dataS, bareS, peak, before, check);
    return 0;
}

// Any case's listing made and its page dump written to a file, so two builds can be compared.
int dumpCase(const QString &file, int n, const QString &out, const QString &desde, const QString &hasta)
{
    BenchSession b(file);
    CollectionListings hub(b.s);
    ListingFilterInput in;
    DetailHeading heading{QStringLiteral("E1"), Desde, Hasta, {}, {}, {}};
    if (n >= StatOffset) {
        in = setUpStatCase(hub, StatCases[std::clamp(n - StatOffset, 0, int(std::size(StatCases)) - 1)]);
        heading.desdeFecha = in.desdeFecha;
        heading.hastaFecha = in.hastaFecha;
    } else {
        const Case &c = Cases[std::clamp(n, 0, 3)];
        hub.options().chooseType(c.type);
        in = input(c);
        heading.local = c.oneClient ? OneClient : QString();
    }
    if (!desde.isEmpty()) {
        in.desdeFecha = heading.desdeFecha = desde;
        in.hastaFecha = heading.hastaFecha = hasta;
    }
    const auto listing = hub.prepare(in, heading);
    if (!listing)
        return 1;
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(listing->render()->dump().toUtf8());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.db"));
    // "stats": only the averages, commercial level and control listings.
    if (argc > 4 && QString::fromLocal8Bit(argv[2]) == QLatin1String("dump"))
        return dumpCase(file, std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]),
                        argc > 6 ? QString::fromLocal8Bit(argv[5]) : QString(), argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString());
    const bool statsOnly = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("stats");
    if (argc > 2 && !statsOnly && std::atoi(argv[2]) >= ChartOffset)
        return runChartCase(file, ChartCases[std::clamp(std::atoi(argv[2]) - ChartOffset, 0, int(std::size(ChartCases)) - 1)]);
    if (argc > 2 && !statsOnly && std::atoi(argv[2]) >= StatOffset)
        return runStatCase(file, StatCases[std::clamp(std::atoi(argv[2]) - StatOffset, 0, int(std::size(StatCases)) - 1)]);
    if (argc > 2 && !statsOnly)
        return runCase(file, Cases[std::clamp(std::atoi(argv[2]), 0, 3)]);

    Schema schema;
    declareAllTables(schema);
    {
        const auto db = openBenchDatabase(file, schema);
        QElapsedTimer t;
        t.start();
        buildIfEmpty(*db);
        addListingClientsAndMachines(*db);
        addHopperYear(*db);
        std::printf("database: %lld collections, ready in %.1f s; one client: %s\n",
                    scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong(), t.elapsed() / 1000.0,
                    qPrintable(OneClient));
    }

    // The sqlite3 tool first: its peak is its own.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    std::vector<std::pair<double, long>> tool_, statTool_;
    if (tool.isEmpty() || statsOnly) {
        std::printf("sqlite3 tool not installed: no bare-SQL figures\n");
    } else {
        const double start = sqliteRun(tool, file, QStringLiteral("SELECT 1")).first;
        for (const Case &c : Cases) {
            const SqlCondition where = [&] {
                DbConfig cfg;
                cfg.database = file;
                Database db(QStringLiteral("Condicion"), cfg, &schema);
                db.open();
                ListingFilters f(db, input(c));
                SqlCondition w;
                f.fechas(w);
                f.estandar(w);
                return w;
            }();
            auto r = sqliteRun(tool, file, literalSql(listingSql(c, where), where.binds()));
            r.first = std::max(0.0, r.first - start);
            tool_.push_back(r);
        }
        for (const StatCase &c : StatCases) {
            auto r = statTool(tool, file, c);
            r.first = std::max(0.0, r.first - start);
            statTool_.push_back(r);
        }
        std::printf("sqlite3 start-up (taken off its figures): %.3f s\n", start);
    }

    std::printf("\n%-30s %7s %6s %8s %8s %8s %8s %8s %9s %9s\n", "", "rows", "pages", "data s", "Qt SQL s", "sqlite3 s",
                "render s", "PDF s", "peak MiB", "sqlite3 MiB");
    for (int i = 0; i < (statsOnly ? 0 : 4); ++i) {
        QProcess p;
        p.start(app.applicationFilePath(), {file, QString::number(i)});
        p.waitForFinished(-1);
        const QStringList o = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (o.size() < 8) {
            std::printf("%s failed\n", Cases[i].name);
            return 1;
        }
        const bool hasTool = size_t(i) < tool_.size();
        std::printf("%-30s %7d %6d %8.3f %8.3f %8s %8.3f %8.3f %9.1f %9s\n", Cases[i].name, o[0].toInt(), o[1].toInt(),
                    o[2].toDouble(), o[3].toDouble(), hasTool ? qPrintable(QString::number(tool_[size_t(i)].first, 'f', 3)) : "-",
                    o[4].toDouble(), o[5].toDouble(), o[6].toDouble() / 1024.0,
                    hasTool ? qPrintable(QString::number(tool_[size_t(i)].second / 1024.0, 'f', 1)) : "-");
    }
    // The averages, commercial level and control listings (each in a process of its own).
    for (int i = 0; i < int(std::size(StatCases)); ++i) {
        QProcess p;
        p.start(app.applicationFilePath(), {file, QString::number(StatOffset + i)});
        p.waitForFinished(-1);
        const QStringList o = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (o.size() < 8) {
            std::printf("%s failed\n", StatCases[i].name);
            return 1;
        }
        const bool hasTool = size_t(i) < statTool_.size();
        std::printf("%-30s %7d %6d %8.3f %8.3f %8s %8.3f %8.3f %9.1f %9s\n", StatCases[i].name, o[0].toInt(), o[1].toInt(),
                    o[2].toDouble(), o[3].toDouble(), hasTool ? qPrintable(QString::number(statTool_[size_t(i)].first, 'f', 3)) : "-",
                    o[4].toDouble(), o[5].toDouble(), o[6].toDouble() / 1024.0,
                    hasTool ? qPrintable(QString::number(statTool_[size_t(i)].second / 1024.0, 'f', 1)) : "-");
    }
    // The company charts (each in a process of its own).
    std::printf("\n%-30s %7s %8s %8s %9s\n", "", "points", "data s", "Qt SQL s", "peak MiB");
    for (int i = 0; i < int(std::size(ChartCases)); ++i) {
        QProcess p;
        p.start(app.applicationFilePath(), {file, QString::number(ChartOffset + i)});
        p.waitForFinished(-1);
        const QStringList o = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (o.size() < 5) {
            std::printf("%s failed\n", ChartCases[i].name);
            return 1;
        }
        std::printf("%-30s %7d %8.3f %8.3f %9.1f\n", ChartCases[i].name, o[0].toInt(), o[1].toDouble(), o[2].toDouble(),
                    o[3].toDouble() / 1024.0);
    }
    std::printf("\ndata: the listing made (query, joins, previous counters, each line's figures); Qt SQL: the same\n"
                "statement walked bare; peak: the whole process, before-the-listing included\n");
    return 0;
}
