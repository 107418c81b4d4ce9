/*
 * Builds collection listings from Recauda left-joined to Clientes: net averages by machine and
 * local, net averages by zone and collector with zone groups, and totals per client, or per client
 * and date, optionally with each collection's machine lines under it. Each constructor runs one
 * aggregate query. The caller's filters go in the WHERE clause, and gross bounds go in a HAVING
 * clause whose binds are renamed so they stay apart from the filters'. Rows are copied into a
 * source with Money values and daily and weekly net averages, and page header, detail, group and
 * summary bands are then laid out over them. Average totals are worked out from the accumulated
 * net and days, not summed from the lines.
 */
#include "average_listings.h"

#include "listing_layout.h"
#include "platform/database.h"
#include "platform/session.h"

namespace ravelmon::collection_reports {

using namespace report;
using namespace parts;

// Gives three heading lines. An empty date shows as EmptyDateText, the collector is always named
// even when empty, and zone and local are added only when set.
QStringList summaryTitleLines(const DetailHeading &h)
{
    const auto date = [](const QString &d) { return isEmptyDateText(d) ? EmptyDateText : d; };
    QString third = QStringLiteral("RECAUDADOR : ") + h.recaudador;
    if (!h.zona.isEmpty())
        third += QStringLiteral("   ZONA : ") + h.zona;
    if (!h.local.isEmpty())
        third += QStringLiteral("   LOCAL : ") + h.local;
    return {QStringLiteral("CONTROL : ") + h.empresa,
            QStringLiteral("PERIODO : DEL ") + date(h.desdeFecha) + QStringLiteral(" AL ") + date(h.hastaFecha), third};
}

// A bound of zero or less sets no condition. Both bounds test the group's summed EurBruto, so they
// belong in a HAVING clause; for example desde 100 and hasta 0 give only "SUM(Rec.EurBruto) >= ?".
SqlCondition grossBounds(Money desde, Money hasta)
{
    SqlCondition c;
    if (desde > Money())
        c.add(QStringLiteral("SUM(Rec.EurBruto) >= ?"), {SqlQuery::toDb(QVariant::fromValue(desde))});
    if (hasta > Money())
        c.add(QStringLiteral("SUM(Rec.EurBruto) <= ?"), {SqlQuery::toDb(QVariant::fromValue(hasta))});
    return c;
}

// The bounds' binds are named apart from the filters'.
QString havingClause(const SqlCondition &having)
{
    if (having.isEmpty())
        return {};
    // The replacement is a plain substring replace, so every ":cv" in the text becomes ":hv";
    // bindsWithHaving renames the keys the same way so text and binds still match.
    QString h = having.text();
    h.replace(QStringLiteral(":cv"), QStringLiteral(":hv"));
    return QStringLiteral(" HAVING ") + h;
}

QVariantMap bindsWithHaving(const SqlCondition &where, const SqlCondition &having)
{
    // Filter binds keep their names; the renamed HAVING binds cannot overwrite them unless a
    // filter key already uses ":hv".
    QVariantMap b = where.binds();
    const QVariantMap h = having.binds();
    for (auto it = h.begin(); it != h.end(); ++it)
        b.insert(QString(it.key()).replace(QStringLiteral(":cv"), QStringLiteral(":hv")), it.value());
    return b;
}

namespace {

// The net is the company's share plus fees, EurEmpresa + EurTasas; ndias is the sum of DiasMedias
// that every average divides by.
const QString Sums = QStringLiteral("SUM(Rec.EurBruto) AS eurbruto, SUM(Rec.EurEmpresa) AS eurempresa, SUM(Rec.EurTasas) AS eurtasas, "
                                    "SUM(Rec.EurEmpresa + Rec.EurTasas) AS eurneto, SUM(Rec.DiasMedias) AS ndias");
// Best daily net average first; lines without days last.
const QString ByAverage = QStringLiteral(" ORDER BY CASE WHEN SUM(Rec.DiasMedias) > 0 THEN 0 ELSE 1 END, "
                                         "SUM(Rec.EurEmpresa + Rec.EurTasas) / SUM(Rec.DiasMedias) DESC");

QString clauses(const SqlCondition &where, const SqlCondition &having, const QString &group)
{
    // "WHERE 1 = 1" lets the filter text be added with AND whether or not any filter exists. The
    // left join keeps collections whose local has no client row, with an empty name and town.
    QString sql = QStringLiteral(" FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1");
    if (!where.isEmpty())
        sql += QStringLiteral(" AND ") + where.text();
    // SQL needs this order: GROUP BY, then HAVING, then ORDER BY.
    return sql + QStringLiteral(" GROUP BY ") + group + havingClause(having) + ByAverage;
}

Money m(const QVariant &v) { return Money::fromDb(v); }

// The net's daily and weekly averages of a line or a total.
void averages(QVariantMap &r, Money neto, double dias)
{
    // The weekly value is seven times whatever netDailyAverage gives, so a daily 12.50 becomes
    // 87.50 weekly.
    const Money mdia = netDailyAverage(neto, dias);
    r.insert(QStringLiteral("mdia"), QVariant::fromValue(mdia));
    r.insert(QStringLiteral("msem"), QVariant::fromValue(mdia * 7.0));
}

// A total's average divides the summed net by the summed days, so lines of 100 over 10 days and
// 300 over 10 days average as 400 over 20, not as the mean of the two line averages.
struct Totals {
    Money neto;
    double dias = 0;
    QString text(bool weekly) const
    {
        const Money d = netDailyAverage(neto, dias);
        return (weekly ? d * 7.0 : d).toString();
    }
};

// Every column, text or amount, becomes a detail field at its own x and width, 4 high, in the
// given font.
void amountColumns(Band &b, const std::vector<Col> &cols, Font f)
{
    for (const Col &c : cols)
        b.field(c.x, 0, c.w, 4, QLatin1String(c.field), c.format, c.align, f);
}

// Only columns whose field is in the list get a running sum, placed in column order; msem and mdia
// are never summed here and are left to averageTotals.
void sums(Band &b, const std::vector<Col> &cols, std::initializer_list<const char *> fields)
{
    for (const Col &c : cols)
        for (const char *f : fields)
            if (QLatin1String(c.field) == QLatin1String(f))
                b.sum(c.x, 0.5, c.w, 4, QLatin1String(f), c.format, c.align, bold(7));
}

// The computed text calls totals() each time the field is drawn, so it shows whatever the Totals
// hold at print time.
void averageTotals(Band &b, const std::vector<Col> &cols, std::function<Totals()> totals)
{
    for (const Col &c : cols) {
        const QLatin1String f(c.field);
        if (f == QLatin1String("msem") || f == QLatin1String("mdia")) {
            const bool weekly = f == QLatin1String("msem");
            b.computed(c.x, 0.5, c.w, 4, [totals, weekly] { return totals().text(weekly); }, c.align, bold(7));
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFLisRecMediaMaq::TFLisRecMediaMaq(Session &s, const SqlCondition &where, const SqlCondition &having, const DetailHeading &heading)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones"))
{
    // One line per machine, model and local, with the client's name and town in the grouping so
    // they can be selected. The gross bounds apply to each such line.
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.Maquina AS maquina, Rec.Modelo AS modelo, Rec.CodLocal AS codlocal, "
                                      "Cli.Local AS nomcli, Cli.Poblacion AS poblacion, ")
                           + Sums + clauses(where, having, QStringLiteral("Rec.Maquina, Rec.Modelo, Rec.CodLocal, Cli.Local, Cli.Poblacion")));
    // The HAVING text was renamed by clauses, so the binds have to come from bindsWithHaving to
    // match it.
    q.bindAll(bindsWithHaving(where, having)).exec(QStringLiteral("Listado de recaudaciones por máquinas"));
    // Held by a shared pointer because the summary's lambda keeps a copy of it after the
    // constructor returns.
    auto total = std::make_shared<Totals>();
    while (q.next()) {
        QVariantMap r;
        for (const char *f : {"maquina", "modelo", "codlocal", "nomcli", "poblacion"})
            r.insert(QLatin1String(f), q.value(QLatin1String(f)));
        for (const char *f : {"eurbruto", "eurempresa", "eurtasas", "eurneto"})
            r.insert(QLatin1String(f), QVariant::fromValue(m(q.value(QLatin1String(f)))));
        const double dias = q.value(QStringLiteral("ndias")).toDouble();
        r.insert(QStringLiteral("ndias"), dias);
        averages(r, m(q.value(QStringLiteral("eurneto"))), dias);
        // A line with zero days still adds its net to the total, so lines of 100 over 10 days and
        // 50 over 0 days give a total average of 150 over 10.
        total->neto += m(q.value(QStringLiteral("eurneto")));
        total->dias += dias;
        source_.add(std::move(r));
    }
    lay_.setSource(&source_);
    lay_.setLandscape();
    static const std::vector<Col> cols = {
        {" Cód.", "maquina", 0, 10, Align::Left, Format::Text},
        {" Modelo", "modelo", 11, 40, Align::Left, Format::Text},
        {" Local", "nomcli", 52, 55, Align::Left, Format::Text},
        {" Población", "poblacion", 108, 35, Align::Left, Format::Text},
        {"Bruto ", "eurbruto", 144, 19, Align::Right, Format::Money},
        {"Empresa ", "eurempresa", 164, 19, Align::Right, Format::Money},
        {"Gastos ", "eurtasas", 184, 17, Align::Right, Format::Money},
        {"Neto ", "eurneto", 202, 19, Align::Right, Format::Money},
        {"Días", "ndias", 222, 10, Align::Right, Format::Integer},
        {"Semanal ", "msem", 233, 19, Align::Right, Format::Money},
        {"Diaria ", "mdia", 253, 19, Align::Right, Format::Money},
    };
    const Scheme sc{false};
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Listado de Recaudaciones"), summaryTitleLines(heading));
    lay_.pageHeader.text(0, y, lay_.printableWidth(), 3.5, QStringLiteral("ORDENADO POR: MEDIA NETA "), bold(8));
    // "Media Neta" spans from 233 to 272, over the weekly column at 233 and the daily column that
    // ends at 272.
    lay_.pageHeader.text(233, y + 3.5, 39, 3, QStringLiteral("Media Neta"), bold(7), Align::Center);
    headings(lay_.pageHeader, y + 6.5, cols, sc);
    lay_.pageHeader.height = y + 10.5;
    amountColumns(lay_.detail, cols, plain(7));
    lay_.detail.height = 4;
    // The label sits in the town column, just left of the amounts.
    lay_.summary.text(108, 0.5, 35, 4, QStringLiteral("TOTALES "), bold(7));
    sums(lay_.summary, cols, {"eurbruto", "eurempresa", "eurtasas", "eurneto", "ndias"});
    averageTotals(lay_.summary, cols, [total] { return *total; });
    lay_.summary.hline(0);
    lay_.summary.height = 5;
    lay_.addStandardFooter();
}


// ---------------------------------------------------------------------------------------------

TFLisRecMediaZona::TFLisRecMediaZona(Session &s, const SqlCondition &where, const SqlCondition &having, const DetailHeading &heading)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones (por zona)"))
{
    // One line per zone and collector. The client and machine counts are distinct within that
    // line, so summing them over a zone counts a local once for each collector that has it.
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.Zona AS zona, Rec.Recaudador AS recaudador, COUNT(DISTINCT Rec.CodLocal) AS ncli, "
                                      "COUNT(DISTINCT Rec.Maquina) AS nmaq, SUM(Rec.Diferencia) AS difer, ")
                           + Sums + clauses(where, having, QStringLiteral("Rec.Zona, Rec.Recaudador")));
    q.bindAll(bindsWithHaving(where, having)).exec(QStringLiteral("Listado de recaudaciones por zonas"));
    auto total = std::make_shared<Totals>();
    // The zone's totals so far on each line: its footer reads the last line's.
    QString zone;
    bool first = true;
    Money zoneNeto;
    double zoneDias = 0;
    while (q.next()) {
        QVariantMap r;
        for (const char *f : {"zona", "recaudador", "ncli", "nmaq"})
            r.insert(QLatin1String(f), q.value(QLatin1String(f)));
        for (const char *f : {"eurbruto", "eurempresa", "eurtasas", "eurneto", "difer"})
            r.insert(QLatin1String(f), QVariant::fromValue(m(q.value(QLatin1String(f)))));
        const double dias = q.value(QStringLiteral("ndias")).toDouble();
        const Money neto = m(q.value(QStringLiteral("eurneto")));
        r.insert(QStringLiteral("ndias"), dias);
        averages(r, neto, dias);
        // first forces the reset on the first row, which matters when that row's zone is empty and
        // so equals the initial empty zone.
        if (first || r.value(QStringLiteral("zona")).toString() != zone) {
            zoneNeto = Money();
            zoneDias = 0;
        }
        first = false;
        zone = r.value(QStringLiteral("zona")).toString();
        zoneNeto += neto;
        zoneDias += dias;
        // The running averages are stored as text, so the footer shows them as right-aligned text
        // fields rather than sums.
        r.insert(QStringLiteral("zonaMsem"), Totals{zoneNeto, zoneDias}.text(true));
        r.insert(QStringLiteral("zonaMdia"), Totals{zoneNeto, zoneDias}.text(false));
        total->neto += neto;
        total->dias += dias;
        source_.add(std::move(r));
    }
    lay_.setSource(&source_);
    static const std::vector<Col> cols = {
        {" Recaudador", "recaudador", 0, 24, Align::Left, Format::Text},
        {"Cli.", "ncli", 25, 8, Align::Right, Format::Integer},
        {"Maq.", "nmaq", 34, 8, Align::Right, Format::Integer},
        {"Bruto ", "eurbruto", 43, 18, Align::Right, Format::Money},
        {"Empresa ", "eurempresa", 62, 17, Align::Right, Format::Money},
        {"Gastos ", "eurtasas", 80, 16, Align::Right, Format::Money},
        {"Neto ", "eurneto", 97, 17, Align::Right, Format::Money},
        {"Difer. ", "difer", 115, 15, Align::Right, Format::Money},
        // The days' total takes millions beside the differences' tens of millions.
        {"Días", "ndias", 133, 10, Align::Right, Format::Integer},
        {"Semanal ", "msem", 144, 18, Align::Right, Format::Money},
        {"Diaria ", "mdia", 163, 18, Align::Right, Format::Money},
    };
    const Scheme sc{false};
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Listado de Recaudaciones (por zona)"),
                                 summaryTitleLines(heading));
    Band &h = lay_.pageHeader;
    h.text(0, y, lay_.printableWidth(), 3.5, QStringLiteral("ORDENADO POR: MEDIA NETA "), bold(8));
    // "Número de" spans the client and machine count columns, 25 to 42; "Media Neta" spans the
    // weekly and daily columns, 144 to 181.
    h.text(25, y + 3.5, 17, 3, QStringLiteral("Número de"), bold(7), Align::Center);
    h.text(144, y + 3.5, 37, 3, QStringLiteral("Media Neta"), bold(7), Align::Center);
    // The extra zone heading line pushes the column headings down 3, so the header ends at y +
    // 13.5.
    h.text(0, y + 6.5, 24, 3, QStringLiteral(" Zona"), bold(7));
    headings(h, y + 9.5, cols, sc);
    h.height = y + 13.5;

