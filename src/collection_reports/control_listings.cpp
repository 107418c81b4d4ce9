/*
 * Builds the collection control listings and the hopper check listings. Each listing constructor
 * runs one statement narrowed by the caller's SqlCondition, copies its rows into a row source,
 * then lays out page heading, column headings, detail band, any group header and footer, summary
 * and standard footer on lay_. TFLisRecauda12 can read a second statement in step with the first,
 * so each total line is followed by its machines' collections. TFLisHopperDif takes its rows from
 * hopperDifferences, which reads the listed machines and then fills each one's last check and its
 * sums since that check by matching machine codes. hopperMovementConditions and
 * hopperDifConditions build the conditions these hopper listings take.
 */
#include "control_listings.h"

#include <QHash>

#include "listing_layout.h"
#include "machines/hopper_ledger.h"
#include "platform/database.h"
#include "platform/session.h"

namespace ravelmon::collection_reports {

using namespace report;
using namespace parts;

namespace {

// Ends in "WHERE 1 = 1" so andWhere(where) and any fixed " AND ..." can always be appended, even
// when the condition is empty; the Cli alias is what conditions and client names refer to.
const QString CtlFrom = QStringLiteral(" FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1");

// Amounts travel as Money inside the QVariant so money columns, column sums and signColour can
// read them back with value<Money>().
QVariant dbMoneyVariant(const QVariant &dbValue) { return QVariant::fromValue(Money::fromDb(dbValue)); }

HeadingStyle styleK() { return {false, HeadingStyle::Cliente, false}; }

// A rename of the condition's binds, so two conditions share a statement.
QString renamed(const SqlCondition &c, const QString &prefix)
{
    // Every ":cv" in the condition's text becomes the prefix, so a bind named ":cv0" turns into
    // ":mv0" when the prefix is ":mv"; addRenamed must get the same prefix or text and binds stop
    // matching.
    QString t = c.text();
    return t.replace(QStringLiteral(":cv"), prefix);
}
void addRenamed(QVariantMap &b, const SqlCondition &c, const QString &prefix)
{
    // Only the names change; each bound value is inserted unchanged under the renamed key.
    const QVariantMap m = c.binds();
    for (auto it = m.begin(); it != m.end(); ++it)
        b.insert(QString(it.key()).replace(QStringLiteral(":cv"), prefix), it.value());
}

} // namespace

// Maps the CtrLec1 reading code 0 to 4 onto a reading name; 3 or 3.0 gives "CABLE", while null,
// non-numeric, fractional (2.5) or out-of-range (5, -1) values give "DESCONOCIDA".
QString readingType(const QVariant &ctrLec1)
{
    // Literals: a long listing asks on every line.
    static const QString names[] = {QStringLiteral("MANUAL"), QStringLiteral("BLUETOOTH"), QStringLiteral("MANUAL (ERROR)"),
                                    QStringLiteral("CABLE"), QStringLiteral("GPRS")};
    bool ok = false;
    // A null value becomes -1 so it fails the range test; a non-numeric value leaves ok false.
    const double v = ctrLec1.isNull() ? -1 : ctrLec1.toDouble(&ok);
    if (!ok || v != std::floor(v) || v < 0 || v > 4)
        return QStringLiteral("DESCONOCIDA");
    return names[int(v)];
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda10::TFLisRecauda10(Session &s, const SqlCondition &where, const ListingHeading &h)
    : CollectionListing(s, QStringLiteral("Listado de Diferencias"))
{
    // One line per client and machine, summing the five amounts over the selected collections; the
    // LEFT JOINs keep collections whose client or machine has no row, with a null name or model,
    // and MAX picks the one name and model of each group.
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.CodLocal, Rec.Maquina, SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), "
                                      "SUM(Rec.EurLocal), SUM(Rec.Diferencia), MAX(Cli.Local), MAX(Maq.Modelo) "
                                      "FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
                                      "LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina WHERE 1 = 1")
                           + andWhere(where) + QStringLiteral(" GROUP BY Rec.CodLocal, Rec.Maquina ORDER BY Rec.CodLocal, Rec.Maquina"));
    // The binds come from the same condition whose text andWhere put into the statement, so both
    // must stay from one SqlCondition.
    q.bindAll(where.binds()).exec(QStringLiteral("Totales y diferencias"));
    // The keys given here are the field names the columns, the group key and the colour function
    // read.
    while (q.next())
        source_.add({{QStringLiteral("CodLocal"), q.value(0)}, {QStringLiteral("Maquina"), q.value(1)},
                     {QStringLiteral("TotBruto"), dbMoneyVariant(q.value(2))}, {QStringLiteral("TotTasas"), dbMoneyVariant(q.value(3))},
                     {QStringLiteral("TotEmpresa"), dbMoneyVariant(q.value(4))}, {QStringLiteral("TotLocal"), dbMoneyVariant(q.value(5))},
                     {QStringLiteral("TotDifer"), dbMoneyVariant(q.value(6))}, {QStringLiteral("NomCli"), q.value(7)},
                     {QStringLiteral("Modelo"), q.value(8)}});
    lay_.setSource(&source_);
    static const std::vector<Col> cols = {
        {"Máq.", "Maquina", 5, 9, Align::Left, Format::Text},
        {" Modelo", "Modelo", 15, 40, Align::Left, Format::Text},
        {"Bruto ", "TotBruto", 56, 26, Align::Right, Format::MoneyEuro},
        {"Gastos", "TotTasas", 83, 25, Align::Right, Format::MoneyEuro},
        {"Empresa", "TotEmpresa", 109, 26, Align::Right, Format::MoneyEuro},
        {"Local", "TotLocal", 136, 26, Align::Right, Format::MoneyEuro},
        {"Diferencia", "TotDifer", 163, 27, Align::Right, Format::MoneyEuro},
    };
    const Scheme sc{false};
    // pageHeading returns the height its lines take; column headings go one unit below and the
    // header ends four units after them, e.g. y = 20 gives headings at 21 and a height of 25.
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Totales y Diferencias"), listingHeadingLines(h, styleK()));
    headings(lay_.pageHeader, y + 1, cols, sc);
    lay_.pageHeader.height = y + 5;
    // Grouping by CodLocal relies on the statement's ORDER BY Rec.CodLocal, so each client's
    // machines come together under one header and one footer.
    Group &g = lay_.addGroup(QStringLiteral("CodLocal"));
    g.header.field(0, 0.5, 12, 4, QStringLiteral("CodLocal"), Format::Text, Align::Left, bold(8));
    g.header.field(13, 0.5, 100, 4, QStringLiteral("NomCli"), Format::Text, Align::Left, bold(8));
    g.header.height = 5;
    columnValues(lay_.detail, cols, Scheme{false});
    // Diferencia is the last entry of cols, so the last detail item is taken as its cell: grey
    // background, text coloured by the sign of TotDifer.
    Item &dif = lay_.detail.items.back();
    dif.background = QColor(230, 230, 230);
    dif.colorOf = [](const RowSource &r) { return signColour(r.value(QStringLiteral("TotDifer")).value<Money>()); };
    lay_.detail.height = 4;
    g.footer.text(15, 0.5, 40, 4, QStringLiteral("TOTALES    "), bold(7));
    // The client footer sums the five amounts of that client's machines.
    columnSums(g.footer, cols, {"TotBruto", "TotTasas", "TotEmpresa", "TotLocal", "TotDifer"});
    g.footer.hline(0);
    g.footer.height = 6;
    lay_.addStandardFooter();
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda12::TFLisRecauda12(Session &s, const SqlCondition &where, const ListingHeading &h, const FallosOptions &o)
    : CollectionListing(s, QStringLiteral("Listado Recaudaciones")),
      rows_({"CodLocal", "Fecha", "NomCli", "TotBruto", "TotPicos", "TotBote", "TotVarios", "TotAjuste", "TotPicosReal",
             "Maquina", "Modelo", "EurBruto", "Picos", "Bote", "Varios", "Ajuste", "PicosReal", "GrupoCodLocal", "GrupoFecha",
             "GrupoNomCli"})
{
    // Six sums then the client name, so in each SELECT below the name is column 8 and the amounts
    // columns 2 to 7.
    const QString sums = QStringLiteral("SUM(Rec.EurBruto), SUM(Rec.Picos), SUM(Rec.Bote), SUM(Rec.Varios), SUM(Rec.Ajuste), "
                                        "SUM(Rec.PicosReal), MAX(Cli.Local)");
    QString sql;
    // Without single collections there is one line per client and a NULL date keeps the columns in
    // place; with them, one line per client and date, ordered by client first when porClientes,
    // otherwise by date first.
    if (!o.recaudaciones)
        sql = QStringLiteral("SELECT Rec.CodLocal, NULL, ") + sums + CtlFrom + andWhere(where)
              + QStringLiteral(" GROUP BY Rec.CodLocal ORDER BY Rec.CodLocal");
    else
        sql = QStringLiteral("SELECT Rec.CodLocal, Rec.Fecha, ") + sums + CtlFrom + andWhere(where)
              + (o.porClientes ? QStringLiteral(" GROUP BY Rec.CodLocal, Rec.Fecha ORDER BY Rec.CodLocal, Rec.Fecha")
                               : QStringLiteral(" GROUP BY Rec.Fecha, Rec.CodLocal ORDER BY Rec.Fecha, Rec.CodLocal"));
    SqlQuery q(s.db(), sql);
    q.bindAll(where.binds()).exec(QStringLiteral("Control de fallos, bote, varios y ajuste"));

    // Every collection of each client and date listed, in the lines' own order, so each line's
    // collections follow it in one pass over both statements.
    const bool machines = o.recaudaciones && o.verMaquinas;
    // Engaged only when the machine lines are shown.
    std::optional<SqlQuery> m;
    if (machines) {
        // Takes every Recauda row whose date and client pair appears among the filtered lines,
        // including rows the condition alone would not select, ordered like the main statement so
        // both can be read in a single forward pass.
        m.emplace(s.db(), QStringLiteral("SELECT M.Fecha, M.CodLocal, M.Maquina, M.Modelo, M.EurBruto, M.Picos, M.Bote, M.Varios, "
                                         "M.Ajuste, M.PicosReal FROM Recauda AS M INNER JOIN (SELECT Rec.Fecha AS F, Rec.CodLocal AS C")
                              + CtlFrom + andWhere(where)
                              + QStringLiteral(" GROUP BY Rec.Fecha, Rec.CodLocal) AS T ON M.Fecha = T.F AND M.CodLocal = T.C ORDER BY ")
                              + (o.porClientes ? QStringLiteral("M.CodLocal, M.Fecha, M.Maquina") : QStringLiteral("M.Fecha, M.CodLocal, M.Maquina")));
        m->bindAll(where.binds()).exec(QStringLiteral("Recaudaciones del control de fallos"));
    }
    // Indexes into the rows_ field list: the six line totals take 3 to 8, Maquina is 9, Modelo 10,
    // the six machine amounts 11 to 16 and the three Grupo keys 17 to 19.
    enum { fCodLocal, fFecha, fNomCli, fTotBruto, fMaquina = fTotBruto + 6, fModelo, fEurBruto, fGrupoCodLocal = fEurBruto + 6,
           fGrupoFecha, fGrupoNomCli };
    // Gets no statement when machine lines are off.
    LinesUnderTotals lines(m ? &*m : nullptr);
    int rows = 0;
    bool anyClient = false;
    while (q.next()) {
        ++rows;
        const QVariant codLocal = q.value(0), fecha = q.value(1), nomCli = q.value(8);
        // Records whether any line had a client code, for the empty-selection test below.
        anyClient = anyClient || !codLocal.toString().isEmpty();
        rows_.addRow();
        rows_.set(fCodLocal, codLocal);
        rows_.set(fFecha, fecha);
        rows_.set(fNomCli, nomCli);
        // The six amounts from statement column 2 onward fill the six Tot fields.
        rows_.setAmounts(fTotBruto, q, 2, 6);
        // A machine line carries its line's group keys so no group breaks under it.
        lines.take(fecha, codLocal, [&](const SqlQuery &line) {
            // A machine line is its own row: it leaves CodLocal, Fecha, NomCli and the Tot fields
            // empty and sets only its own fields and the Grupo copies.
            rows_.addRow();
            rows_.set(fMaquina, line.value(2));
            rows_.set(fModelo, line.value(3));
            rows_.setAmounts(fEurBruto, line, 4, 6);
            rows_.set(fGrupoCodLocal, codLocal);
            rows_.set(fGrupoFecha, fecha);
            rows_.set(fGrupoNomCli, nomCli);
        });
    }
    // A single line without a client is what an empty selection sums to.
    hasRows_ = rows > 1 || (rows == 1 && anyClient);
    lay_.setSource(&rows_);

    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Ajustes en Recaudaciones "),
                                 listingHeadingLines(h, styleK()));
    // The first column has no field; the detail band below draws code, name and machine itself,
    // and only columns 1 to 6 carry amounts.
    std::vector<Col> cols = {
        {machines ? " Cliente                        Máquina" : " Cliente", "", 0, 62, Align::Left, Format::Text},
        // Six amounts in euros to the page's edge, each with room for tens of millions.
        {"Bruto ", "TotBruto", 80, 17.9, Align::Right, Format::MoneyEuro},
        {"Fallos", "TotPicos", 98.4, 17.9, Align::Right, Format::MoneyEuro},
        {"Bote", "TotBote", 116.8, 17.9, Align::Right, Format::MoneyEuro},
        {"Varios", "TotVarios", 135.2, 17.9, Align::Right, Format::MoneyEuro},
        {"Ajuste", "TotAjuste", 153.6, 17.9, Align::Right, Format::MoneyEuro},
        {"P. Man.", "TotPicosReal", 172, 17.9, Align::Right, Format::MoneyEuro},
    };
    // Fecha goes after the amounts so cols[1] to cols[6] stay the six amounts the loops below and
    // columnSums use.
    if (o.recaudaciones)
        cols.push_back({" Fecha", "Fecha", 63, 16, Align::Left, Format::Date});
    headings(lay_.pageHeader, y + 1, cols, Scheme{false});
    lay_.pageHeader.height = y + 5;

    Band &d = lay_.detail;
    // Total lines are bold only when plain machine lines follow them.
    const Font lineFont = machines ? bold(7) : plain(7);
    // Grouped by client, the code and name are in the group header, so the lines leave them out.
    if (!(o.recaudaciones && o.porClientes)) {
        d.field(0, 0, 10, 4, QStringLiteral("CodLocal"), Format::Text, Align::Left, lineFont);
        d.field(11, 0, 51, 4, QStringLiteral("NomCli"), Format::Text, Align::Left, lineFont);
    }
    if (o.recaudaciones)
        d.field(63, 0, 16, 4, QStringLiteral("Fecha"), Format::Date, Align::Left, lineFont);
    // Draws the six Tot amounts from cols[1] to cols[6].
    for (size_t i = 1; i < 7; ++i)
        d.field(cols[i].x, 0, cols[i].w, 4, QLatin1String(cols[i].field), Format::MoneyEuro, Align::Right, lineFont);
    // The machine fields share the amount positions with the line totals; each row carries values
    // for only one of the two sets.
    if (machines) {
        d.field(31, 0, 9, 4, QStringLiteral("Maquina"), Format::Text, Align::Left, plain(7));
        d.field(41, 0, 38, 4, QStringLiteral("Modelo"), Format::Text, Align::Left, plain(7));
        // Same order as the totals, so names[i - 1] lands under the heading of cols[i].
        const char *names[] = {"EurBruto", "Picos", "Bote", "Varios", "Ajuste", "PicosReal"};
        for (size_t i = 1; i < 7; ++i)
            d.field(cols[i].x, 0, cols[i].w, 4, QLatin1String(names[i - 1]), Format::MoneyEuro, Align::Right, plain(7));
    }
    d.height = 4;

    // Only the Tot fields are summed, so machine lines add nothing to the group and grand totals.
    const QStringList totals{"TotBruto", "TotPicos", "TotBote", "TotVarios", "TotAjuste", "TotPicosReal"};
    if (o.recaudaciones) {
        // Machine lines carry their line's keys under other names.
        const QString keyField = o.porClientes ? QStringLiteral("CodLocal") : QStringLiteral("Fecha");
        // A machine row has a null CodLocal or Fecha, so its key falls back to the Grupo copy; a
        // row with CodLocal null and GrupoCodLocal "12" keys "12" and stays in its line's group.
        Group &g = lay_.addGroup([keyField](const RowSource &r) {
            const QVariant v = r.value(keyField);
            return (v.isNull() ? r.value(QStringLiteral("Grupo") + keyField) : v).toString();
        });
        // Header and footer texts use the same fallback, since the row they read may be a machine
        // line.
        const auto grouped = [](const QString &field) {
            return [field](const RowSource &r) {
                const QVariant v = r.value(field);
                return v.isNull() ? r.value(QStringLiteral("Grupo") + field) : v;
            };
        };
        if (o.porClientes) {
            const auto code = grouped(QStringLiteral("CodLocal")), name = grouped(QStringLiteral("NomCli"));
            g.header.expr(0, 0.5, 10, 4, [code](const RowSource &r) { return code(r).toString(); }, Align::Left, bold(8));
            g.header.expr(11, 0.5, 80, 4, [name](const RowSource &r) { return name(r).toString(); }, Align::Left, bold(8));
            g.footer.expr(0, 0.5, 79, 4, [name](const RowSource &r) {
                return QStringLiteral("Totales  ") + name(r).toString() + QStringLiteral("  ");
            }, Align::Left, bold(7));
        } else {
            const auto date = grouped(QStringLiteral("Fecha"));
            g.header.expr(0, 0.5, 30, 4, [date](const RowSource &r) { return formatValue(date(r), Format::Date); }, Align::Left,
                          bold(8));
            g.footer.expr(0, 0.5, 79, 4, [date](const RowSource &r) {
                return QStringLiteral("Totales del  ") + formatValue(date(r), Format::Date) + QStringLiteral("  ");
            }, Align::Left, bold(7));
        }
        g.header.height = 5;
        columnSums(g.footer, cols, totals);
        g.footer.hline(0);
        g.footer.height = 6;
    }
    // Grand totals of the six Tot amounts over every line.
    lay_.summary.text(0, 0.5, 40, 4, QStringLiteral("TOTALES    "), bold(7));
    columnSums(lay_.summary, cols, totals);
    lay_.summary.hline(0);
    lay_.summary.height = 6;
    lay_.addStandardFooter();
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda14::TFLisRecauda14(Session &s, const SqlCondition &where, const ListingHeading &h)
    : CollectionListing(s, QStringLiteral("Listado Recaudaciones")),
      rows_({"Fecha", "NomCli", "CodLocal", "Maquina", "Hora", "EurBruto", "Lectura", "CtrAcc1", "CtrAcc2", "CtrAcc2t"})
{
    // One row per collection, with the reading code and the three last-access values.
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.Fecha, Cli.Local, Rec.CodLocal, Rec.Maquina, Rec.Hora, Rec.EurBruto, Rec.CtrLec1, "
                                      "Rec.CtrAcc1, Rec.CtrAcc2, Rec.CtrAcc2t")
                           + CtlFrom + andWhere(where) + QStringLiteral(" ORDER BY Rec.Fecha, Rec.CodLocal, Rec.Maquina"));
    q.bindAll(where.binds()).exec(QStringLiteral("Control de accesos a recaudaciones"));
    // The rows' columns are the statement's, in its order.
    while (q.next()) {
        rows_.addRow();
        // Statement column c fills rows_ field c; column 5 goes in as Money and column 6 is turned
        // by readingType into the "Lectura" text.
        for (int c : {0, 1, 2, 3, 4, 7, 8, 9})
            rows_.set(c, q.value(c));
        rows_.setMoney(5, Money::fromDb(q.value(5)));
        rows_.set(6, readingType(q.value(6)));
    }
    lay_.setSource(&rows_);
    static const std::vector<Col> cols = {
        {"Fecha", "Fecha", 0, 16, Align::Left, Format::Date},
        {" Cliente", "NomCli", 17, 46, Align::Left, Format::Text},
        {"", "CodLocal", 64, 10, Align::Left, Format::Text},
        {"Máq.", "Maquina", 75, 9, Align::Left, Format::Text},
        {"Hora", "Hora", 85, 10, Align::Left, Format::Time},
        {"Bruto ", "EurBruto", 96, 18, Align::Right, Format::Money},
        {"Tipo Lectura", "Lectura", 116, 26, Align::Left, Format::Text},
        {"Acc.", "CtrAcc1", 143, 8, Align::Right, Format::Integer},
        {"Fecha", "CtrAcc2", 154, 17, Align::Left, Format::Date},
        {"Hora", "CtrAcc2t", 172, 12, Align::Left, Format::Time},
    };
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Control de accesos a Recaudaciones"),
                                 listingHeadingLines(h, styleK()));
    // A caption over the last three columns (Acc., Fecha, Hora, from 143 to 184), so the column
    // headings move three units down and the header grows to y + 8.
    lay_.pageHeader.text(152, y + 1, 38, 3, QStringLiteral("Último acceso en PDA"), bold(7), Align::Center);
    headings(lay_.pageHeader, y + 4, cols, Scheme{false});
    lay_.pageHeader.height = y + 8;
    columnValues(lay_.detail, cols, Scheme{false});
    lay_.detail.height = 4;
    lay_.addStandardFooter();
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda11::TFLisRecauda11(Session &s, const SqlCondition &where, const ListingHeading &h)
    : CollectionListing(s, QStringLiteral("Listado de chequeos de hopper")),
      rows_({"Fecha", "Maquina", "Modelo", "CodLocal", "NomCli", "Recaudador", "Fijo"})
{
    // "Rec.Fijo > 0" is appended after the caller's condition, keeping only collections that
    // recorded a hopper check amount.
    SqlQuery q(s.db(), QStringLiteral("SELECT Rec.Fecha, Rec.Maquina, Rec.Modelo, Rec.CodLocal, Cli.Local, Rec.Recaudador, Rec.Fijo")
                           + CtlFrom + andWhere(where) + QStringLiteral(" AND Rec.Fijo > 0 ORDER BY Rec.Fecha, Rec.CodLocal, Rec.Maquina"));
    q.bindAll(where.binds()).exec(QStringLiteral("Chequeos de hopper"));
    // The rows' columns are the statement's, in its order.
    while (q.next()) {
        rows_.addRow();
        // Fields 0 to 5 take statement columns 0 to 5 as read; Fijo goes in as Money.
        for (int c = 0; c < 6; ++c)
            rows_.set(c, q.value(c));
        rows_.setMoney(6, Money::fromDb(q.value(6)));
    }
    lay_.setSource(&rows_);
    static const std::vector<Col> cols = {
        {"Fecha", "Fecha", 0, 16, Align::Left, Format::Date},
        {"Máquina", "Maquina", 17, 11, Align::Left, Format::Text},
        {"", "Modelo", 29, 35, Align::Left, Format::Text},
        {"Cliente", "CodLocal", 65, 10, Align::Left, Format::Text},
        {"", "NomCli", 76, 50, Align::Left, Format::Text},
        {"Recaudador", "Recaudador", 127, 30, Align::Left, Format::Text},
        {"Chequeo Hopper", "Fijo", 158, 32, Align::Right, Format::Money},
    };
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Chequeos de Hopper  (Arqueos)"),
                                 listingHeadingLines(h, styleK()));
    headings(lay_.pageHeader, y + 1, cols, Scheme{false});
    lay_.pageHeader.height = y + 5;
    columnValues(lay_.detail, cols, Scheme{false});
    lay_.detail.height = 4;
    lay_.addStandardFooter();
}

