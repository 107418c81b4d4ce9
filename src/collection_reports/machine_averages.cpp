#include "machine_averages.h"

#include "average_listings.h"
#include "average_report_style.h"
#include "listing_layout.h"
#include "platform/database.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "platform/sql_dialect.h"

namespace ravelmon::collection_reports {

using namespace report;
using namespace parts;

namespace {

const TableDef &auxMediasTable()
{
    static const TableDef t = [] {
        TableDef d(QStringLiteral("AuxMedias"));
        d.text(QStringLiteral("Maquina"), 4).text(QStringLiteral("CodLocal"), 5).text(QStringLiteral("Modelo"), 30)
            .money(QStringLiteral("T1")).money(QStringLiteral("T2")).money(QStringLiteral("T3"))
            .floating(QStringLiteral("T4")).money(QStringLiteral("T5"));
        return d;
    }();
    return t;
}

const QString AvgFrom = QStringLiteral(" FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo");
const QString AvgSums = QStringLiteral("SUM(Rec.EurBruto) AS T1, SUM(Rec.EurTasas) AS T2, SUM(Rec.EurEmpresa) AS T3, "
                                       "SUM(Rec.DiasMedias) AS T4");

Money dbMoney(const QVariant &v) { return Money::fromDb(v); }
QVariant asVariant(Money v) { return QVariant::fromValue(v); }

} // namespace

SqlCondition dailyAverageBounds(Money desde, Money hasta)
{
    SqlCondition c;
    const QString avg = QStringLiteral("SUM(Rec.EurBruto) / SUM(Rec.DiasMedias)");
    if (desde != Money())
        c.add(avg + QStringLiteral(" >= ?"), {SqlQuery::toDb(asVariant(desde))});
    if (hasta != Money())
        c.add(avg + QStringLiteral(" <= ?"), {SqlQuery::toDb(asVariant(hasta))});
    return c;
}

Money dailyGross(Money t1, double t4) { return t4 > 0 ? t1 / t4 : Money(); }
Money dailyNet(Money t2, Money t3, double t4) { return dailyGross(t2 + t3, t4); }

QString stars(Money weekly)
{
    int n = 1;
    for (int bound : {200, 300, 400, 500})
        if (weekly > Money::fromInt(bound))
            ++n;
    return QString(n, QLatin1Char('*'));
}

// ---------------------------------------------------------------------------------------------

void AuxMedias::clear()
{
    QString create = db_.dialect().createTemporaryTable(auxMediasTable());
    create.replace(QStringLiteral("CREATE TEMPORARY TABLE"), QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS"));
    execute(db_, create);
    execute(db_, QStringLiteral("DELETE FROM AuxMedias"));
}

void AuxMedias::fillMachines(const SqlCondition &where, const SqlCondition &having, const ModelChoice &models)
{
    clear();
    SqlCondition c;
    c.add(where);
    if (!models.modelo.isEmpty())
        c.add(QStringLiteral("Maq.Modelo = ?"), {models.modelo});
    else if (models.picked)
        c.add(QStringLiteral("Maq.Modelo IN (SELECT Codigo FROM ModelAux)"));
    execute(db_,
            QStringLiteral("INSERT INTO AuxMedias (Maquina, CodLocal, Modelo, T1, T2, T3, T4, T5) "
                           "SELECT Rec.Maquina, Rec.CodLocal, MAX(Maq.Modelo), ") + AvgSums
                + QStringLiteral(", SUM(Rec.EurBruto) / NULLIF(SUM(Rec.DiasMedias), 0)") + AvgFrom
                + QStringLiteral(" LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina WHERE 1 = 1") + andWhere(c)
                + QStringLiteral(" GROUP BY Rec.Maquina, Rec.CodLocal") + havingClause(having),
            bindsWithHaving(c, having));
}

void AuxMedias::fillClientLevels(const SqlCondition &where)
{
    clear();
    execute(db_,
            QStringLiteral("INSERT INTO AuxMedias (Maquina, CodLocal, Modelo, T1, T2, T3, T4, T5) "
                           "SELECT '', Rec.CodLocal, '', SUM(Rec.EurBruto) / NULLIF(SUM(Rec.DiasMedias), 0) * 7 * MAX(N.Cuantas), "
                           "MAX(N.Cuantas), 0, SUM(Rec.DiasMedias), SUM(Rec.EurBruto) / NULLIF(SUM(Rec.DiasMedias), 0)")
                + AvgFrom
                + QStringLiteral(" LEFT JOIN (SELECT Local, COUNT(Codigo) AS Cuantas FROM MAQUINAS GROUP BY Local) AS N "
                                 "ON N.Local = Rec.CodLocal WHERE 1 = 1")
                + andWhere(where) + QStringLiteral(" GROUP BY Rec.CodLocal"),
            where.binds());
}

namespace {
AuxMedias::Row auxRow(const SqlQuery &q)
{
    AuxMedias::Row r;
    r.maquina = q.value(0).toString();
    r.codLocal = q.value(1).toString();
    r.modelo = q.value(2).toString();
    r.t1 = dbMoney(q.value(3));
    r.t2 = dbMoney(q.value(4));
    r.hasT2 = !q.value(4).isNull();
    r.t3 = dbMoney(q.value(5));
    r.t4 = q.value(6).toDouble();
    return r;
}
} // namespace

std::vector<AuxMedias::Row> AuxMedias::rows() const
{
    SqlQuery q(db_, QStringLiteral("SELECT Maquina, CodLocal, Modelo, T1, T2, T3, T4 FROM AuxMedias ORDER BY Modelo, Maquina, CodLocal"));
    q.exec(QStringLiteral("Medias de máquinas"));
    std::vector<Row> out;
    while (q.next())
        out.push_back(auxRow(q));
    return out;
}

std::optional<AuxMedias::Row> AuxMedias::client(const QString &codLocal) const
{
    SqlQuery q(db_, QStringLiteral("SELECT Maquina, CodLocal, Modelo, T1, T2, T3, T4 FROM AuxMedias WHERE CodLocal = :c"));
    q.bind(QStringLiteral(":c"), codLocal).exec(QStringLiteral("Nivel comercial del cliente"));
    if (!q.next())
        return std::nullopt;
    return auxRow(q);
}

// ---------------------------------------------------------------------------------------------

namespace {

const QString AveragesTitle = QStringLiteral("Listado de Medias de Máquinas y Modelos");

HeadingStyle styleCL() { return {true, HeadingStyle::Local, false}; }

// The machine lines, tinted in " Informe", and "TOTALES" of the lines printed so far at the
// foot of every page.
void linesAndRunningTotals(Layout &lay, const std::vector<Col> &cols, const Scheme &sc)
{
    columnValues(lay.detail, cols, sc);
    lay.detail.height = 4;
    if (!sc.listado)
        averages::alternateTint(lay, lay.detail, averages::PeriodTint);
    lay.pageFooter.text(0, 0.5, 40, 4, QStringLiteral("TOTALES"), bold(7));
    columnSums(lay.pageFooter, cols, {"T1", "T2", "T3", "T5", "T6"});
    footerUnderTotals(lay);
}

} // namespace

TFLisRecauda7b::TFLisRecauda7b(Session &s, const SqlCondition &where, const SqlCondition &having, const ListingHeading &h,
                               const AverageOptions &o)
    : CollectionListing(s, AveragesTitle)
{
    const QString client = o.difCliente ? QStringLiteral(", Rec.CodLocal, Cli.Local") : QString();
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.Maquina AS Maquina, Rec.Modelo AS Modelo%1, %2%3 WHERE 1 = 1%4 "
                                      "GROUP BY Rec.Maquina, Rec.Modelo%1%5 ORDER BY %6 DESC, Rec.Maquina%1")
                           .arg(client, AvgSums, AvgFrom, andWhere(where), havingClause(having),
                                o.neta ? QStringLiteral("(SUM(Rec.EurTasas) + SUM(Rec.EurEmpresa)) / SUM(Rec.DiasMedias)")
                                       : QStringLiteral("SUM(Rec.EurBruto) / SUM(Rec.DiasMedias)")));
    q.bindAll(bindsWithHaving(where, having)).exec(QStringLiteral("Medias de máquinas"));
    while (q.next()) {
        const Money t1 = dbMoney(q.value(QStringLiteral("T1"))), t2 = dbMoney(q.value(QStringLiteral("T2"))),
                    t3 = dbMoney(q.value(QStringLiteral("T3")));
        const double t4 = q.value(QStringLiteral("T4")).toDouble();
        QVariantMap r{{QStringLiteral("Maquina"), q.value(0)}, {QStringLiteral("Modelo"), q.value(1)},
                      {QStringLiteral("T1"), asVariant(t1)}, {QStringLiteral("T2"), asVariant(t2)}, {QStringLiteral("T3"), asVariant(t3)},
                      {QStringLiteral("T4"), t4}, {QStringLiteral("T5"), asVariant(dailyGross(t1, t4))},
                      {QStringLiteral("T6"), asVariant(dailyNet(t2, t3, t4))}};
        if (o.difCliente)
            r.insert(QStringLiteral("NomCli"), q.value(3));
        source_.add(std::move(r));
    }
    lay_.setSource(&source_);
    const Scheme sc{o.listado};
    std::vector<Col> cols = {
        {"Máquina", "Maquina", 0, 12, Align::Left, Format::Text},
        {"Bruto ", "T1", 63, 18, Align::Right, Format::Money},
        {"Gastos ", "T2", 82, 16, Align::Right, Format::Money},
        {"Empresa ", "T3", 99, 18, Align::Right, Format::Money},
        {"Días", "T4", 118, 9, Align::Right, Format::Integer},
        {" Modelo", "Modelo", 128, 26, Align::Left, Format::Text},
        {"Bruta  ", "T5", 155, 17, Align::Right, Format::Money},
        {"Neta ", "T6", 173, 17, Align::Right, Format::Money},
    };
    if (o.difCliente)
        cols.push_back({" Local", "NomCli", 13, 49, Align::Left, Format::Text});
    else
        // Without clients the model takes their room.
        cols[5] = {" Modelo", "Modelo", 13, 49, Align::Left, Format::Text};
    double y = averages::averagesHeading(lay_, currentCompanyName(s), QStringLiteral("Medias de Máquinas"), h, styleCL(), false);
    overColumns(lay_.pageHeader, y + 1, cols, "T1", "T4", QStringLiteral("Recaudación"), sc);
    overColumns(lay_.pageHeader, y + 1, cols, "T5", "T6", QStringLiteral("Media diaria"), sc);
    headings(lay_.pageHeader, y + 4, cols, sc);
    lay_.pageHeader.height = y + 8;
    linesAndRunningTotals(lay_, cols, sc);
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda7::TFLisRecauda7(Session &s, const ListingHeading &h, const AverageOptions &o)
    : CollectionListing(s, AveragesTitle)
{
    SqlQuery q(s.db(), QStringLiteral("SELECT A.Maquina, A.CodLocal, A.Modelo, A.T1, A.T2, A.T3, A.T4, Maq.Tipo, Maq.Permiso, "
                                      "Maq.Margen, Cli.Local, %1 FROM AuxMedias AS A "
                                      "LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = A.Maquina "
                                      "LEFT JOIN Clientes AS Cli ON Cli.Codigo = A.CodLocal ORDER BY A.Modelo, A.Maquina, A.CodLocal")
                           .arg(averages::uninstalledMark(QStringLiteral("A.CodLocal"), QStringLiteral("A.Maquina"))));
    q.exec(QStringLiteral("Medias de máquinas por modelo"));
    while (q.next()) {
        const Money t1 = dbMoney(q.value(3)), t2 = dbMoney(q.value(4)), t3 = dbMoney(q.value(5));
        const double t4 = q.value(6).toDouble();
        source_.add({{QStringLiteral("Maquina"), q.value(0)}, {QStringLiteral("Modelo"), q.value(2)},
                     {QStringLiteral("T1"), asVariant(t1)}, {QStringLiteral("T2"), asVariant(t2)}, {QStringLiteral("T3"), asVariant(t3)},
                     {QStringLiteral("T4"), t4}, {QStringLiteral("T5"), asVariant(dailyGross(t1, t4))},
                     {QStringLiteral("T6"), asVariant(dailyNet(t2, t3, t4))}, {QStringLiteral("Tipo"), q.value(7)},
                     {QStringLiteral("Permiso"), q.value(8)}, {QStringLiteral("Margen"), q.value(9)},
                     {QStringLiteral("NomCli"), q.value(10)},
                     {QStringLiteral("Marca"), q.value(11)}});
    }
    lay_.setSource(&source_);
    const Scheme sc{o.listado};
    static const std::vector<Col> cols = {
        {"Máq.", "Maquina", 0, 9, Align::Left, Format::Text},
        {"Tipo", "Tipo", 10, 6, Align::Left, Format::Text},
        {"Permiso", "Permiso", 17, 17, Align::Left, Format::Text},
        {"Margen", "Margen", 35, 9, Align::Right, Format::Integer},
        {" Local", "NomCli", 45, 38, Align::Left, Format::Text},
        {"Bruto ", "T1", 84, 17, Align::Right, Format::Money},
        {"Gastos ", "T2", 102, 15, Align::Right, Format::Money},
        {"Empresa ", "T3", 118, 17, Align::Right, Format::Money},
        {"Días", "T4", 136, 8, Align::Right, Format::Integer},
        {"Bruta  ", "T5", 145, 18, Align::Right, Format::Money},
        {"Neta ", "T6", 164, 18, Align::Right, Format::Money},
        {"-", "Marca", 184, 4, Align::Center, Format::Text},
    };
    double y = averages::averagesHeading(lay_, currentCompanyName(s), QStringLiteral("Medias de Máquinas por Modelo"), h,
                                         styleCL(), true);
    overColumns(lay_.pageHeader, y + 3, cols, "T1", "T4", QStringLiteral("Recaudación"), sc);
    overColumns(lay_.pageHeader, y + 3, cols, "T5", "T6", QStringLiteral("Media diaria"), sc);
    headings(lay_.pageHeader, y + 6, cols, sc);
    lay_.pageHeader.height = y + 10;

    Group &g = lay_.addGroup(QStringLiteral("Modelo"));
    g.header.text(0, 0.5, 20, 4, QStringLiteral(" Modelo"), bold(8));
    g.header.field(20, 0.5, 100, 4, QStringLiteral("Modelo"), Format::Text, Align::Left, bold(8));
    g.header.height = 5;
    g.header.onPrint = averages::breakBeyond;
    g.footer.text(0, 0.5, 44, 4, QStringLiteral("TOTALES MODELO   "), bold(7));
    columnSums(g.footer, cols, {"T1", "T2", "T3", "T5", "T6"});
    g.footer.hline(0);
    g.footer.height = 6;

    linesAndRunningTotals(lay_, cols, sc);
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda8::TFLisRecauda8(Session &s, const SqlCondition &where, const SqlCondition &having, const ListingHeading &h,
                             const ChartPicture &picture)
    : CollectionListing(s, AveragesTitle)
{
    // The mean prize percentage of collections that have one; none: 0.
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.Modelo AS Modelo, %1, "
                                      "CASE WHEN COUNT(Rec.Premios) > 0 THEN SUM(Rec.Premios) / COUNT(Rec.Premios) ELSE 0 END AS T5, "
                                      "COUNT(DISTINCT Rec.Maquina) AS T6%2 WHERE 1 = 1%3 GROUP BY Rec.Modelo%4 "
                                      "ORDER BY SUM(Rec.EurBruto) / SUM(Rec.DiasMedias) DESC, Rec.Modelo")
                           .arg(AvgSums, AvgFrom, andWhere(where), havingClause(having)));
    q.bindAll(bindsWithHaving(where, having)).exec(QStringLiteral("Medias de modelos"));
    while (q.next()) {
        const Money t1 = dbMoney(q.value(QStringLiteral("T1"))), t2 = dbMoney(q.value(QStringLiteral("T2"))),
                    t3 = dbMoney(q.value(QStringLiteral("T3")));
        const double t4 = q.value(QStringLiteral("T4")).toDouble();
        const Money t7 = dailyGross(t1, t4);
        source_.add({{QStringLiteral("Modelo"), q.value(0)}, {QStringLiteral("T1"), asVariant(t1)}, {QStringLiteral("T2"), asVariant(t2)},
                     {QStringLiteral("T3"), asVariant(t3)}, {QStringLiteral("T4"), t4},
                     {QStringLiteral("T5"), qRound64(q.value(QStringLiteral("T5")).toDouble())},
                     {QStringLiteral("T6"), q.value(QStringLiteral("T6")).toInt()}, {QStringLiteral("T7"), asVariant(t7)},
                     {QStringLiteral("Neta"), asVariant(dailyNet(t2, t3, t4))}});
        points_.push_back({q.value(0).toString(), t7.toDouble()});
    }
    lay_.setSource(&source_);
    const Scheme sc{false};
    static const std::vector<Col> cols = {
        {"Modelo", "Modelo", 0, 38, Align::Left, Format::Text},
        {"Máquinas", "T6", 39, 13, Align::Right, Format::Integer},
        {"Bruto ", "T1", 53, 18, Align::Right, Format::Money},
        {"Gastos ", "T2", 72, 16, Align::Right, Format::Money},
        {"Empresa ", "T3", 89, 18, Align::Right, Format::Money},
        {"  Promedio Premios", "T5", 108, 22, Align::Right, Format::Integer},
        {"Días", "T4", 131, 10, Align::Right, Format::Integer},
        {"Bruta  ", "T7", 142, 23, Align::Right, Format::Money},
        {"Neta ", "Neta", 166, 24, Align::Right, Format::Money},
    };
    // The heading and the column titles open the listing; the pages after it carry rows only.
    Band &t = lay_.titleBand;
    t.printableWidth = lay_.printableWidth();
    t.text(0, 0, 95, 5, currentCompanyName(s), bold(10));
    t.text(0, 4.5, lay_.printableWidth(), 6, QStringLiteral("Medias de Modelos"), bold(11), Align::Center);
    double y = 10.5;
    for (const QString &l : listingHeadingLines(h, {false, HeadingStyle::Local, false})) {
        t.text(0, y, lay_.printableWidth(), 3, l, plain(7.5));
        y += 3;
    }
    overColumns(t, y + 1, cols, "T1", "T3", QStringLiteral("Recaudación"), sc);
    overColumns(t, y + 1, cols, "T4", "Neta", QStringLiteral("Media diaria Máquina"), sc);
    headings(t, y + 4, cols, sc);
    t.height = y + 8;
    columnValues(lay_.detail, cols, sc);
    lay_.detail.height = 4;