    Group &g = lay_.addGroup(QStringLiteral("zona"));
    g.header.field(0, 0.5, 100, 4, QStringLiteral("zona"), Format::Text, Align::Left, bold(8));
    g.header.height = 5;
    g.footer.text(0, 0.5, 24, 4, QStringLiteral("TOTAL ZONA "), bold(7));
    sums(g.footer, cols, {"ncli", "nmaq", "eurbruto", "eurempresa", "eurtasas", "eurneto", "difer", "ndias"});
    // The footer reads these fields from the group's last row, which carries the zone's running
    // averages up to that row.
    g.footer.field(144, 0.5, 18, 4, QStringLiteral("zonaMsem"), Format::Text, Align::Right, bold(7));
    g.footer.field(163, 0.5, 18, 4, QStringLiteral("zonaMdia"), Format::Text, Align::Right, bold(7));
    g.footer.hline(0);
    g.footer.height = 6;

    amountColumns(lay_.detail, cols, plain(7));
    lay_.detail.height = 4;
    lay_.summary.text(0, 0.5, 24, 4, QStringLiteral("TOTALES "), bold(7));
    // The summary repeats the footer's sums over all rows, with averageTotals giving the averages
    // of the whole listing.
    sums(lay_.summary, cols, {"ncli", "nmaq", "eurbruto", "eurempresa", "eurtasas", "eurneto", "difer", "ndias"});
    averageTotals(lay_.summary, cols, [total] { return *total; });
    lay_.summary.hline(0);
    lay_.summary.height = 5;
    lay_.addStandardFooter();
}