// ---------------------------------------------------------------------------------------------

SqlCondition hopperMovementConditions(const ListingFilters &f, bool soloCheck)
{
    // Conditions over the Hop and Cli aliases of the HopperMovements statement; each empty filter
    // value adds nothing.
    const ListingFilterInput &in = f.input();
    SqlCondition c;
    const auto equal = [&c](const char *column, const QString &value) {
        if (!value.isEmpty())
            c.add(QString::fromLatin1(column) + QStringLiteral(" = ?"), {value});
    };
    equal("Cli.Empresa", in.empresa);
    equal("Cli.Zona", in.zona);
    equal("Cli.Recaudador", in.recaudador);
    equal("Cli.Comercial", in.comercial);
    // A single client overrides the list of several clients.
    if (!in.local.isEmpty())
        equal("Hop.Local", in.local);
    else
        c.add(anyOf(QStringLiteral("Hop.Local"), in.variosClientes));
    // The filters add their own date and amount conditions on the given columns.
    f.fechas(c, QStringLiteral("Hop.Fecha"));
    f.importe(c, QStringLiteral("Hop.Importe"));
    // With soloCheck only rows whose concept is "CHEQUEO HOPPER" remain.
    if (soloCheck)
        c.add(QStringLiteral("Hop.Concepto = ?"), {QStringLiteral("CHEQUEO HOPPER")});
    equal("Cli.TipoCliente", in.tipoCliente);
    return c;
}

