/*
 * Builds the invoice listings: the queries each listing type reads, the model 347 sums per holder,
 * and the report layout that prints them. `InvoiceListingSelection::typeChanged` turns the
 * dialog's choices on and off for a type, and `invoiceListingCheck` rejects a model 347 request
 * without a from-date. `InvoiceListing`'s constructor always calls `frame` before the type's
 * builder: `frame` opens the invoice rows for most types and installs a header hook, and the
 * builder then sets columns, bands and `captions_`. The hook reads `captions_` only when the
 * layout prints, so captions added after `frame` still reach the page header.
 */
#include "invoice_listings.h"

#include <QHash>
#include <QSet>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::invoicing {

// The captions the listing-type choice offers, built once on the first call and shared by every
// caller.
const QStringList &invoiceListingTypes()
{
    static const QStringList items{QStringLiteral("Facturas emitidas / recibidas  (Máquinas)"),
                                   QStringLiteral("Facturación por Titulares  (mod. 347)"),
                                   QStringLiteral("Facturas con detalle Impuestos (IVA/IGIC)"),
                                   QStringLiteral("Líneas de factura por Máquinas"),
                                   QStringLiteral("Facturas varias  (Gastos)"),
                                   QStringLiteral("Facturas varias  (Ingresos)")};
    return items;
}

// The four order captions; `invoiceQuery` takes `r.orden` as a position in this same sequence, and
// its four ORDER BY clauses follow it one for one.
const QStringList &invoiceListingOrders()
{
    static const QStringList items{QStringLiteral("   Fecha de Factura"), QStringLiteral("   Fecha de Factura y Nombre de Local"),
                                   QStringLiteral("   Nombre de Local y Fecha de Factura  "),
                                   QStringLiteral("   Numero Factura de Empresa")};
    return items;
}

// Keeps the dialog's flags consistent with the chosen type, so a choice that only one listing
// reads cannot linger into another. Model 347 hides the order and shows its own panel with the
// threshold ticked. Only the tax detail listing shows the machine, second-type and detail options,
// and any other type also clears services, holder and company-number choices. `facturasVarias` is
// cleared on every change.
void InvoiceListingSelection::typeChanged(int type)
{
    tipo = type;
    const bool is347 = type == Modelo347;
    ordenOn = !is347;
    tresmilOn = is347;
    // The threshold is only ever switched on here; leaving model 347 keeps it as it was.
    if (is347)
        tresmil = true;
    panel347 = is347;
    facturasVarias = false;
    maquinasShown = tipo2On = detalleOn = type == FacturasImpuestos;
    // These three are read only by `buildTaxDetail`; clearing them keeps a stale tick from another
    // type out of the request.
    if (type != FacturasImpuestos)
        servicios = verTitular = nEmpresa = false;
    filtrosOn = type != LineasMaquinas;
    // The lines listing carries no company or client, so its filters are turned off and emptied;
    // it has no order choice either, since its query fixes one.
    if (type == LineasMaquinas) {
        empresa.clear();
        cliente.clear();
        ordenOn = false;
    }
}

// An empty text means the request may run. Model 347 needs the from-date because `model347` takes
// its year to split the invoices into quarters.
QString invoiceListingCheck(const InvoiceListingRequest &r)
{
    if (r.tipo == Modelo347 && isEmptyDateText(r.desde))
        return QStringLiteral("Debe indicar Desde fecha: su año da los trimestres");
    return {};
}

namespace {

// The period, company and client conditions, with `prefix` before the column names.
SqlCondition invoiceConditions(const InvoiceListingRequest &r, const QString &prefix, bool withOwner)
{
    SqlCondition c;
    // A bound is added only when its date is valid, so a request with an open end leaves that side
    // of the period unfiltered.
    const QDate desde = parties::listingDate(r.desde, QStringLiteral("Desde fecha "));
    const QDate hasta = parties::listingDate(r.hasta, QStringLiteral("Hasta fecha "));
    if (desde.isValid())
        c.add(prefix + QStringLiteral("Fecha >= ?"), {desde});
    if (hasta.isValid())
        c.add(prefix + QStringLiteral("Fecha <= ?"), {hasta});
    // The company and client filters apply only when `withOwner` is set; the lines query passes
    // false because the line table has no such columns. The trimmed text is both tested and bound.
    if (withOwner && !r.empresa.trimmed().isEmpty())
        c.add(prefix + QStringLiteral("Control = ?"), {r.empresa.trimmed()});
    if (withOwner && !r.cliente.trimmed().isEmpty())
        c.add(prefix + QStringLiteral("CodLocal = ?"), {r.cliente.trimmed()});
    return c;
}

// COALESCE makes an invoice whose `FacturaVaria` is null count as an ordinary invoice, not a
// sundry one.
const QString NotSundry = QStringLiteral("COALESCE(FacturaVaria, 0) = 0");

} // namespace