// ---------------------------------------------------------------------------------------------

TFLisRecauda4::TFLisRecauda4(Session &s, const SqlCondition &where, const DetailHeading &heading, const SinDetalleOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones ")),
      rows_({"CodLocal", "Local", "Fecha", "TotBruto", "TotTasas", "TotEmpresa", "TotLocal", "TotNeto", "Maquina", "Modelo",
             "EurBruto", "EurLocal", "EurEmpresa", "EurTasas", "Neto", "GrupoCodLocal", "GrupoFecha", "GrupoLocal"})
{
    // The same filter text is used in the totals query and in the machine lines' subquery, so both
    // see the same collections.
    const QString filters = where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.text();
    const QString from = QStringLiteral(" FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1");
    // Fecha is selected only when collections are listed one by one, which moves the sums from
    // column 2 to column 3.
    QString sql = QStringLiteral("SELECT Rec.CodLocal AS CodLocal, Cli.Local AS Local, ")
                  + (o.recaudaciones ? QStringLiteral("Rec.Fecha AS Fecha, ") : QString())
                  + QStringLiteral("SUM(Rec.EurBruto) AS TotBruto, SUM(Rec.EurTasas) AS TotTasas, SUM(Rec.EurEmpresa) AS TotEmpresa, "
                                   "SUM(Rec.EurLocal) AS TotLocal")
                  + from + filters;
    // Four orders: by client then date, by date then client, by client name, or by gross
    // descending.
    if (o.recaudaciones)
        sql += o.porClientes ? QStringLiteral(" GROUP BY Rec.CodLocal, Rec.Fecha, Cli.Local ORDER BY Cli.Local, Rec.CodLocal, Rec.Fecha")
                             : QStringLiteral(" GROUP BY Rec.Fecha, Rec.CodLocal, Cli.Local ORDER BY Rec.Fecha, Rec.CodLocal");
    else
        sql += o.alfabetico ? QStringLiteral(" GROUP BY Rec.CodLocal, Cli.Local ORDER BY Cli.Local, Rec.CodLocal")
                            : QStringLiteral(" GROUP BY Rec.CodLocal, Cli.Local ORDER BY TotBruto DESC, Rec.CodLocal");
    SqlQuery q(s.db(), sql);
    q.bindAll(where.binds()).exec(QStringLiteral("Listado de recaudaciones sin detalle"));

    // The machine lines of every client and date listed, in the totals' order, so each total's
    // lines follow it in one pass over both statements.
    const bool machines = o.recaudaciones && o.verMaquinas;
    std::optional<SqlQuery> m;
    if (machines) {
        // The type and company conditions filter only the machine lines, not the totals, so a
        // total can be larger than the sum of the machine lines shown under it. Their binds are
        // renamed to ":mv" to stay apart from the filters' ":cv".
        SqlCondition own;
        if (!o.tipo.isEmpty())
            own.add(QStringLiteral("M.Tipo = ?"), {o.tipo});
        if (!o.empresa.isEmpty())
            own.add(QStringLiteral("M.Empresa = ?"), {o.empresa});
        QString ownText = own.text();
        ownText.replace(QStringLiteral(":cv"), QStringLiteral(":mv"));
        QVariantMap binds = where.binds();
        const QVariantMap ob = own.binds();
        for (auto it = ob.begin(); it != ob.end(); ++it)
            binds.insert(QString(it.key()).replace(QStringLiteral(":cv"), QStringLiteral(":mv")), it.value());
        // The subquery groups the filtered collections by date and local, so only machines of
        // listed totals are joined. The ORDER BY matches the totals' order client by client or
        // date by date, which the single pass needs.
        m.emplace(s.db(), QStringLiteral("SELECT M.Fecha, M.CodLocal, M.Maquina, M.Modelo, M.EurBruto, M.EurLocal, M.EurEmpresa, "
                                         "M.EurTasas FROM Recauda AS M INNER JOIN (SELECT Rec.Fecha AS F, Rec.CodLocal AS C")
                              + from + filters
                              + QStringLiteral(" GROUP BY Rec.Fecha, Rec.CodLocal) AS T ON M.Fecha = T.F AND M.CodLocal = T.C")
                              + (o.porClientes ? QStringLiteral(" LEFT JOIN Clientes AS MC ON MC.Codigo = M.CodLocal") : QString())
                              + (own.isEmpty() ? QString() : QStringLiteral(" WHERE ") + ownText)
                              + (o.porClientes ? QStringLiteral(" ORDER BY MC.Local, M.CodLocal, M.Fecha, M.Maquina")
                                               : QStringLiteral(" ORDER BY M.Fecha, M.CodLocal, M.Maquina")));
        m->bindAll(binds).exec(QStringLiteral("Máquinas del listado de recaudaciones"));
    }
    // The enum must list the names in the same order as rows_'s field list, since rows_ is
    // addressed by these positions.
    enum { tCodLocal, tLocal, tFecha, tTotBruto, tTotTasas, tTotEmpresa, tTotLocal, tTotNeto, tMaquina, tModelo, tEurBruto,
           tEurLocal, tEurEmpresa, tEurTasas, tNeto, tGrupoCodLocal, tGrupoFecha, tGrupoLocal };
    LinesUnderTotals lines(m ? &*m : nullptr);
    while (q.next()) {
        const QVariant codLocal = q.value(0), local = q.value(1);
        const QVariant fecha = o.recaudaciones ? q.value(2) : QVariant();
        const int sums = o.recaudaciones ? 3 : 2;
        rows_.addRow();
        rows_.set(tCodLocal, codLocal);
        rows_.set(tLocal, local);
        rows_.set(tFecha, fecha);
        rows_.setAmounts(tTotBruto, q, sums, 4);
        // The net is TotEmpresa plus TotTasas; with dates, sums is 3, so columns 5 and 4 are read.
        rows_.setMoney(tTotNeto, Money::fromDb(q.value(sums + 2)) + Money::fromDb(q.value(sums + 1)));
        // A machine line carries its total's group keys so no group breaks under it.
        lines.take(fecha, codLocal, [&](const SqlQuery &line) {
            rows_.addRow();
            rows_.set(tMaquina, line.value(2));
            rows_.set(tModelo, line.value(3));
            rows_.setAmounts(tEurBruto, line, 4, 4);
            // Machine columns 4 to 7 are gross, local, company and fees; the net adds company (6)
            // and fees (7).
            rows_.setMoney(tNeto, Money::fromDb(line.value(6)) + Money::fromDb(line.value(7)));
            rows_.set(tGrupoCodLocal, codLocal);
            rows_.set(tGrupoFecha, fecha);
            rows_.set(tGrupoLocal, local);
        });
    }
    lay_.setSource(&rows_);

    const double w = lay_.printableWidth();
    QStringList lines3 = summaryTitleLines({heading.empresa, heading.desdeFecha, heading.hastaFecha, heading.recaudador,
                                            heading.zona, QString()});
    // A named client replaces the whole third line, so the collector and zone are no longer shown.
    if (!heading.local.isEmpty())
        lines3[2] = QStringLiteral("CLIENTE : ") + heading.local;
    double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Listado de Recaudaciones "), lines3);
    Band &h = lay_.pageHeader;
    if (o.recaudaciones)
        h.text(0, y, w, 3.5, o.porClientes ? QStringLiteral("AGRUPADO POR : CLIENTES") : QStringLiteral("AGRUPADO POR : FECHAS"),
               bold(8));
    // The header moves down 4 even when no grouping line was written, so its height does not
    // depend on the grouping.
    y += 4;
    std::vector<Col> cols = {
        {machines ? " Cliente                        Máquina" : " Cliente", "Local", 11, 60, Align::Left, Format::Text},
        {"Bruto ", "Bruto", 90, 19, Align::Right, Format::MoneyEuro},
        {"Local ", "LocalEur", 110, 19, Align::Right, Format::MoneyEuro},
        {"Empresa ", "Empresa", 130, 19, Align::Right, Format::MoneyEuro},
    };
    if (o.verTasas) {
        cols.push_back({"Gastos ", "Tasas", 150, 19, Align::Right, Format::MoneyEuro});
        cols.push_back({"Neto", "Neto", 170, 20, Align::Right, Format::MoneyEuro});
    }
    // Added last, but its x of 72 places the date between the client and the amounts.
    if (o.recaudaciones)
        cols.push_back({"Fecha", "Fecha", 72, 17, Align::Left, Format::Date});
    headings(h, y, cols, Scheme{false});
    h.height = y + 4;

    // The totals' fields and the machine lines' fields, column by column; a row fills one set.
    const char *totalFields[] = {"TotBruto", "TotLocal", "TotEmpresa", "TotTasas", "TotNeto"};
    const char *lineFields[] = {"EurBruto", "EurLocal", "EurEmpresa", "EurTasas", "Neto"};
    const double xs[] = {90, 110, 130, 150, 170};
    // Only the first three amounts show unless fees are asked for; xs gives their positions in the
    // same order as both field lists.
    const int amounts = o.verTasas ? 5 : 3;
    Band &d = lay_.detail;
    // Totals print in bold only when machine lines appear under them.
    const Font totalFont = machines ? bold(7) : plain(7);
    // Grouped by client, the code and name are in the group header, so the detail rows leave them
    // out.
    if (!(o.recaudaciones && o.porClientes)) {
        d.field(0, 0, 10, 4, QStringLiteral("CodLocal"), Format::Text, Align::Left, totalFont);
        d.field(11, 0, 60, 4, QStringLiteral("Local"), Format::Text, Align::Left, totalFont);
    }
    if (o.recaudaciones)
        d.field(72, 0, 17, 4, QStringLiteral("Fecha"), Format::Date, Align::Left, totalFont);
    for (int i = 0; i < amounts; ++i)
        d.field(xs[i], 0, 19, 4, QLatin1String(totalFields[i]), Format::MoneyEuro, Align::Right, totalFont);
    if (machines) {
        d.field(40, 0, 10, 4, QStringLiteral("Maquina"), Format::Text, Align::Left, plain(7));
        d.field(51, 0, 38, 4, QStringLiteral("Modelo"), Format::Text, Align::Left, plain(7));
        for (int i = 0; i < amounts; ++i)
            d.field(xs[i], 0, 19, 4, QLatin1String(lineFields[i]), Format::MoneyEuro, Align::Right, plain(7));
    }
    d.height = 4;

    const auto totals = [&](Band &b, const QString &label, const QString &field, Format f) {
        b.text(0, 0.5, 30, 4, label, bold(7));
        if (!field.isEmpty())
            // The group's last row may be a machine line, which carries the total's values
            // under other names.
            b.expr(30, 0.5, 55, 4, [field, f](const RowSource &r) {
                const QVariant v = r.value(field);
                // A machine line has no Local or Fecha of its own, so its "Grupo" copy is shown;
                // two spaces keep the value off the sums.
                return formatValue(v.isNull() ? r.value(QStringLiteral("Grupo") + field) : v, f) + QStringLiteral("  ");
            }, Align::Left, bold(7));
        // The group's date goes into a workbook as a date (a client's code stays text).
        if (!field.isEmpty())
            b.items.back().format = f;
        // Only the totals' fields are summed, so each collection counts once and machine lines add
        // nothing.
        for (int i = 0; i < amounts; ++i)
            b.sum(xs[i], 0.5, 19, 4, QLatin1String(totalFields[i]), Format::MoneyEuro, Align::Right, bold(7));
        b.hline(0);
        b.height = 6;
    };
    if (o.recaudaciones) {
        Group &g = lay_.addGroup(machines ? (o.porClientes ? QStringLiteral("GrupoCodLocal") : QStringLiteral("GrupoFecha"))
                                          : (o.porClientes ? QStringLiteral("CodLocal") : QStringLiteral("Fecha")));
        // Machine lines carry their total's keys under other names.
        const QString keyField = o.porClientes ? QStringLiteral("CodLocal") : QStringLiteral("Fecha");
        // Machine lines have null CodLocal and Fecha, so the key falls back to the "Grupo" copy; a
        // line with GrupoCodLocal 123 keys as "123" and stays in its total's group.
        g.key = [keyField](const RowSource &r) {
            const QVariant v = r.value(keyField);
            return (v.isNull() ? r.value(QStringLiteral("Grupo") + keyField) : v).toString();
        };
        if (o.porClientes) {
            g.header.field(0, 0.5, 10, 4, QStringLiteral("CodLocal"), Format::Text, Align::Left, bold(8));
            g.header.field(11, 0.5, 80, 4, QStringLiteral("Local"), Format::Text, Align::Left, bold(8));
            g.header.height = 5;
            totals(g.footer, QStringLiteral("Totales  "), QStringLiteral("Local"), Format::Text);
        } else {
            totals(g.footer, QStringLiteral("Totales del  "), QStringLiteral("Fecha"), Format::Date);
        }
    }
    // With no field to name, the summary shows only its label, the sums and a rule.
    totals(lay_.summary, QStringLiteral("TOTALES  "), QString(), Format::Text);
    lay_.addStandardFooter();
}


} // namespace ravelmon::collection_reports