    Band &sm = lay_.summary;
    sm.text(0, 0.5, 38, 4, QStringLiteral("TOTALES"), bold(7));
    columnSums(sm, cols, {"T6", "T1", "T2", "T3", "T7", "Neta"});
    sm.hline(0);
    sm.height = 6;
    if (picture && !points_.empty()) {
        const double w = lay_.printableWidth();
        const QSizeF size(w, 95);
        Band pie;
        pie.picture(0, 2, w, size.height(), picture(ChartKind::Pie, QStringLiteral("MEDIA DIARIA RACAUDACION  DE MODELOS"), points_, size));
        pie.height = size.height() + 4;
        Band bar;
        bar.picture(0, 2, w, size.height(), picture(ChartKind::Bar, QStringLiteral("MEDIA DIARIA DE MODELOS"), points_, size));
        bar.height = size.height() + 4;
        sm.child(std::move(pie)).child(std::move(bar));
    }
    lay_.addStandardFooter();
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda9::TFLisRecauda9(Session &s, const SqlCondition &where, const ListingHeading &h, const AverageOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones"))
{
    // Only machines installed today where they were collected, at clients that exist.
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.CodLocal AS CodLocal, Rec.Maquina AS Maquina, SUM(Rec.EurBruto) AS T1, "
                                      "SUM(Rec.DiasMedias) AS T4, MAX(Cli.Local) AS NomCli, MAX(Maq.Modelo) AS Modelo, "
                                      "MAX(A.T1) AS CliT1, MAX(A.T2) AS CliT2 FROM Recauda AS Rec "
                                      "INNER JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina AND Maq.Local = Rec.CodLocal "
                                      "INNER JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
                                      "LEFT JOIN AuxMedias AS A ON A.CodLocal = Rec.CodLocal WHERE 1 = 1%1 "
                                      "GROUP BY Rec.CodLocal, Rec.Maquina ORDER BY Rec.CodLocal, Rec.Maquina")
                           .arg(andWhere(where)));
    q.bindAll(where.binds()).exec(QStringLiteral("Nivel comercial de clientes"));
    auto sumT1 = std::make_shared<Money>();
    auto sumT4 = std::make_shared<double>(0);
    while (q.next()) {
        const Money t1 = dbMoney(q.value(2)), cliT1 = dbMoney(q.value(6)), cliT2 = dbMoney(q.value(7));
        const double t4 = q.value(3).toDouble();
        const Money weekly = dailyGross(t1, t4) * 7.0;
        const Money perMachine = cliT2 > Money() ? cliT1 / cliT2 : Money();
        source_.add({{QStringLiteral("CodLocal"), q.value(0)}, {QStringLiteral("Maquina"), q.value(1)},
                     {QStringLiteral("T1"), asVariant(t1)}, {QStringLiteral("T4"), t4}, {QStringLiteral("NomCli"), q.value(4)},
                     {QStringLiteral("Modelo"), q.value(5)}, {QStringLiteral("Semanal"), asVariant(weekly)},
                     {QStringLiteral("Nivel"), q.value(6).isNull() ? QVariant() : asVariant(cliT1)},
                     {QStringLiteral("NivelEstrellas"), stars(perMachine)}, {QStringLiteral("Estrellas"), stars(weekly)}});
        *sumT1 += t1;
        *sumT4 += t4;
    }
    lay_.setSource(&source_);
    const Scheme sc{o.listado};
    double y = averages::averagesHeading(lay_, currentCompanyName(s), QStringLiteral("Nivel Comercial de Clientes"), h,
                                         styleCL(), false);
    const std::vector<Col> heads = {
        {"Máquinas actuales", "", 10, 60, Align::Left, Format::Text},
        {"M. Semanal", "", 150, 40, Align::Right, Format::Text},
    };
    headings(lay_.pageHeader, y + 1, heads, sc);
    lay_.pageHeader.height = y + 5;