parties::ListingQuery invoiceQuery(const InvoiceListingRequest &r)
{
    SqlCondition c;
    if (r.tipo == VariasGastos)
        c.add(QStringLiteral("FacturaVaria = 1 AND TipoFactuVaria = 'G'"));
    else if (r.tipo == VariasIngresos)
        c.add(QStringLiteral("FacturaVaria = 1 AND TipoFactuVaria = 'I'"));
    else
        c.add(NotSundry);
    // The prefix matches the `Fac` alias of the statement built below.
    c.add(invoiceConditions(r, QStringLiteral("Fac."), true));
    // The machine filter applies to the tax detail listing only; other types ignore `r.maquinas`.
    if (r.tipo == FacturasImpuestos && r.maquinas == MaqAyJ)
        c.add(QStringLiteral("Fac.ServicioA <> 0 OR Fac.ServicioJ <> 0"));
    else if (r.tipo == FacturasImpuestos && r.maquinas == MaqB)
        c.add(QStringLiteral("Fac.RecaudaB <> 0"));
    static const char *orders[] = {" ORDER BY Fac.Fecha, Fac.NumFra", " ORDER BY Fac.Fecha, Fac.NomCliente, Fac.NumFra",
                                   " ORDER BY Fac.NomCliente, Fac.Fecha, Fac.NumFra", " ORDER BY Fac.FacturaEmp, Fac.Fecha"};
    // An order outside 0–3 falls back to the first one, by invoice date.
    const int o = r.orden >= 0 && r.orden < 4 ? r.orden : 0;
    return {QStringLiteral("SELECT * FROM Facturas Fac") + c.where() + QString::fromLatin1(orders[o]), c.binds()};
}

parties::ListingQuery invoiceLinesQuery(const InvoiceListingRequest &r)
{
    // The lines carry no company; only the period counts.
    const SqlCondition c = invoiceConditions(r, QStringLiteral("Lin."), false);
    // One row per client and machine: the lines' `Bruto` and `Local` are summed over the period.
    // The LEFT JOIN keeps lines whose client code has no record, whose address columns then come
    // back null. Rows run by machine, then by client.
    return {QStringLiteral("SELECT Lin.Cli AS Cli, Lin.Maquina AS Maquina, SUM(Lin.Bruto) AS SumaBruto, SUM(Lin.Local) AS SumaLocal, "
                           "Cli.Local AS Local, Cli.Direccion AS Direccion, Cli.CPostal AS CPostal, Cli.Poblacion AS Poblacion, "
                           "Cli.Provincia AS Provincia FROM Lineas Lin LEFT JOIN Clientes Cli ON Cli.Codigo = Lin.Cli")
                + c.where()
                + QStringLiteral(" GROUP BY Lin.Cli, Lin.Maquina, Cli.Local, Cli.Direccion, Cli.CPostal, Cli.Poblacion, Cli.Provincia "
                                 "ORDER BY Lin.Maquina, Lin.Cli"),
            c.binds()};
}

// ------------------------------------------------------------------ model 347

Money Holder347::service(int q, int t) const
{
    // `t` picks the type: 0 B, 1 A, 2 J. The holder's exclusivity amount is added only in the one
    // quarter and type recorded for it; for example with `exclusivaQuarter` 2, `exclusivaType` 1,
    // `sa` 100 and `exclusiva` 50, `service(2, 1)` gives 150. A type of -1 never matches any `t`.
    const Amounts347 &a = quarter[q];
    const Money s = t == 0 ? a.sb : t == 1 ? a.sa : a.sj;
    return q == exclusivaQuarter && t == exclusivaType ? s + exclusiva : s;
}

Money Holder347::income(int q, int t) const
{
    const Amounts347 &a = quarter[q];
    // The operator's income is collection minus service for the type, and it leaves the
    // exclusivity amount out.
    return t == 0 ? a.rb - a.sb : t == 1 ? a.ra - a.sa : a.rj - a.sj;
}

namespace {

// One invoice's collections and services as issued, to the cent.
Amounts347 amountsAt(const SqlQuery &q, int first)
{
    // Reads six consecutive columns starting at `first`, in the order of `Fields347`; the lookup
    // ignores the name it is given and returns the column by position, so the name only tells
    // `issuedAmount` which amount it is reading. The pointer array keeps the same order: B, A, J
    // collections, then B, A, J services.
    static const char *const fields[] = {"RecaudaB", "IngresosA", "IngresosJ", "TotalB", "TotalA", "TotalJ"};
    Amounts347 a;
    Money *m[] = {&a.rb, &a.ra, &a.rj, &a.sb, &a.sa, &a.sj};
    for (int i = 0; i < 6; ++i)
        *m[i] = issuedAmount([&q, first, i](const QString &) { return q.value(first + i); }, QString::fromLatin1(fields[i]));
    return a;
}

void add(Amounts347 &to, const Amounts347 &a)
{
    to.rb += a.rb;
    to.ra += a.ra;
    to.rj += a.rj;
    to.sb += a.sb;
    to.sa += a.sa;
    to.sj += a.sj;
}

// Its column order must match `amountsAt`'s field list, since values are read by position.
const QString Fields347 = QStringLiteral("RecaudaB, IngresosA, IngresosJ, TotalB, TotalA, TotalJ");

} // namespace