// Every hopper movement of the selected machines, ordered by client, machine and then the ledger's
// order, read by TFLisHopper2.
HopperMovements::HopperMovements(Session &s, const SqlCondition &where, const machines::HopperListingFilter &filter)
    : CollectionListing(s, QStringLiteral("Control de Hopper"))
{
    // The ledger's own columns first: the report reads the repeated names (Local) by their
    // first position.
    query_ = std::make_unique<SqlQuery>(s.db(), QStringLiteral("SELECT * FROM Hopper AS Hop, MAQUINAS AS Maq, Clientes AS Cli "
                                                               "WHERE Maq.Codigo = Hop.Maquina AND Cli.Codigo = Hop.Local")
                                                    + andWhere(where)
                                                    + QStringLiteral(" ORDER BY Hop.Local, Hop.Maquina, ") + machines::hopper::ledgerOrder(QStringLiteral("Hop")));
    // The statement is executed before the listing is built on it.
    query_->bindAll(where.binds()).exec(QStringLiteral("Control de hopper de máquinas"));
    // The listing is given *query_; query_ is a member so the statement stays with this object
    // while the listing uses it.
    listing_ = std::make_unique<machines::TFLisHopper2>(s, *query_, filter);
}

HopperMovements::~HopperMovements() = default;

// ---------------------------------------------------------------------------------------------

