/*
 * Works out collection averages per client and per machine over a period, and lays out the three
 * listings that print them. periodAverages sums EurBruto, EurTasas, EurEmpresa and DiasMedias,
 * grouped by client (and optionally by machine), in an order that keeps each client's rows
 * together. clientAverages folds those adjacent rows into one line per client and ranks the lines
 * by daily average. acceptComparison and comparisonFilters turn the window's dates and choices
 * into the WHERE conditions, and averageBounds turns the chosen average bounds into the HAVING
 * condition. TFLisRecauda6 lists the ranked clients, with optional machine lines and running page
 * totals; TFLisRecauda6b and TFLisRecauda6c set each client's period beside a comparison period,
 * the first as totals only and the second machine by machine.
 */
#include "client_averages.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "listing_layout.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/session.h"

namespace ravelmon::collection_reports {

using namespace report;
using namespace parts;
using averages::AverageScheme;
using averages::AverageSums;

namespace {

// Rounds to the nearest whole day, with halves going away from zero: 2.5 becomes 3 and 2.4 becomes
// 2.
qint64 wholeDays(double d) { return std::llround(d); }

} // namespace

// Folds consecutive machines of the same client into one line, so `machines` must arrive ordered
// by client, as periodAverages orders them. A client that appears again later starts a second
// line. The first machine seeds the line with its own averages; each further machine is added
// through AverageSums, and every average is recomputed from the new sums.
std::vector<ClientAverage> clientAverages(const std::vector<MachineAverage> &machines, bool byNet)
{
    std::vector<ClientAverage> out;
    for (const MachineAverage &m : machines) {
        if (out.empty() || out.back().codLocal != m.codLocal) {
            ClientAverage c;
            c.codLocal = m.codLocal;
            c.local = m.local;
            c.bruto = m.bruto;
            c.gastos = m.gastos;
            c.empresa = m.empresa;
            // Days are rounded per machine before they are summed, so two machines of 2.4 days
            // each give 4 days, not 5.
            c.dias = wholeDays(m.dias);
            c.diaBruta = m.diaBruta();
            c.diaNeta = m.diaNeta();
            // A client with a single machine gets its weekly figures as that machine's daily
            // figures times seven.
            c.semBruta = c.diaBruta * 7.0;
            c.semNeta = c.diaNeta * 7.0;
            out.push_back(c);
            continue;
        }
        ClientAverage &c = out.back();
        // Rebuilds the sums from the line so far so that this machine can be added to them.
        AverageSums sums{c.bruto, c.gastos, c.empresa, c.dias};
        sums.add(m.bruto, m.gastos, m.empresa, wholeDays(m.dias));
        c.bruto = sums.bruto;
        c.gastos = sums.gastos;
        c.empresa = sums.empresa;
        c.dias = sums.dias;
        c.diaBruta = sums.diaBruta();
        c.diaNeta = sums.diaNeta();
        c.semBruta = sums.semBruta();
        c.semNeta = sums.semNeta();
    }
    // Ranks the clients in descending order of daily net or daily gross. stable_sort keeps clients
    // with equal averages in their incoming client order.
    std::stable_sort(out.begin(), out.end(), [byNet](const ClientAverage &a, const ClientAverage &b) {
        return byNet ? a.diaNeta > b.diaNeta : a.diaBruta > b.diaBruta;
    });
    return out;
}

// Bounds the average daily gross of each group, for use in a HAVING clause; a zero amount leaves
// that side open. With desde 10 and hasta zero, only the ">= ?" condition is added, bound to 10.
SqlCondition averageBounds(Money desde, Money hasta)
{
    SqlCondition c;
    const QString average = QStringLiteral("SUM(Rec.EurBruto) / SUM(Rec.DiasMedias)");
    if (desde != Money())
        c.add(average + QStringLiteral(" >= ?"), {SqlQuery::toDb(QVariant::fromValue(desde))});
    if (hasta != Money())
        c.add(average + QStringLiteral(" <= ?"), {SqlQuery::toDb(QVariant::fromValue(hasta))});
    return c;
}

// Returns one row per client, or one per client and machine, ordered by the grouping columns so
// that each client's rows are adjacent. Columns 0 to 5 are always read; with byMachine, the
// machine, the model and the uninstalled mark are also read from columns 6 to 8.
std::vector<MachineAverage> periodAverages(Database &db, const SqlCondition &where, const SqlCondition &having, bool byMachine)
{
    QString sql = QStringLiteral("SELECT Rec.CodLocal, SUM(Rec.EurBruto), SUM(Rec.EurTasas), SUM(Rec.EurEmpresa), "
                                 "SUM(Rec.DiasMedias), MAX(Cli.Local)");
    if (byMachine)
        sql += QStringLiteral(", Rec.Maquina, MAX(Maq.Modelo), ")
               + averages::uninstalledMark(QStringLiteral("Rec.CodLocal"), QStringLiteral("Rec.Maquina"));
    // The LEFT JOIN keeps collections whose client has no record; for those, MAX(Cli.Local) comes
    // back null and reads as an empty name.
    sql += QStringLiteral(" FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo");
    if (byMachine)
        sql += QStringLiteral(" LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina");
    // The always-true condition lets each filter be appended with " AND " without a special case
    // for the first one.
    sql += QStringLiteral(" WHERE 1 = 1");
    if (!where.isEmpty())
        sql += QStringLiteral(" AND ") + where.text();
    const QString group = byMachine ? QStringLiteral("Rec.CodLocal, Rec.Maquina") : QStringLiteral("Rec.CodLocal");
    sql += QStringLiteral(" GROUP BY ") + group;
    QVariantMap binds = where.binds();
    if (!having.isEmpty()) {
        // The bounds' binds are named apart from the filters'.
        QString h = having.text();
        // The text and the bind keys get the same rewrite, so each placeholder still matches its
        // value after the HAVING binds are merged with the WHERE binds.
        h.replace(QStringLiteral(":cv"), QStringLiteral(":hv"));
        sql += QStringLiteral(" HAVING ") + h;
        const QVariantMap hb = having.binds();
        for (auto it = hb.begin(); it != hb.end(); ++it)
            binds.insert(QString(it.key()).replace(QStringLiteral(":cv"), QStringLiteral(":hv")), it.value());
    }
    sql += QStringLiteral(" ORDER BY ") + group;
    SqlQuery q(db, sql);
    q.bindAll(binds).exec(QStringLiteral("Medias de clientes"));
    std::vector<MachineAverage> out;
    while (q.next()) {
        MachineAverage m;
        m.codLocal = q.value(0).toString();
        m.bruto = Money::fromDb(q.value(1));
        m.gastos = Money::fromDb(q.value(2));
        m.empresa = Money::fromDb(q.value(3));
        // Days stay fractional here; they are rounded only where they are summed.
        m.dias = q.value(4).toDouble();
        m.local = q.value(5).toString();
        if (byMachine) {
            m.maquina = q.value(6).toString();
            m.modelo = q.value(7).toString();
            m.marca = q.value(8).toString();
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Both dates are required: empty text shows a warning and returns nothing, and text that
// filterDate rejects shows its FilterError message instead. On success, the period carries both
// the formatted texts and the dates.
std::optional<ComparisonPeriod> acceptComparison(const QString &desde, const QString &hasta, MessageBox &msg)
{
    if (isEmptyDateText(desde) || isEmptyDateText(hasta)) {
        msg.warning(QStringLiteral("Las Fechas son obligatorias"));
        return std::nullopt;
    }
    try {
        const QDate d = filterDate(desde, QStringLiteral("Desde fecha")), h = filterDate(hasta, QStringLiteral("Hasta fecha"));
        return ComparisonPeriod{formatDate(d), formatDate(h), d, h};
    } catch (const FilterError &e) {
        msg.warning(e.message);
        return std::nullopt;
    }
}

// Builds equality filters on the collections from the window's choices, then adds the period with
// both ends included.
SqlCondition comparisonFilters(const ListingFilterInput &in, const ComparisonPeriod &p)
{
    SqlCondition c;
    addEqual(c, "Rec.Empresa", in.empresa);
    addEqual(c, "Rec.Zona", in.zona);
    addEqual(c, "Rec.Recaudador", in.recaudador);
    // An access count of zero or less adds no access filter.
    if (in.accesos > 0)
        c.add(QStringLiteral("Rec.CtrAcc1 >= ?"), {in.accesos});
    addEqual(c, "Rec.Comercial", in.comercial);
    addEqual(c, "Rec.CodLocal", in.local);
    addEqual(c, "Rec.Tipo", in.tipo);
    c.add(QStringLiteral("Rec.Fecha >= ?"), {p.desdeDate});
    c.add(QStringLiteral("Rec.Fecha <= ?"), {p.hastaDate});
    return c;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Where each column prints, portrait: the code and name (or machine and model), the period's
// amounts and days, the mark, and the four averages.
struct Column {
    const char *field;
    double x, w;
};
// Horizontal positions and widths across the page. The names double as the row keys that each
// field prints.
const Column Code{"Cod", 0, 10}, Name{"Nombre", 11, 43}, Bruto{"Bruto", 54, 19}, Gastos{"Gastos", 73, 17},
    Empresa{"Empresa", 90, 18}, Dias{"Dias", 108, 11}, Marca{"Marca", 120, 3}, DiaBruta{"DiaBruta", 123, 16.5},
    DiaNeta{"DiaNeta", 139.5, 16.5}, SemBruta{"SemBruta", 156, 17}, SemNeta{"SemNeta", 173, 17};
// The order matters: amounts() walks this array, and TFLisRecauda6c's summary lines up its texts
// with it by index.
const Column Amounts[] = {Bruto, Gastos, Empresa, Dias, DiaBruta, DiaNeta, SemBruta, SemNeta};

// The row key that picks which band prints a row: C for a client, M and N for machines, H for a
// client heading, and P, K, PF and CF for sum lines.
const QString Kind = QStringLiteral("Kind");

QVariant moneyValue(Money m) { return QVariant::fromValue(m); }

// A line's amounts: the sums and days, and the averages worked out from them.
void putSums(QVariantMap &r, const AverageSums &s)
{
    r.insert(QStringLiteral("Bruto"), moneyValue(s.bruto));
    r.insert(QStringLiteral("Gastos"), moneyValue(s.gastos));
    r.insert(QStringLiteral("Empresa"), moneyValue(s.empresa));
    r.insert(QStringLiteral("Dias"), s.dias);
    r.insert(QStringLiteral("DiaBruta"), moneyValue(s.diaBruta()));
    r.insert(QStringLiteral("DiaNeta"), moneyValue(s.diaNeta()));
    r.insert(QStringLiteral("SemBruta"), moneyValue(s.semBruta()));
    r.insert(QStringLiteral("SemNeta"), moneyValue(s.semNeta()));
}

// A band printed only for the rows of one kind.
Band line(const QString &kind, double height = 4)
{
    Band b;
    b.height = height;
    // The band shows only on rows whose Kind equals its own, which lets one detail container hold
    // every kind of line.
    b.printIf = [kind](const RowSource &r) { return r.value(Kind).toString() == kind; };
    return b;
}

void amounts(Band &b, Format moneyFormat, Font f)
{
    for (const Column &c : Amounts)
        b.field(c.x, 0, c.w, 4, QLatin1String(c.field), c.x == Dias.x ? Format::Integer : moneyFormat, Align::Right, f);
}

void codeAndName(Band &b, Font f)
{
    b.field(Code.x, 0, Code.w, 4, QLatin1String(Code.field), Format::Text, Align::Left, f);
    b.field(Name.x, 0, Name.w, 4, QLatin1String(Name.field), Format::Text, Align::Left, f);
}

// The page header: company, title, the heading lines, and the column titles in two rows.
void pageHeader(Layout &lay, Session &s, const AveragesHeading &h, bool comparison, bool machines, const AverageScheme &sc)
{
    HeadingStyle style;
    style.comercial = true;
    style.comparison = comparison;
    // averagesHeading returns the height taken by the heading lines; the group titles and column
    // titles are placed below it.
    double y = averages::averagesHeading(lay, currentCompanyName(s), QStringLiteral("Medias de Clientes"), h, style, machines);
    Band &b = lay.pageHeader;
    // Prints a group title centred across columns x1 to x2, in the scheme's heading colours.
    const auto over = [&](const QString &text, double x1, double x2) {
        b.text(x1, y + 0.5, x2 - x1, 3, text, bold(7), Align::Center);
        b.items.back().color = sc.headingText();
        b.items.back().background = sc.headingBack();
    };
    over(QString::fromUtf8("Recaudación"), Bruto.x, Dias.x + Dias.w);
    over(QString::fromUtf8("Media Día / Máquina"), DiaBruta.x, DiaNeta.x + DiaNeta.w);
    over(QString::fromUtf8("Media Semana / Máq."), SemBruta.x, SemNeta.x + SemNeta.w);
    std::vector<Col> cols = {
        {"Bruto", "Bruto", Bruto.x, Bruto.w, Align::Right, Format::Text},
        {"Gastos", "Gastos", Gastos.x, Gastos.w, Align::Right, Format::Text},
        {"Empresa", "Empresa", Empresa.x, Empresa.w, Align::Right, Format::Text},
        {"Días", "Dias", Dias.x, Dias.w, Align::Right, Format::Text},
        {"Bruta", "DiaBruta", DiaBruta.x, DiaBruta.w, Align::Right, Format::Text},
        {"Neta", "DiaNeta", DiaNeta.x, DiaNeta.w, Align::Right, Format::Text},
        {"Bruta", "SemBruta", SemBruta.x, SemBruta.w, Align::Right, Format::Text},
        {"Neta", "SemNeta", SemNeta.x, SemNeta.w, Align::Right, Format::Text},
    };
    // The code and model titles are added only when machine lines are shown.
    if (machines) {
        cols.push_back({"Cód.", "Cod", Code.x, Code.w, Align::Left, Format::Text});
        cols.push_back({" Modelo", "Nombre", Name.x, Name.w, Align::Left, Format::Text});
    }
    headings(b, y + 3.5, cols, sc);
    b.hline(y + 7);
    // The column titles run from y+3.5 to y+7, with the rule at y+7, so the header ends just below
    // the rule.
    b.height = y + 7.5;
}

// A client's code and name over its block, which starts a new page when it would begin low.
Band clientHeader(const AverageScheme &sc)
{
    Band b = line(QStringLiteral("H"), 5);
    b.field(Code.x, 0.5, Code.w, 4, QLatin1String(Code.field), Format::Text, Align::Left, bold(8));
    b.items.back().background = sc.cellBack();
    // The name is widened by 20 so that long client names can run into the gross column, which
    // this band leaves empty.
    b.field(Name.x, 0.5, Name.w + 20, 4, QLatin1String(Name.field), Format::Text, Align::Left, bold(8));
    b.items.back().background = sc.cellBack();
    b.onPrint = averages::breakBeyond;
    return b;
}

// The container of the listing's lines: each row prints the band of its kind.
void addLines(Layout &lay, std::vector<Band> bands)
{
    // The container itself takes no height; only the child band whose kind matches the row prints.
    lay.detail.height = 0;
    for (Band &b : bands)
        lay.detail.child(std::move(b));
}

// A footer or total line: its label in the name's place, its sums and averages.
QVariantMap totalLine(const QString &kind, const QString &label, const AverageSums &s)
{
    QVariantMap r{{Kind, kind}, {QStringLiteral("Nombre"), label}};
    putSums(r, s);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFLisRecauda6::TFLisRecauda6(Session &s, const std::vector<MachineAverage> &machines, const AveragesHeading &heading,
                             const ClientAverageOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones"))
{
    // Each client's machines, handed out under its line.
    QHash<QString, std::vector<const MachineAverage *>> byClient;
    // These pointers point into `machines` and are used only while the rows below are being built.
    for (const MachineAverage &m : machines)
        byClient[m.codLocal].push_back(&m);
    // Client lines come in ranked order. When the listing is detailed, each client line is
    // followed by its machines in query order.
    for (const ClientAverage &c : clientAverages(machines, o.mediaNeta)) {
        source_.add({{Kind, QStringLiteral("C")}, {QStringLiteral("Cod"), c.codLocal}, {QStringLiteral("Nombre"), c.local},
                     {QStringLiteral("Bruto"), moneyValue(c.bruto)}, {QStringLiteral("Gastos"), moneyValue(c.gastos)},
                     {QStringLiteral("Empresa"), moneyValue(c.empresa)}, {QStringLiteral("Dias"), c.dias},
                     {QStringLiteral("DiaBruta"), moneyValue(c.diaBruta)}, {QStringLiteral("DiaNeta"), moneyValue(c.diaNeta)},
                     {QStringLiteral("SemBruta"), moneyValue(c.semBruta)}, {QStringLiteral("SemNeta"), moneyValue(c.semNeta)}});
        if (!o.detallado)
            continue;
        for (const MachineAverage *m : byClient.value(c.codLocal))
            source_.add({{Kind, QStringLiteral("M")}, {QStringLiteral("Cod"), m->maquina}, {QStringLiteral("Nombre"), m->modelo},
                         {QStringLiteral("Bruto"), moneyValue(m->bruto)}, {QStringLiteral("Gastos"), moneyValue(m->gastos)},
                         {QStringLiteral("Empresa"), moneyValue(m->empresa)}, {QStringLiteral("Dias"), m->dias},
                         {QStringLiteral("Marca"), m->marca}, {QStringLiteral("DiaBruta"), moneyValue(m->diaBruta())},
                         {QStringLiteral("DiaNeta"), moneyValue(m->diaNeta())}, {QStringLiteral("SemBruta"), moneyValue(m->diaBruta() * 7.0)},
                         {QStringLiteral("SemNeta"), moneyValue(m->diaNeta() * 7.0)}});
    }
    lay_.setSource(&source_);
    const AverageScheme sc{{o.listado}};
    pageHeader(lay_, s, heading, false, o.detallado, sc);

    // The clients printed so far, for the foot of each page.
    auto total = std::make_shared<AverageSums>();
    Band client = line(QStringLiteral("C"));
    codeAndName(client, o.detallado ? bold(7) : plain(7));
    amounts(client, Format::Money, o.detallado ? bold(7) : plain(7));
    // Runs after each client line prints, so each page footer shows everything printed up to the
    // end of that page.
    client.afterPrint = [total](const RowSource *r) {
        total->add(Money::fromDb(r->value(QStringLiteral("Bruto"))), Money::fromDb(r->value(QStringLiteral("Gastos"))),
                   Money::fromDb(r->value(QStringLiteral("Empresa"))), r->value(QStringLiteral("Dias")).toLongLong());
    };
    // In the detailed listing, each client line is filled with the period tint to set it apart
    // from its machines; otherwise, the lines alternate tints.
    if (o.detallado)
        client.fill = sc.tint(averages::PeriodTint);
    else
        averages::alternateTint(lay_, client, sc.tint(averages::PeriodTint));

    Band machine = line(QStringLiteral("M"));
    codeAndName(machine, plain(7));
    amounts(machine, Format::Money, plain(7));
    machine.field(Marca.x, 0, Marca.w, 4, QLatin1String(Marca.field), Format::Text, Align::Center, plain(7));
    addLines(lay_, {std::move(client), std::move(machine)});

    Band &f = lay_.pageFooter;
    f.hline(0);
    f.text(Name.x, 0.5, Name.w, 4, QStringLiteral("TOTALES"), bold(7));
    // Totals the listing adds itself: numbers in a workbook, in the format they print in.
    const auto cell = [&](const Column &c, std::function<QString()> text, Format fmt = Format::Money) {
        f.computed(c.x, 0.5, c.w, 4, std::move(text), Align::Right, bold(7));
        f.items.back().format = fmt;
    };
    cell(Bruto, [total] { return total->bruto.toString(); });
    cell(Gastos, [total] { return total->gastos.toString(); });
    cell(Empresa, [total] { return total->empresa.toString(); });
    cell(Dias, [total] { return formatValue(total->dias, Format::Integer); }, Format::Integer);
    cell(DiaBruta, [total] { return total->diaBruta().toString(); });
    cell(DiaNeta, [total] { return total->diaNeta().toString(); });
    cell(SemBruta, [total] { return total->semBruta().toString(); });
    cell(SemNeta, [total] { return total->semNeta().toString(); });
    // Every item from this index on belongs to the standard footer.
    const size_t ours = f.items.size();
    lay_.addStandardFooter();
    // The standard footer's lines go under the totals.
    for (size_t i = ours; i < f.items.size(); ++i)
        f.items[i].rect.translate(0, 5);
    // The footer grows by the same 5 that the standard lines were moved down.
    f.height += 5;
    auto start = lay_.beforePrint;
    // Resets the totals each time printing starts, so printing again does not carry over the sums
    // from the last run. Any beforePrint that was set earlier still runs after the reset.
    lay_.beforePrint = [total, start](Layout &l) {
        *total = AverageSums();
        if (start)
            start(l);
    };
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda6b::TFLisRecauda6b(Session &s, const std::vector<MachineAverage> &machines,
                               const std::vector<MachineAverage> &comparison, const AveragesHeading &heading,
                               const ClientAverageOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones"))
{
    // Holds one comparison row per client; if a client has several, insert keeps the last one.
    QHash<QString, const MachineAverage *> compared;
    for (const MachineAverage &c : comparison)
        compared.insert(c.codLocal, &c);
    // Machines come ordered by client: a block per client.
    for (size_t i = 0; i < machines.size();) {
        const QString code = machines[i].codLocal;
        source_.add({{Kind, QStringLiteral("H")}, {QStringLiteral("Cod"), code}, {QStringLiteral("Nombre"), machines[i].local}});
        AverageSums period;
        double days = 0;
        for (; i < machines.size() && machines[i].codLocal == code; ++i) {
            // Days are left out of the sum here and set once, below.
            period.add(machines[i].bruto, machines[i].gastos, machines[i].empresa, 0);
            days += machines[i].dias;
        }
        // Fractional days are summed first and rounded once, so 2.4 + 2.4 = 4.8 gives 5.
        period.dias = wholeDays(days);
        source_.add(totalLine(QStringLiteral("P"), QString(), period));
        AverageSums other;
        // A comparison with no positive gross is left at zero sums, so its line shows zeros.
        if (const MachineAverage *c = compared.value(code); c && c->bruto > Money())
            other.add(c->bruto, c->gastos, c->empresa, wholeDays(c->dias));
        source_.add(totalLine(QStringLiteral("K"), QString::fromUtf8(" Total comparativa "), other));
    }
    lay_.setSource(&source_);
    const AverageScheme sc{{o.listado}};
    pageHeader(lay_, s, heading, true, false, sc);

    Band header = clientHeader(sc);
    Band period = line(QStringLiteral("P"));
    // The period line prints only amounts, without a code or name.
    amounts(period, Format::MoneyEuro, plain(6.5));
    Band other = line(QStringLiteral("K"), 5);
    other.field(Name.x, 0, Name.w, 4, QLatin1String(Name.field), Format::Text, Align::Left, bold(7));
    amounts(other, Format::MoneyEuro, plain(6.5));
    other.hline(4.5);
    addLines(lay_, {std::move(header), std::move(period), std::move(other)});
    lay_.addStandardFooter();
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda6c::TFLisRecauda6c(Session &s, const std::vector<MachineAverage> &clients, const std::vector<MachineAverage> &machines,
                               const std::vector<MachineAverage> &comparison, const AveragesHeading &heading,
                               const ClientAverageOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones"))
{
    // Groups each period's machine rows by client, keeping their incoming order.
    QHash<QString, std::vector<const MachineAverage *>> periodOf, comparisonOf;
    for (const MachineAverage &m : machines)
        periodOf[m.codLocal].push_back(&m);
    for (const MachineAverage &m : comparison)
        comparisonOf[m.codLocal].push_back(&m);
    // A machine's line; only a positive gross adds to the sums and shows averages.
    const auto machineLines = [this](const QString &kind, const std::vector<const MachineAverage *> &list, AverageSums &client,
                                     AverageSums &report) {
        if (list.empty()) {
            // The lines' band prints even when there is none.
            source_.add({{Kind, kind}});
            return;
        }
        for (const MachineAverage *m : list) {
            QVariantMap r{{Kind, kind}, {QStringLiteral("Cod"), m->maquina}, {QStringLiteral("Nombre"), m->modelo},
                          {QStringLiteral("Bruto"), moneyValue(m->bruto)}, {QStringLiteral("Gastos"), moneyValue(m->gastos)},
                          {QStringLiteral("Empresa"), moneyValue(m->empresa)}, {QStringLiteral("Dias"), m->dias},
                          {QStringLiteral("Marca"), m->marca}};
            AverageSums own;
            if (m->bruto > Money()) {
                own.add(m->bruto, m->gastos, m->empresa, wholeDays(m->dias));
                // Each counted machine goes into both the client's footer sums and the listing's
                // summary totals.
                client += own;
                report += own;
                r.insert(QStringLiteral("DiaBruta"), moneyValue(m->diaBruta()));
                r.insert(QStringLiteral("DiaNeta"), moneyValue(m->diaNeta()));
                r.insert(QStringLiteral("SemBruta"), moneyValue(m->diaBruta() * 7.0));
                r.insert(QStringLiteral("SemNeta"), moneyValue(m->diaNeta() * 7.0));
            } else {
                // A machine left out of the sums still prints its own amounts, but its averages
                // show as zero.
                for (const char *f : {"DiaBruta", "DiaNeta", "SemBruta", "SemNeta"})
                    r.insert(QLatin1String(f), moneyValue(Money()));
            }
            source_.add(std::move(r));
        }
    };
    // Blocks follow the order of `clients`: the heading, the period's machines and their footer,
    // then the comparison's machines and theirs. Machines whose client is not in `clients` are not
    // printed.
    for (const MachineAverage &c : clients) {
        source_.add({{Kind, QStringLiteral("H")}, {QStringLiteral("Cod"), c.codLocal}, {QStringLiteral("Nombre"), c.local}});
        AverageSums clientPeriod, clientComparison;
        machineLines(QStringLiteral("M"), periodOf.value(c.codLocal), clientPeriod, period_);
        source_.add(totalLine(QStringLiteral("PF"), QStringLiteral(" PERIODO "), clientPeriod));
        machineLines(QStringLiteral("N"), comparisonOf.value(c.codLocal), clientComparison, comparison_);
        source_.add(totalLine(QStringLiteral("CF"), QStringLiteral(" COMPARATIVA "), clientComparison));
    }
    lay_.setSource(&source_);
    const AverageScheme sc{{o.listado}};
    pageHeader(lay_, s, heading, true, true, sc);

    Band header = clientHeader(sc);
    // Period lines and comparison lines differ only in their kind and tint.
    const auto machineBand = [&](const QString &kind, const QColor &tint) {
        Band b = line(kind);
        codeAndName(b, plain(6.5));
        amounts(b, Format::MoneyEuro, plain(6.5));
        b.field(Marca.x, 0, Marca.w, 4, QLatin1String(Marca.field), Format::Text, Align::Center, plain(6.5));
        averages::alternateTint(lay_, b, sc.tint(tint));
        return b;
    };
    const auto footer = [](const QString &kind) {
        Band b = line(kind, 5);
        b.field(Name.x, 0.5, Name.w, 4, QLatin1String(Name.field), Format::Text, Align::Left, bold(7));
        // A rule across the amounts separates the footer from the machine lines above it.
        b.hline(0.2, Bruto.x);
        for (const Column &c : Amounts)
            b.field(c.x, 0.5, c.w, 4, QLatin1String(c.field), c.x == Dias.x ? Format::Integer : Format::MoneyEuro, Align::Right,
                    bold(6.5));
        return b;
    };
    addLines(lay_, {std::move(header), machineBand(QStringLiteral("M"), averages::PeriodTint), footer(QStringLiteral("PF")),
                    machineBand(QStringLiteral("N"), averages::ComparisonTint), footer(QStringLiteral("CF"))});

    // The summary's figures are fixed text, because period_ and comparison_ are complete once the
    // rows have been built.
    Band &sum = lay_.summary;
    sum.hline(0.5);
    double y = 1.5;
    for (const auto &[label, sums] : {std::pair{QString::fromUtf8(" TOTALES PERIODO "), period_}, std::pair{QString::fromUtf8(" TOTALES COMPARATIVA "), comparison_}}) {
        sum.text(Code.x, y, Name.x + Name.w, 4, label, bold(7));
        // These texts are in the same order as Amounts, which the loop below walks by index.
        const QString texts[] = {sums.bruto.toString(true), sums.gastos.toString(true), sums.empresa.toString(true),
                                 formatValue(sums.dias, Format::Integer), sums.diaBruta().toString(true),
                                 sums.diaNeta().toString(true), sums.semBruta().toString(true), sums.semNeta().toString(true)};
        for (size_t i = 0; i < std::size(Amounts); ++i)
            sum.text(Amounts[i].x, y, Amounts[i].w, 4, texts[i], bold(6.5), Align::Right);
        y += 4.5;
    }
    // There are two total lines: y goes from 1.5 to 6 to 10.5, so the height is 11.
    sum.height = y + 0.5;
    lay_.addStandardFooter();
}

} // namespace ravelmon::collection_reports