std::vector<Holder347> model347(Database &db, const InvoiceListingRequest &r)
{
    SqlCondition c;
    // Sundry invoices enter the 347 sums only when the request asks for them.
    if (!r.facturasVarias)
        c.add(NotSundry);
    // No prefix, because this statement reads `Facturas` without an alias.
    c.add(invoiceConditions(r, QString(), true));

    // Each invoice's amounts as issued, summed per holder: in the period, and by the quarters of
    // the from-date's year inside it.
    const int year = parties::listingDate(r.desde, QStringLiteral("Desde fecha ")).year();
    std::vector<Holder347> out;
    // `at` maps a Nif to its index in `out`; holders enter `out` in the order their Nif first
    // appears, which the ORDER BY makes Nif order.
    QHash<QString, size_t> at;
    {
        SqlQuery q(db, QStringLiteral("SELECT Nif, Fecha, ") + Fields347 + QStringLiteral(" FROM Facturas") + c.where()
                           + QStringLiteral(" ORDER BY Nif"));
        q.bindAll(c.binds()).exec(QStringLiteral("sumando las facturas por titular"));
        while (q.next()) {
            const QString nif = q.value(0).toString();
            auto it = at.find(nif);
            if (it == at.end()) {
                it = at.insert(nif, out.size());
                out.push_back({});
                out.back().nif = nif;
            }
            Holder347 &h = out[*it];
            // Columns 0 and 1 are Nif and date, so the six amounts start at column 2.
            const Amounts347 a = amountsAt(q, 2);
            add(h.total, a);
            const QDate fecha = dateFromIso(q.value(1).toString());
            // The quarter is `(month - 1) / 3`; May gives 4 / 3 = 1, the second quarter. An
            // invoice of the period from another year adds to the holder's total but to no
            // quarter.
            if (fecha.year() == year)
                add(h.quarter[(fecha.month() - 1) / 3], a);
        }
    }
    // The threshold compares the sum of the three services, without the exclusivity amount,
    // against 3000. Erasing shifts the holders' positions, so the index map is rebuilt afterwards;
    // the reads below depend on it.
    if (r.tresmil) {
        const Money threshold = Money::fromInt(3000);
        std::erase_if(out, [&threshold](const Holder347 &h) { return h.total.sb + h.total.sa + h.total.sj < threshold; });
        at.clear();
        for (size_t i = 0; i < out.size(); ++i)
            at.insert(out[i].nif, i);
    }
    // With no holder left, the holder and client tables are not read at all.
    if (out.empty())
        return out;

    {
        // The whole holder table is read and matched by `Dni` to the invoices' Nif; a holder with
        // no record keeps an empty name and address.
        SqlQuery q(db, QStringLiteral("SELECT Dni, Titular, CPostal, Poblacion FROM Titulares"));
        q.exec(QStringLiteral("leyendo los titulares"));
        while (q.next()) {
            const auto it = at.find(q.value(0).toString());
            if (it == at.end())
                continue;
            Holder347 &h = out[*it];
            h.titular = q.value(1).toString();
            h.cpostal = q.value(2).toString();
            h.poblacion = q.value(3).toString();
        }
    }
    {
        // Only a holder's first client with exclusivity expenses counts.
        SqlQuery q(db, QStringLiteral("SELECT Nif, gtosExclusiva, tipoExclusiva, TriExclusiva FROM Clientes "
                                      "WHERE gtosExclusiva <> 0 ORDER BY Codigo"));
        q.exec(QStringLiteral("leyendo los gastos de exclusiva"));
        // A Nif is marked as seen before its quarter text is checked, so a first client with an
        // unreadable quarter still keeps later clients of that holder from counting.
        QSet<QString> seen;
        static const QStringList quarters{QStringLiteral("1º Trimestre"), QStringLiteral("2º Trimestre"),
                                          QStringLiteral("3º Trimestre"), QStringLiteral("4º Trimestre")};
        while (q.next()) {
            const QString nif = q.value(0).toString();
            const auto it = at.find(nif);
            if (it == at.end() || seen.contains(nif))
                continue;
            seen.insert(nif);
            // `TriExclusiva` must equal one of these texts exactly; anything else leaves the
            // holder without exclusivity.
            const int tri = int(quarters.indexOf(q.value(3).toString()));
            if (tri < 0)
                continue;
            Holder347 &h = out[*it];
            h.exclusiva = Money::fromDb(q.value(1));
            h.exclusivaQuarter = tri;
            // B, A and J give 0, 1 and 2, the same types `service` takes. A letter outside them
            // gives -1 from `indexOf`. Any text that is not a single letter is also set to -1,
            // since `indexOf` could still match it, as it would "AJ" at position 1.
            h.exclusivaType = int(QStringLiteral("BAJ").indexOf(q.value(2).toString()));
            if (q.value(2).toString().size() != 1)
                h.exclusivaType = -1;
        }
    }
    return out;
}