    Group &g = lay_.addGroup(QStringLiteral("CodLocal"));
    g.header.field(0, 0.5, 12, 4, QStringLiteral("CodLocal"), Format::Text, Align::Left, bold(8));
    g.header.field(13, 0.5, 100, 4, QStringLiteral("NomCli"), Format::Text, Align::Left, bold(8));
    if (o.mascara)
        g.header.field(150, 0.5, 40, 4, QStringLiteral("NivelEstrellas"), Format::Text, Align::Right, bold(8));
    else
        g.header.field(150, 0.5, 40, 4, QStringLiteral("Nivel"), Format::MoneyEuro, Align::Right, bold(8));
    g.header.height = 5;
    // A client starts a new page lower down than the other averages' blocks.
    g.header.onPrint = [](BandPrint &p) {
        p.newPageBefore = p.top > 270;
        return true;
    };

    Band &d = lay_.detail;
    d.field(10, 0, 12, 4, QStringLiteral("Maquina"), Format::Text, Align::Left, plain(7));
    d.field(23, 0, 60, 4, QStringLiteral("Modelo"), Format::Text, Align::Left, plain(7));
    if (o.mascara)
        d.field(150, 0, 40, 4, QStringLiteral("Estrellas"), Format::Text, Align::Right, plain(7));
    else
        d.field(150, 0, 40, 4, QStringLiteral("Semanal"), Format::MoneyEuro, Align::Right, plain(7));
    for (Item &i : d.items)
        i.background = sc.valueBack();
    d.height = 4;
    // The lines' tint starts white again under every client.
    auto tinted = std::make_shared<bool>(false);
    if (!sc.listado) {
        d.fillOf = [tinted] { return *tinted ? averages::PeriodTint : QColor(Qt::white); };
        d.afterPrint = [tinted](const RowSource *) { *tinted = !*tinted; };
    }
    auto clients = std::make_shared<int>(0);
    lay_.beforePrint = [clients, tinted](Layout &) { *clients = 0, *tinted = false; };
    g.header.afterPrint = [clients, tinted](const RowSource *) { ++*clients, *tinted = false; };

    if (!o.mascara) {
        Band &sm = lay_.summary;
        sm.text(0, 1, 30, 4, QStringLiteral("Núm. Clientes "), bold(7));
        sm.computed(30, 1, 15, 4, [clients] { return QString::number(*clients); }, Align::Left, bold(7));
        sm.text(50, 1, 30, 4, QStringLiteral("Núm. Máquinas "), bold(7));
        sm.count(80, 1, 15, 4, {}, Align::Left, bold(7));
        sm.text(100, 1, 30, 4, QStringLiteral("Media Semanal "), bold(7));
        sm.computed(125, 1, 20, 4, [sumT1, sumT4] { return (dailyGross(*sumT1, *sumT4) * 7.0).toString(true); }, Align::Right,
                    bold(7));
        sm.text(150, 1, 25, 4, QStringLiteral("Media Diaria "), bold(7));
        sm.computed(170, 1, 20, 4, [sumT1, sumT4] { return dailyGross(*sumT1, *sumT4).toString(true); }, Align::Right, bold(7));
        sm.hline(0);
        sm.height = 6;
    }
    lay_.addStandardFooter();
}

} // namespace ravelmon::collection_reports