SqlCondition hopperDifConditions(const ListingFilterInput &in)
{
    // Conditions over the MAQUINAS table aliased Rec and the Cli join, matching the aliases in
    // hopperDifferences' machine statement.
    SqlCondition c;
    if (!in.empresa.isEmpty())
        c.add(QStringLiteral("Rec.Empresa = ?"), {in.empresa});
    if (!in.tipoCliente.isEmpty())
        c.add(QStringLiteral("Cli.TipoCliente = ?"), {in.tipoCliente});
    if (!in.local.isEmpty())
        c.add(QStringLiteral("Rec.Local = ?"), {in.local});
    else
        c.add(anyOf(QStringLiteral("Rec.Local"), in.variosClientes));
    if (!in.tipo.isEmpty())
        c.add(QStringLiteral("Rec.Tipo = ?"), {in.tipo});
    // Added on every call, so the returned condition is never empty and the machine subquery in
    // hopperDifferences always gets its renamed " AND ..." part.
    c.add(QStringLiteral("Rec.Local <> ?"), {QStringLiteral("99998")});
    return c;
}

// For each selected machine: the date c and amount k of its last check on or before d, the hopper
// movements s after that check, the collection differences dif after it, and the theoretical
// hopper t = k + s. An invalid d sets no date bound.
std::vector<HopperDifLine> hopperDifferences(const Database &db, const SqlCondition &machines, const QDate &d)
{
    const QString machinesSql = QStringLiteral("SELECT Rec.Codigo AS Codigo, Rec.Modelo AS Modelo, Rec.FechaInsta AS FechaInsta, "
                                               "Rec.Local AS Local, Cli.Local AS NomCli FROM MAQUINAS AS Rec "
                                               "LEFT JOIN Clientes AS Cli ON Rec.Local = Cli.Codigo WHERE 1 = 1");
    const QString check = QStringLiteral("CHEQUEO HOPPER");
    // The date of each machine's last check on or before D.
    const QString lastCheck = QStringLiteral("(SELECT Maquina, MAX(Fecha) AS F FROM Hopper WHERE Concepto = :k1%1 GROUP BY Maquina) AS L")
                                  .arg(d.isValid() ? QStringLiteral(" AND Fecha <= :d1") : QString());
    // :k1 and :d1 belong to lastCheck; :d1 is bound only when the date text put it into the
    // statement.
    QVariantMap common{{QStringLiteral(":k1"), check}};
    if (d.isValid())
        common.insert(QStringLiteral(":d1"), d);

    std::vector<HopperDifLine> out;
    // Machine code to its place in out; later statements find each line through it.
    QHash<QString, size_t> at;
    {
        // Ordered by client and code, which is the order and the grouping TFLisHopperDif prints.
        SqlQuery q(db, machinesSql + andWhere(machines) + QStringLiteral(" ORDER BY Rec.Local, Rec.Codigo"));
        q.bindAll(machines.binds()).exec(QStringLiteral("Máquinas del control de chequeos"));
        while (q.next()) {
            HopperDifLine l;
            l.codigo = q.value(0).toString();
            l.modelo = q.value(1).toString();
            // c starts as the installation date and stays so when the machine has no check.
            l.c = q.value(2).toDate();
            l.local = q.value(3).toString();
            l.nomCli = q.value(4).toString();
            at.insert(l.codigo, out.size());
            out.push_back(std::move(l));
        }
    }
    // With no machines the three statements that follow are skipped.
    if (out.empty())
        return out;
    // Repeats the machine selection as a joined subquery with ":mv" binds, so the following
    // statements only cover listed machines; %1 is the column joined to the machine code.
    const QString listed = QStringLiteral(" INNER JOIN (") + machinesSql + (machines.isEmpty() ? QString() : QStringLiteral(" AND ") + renamed(machines, QStringLiteral(":mv")))
                           + QStringLiteral(") AS M ON M.Codigo = %1");
    QVariantMap binds = common;
    addRenamed(binds, machines, QStringLiteral(":mv"));
    {
        // Two checks on the last date: the one written last.
        SqlQuery q(db, QStringLiteral("SELECT H.Maquina, H.Fecha, H.Importe FROM Hopper AS H INNER JOIN ") + lastCheck
                           + QStringLiteral(" ON L.Maquina = H.Maquina AND L.F = H.Fecha") + listed.arg(QStringLiteral("H.Maquina"))
                           + QStringLiteral(" WHERE H.Concepto = :k2 ORDER BY H.Maquina, H.Id"));
        QVariantMap b = binds;
        b.insert(QStringLiteral(":k2"), check);
        q.bindAll(b).exec(QStringLiteral("Chequeos de hopper de las máquinas"));
        // Rows come by machine and then H.Id, so a later check on the same last date overwrites an
        // earlier one: Ids 5 and 9 leave Id 9's amount in k.
        while (q.next()) {
            HopperDifLine &l = out[at.value(q.value(0).toString())];
            l.c = q.value(1).toDate();
            l.k = Money::fromDb(q.value(2));
        }
    }
    // CtlFrom the check (else the installation; else the beginning) on.
    const QString since = QStringLiteral("(COALESCE(L.F, M.FechaInsta) IS NULL OR %1.Fecha > COALESCE(L.F, M.FechaInsta))");
    // Sums one amount per machine after its last check, else after installation, else over all
    // rows when both dates are null; the LEFT JOIN keeps machines without a check. Hopper
    // movements stop before d, differences include d. E.g. a check of 100 followed by movements of
    // 20 and -5 gives s = 15 and t = 115.
    const auto sums = [&](const QString &sql, const QString &what, bool toD, Money HopperDifLine::*into) {
        QString bound = d.isValid() ? QStringLiteral(" AND X.Fecha %1 :d2").arg(toD ? QStringLiteral("<=") : QStringLiteral("<"))
                                    : QString();
        SqlQuery q(db, sql + listed.arg(QStringLiteral("X.Maquina")) + QStringLiteral(" LEFT JOIN ") + lastCheck
                           + QStringLiteral(" ON L.Maquina = X.Maquina WHERE ") + since.arg(QStringLiteral("X")) + bound
                           + QStringLiteral(" GROUP BY X.Maquina"));
        // A copy of the shared binds, so :d2 is added only to this statement.
        QVariantMap b = binds;
        if (d.isValid())
            b.insert(QStringLiteral(":d2"), d);
        q.bindAll(b).exec(what);
        while (q.next())
            out[at.value(q.value(0).toString())].*into = Money::fromDb(q.value(1));
    };
    sums(QStringLiteral("SELECT X.Maquina, SUM(X.Importe) FROM Hopper AS X"), QStringLiteral("Movimientos de hopper de las máquinas"),
         false, &HopperDifLine::s);
    sums(QStringLiteral("SELECT X.Maquina, SUM(X.Diferencia) FROM Recauda AS X"), QStringLiteral("Diferencias de las máquinas"), true,
         &HopperDifLine::dif);
    // Every line gets t once all sums are in.
    for (HopperDifLine &l : out)
        l.t = l.k + l.s;
    return out;
}