// ------------------------------------------------------------------ layouts

namespace {

// The period line names the from-date and the to-date as the user typed them. With no from-date it
// reads "HASTA EL" and the end date; with no to-date, today's date stands in for the end.
QString invPeriodLine(const InvoiceListingRequest &r, const QDate &today)
{
    const QString s = isEmptyDateText(r.desde) ? QStringLiteral("PERIODO : HASTA EL  ")
                                               : QStringLiteral("PERIODO : DEL  ") + r.desde + QStringLiteral("  AL  ");
    return s + (isEmptyDateText(r.hasta) ? formatDate(today) : r.hasta);
}

// An invoice's amount as it was issued, to the cent: what every total of these listings adds up,
// as the accounting entries and the exports do.
Money val(const report::RowSource &row, const QString &field)
{
    // Hands `issuedAmount` a lookup over the row's fields.
    return issuedAmount([&row](const QString &f) { return row.value(f); }, field);
}
Money val(const report::RowSource &row, const char *field) { return val(row, QString::fromLatin1(field)); }

// A computed amount column: its text in the column's format ("##,##0.00 €"), and a total that
// adds the texts up.
report::ColumnDef amountColumn(const QString &heading, std::function<Money(const report::RowSource &)> f, double width = 0)
{
    // The column has no field of its own; its text comes from the function below, and the flag set
    // here is the one that gives it a total.
    report::ColumnDef c{heading, QString(), width, report::Align::Right, report::Format::MoneyEuro, true};
    c.value = [f](const report::RowSource &row) { return f(row).toString(true); };
    return c;
}

// A stored amount's column: as issued, to the cent (empty when the invoice has none), and a total
// that adds those up.
report::ColumnDef issuedColumn(const QString &heading, const char *field, double width)
{
    report::ColumnDef c = amountColumn(heading, [field](const report::RowSource &row) { return val(row, field); }, width);
    const QString name = QString::fromLatin1(field);
    // The value from `amountColumn` is replaced so that an invoice with a null stored amount
    // prints a blank cell rather than a zero.
    c.value = [name](const report::RowSource &row) { return row.value(name).isNull() ? QString() : val(row, name).toString(true); };
    return c;
}

// The width each of `amounts` amount columns gets of what the leading columns (`used` mm, and
// a gap after each column) leave of the page: the last one ends at the page's printable edge.
double amountWidth(const report::Layout &lay, double used, size_t leading, size_t amounts)
{
    // For example, with a printable width of 277 mm, three leading columns using 94 mm and nine
    // amount columns, there are 11 gaps, so each amount column gets (277 − 94 − 11) / 9 ≈ 19.1 mm.
    const double gap = 1;   // between two columns (Layout::setColumns)
    return (lay.printableWidth() - used - double(leading + amounts - 1) * gap) / double(amounts);
}

} // namespace

// The page is always landscape. `frame` runs before each builder because it creates the invoice
// rows the builder's columns will read. The lines type creates its own rows from the grouped lines
// query, and model 347 gets its source inside `build347`.
InvoiceListing::InvoiceListing(Session &s, const InvoiceListingRequest &r) : lay_(QStringLiteral("Listado de Facturas"))
{
    lay_.setLandscape(true);
    switch (r.tipo) {
    case FacturasMaquinas:
        frame(s, r, QStringLiteral("Listado de Facturas"), QStringLiteral("RAVELMON Máquinas"));
        buildInvoices(r);
        break;
    case Modelo347:
        frame(s, r, QStringLiteral("Listado de Facturación por Titulares"), QStringLiteral("Ravelmon Máquinas"));
        build347(s, r);
        break;
    case FacturasImpuestos:
        frame(s, r, QStringLiteral("Listado de Facturas con detalle de Iva"), QStringLiteral("RAVELMON Máquinas"));
        buildTaxDetail(s, r);
        break;
    case LineasMaquinas:
        frame(s, r, QStringLiteral("Listado de Facturas con detalle de Iva"), QStringLiteral("RAVELMON Máquinas"));
        rows_ = std::make_unique<parties::ListingRows>(s.db(), invoiceLinesQuery(r), QStringLiteral("leyendo las líneas de factura"));
        buildLines();
        break;
    default:
        frame(s, r,
              QStringLiteral("Listado de Facturas varias") + (r.tipo == VariasGastos ? QStringLiteral(" (Gastos)") : QStringLiteral(" (Ingresos)")),
              QStringLiteral("RAVELMON Máquinas"));
        buildSundry(r);
        break;
    }
    // Set only when `rows_` exists; for model 347 it is null and `build347` has already set
    // `holders_` as the source.
    if (rows_)
        lay_.setSource(rows_.get());
}

InvoiceListing::~InvoiceListing() = default;

// Model 347 has no query rows, so the count of holders kept by `build347` stands in.
bool InvoiceListing::hasRows() const { return rows_ ? rows_->hasRows() : holderCount_ > 0; }

void InvoiceListing::frame(Session &s, const InvoiceListingRequest &r, const QString &title, const QString &brand)
{
    // Model 347 sums in `model347` and the lines type reads its own query, so neither opens the
    // invoice query.
    if (r.tipo != Modelo347 && r.tipo != LineasMaquinas)
        rows_ = std::make_unique<parties::ListingRows>(s.db(), invoiceQuery(r), QStringLiteral("leyendo las facturas"));
    // The company line is blank for the lines listing, which has no company, and when no company
    // was chosen.
    const QString control =
        r.tipo == LineasMaquinas || r.empresa.trimmed().isEmpty() ? QString() : QStringLiteral("CONTROL : ") + r.empresa.trimmed();
    const QString company = currentCompanyName(s);
    const QString period = invPeriodLine(r, s.today());
    // The hook rebuilds the page header from an empty band on every print, so rendering the same
    // layout again does not stack its texts. It captures `this` and reads `captions_` only at that
    // point, which lets the builders that run after `frame` add captions.
    lay_.beforePrint = [this, company, title, control, period](report::Layout &l) {
        l.pageHeader = report::Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(company, title, {control, period});
        // The titles over groups of columns, at the foot of the header.
        const double y = l.pageHeader.height;
        // Group captions sit at the bottom of the standard header, which then grows by 5 to hold
        // them.
        for (const auto &[x, w, caption] : captions_)
            l.pageHeader.text(x, y, w, 4.5, caption, report::bold(), report::Align::Center);
        if (!captions_.empty())
            l.pageHeader.height = y + 5;
    };
    lay_.addStandardFooter(brand);
}

// Three leading columns and nine amount columns in three groups: collections, services, and
// collection minus service per type.
void InvoiceListing::buildInvoices(const InvoiceListingRequest &)
{
    using namespace report;
    std::vector<ColumnDef> cols{
        {QStringLiteral("Factura"), QStringLiteral("NumFra"), 24},
        {QStringLiteral("Fecha / Nif"), QStringLiteral("Fecha"), 18, Align::Left, Format::Date},
        {QStringLiteral("Local / Titular"), QStringLiteral("NomCliente"), 52},
    };
    // 24 + 18 + 52 is the leading columns' width, so the nine amount columns fill what is left of
    // the page.
    const double w = amountWidth(lay_, 24 + 18 + 52, cols.size(), 9);
    for (const auto &[heading, field] : {std::pair{"Tipo -B-", "RecaudaB"}, std::pair{"Tipo -A-", "IngresosA"},
                                         std::pair{"Tipo -J-", "IngresosJ"}, std::pair{"Tipo -B-", "TotalB"},
                                         std::pair{"Tipo -A-", "TotalA"}, std::pair{"Tipo -J-", "TotalJ"}})
        cols.push_back(issuedColumn(QString::fromLatin1(heading), field, w));
    cols.push_back(amountColumn(QStringLiteral("Tipo -B-"), [](const RowSource &r) { return val(r, "RecaudaB") - val(r, "TotalB"); }, w));
    cols.push_back(amountColumn(QStringLiteral("Tipo -A-"), [](const RowSource &r) { return val(r, "IngresosA") - val(r, "TotalA"); }, w));
    cols.push_back(amountColumn(QStringLiteral("Tipo -J-"), [](const RowSource &r) { return val(r, "IngresosJ") - val(r, "TotalJ"); }, w));
    lay_.setColumns(cols);
    // `columns()` returns the columns as placed, with their x positions, which the bands below
    // align to.
    const std::vector<ColumnDef> &placed = lay_.columns();
    // Two lines of 4.5 each: the first holds the columns, the second holds the holder's Nif and
    // name under the date and the establishment.
    lay_.detail.height = 9;
    // Second line of each invoice: the holder under its date and its establishment.
    lay_.detail.field(placed[1].x, 4.5, placed[1].width, 4.5, QStringLiteral("Nif"), Format::Text);
    lay_.detail.field(placed[2].x, 4.5, placed[2].width, 4.5, QStringLiteral("Titular"), Format::Text);
    // Each caption spans three columns, from the x of column `i` to the right edge of column `i +
    // 2`; 3–5 are collections, 6–8 services and 9–11 the differences.
    for (const auto &[i, caption] : {std::pair{3, "RECAUDACION"}, std::pair{6, "GASTOS POR SERVICIO"}, std::pair{9, "RECAUDACION"}}) {
        const double x = placed[size_t(i)].x;
        captions_.push_back({x, placed[size_t(i) + 2].x + placed[size_t(i) + 2].width - x, QString::fromLatin1(caption)});
    }
    lay_.summary.addTotals(placed, QStringLiteral("TOTALES "));
    // The differences' totals print without the euro sign.
    for (Item &i : lay_.summary.items)
        if (i.kind == Item::Kind::Aggregate && i.rect.x() >= placed[9].x)
            i.format = Format::Money;
}