TFLisHopperDif::TFLisHopperDif(Session &s, const SqlCondition &machines, const QDate &d, const ListingHeading &h)
    : CollectionListing(s, QStringLiteral("Listado de Máquinas"))
{
    // Totals kept to four decimals, printed with two.
    Money tk, tt, tdif;
    // Totals add the full Money values, printed only once at the end.
    for (const HopperDifLine &l : hopperDifferences(s.db(), machines, d)) {
        tk += l.k;
        tt += l.t;
        tdif += l.dif;
        // A machine with neither check nor installation date gets a null C, printed empty.
        source_.add({{QStringLiteral("Local"), l.local}, {QStringLiteral("NomCli"), l.nomCli}, {QStringLiteral("Codigo"), l.codigo},
                     {QStringLiteral("Modelo"), l.modelo}, {QStringLiteral("C"), l.c.isValid() ? QVariant(l.c) : QVariant()},
                     {QStringLiteral("K"), QVariant::fromValue(l.k)}, {QStringLiteral("T"), QVariant::fromValue(l.t)},
                     {QStringLiteral("Dif"), QVariant::fromValue(l.dif)}});
    }
    lay_.setSource(&source_);
    // Two decimals and a blank, no currency sign.
    const auto amount = [](const char *field) {
        return [f = QLatin1String(field)](const RowSource &r) { return r.value(f).value<Money>().toString() + QLatin1Char(' '); };
    };
    struct C { const char *heading; double x, w; };
    const C cols[] = {{"Cód.", 0, 10}, {" Modelo", 11, 50}, {"Fecha", 62, 20}, {"Importe ", 83, 25},
                      {"Hop. teórico ", 110, 30}, {"Total diferencia", 142, 40}};
    // The heading lines come straight from the heading; an empty client prints as a single blank.
    const QStringList lines{QStringLiteral("CONTROL : ") + h.empresa, QStringLiteral("Fecha : ") + h.hastaFecha,
                            QStringLiteral("LOCAL : ") + (h.cliente.isEmpty() ? QStringLiteral(" ") : h.cliente)};
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Control de chequeos y diferencias hopper"), lines);
    Band &ph = lay_.pageHeader;
    // The caption spans the Fecha and Importe columns, from 62 to 108.
    ph.text(62, y + 1, 46, 3, QStringLiteral("Chequeo hopper"), bold(7), Align::Center);
    for (size_t i = 0; i < std::size(cols); ++i)
        ph.text(cols[i].x, y + 4, cols[i].w, 3, QString::fromUtf8(cols[i].heading), bold(7), i < 2 ? Align::Left : Align::Right);
    ph.height = y + 8;

    // Grouping on Local relies on hopperDifferences returning machines ordered by Rec.Local.
    Group &g = lay_.addGroup(QStringLiteral("Local"));
    g.header.field(0, 0.5, 12, 4, QStringLiteral("Local"), Format::Text, Align::Left, bold(8));
    g.header.field(13, 0.5, 100, 4, QStringLiteral("NomCli"), Format::Text, Align::Left, bold(8));
    g.header.height = 5;
    Band &dt = lay_.detail;
    dt.field(0, 0, 10, 4, QStringLiteral("Codigo"), Format::Text, Align::Left, plain(7));
    dt.field(11, 0, 50, 4, QStringLiteral("Modelo"), Format::Text, Align::Left, plain(7));
    dt.field(62, 0, 20, 4, QStringLiteral("C"), Format::Date, Align::Right, plain(7));
    dt.expr(83, 0, 25, 4, amount("K"), Align::Right, plain(7));
    dt.expr(110, 0, 30, 4, amount("T"), Align::Right, plain(7));
    dt.expr(142, 0, 40, 4, amount("Dif"), Align::Right, plain(7));
    // Amounts the listing prints itself: numbers in a workbook.
    for (size_t i = dt.items.size() - 3; i < dt.items.size(); ++i)
        dt.items[i].format = Format::Money;
    dt.height = 4;

    // Each total is turned into text once, when the layout is built; the item returns that fixed
    // text.
    const auto total = [](Money m) { return [text = m.toString() + QLatin1Char(' ')] { return text; }; };
    Band &sm = lay_.summary;
    sm.text(11, 0.5, 50, 4, QStringLiteral("TOTALES ACUMULADOS "), bold(7));
    sm.computed(83, 0.5, 25, 4, total(tk), Align::Right, bold(7));
    sm.computed(110, 0.5, 30, 4, total(tt), Align::Right, bold(7));
    sm.computed(142, 0.5, 40, 4, total(tdif), Align::Right, bold(7));
    // As with the detail amounts, the three totals are marked Format::Money.
    for (size_t i = sm.items.size() - 3; i < sm.items.size(); ++i)
        sm.items[i].format = Format::Money;
    sm.hline(0);
    sm.height = 6;
    // This listing passes its own footer text instead of the standard one.
    lay_.addStandardFooter(QStringLiteral("Ravelmon Máquinas"));
}

} // namespace ravelmon::collection_reports