// One row per holder, each printed as six lines. Cells are keyed "L<line>_<col>", so "L2_4" is the
// second quarter's type A service. `withEuro` puts the euro sign on the head line's income columns
// and on the totals line's collections and income.
void InvoiceListing::build347(Session &s, const InvoiceListingRequest &r)
{
    using namespace report;
    const auto holders = model347(s.db(), r);
    holderCount_ = int(holders.size());
    holders_ = std::make_unique<VectorSource>();
    // Per holder: line 0 the holder, lines 1-4 the quarters, line 5 the holder's totals; nine
    // amount columns: collections, services, operator income, by type B, A, J.
    const auto key = [](int line, int col) { return QStringLiteral("L%1_%2").arg(line).arg(col); };
    // The amounts are kept as amounts, printed in their cell's format, so a workbook can add them.
    const auto amount = [](Money m) { return QVariant::fromValue(m); };
    const auto withEuro = [](int line, int col) { return (line == 0 && col >= 6) || (line == 5 && col != 3); };
    for (const Holder347 &h : holders) {
        QVariantMap row{{QStringLiteral("Nif"), h.nif},
                        {QStringLiteral("Titular"), (h.titular + QStringLiteral("  ") + h.cpostal + QLatin1Char(' ') + h.poblacion).trimmed()}};
        const Amounts347 &t = h.total;
        const Money head[] = {t.rb, t.ra, t.rj, t.sb, t.sa, t.sj, t.rb - t.sb, t.ra - t.sa, t.rj - t.sj};
        for (int c = 0; c < 9; ++c)
            row.insert(key(0, c), amount(head[c]));
        for (int q = 0; q < 4; ++q) {
            const Amounts347 &a = h.quarter[q];
            // A quarter with no collection and no service leaves its collection cells null, so
            // they print blank; its service and income cells are still set, since the service can
            // carry the exclusivity amount.
            const bool any = a.rb != Money() || a.ra != Money() || a.rj != Money() || a.sb != Money() || a.sa != Money()
                             || a.sj != Money();
            const Money rs[] = {a.rb, a.ra, a.rj};
            for (int c = 0; c < 3; ++c) {
                row.insert(key(q + 1, c), any ? amount(rs[c]) : QVariant());
                row.insert(key(q + 1, 3 + c), amount(h.service(q, c)));
                row.insert(key(q + 1, 6 + c), amount(h.income(q, c)));
            }
        }
        // The totals line holds one sum per group: all collections, all services plus the
        // exclusivity amount, and all income, which leaves that amount out.
        row.insert(key(5, 0), amount(t.rb + t.ra + t.rj));
        row.insert(key(5, 3), amount(t.sb + t.sa + t.sj + h.exclusiva));
        row.insert(key(5, 6), amount((t.rb - t.sb) + (t.ra - t.sa) + (t.rj - t.sj)));
        holders_->add(row);
    }
    lay_.setSource(holders_.get());
    // The amount columns start after the 70 mm holder and 25 mm Nif; nine columns of 20 mm end at
    // 275 mm.
    const double x0 = 95, w = 20;
    Band &hdr = lay_.columnHeader;
    hdr.text(0, 1, 70, 4, QStringLiteral(" Titular"), bold());
    hdr.text(70, 1, 25, 4, QStringLiteral(" Cif / Nif"), bold());
    const char *groups[] = {"RECAUDACION", "GASTOS POR SERVICIO", "INGRESOS EMP. OPERADORA"};
    const char *types[] = {"Tipo -B-", "Tipo -A-", "Tipo -J-"};
    for (int g = 0; g < 3; ++g) {
        // Each group caption spans its three columns, 3 × 20 = 60 mm.
        captions_.push_back({x0 + g * 3 * w, 3 * w, QString::fromLatin1(groups[g])});
        for (int t = 0; t < 3; ++t)
            hdr.text(x0 + (g * 3 + t) * w, 1, w, 4, QString::fromLatin1(types[t]), bold(), Align::Right);
    }
    hdr.hline(6);
    hdr.height = 7;
    Band &d = lay_.detail;
    const double lh = 4.2;
    d.field(0, 0, 70, lh, QStringLiteral("Titular"), Format::Text, Align::Left, bold());
    d.field(70, 0, 25, lh, QStringLiteral("Nif"), Format::Text, Align::Left, bold());
    static const char *quarterNames[] = {"1º Trimestre ", "2º Trimestre ", "3º Trimestre ", "4º Trimestre "};
    for (int line = 0; line < 6; ++line) {
        if (line >= 1 && line <= 4)
            d.text(40, line * lh, 50, lh, QString::fromUtf8(quarterNames[line - 1]), plain(), Align::Right);
        if (line == 5)
            d.text(40, line * lh, 50, lh, QStringLiteral("Totales titular "), bold(), Align::Right);
        for (int c = 0; c < 9; ++c) {
            if (line == 5 && c % 3 != 0)
                continue;
            d.field(x0 + c * w, line * lh, w, lh, key(line, c), withEuro(line, c) ? Format::MoneyEuro : Format::Money, Align::Right,
                    line == 0 || line == 5 ? bold() : plain());
        }
    }
    d.hline(6 * lh + 0.5);
    // Six lines of 4.2 mm plus 1.5 mm below the rule gives 26.7 mm per holder.
    d.height = 6 * lh + 1.5;
}

void InvoiceListing::buildTaxDetail(Session &s, const InvoiceListingRequest &r)
{
    using namespace report;
    // The tax's name is the chosen company's, else the first's.
    QVariant impuesto = scalar(s.db(), QStringLiteral("SELECT NomImpto FROM Empresa WHERE Control = :c"),
                               {{QStringLiteral(":c"), r.empresa.trimmed()}});
    // The first company's tax name is used when no company was chosen or the chosen one gives a
    // null name.
    if (r.empresa.trimmed().isEmpty() || impuesto.isNull())
        impuesto = scalar(s.db(), QStringLiteral("SELECT NomImpto FROM Empresa ORDER BY Control"));
    const QString tax = impuesto.toString();
    const bool onlyAJ = r.maquinas == MaqAyJ, onlyB = r.maquinas == MaqB;
    // Ticking services drops the collection and income groups, leaving only the service columns.
    const bool collections = !r.servicios;
    std::vector<ColumnDef> cols{
        {QStringLiteral("Factura"), QStringLiteral("NumFra"), 22},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 17, Align::Left, Format::Date},
        {QStringLiteral("Local"), QStringLiteral("NomCliente"), 44},
    };
    if (r.nEmpresa)
        cols.push_back({QStringLiteral("Emp."), QStringLiteral("FacturaEmp"), 16});
    // Three leading columns, or four with the company's invoice number.
    const size_t leading = cols.size();
    std::vector<std::pair<size_t, QString>> groups;   // first column of a group, its title
    // Turns a list of field names into a row function that adds their issued amounts.
    const auto sum = [](std::initializer_list<const char *> fields) {
        std::vector<QString> f;
        for (const char *x : fields)
            f.push_back(QString::fromLatin1(x));
        return [f](const RowSource &row) {
            Money m;
            for (const QString &x : f)
                m += val(row, x);
            return m;
        };
    };
    // The amount columns vary with the choices: all machines with collections give 4 + 4 + 2 = 10;
    // B only gives 1 + 3 + 1 = 5; A and J only give 3 + 3 + 1 = 7.
    if (collections) {
        groups.emplace_back(cols.size(), QStringLiteral("RECAUDACION"));
        if (!onlyAJ)
            cols.push_back(amountColumn(QStringLiteral("Tipo B"), sum({"RecaudaB"})));
        if (!onlyB) {
            cols.push_back(amountColumn(QStringLiteral("Tipo A y J"), sum({"IngresosA", "IngresosJ"})));
            cols.push_back(amountColumn(QStringLiteral("Base Imp."), sum({"RecaudaA", "RecaudaJ"})));
            cols.push_back(amountColumn(tax, sum({"IvaReperA", "IvaReperJ"})));
        }
    }
    // Each group records the index its first column will take, before its columns are pushed.
    groups.emplace_back(cols.size(), QStringLiteral("GASTOS POR SERVICIO"));
    if (!onlyAJ)
        cols.push_back(amountColumn(QStringLiteral("Tipo B"), sum({"TotalB"})));
    if (!onlyB)
        cols.push_back(amountColumn(QStringLiteral("Tipo A y J"), sum({"TotalA", "TotalJ"})));
    cols.push_back(amountColumn(QStringLiteral("Base Imp."),
                                onlyAJ ? sum({"ServicioA", "ServicioJ"}) : onlyB ? sum({"ServicioB"}) : sum({"ServicioB", "ServicioA", "ServicioJ"})));
    cols.push_back(amountColumn(tax, onlyAJ ? sum({"IvaA", "IvaJ"}) : onlyB ? sum({"IvaB"}) : sum({"IvaB", "IvaA", "IvaJ"})));
    if (collections) {
        groups.emplace_back(cols.size(), QStringLiteral("INGRESOS EMPRESA"));
        if (!onlyAJ)
            cols.push_back(amountColumn(QStringLiteral("Tipo B"), [](const RowSource &row) { return val(row, "RecaudaB") - val(row, "TotalB"); }));
        if (!onlyB)
            cols.push_back(amountColumn(QStringLiteral("Tipo A y J"), [](const RowSource &row) {
                return (val(row, "IngresosA") - val(row, "TotalA")) + (val(row, "IngresosJ") - val(row, "TotalJ"));
            }));
    }
    // The amount columns the choices print share what the leading ones leave.
    double used = 0;
    // Only the leading columns keep their given widths; every amount column gets an equal share of
    // the rest.
    for (size_t i = 0; i < leading; ++i)
        used += cols[i].width;
    for (size_t i = leading; i < cols.size(); ++i)
        cols[i].width = amountWidth(lay_, used, leading, cols.size() - leading);
    lay_.setColumns(cols);
    // A group spans from its first column up to the column before the next group's first, or to
    // the last column; a group that added no column gets no caption.
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t first = groups[g].first;
        const size_t end = g + 1 < groups.size() ? groups[g + 1].first : lay_.columns().size();
        if (first >= end)
            continue;
        const double x = lay_.columns()[first].x;
        const double right = lay_.columns()[end - 1].x + lay_.columns()[end - 1].width;
        captions_.push_back({x, right - x, groups[g].second});
    }
    // A child band under each invoice labels the holder under the date column and prints its Nif
    // and name from the invoice's own fields.
    if (r.verTitular) {
        Band holder;
        holder.height = 4.5;
        holder.text(lay_.columns()[1].x, 0, lay_.columns()[1].width, 4.5, QStringLiteral("Titular:"), bold());
        holder.field(lay_.columns()[2].x, 0, 25, 4.5, QStringLiteral("Nif"), Format::Text);
        holder.field(lay_.columns()[2].x + 26, 0, 60, 4.5, QStringLiteral("Titular"), Format::Text);
        lay_.detail.child(holder);
    }
    if (r.detalle) {
        // Each invoice's lines are looked up by number and date, in ID order, and each gives one
        // text line with its machine, `Guia` and `Permiso`.
        lines_ = std::make_unique<parties::RowLookup>(
            s.db(), QStringLiteral("SELECT Maquina, Guia, Permiso FROM Lineas WHERE Factura = :f AND Fecha = :d ORDER BY ID"));
        auto *lines = lines_.get();
        Band machines;
        // The band's own height is nearly zero and its item stretches, so an invoice's machines
        // take the room their lines need.
        machines.height = 0.1;
        Item i;
        i.kind = Item::Kind::Expr;
        i.rect = QRectF(lay_.columns()[1].x, 0, 150, 4);
        i.stretch = true;
        i.expr = [lines](const RowSource &row) {
            QStringList out;
            for (const QVariantMap &l : lines->rows({{QStringLiteral(":f"), row.value(QStringLiteral("NumFra"))},
                                                     {QStringLiteral(":d"), row.value(QStringLiteral("Fecha"))}}))
                out << QStringLiteral("Máquina: ") + l.value(QStringLiteral("Maquina")).toString() + QStringLiteral("  ")
                           + l.value(QStringLiteral("Guia")).toString() + QStringLiteral("  ") + l.value(QStringLiteral("Permiso")).toString();
            return out.join(QLatin1Char('\n'));
        };
        machines.add(i);
        lay_.detail.child(machines);
    }
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES "));
}

void InvoiceListing::buildLines()
{
    using namespace report;
    // The establishment column joins the client code and name and trims the result, so a line
    // whose client has no record shows only its code. The two money columns carry totals.
    lay_.setColumns({
        {QStringLiteral("Máquina"), QStringLiteral("Maquina"), 16},
        {QStringLiteral("Local"), QString(), 60, Align::Left, Format::Text, false,
         [](const RowSource &row) { return (row.value(QStringLiteral("Cli")).toString() + QLatin1Char(' ') + row.value(QStringLiteral("Local")).toString()).trimmed(); }},
        {QStringLiteral(" Dirección"), QStringLiteral("Direccion"), 55},
        {QStringLiteral("C. Postal"), QStringLiteral("CPostal"), 16},
        {QStringLiteral(" Población"), QStringLiteral("Poblacion"), 35},
        {QStringLiteral("Provincia"), QStringLiteral("Provincia"), 30},
        {QStringLiteral("RECAUDACIÓN"), QStringLiteral("SumaBruto"), 28, Align::Right, Format::MoneyEuro, true},
        {QStringLiteral("GTOS. SERVICIO"), QStringLiteral("SumaLocal"), 28, Align::Right, Format::MoneyEuro, true},
    });
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES "));
}

// Sundry invoices print only their B amounts, through `issuedColumn`, so a null amount stays
// blank.
void InvoiceListing::buildSundry(const InvoiceListingRequest &r)
{
    using namespace report;
    std::vector<ColumnDef> cols{
        {QStringLiteral("Factura"), QStringLiteral("NumFra"), 28},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 20, Align::Left, Format::Date},
        {QStringLiteral("Nif"), QStringLiteral("Nif"), 24},
    };
    // Only the expenses name an establishment.
    if (r.tipo == VariasGastos)
        cols.push_back({QStringLiteral("Local"), QStringLiteral("NomCliente"), 55});
    cols.push_back({QStringLiteral("Titular"), QStringLiteral("Titular"), 60});
    cols.push_back(issuedColumn(QStringLiteral("Base"), "ServicioB", 26));
    cols.push_back(issuedColumn(QStringLiteral("IVA"), "IvaB", 24));
    cols.push_back(issuedColumn(QStringLiteral("Total Fra."), "TotalB", 26));
    lay_.setColumns(cols);
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES "));
}

} // namespace ravelmon::invoicing
