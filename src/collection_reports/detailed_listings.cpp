#include "detailed_listings.h"
#include "listing_layout.h"

#include <QColor>
#include <cmath>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/session.h"

namespace ravelmon::collection_reports {

using namespace report;

Money netDailyAverage(Money net, double days) { return days > 0 ? net / days : Money(); }

double prizePercentage(double startEntrada, double startSalida, double endEntrada, double endSalida)
{
    const double entry = endEntrada - startEntrada;
    return entry > 0 ? (endSalida - startSalida) / entry * 100.0 : 0.0;
}

using namespace parts;

namespace {

const QString Title = QStringLiteral("Listado de Recaudaciones");
constexpr int RowsReadEvery = 2000;
// The days' totals of the client listing reach left of their column, up to the percentage's.
constexpr double DaysTotalLead = 5.5;

// One query for the whole listing: the collection with its client's name, its machine as it is
// now and, when asked, the cash count's notes. Its columns come first in the rows, in its order.
const QStringList &detailColumns()
{
    static const QStringList cols{"Fecha", "CodLocal", "Maquina", "Recaudador", "EurBruto", "EurTasas", "EurEmpresa",
                                  "EurLocal", "Picos", "Entrada", "Salida", "Diferencia", "Premios", "DiasMedias",
                                  "NombreLocal", "MaqModelo", "MaqTipo", "MaqPermiso", "MaqMargen", "Notas",
                                  // Worked out per line; the client listing keeps only the first two.
                                  "Neta", "NetaDia", "Grupo", "Pasos", "MediaMaq", "PremioPeriodo"};
    return cols;
}
enum DetailColumn {
    cFecha, cCodLocal, cMaquina, cRecaudador, cEurBruto, cEurTasas, cEurEmpresa, cEurLocal, cPicos, cEntrada, cSalida,
    cDiferencia, cPremios, cDiasMedias, cNombreLocal, cMaqModelo, cMaqTipo, cMaqPermiso, cMaqMargen, cNotas,
    cNeta, cNetaDia, cGrupo, cPasos, cMediaMaq, cPremioPeriodo
};

SqlQuery &runQuery(SqlQuery &q, const SqlCondition &where)
{
    q.bindAll(where.binds());
    q.exec(QStringLiteral("Listado de recaudaciones"));
    return q;
}

QString selectSql(const SqlCondition &where, bool notes, const QString &order)
{
    QString sql = QStringLiteral(
        "SELECT Rec.Fecha, Rec.CodLocal, Rec.Maquina, Rec.Recaudador, Rec.EurBruto, Rec.EurTasas, Rec.EurEmpresa, "
        "Rec.EurLocal, Rec.Picos, Rec.Entrada, Rec.Salida, Rec.Diferencia, Rec.Premios, Rec.DiasMedias, "
        "Cli.Local AS NombreLocal, Maq.Modelo AS MaqModelo, Maq.Tipo AS MaqTipo, Maq.Permiso AS MaqPermiso, "
        "Maq.Margen AS MaqMargen");
    if (notes)
        sql += QStringLiteral(", Arq.Notas AS Notas");
    sql += QStringLiteral(" FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
                          "LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina");
    if (notes)
        sql += QStringLiteral(" LEFT JOIN Arqueos AS Arq ON Arq.CodMaquina = Rec.Maquina AND Arq.Fecha = Rec.Fecha");
    sql += QStringLiteral(" WHERE 1 = 1");
    if (!where.isEmpty())
        sql += QStringLiteral(" AND ") + where.text();
    return sql + QStringLiteral(" ORDER BY ") + order;
}

// The row as the layouts read it: amounts as Money, the line's net and net daily average
// beside them. Returns the line's net.
Money readRow(const SqlQuery &q, ListingRows &rows, bool notes)
{
    rows.addRow();
    for (int c : {cFecha, cCodLocal, cMaquina, cRecaudador, cEntrada, cSalida, cPremios, cDiasMedias, cNombreLocal, cMaqModelo,
                  cMaqTipo, cMaqPermiso, cMaqMargen})
        rows.set(c, q.value(c));
    for (int c : {cEurBruto, cEurTasas, cEurEmpresa, cEurLocal, cPicos, cDiferencia})
        rows.setMoney(c, Money::fromDb(q.value(c)));
    const Money net = Money::fromDb(q.value(cEurEmpresa)) + Money::fromDb(q.value(cEurTasas));
    rows.setMoney(cNeta, net);
    rows.setMoney(cNetaDia, netDailyAverage(net, q.value(cDiasMedias).toDouble()));
    if (notes)
        rows.set(cNotas, q.value(cNotas));
    return net;
}

void tellRowsRead(const DetailOptions &o, int read)
{
    if (o.rowsRead && read % RowsReadEvery == 0)
        o.rowsRead(read);
}

Money money(const RowSource &r, const char *field) { return r.value(QLatin1String(field)).value<Money>(); }

void values(Band &b, const std::vector<Col> &cols, const Scheme &sc)
{
    for (const Col &c : cols) {
        b.field(c.x, 0, c.w, 4, QLatin1String(c.field), c.format, c.align, plain(7));
        b.items.back().background = sc.valueBack();
        if (QLatin1String(c.field) == QLatin1String("Diferencia"))
            b.items.back().colorOf = [](const RowSource &r) { return signColour(money(r, "Diferencia")); };
    }
}

void notesLine(Band &b)
{
    b.field(10, 4, 200, 4, QStringLiteral("Notas"), Format::Text, Align::Left, plain(7));
    b.items.back().text = QStringLiteral("Notas: ");
    b.height = 8;
}

// Sums of the given fields under their columns; the average of Premios under its own.
void totals(Band &b, double y, const std::vector<Col> &cols, std::initializer_list<const char *> sums, bool premios)
{
    for (const Col &c : cols) {
        const QLatin1String f(c.field);
        for (const char *s : sums)
            if (f == QLatin1String(s))
                b.sum(c.x, y, c.w, 4, f, c.format == Format::Money ? Format::Money : c.format, c.align, bold(7));
        if (premios && f == QLatin1String("Premios"))
            b.average(c.x, y, c.w, 4, f, Format::Integer, c.align, bold(7));
    }
}

const Col &column(const std::vector<Col> &cols, const char *field)
{
    for (const Col &c : cols)
        if (QLatin1String(c.field) == QLatin1String(field))
            return c;
    return cols.front();
}

const std::vector<Col> &clientColumns()
{
    static const std::vector<Col> cols = {
        {"Cód.", "Maquina", 0, 9, Align::Left, Format::Text},
        {" Modelo", "MaqModelo", 10, 30, Align::Left, Format::Text},
        {"Tipo", "MaqTipo", 41, 6, Align::Left, Format::Text},
        {"Permiso", "MaqPermiso", 48, 18, Align::Left, Format::Text},
        {"Margen", "MaqMargen", 67, 9, Align::Right, Format::Integer},
        {"Bruto ", "EurBruto", 77, 18, Align::Right, Format::Money},
        {"Gastos ", "EurTasas", 96, 16, Align::Right, Format::Money},
        {"Empresa ", "EurEmpresa", 113, 18, Align::Right, Format::Money},
        {"Local ", "EurLocal", 132, 18, Align::Right, Format::Money},
        {"Fallos ", "Picos", 151, 14, Align::Right, Format::Money},
        {"C. Entrada", "Entrada", 166, 20, Align::Right, Format::Counter},
        {"C. Salida", "Salida", 187, 20, Align::Right, Format::Counter},
        {"Difer.", "Diferencia", 208, 16, Align::Right, Format::Money},
        {" %", "Premios", 225, 9, Align::Right, Format::Integer},
        // The days' totals take millions with their decimals beside the percentage.
        {"Días", "DiasMedias", 240, 10, Align::Right, Format::Integer},
        {"Media", "NetaDia", 252, 25, Align::Right, Format::Money},
    };
    return cols;
}

const std::vector<Col> &machineColumns()
{
    static const std::vector<Col> cols = {
        {"Fecha", "Fecha", 0, 15, Align::Left, Format::Date},
        {" Local", "NombreLocal", 16, 40, Align::Left, Format::Text},
        {" Recaudador", "Recaudador", 57, 20, Align::Left, Format::Text},
        {"Bruto ", "EurBruto", 78, 17, Align::Right, Format::Money},
        {"Gastos ", "EurTasas", 96, 15, Align::Right, Format::Money},
        {"Empresa ", "EurEmpresa", 112, 17, Align::Right, Format::Money},
        {"Local ", "EurLocal", 130, 17, Align::Right, Format::Money},
        {"Pasos E.", "Pasos", 148, 14, Align::Right, Format::Counter},
        {"C. Entrada", "Entrada", 163, 18, Align::Right, Format::Counter},
        {"C. Salida", "Salida", 182, 18, Align::Right, Format::Counter},
        {"Difer.", "Diferencia", 201, 15, Align::Right, Format::Money},
        // The days' total takes millions beside the differences' tens of millions.
        {"Días", "DiasMedias", 219, 9, Align::Right, Format::Integer},
        {"Media", "NetaDia", 229, 16, Align::Right, Format::Money},
        {" %", "Premios", 246, 9, Align::Right, Format::Integer},
        {"Fallos ", "Picos", 256, 17, Align::Right, Format::Money},
    };
    return cols;
}

void netaSubheading(Band &b, const std::vector<Col> &cols, double y, const Scheme &sc)
{
    const Col &c = column(cols, "NetaDia");
    b.text(c.x, y, c.w, 2.5, QStringLiteral("neta"), bold(7), c.align);
    b.items.back().color = sc.headingText();
    b.items.back().background = sc.headingBack();
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct TFLisRecauda1::State {
    int dateCount = 0;
    double dateDays = 0;     // whole days of the date's collections, summed
    double clientDays = 0;
    Money clientNet;
    double totalDays = 0;
    Money totalNet;
    double shownClientDays = 0;
    Money shownClientAverage;
};

TFLisRecauda1::TFLisRecauda1(Session &s, const SqlCondition &where, const DetailHeading &heading, const DetailOptions &o)
    : CollectionListing(s, Title), rows_(detailColumns().mid(0, cNetaDia + 1)), state_(std::make_shared<State>())
{
    SqlQuery q(s.db(), selectSql(where, o.verNotas, QStringLiteral("Rec.CodLocal, Rec.Fecha, Rec.Maquina")));
    runQuery(q, where);
    while (q.next()) {
        readRow(q, rows_, o.verNotas);
        tellRowsRead(o, rows_.size());
    }
    lay_.setSource(&rows_);
    lay_.setLandscape();
    lay_.margins = QMarginsF(10, 10, 10, 10);
    const Scheme sc{o.listado};
    const auto &cols = clientColumns();
    std::shared_ptr<State> st = state_;

    // Page header: the filters, the client of the page and the column titles, ending where a
    // client header may start.
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Listado de Recaudaciones ( por Locales )"),
                                 machines::hopperTitleLines(heading));
    const auto clientLine = [&](Band &b, double at) {
        b.text(0, at, 12, 3.5, QStringLiteral(" Local "), bold(8));
        b.field(12, at, 12, 3.5, QStringLiteral("CodLocal"), Format::Text, Align::Left, bold(8));
        b.field(25, at, 90, 3.5, QStringLiteral("NombreLocal"), Format::Text, Align::Left, bold(8));
        headings(b, at + 3.5, cols, sc);
        netaSubheading(b, cols, at + 6.5, sc);
    };
    clientLine(lay_.pageHeader, y);
    lay_.pageHeader.height = HeaderFrom - lay_.margins.top() - 0.1;

    Group &client = lay_.addGroup(QStringLiteral("CodLocal"));
    clientLine(client.header, 1);
    client.header.height = 11;
    const bool pagePerClient = o.pagePerGroup;
    client.header.onPrint = [st, pagePerClient](BandPrint &p) {
        st->clientDays = 0;
        st->clientNet = Money();
        // At the top of a page the page header already names the client.
        return !pagePerClient && p.top >= HeaderFrom && p.top < BreakBelow;
    };

    Band &cf = client.footer;
    cf.field(0, 0.5, 60, 4, QStringLiteral("NombreLocal"), Format::Text, Align::Left, bold(7));
    cf.text(62, 0.5, 14, 4, QStringLiteral("TOTALES "), bold(7));
    totals(cf, 0.5, cols, {"EurBruto", "EurTasas", "EurEmpresa", "EurLocal", "Picos", "Diferencia"}, true);
    const Col &dias = column(cols, "DiasMedias"), &media = column(cols, "NetaDia");
    cf.computed(dias.x - DaysTotalLead, 0.5, dias.w + DaysTotalLead, 4, [st] { return QVariant(st->shownClientDays); }, Format::Plain2,
                Align::Right, bold(7));
    cf.computed(media.x, 0.5, media.w, 4, [st] { return QVariant::fromValue(st->shownClientAverage); }, Format::Money, Align::Right,
                bold(7));
    cf.hline(0);
    cf.height = 6;
    cf.onPrint = [st, pagePerClient](BandPrint &p) {
        st->shownClientDays = st->clientDays;
        st->shownClientAverage = netDailyAverage(st->clientNet, st->clientDays);
        st->clientDays = 0;
        p.newPageAfter = pagePerClient || p.top + p.height > BreakBelow;
        return true;
    };

    // Added after the client's group is set up: adding a group moves the ones before.
    Group &date = lay_.addGroup(QStringLiteral("Fecha"));
    Band &df = date.footer;
    df.field(0, 0, 40, 4, QStringLiteral("Fecha"), Format::Date, Align::Left, bold(7));
    df.items.back().text = QStringLiteral(" Recaudación del ");
    df.field(41, 0, 20, 4, QStringLiteral("Recaudador"), Format::Text, Align::Left, bold(7));
    df.text(62, 0, 14, 4, QStringLiteral("Totales  "), bold(7));
    totals(df, 0, cols, {"EurBruto", "EurTasas", "EurEmpresa", "EurLocal", "Picos", "Diferencia", "NetaDia"}, true);
    df.hline(0);
    df.height = 5;
    df.onPrint = [st](BandPrint &) {
        // The date's days: the mean days of its collections.
        const double days = st->dateCount > 0 ? st->dateDays / st->dateCount : 0;
        st->clientDays += days;
        st->totalDays += days;
        st->dateCount = 0;
        st->dateDays = 0;
        return true;
    };

    values(lay_.detail, cols, sc);
    lay_.detail.height = 4;
    if (o.verNotas)
        notesLine(lay_.detail);
    lay_.detail.onPrint = [st](BandPrint &p) {
        ++st->dateCount;
        st->dateDays += std::round(p.row->value(QStringLiteral("DiasMedias")).toDouble());
        const Money net = money(*p.row, "Neta");
        st->clientNet += net;
        st->totalNet += net;
        return true;
    };

    pageFooterWithTotals(lay_, [&](Band &f) {
        totals(f, 0.5, cols, {"EurBruto", "EurTasas", "EurEmpresa", "EurLocal", "Picos", "Diferencia"}, true);
        f.computed(dias.x - DaysTotalLead, 0.5, dias.w + DaysTotalLead, 4, [st] { return QVariant(st->totalDays); }, Format::Plain2,
                   Align::Right, bold(7));
        f.computed(media.x, 0.5, media.w, 4, [st] { return QVariant::fromValue(netDailyAverage(st->totalNet, st->totalDays)); },
                   Format::Money, Align::Right, bold(7));
    });
    lay_.beforePrint = [st](Layout &) { *st = State(); };
}

std::shared_ptr<Document> CollectionListing::render() { return renderIfAny(layout(), hasRows(), printedNow(s_)); }

// ---------------------------------------------------------------------------------------------

TFLisRecauda2::TFLisRecauda2(Session &s, const SqlCondition &where, const DetailHeading &heading, const DetailOptions &o)
    : CollectionListing(s, Title), rows_(detailColumns()), mediasSum_(std::make_shared<Money>())
{
    SqlQuery q(s.db(), selectSql(where, o.verNotas,
                                 o.porCliente ? QStringLiteral("Rec.CodLocal, Rec.Maquina, Rec.Fecha")
                                              : QStringLiteral("Rec.Maquina, Rec.Fecha")));
    runQuery(q, where);
    // The counters of the collection before a machine's first listed one, asked once a group.
    SqlQuery before(s.db(), QStringLiteral("SELECT Entrada, Salida FROM Recauda WHERE Maquina = :m AND Fecha < :f "
                                           "ORDER BY Fecha DESC LIMIT 1"));
    // The steps and the period's prize percentage, worked out as the rows come in their order.
    QString group, client, machine;
    QVariant groupValue;
    bool first = true;
    double lastEntry = 0, startEnt = 0, startSal = 0;
    Money net;
    double days = 0;
    while (q.next()) {
        const QVariant codLocal = q.value(cCodLocal), maquina = q.value(cMaquina);
        const double entrada = q.value(cEntrada).toDouble();
        const double salida = q.value(cSalida).toDouble();
        const bool sameParts = !first && maquina.toString() == machine && (!o.porCliente || codLocal.toString() == client);
        const QString key = sameParts ? group
                                      : (o.porCliente ? codLocal.toString() + QLatin1Char('|') : QString()) + maquina.toString();
        if (first || key != group) {
            // The collection before the machine's first listed one; its own counters when none.
            QVariant antE, antS;
            before.bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":f"), q.value(cFecha)).exec(QStringLiteral("Listado de recaudaciones"));
            if (before.next()) {
                antE = before.value(0);
                antS = before.value(1);
            }
            startEnt = antE.isNull() ? entrada : antE.toDouble();
            startSal = antS.isNull() ? salida : antS.toDouble();
            lastEntry = startEnt;
            net = Money();
            days = 0;
            group = key;
            groupValue = key;
            client = codLocal.toString();
            machine = maquina.toString();
        }
        first = false;
        net += readRow(q, rows_, o.verNotas);
        rows_.set(cGrupo, groupValue);
        rows_.setDouble(cPasos, double(std::llround(entrada - lastEntry)));
        lastEntry = entrada;
        days += q.value(cDiasMedias).toDouble();
        rows_.setMoney(cMediaMaq, netDailyAverage(net, days));
        rows_.setDouble(cPremioPeriodo, prizePercentage(startEnt, startSal, entrada, salida));
        tellRowsRead(o, rows_.size());
    }
    lay_.setSource(&rows_);
    lay_.setLandscape();
    const Scheme sc{o.listado};
    const auto &cols = machineColumns();
    auto sum = mediasSum_;

    QStringList lines = machines::hopperTitleLines(heading);
    lines << (o.porCliente ? QStringLiteral("ORDENADOR POR : CLIENTE") : QStringLiteral("ORDENADOR POR : MÁQUINA"));
    lay_.pageHeader.height = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Listado de Recaudaciones ( por Máquinas )"), lines) + 1;

    Group &g = lay_.addGroup(QStringLiteral("Grupo"));
    Band &h = g.header;
    h.text(0, 1, 14, 4, QStringLiteral(" Máquina "), bold(8));
    h.field(14, 1, 10, 4, QStringLiteral("Maquina"), Format::Text, Align::Left, bold(8));
    h.field(25, 1, 45, 4, QStringLiteral("MaqModelo"), Format::Text, Align::Left, bold(8));
    h.field(71, 1, 30, 4, QStringLiteral("MaqPermiso"), Format::Text, Align::Left, bold(8));
    headings(h, 5, cols, sc);
    netaSubheading(h, cols, 8, sc);
    h.height = 11;

    Band &f = g.footer;
    f.field(0, 0.5, 45, 4, QStringLiteral("MaqModelo"), Format::Text, Align::Left, bold(7));
    f.field(46, 0.5, 20, 4, QStringLiteral("MaqPermiso"), Format::Text, Align::Left, bold(7));
    f.text(66, 0.5, 12, 4, QStringLiteral("Totales  "), bold(7));
    totals(f, 0.5, cols, {"EurBruto", "EurTasas", "EurEmpresa", "EurLocal", "Diferencia", "Picos", "DiasMedias"}, false);
    const Col &media = column(cols, "NetaDia"), &premios = column(cols, "Premios");
    f.field(media.x, 0.5, media.w, 4, QStringLiteral("MediaMaq"), Format::Money, Align::Right, bold(7));
    f.field(premios.x - 3, 0.5, premios.w + 3, 4, QStringLiteral("PremioPeriodo"), Format::Plain2, Align::Right, bold(7));
    f.hline(0);
    f.height = 6;
    f.newPageAfter = o.pagePerGroup;
    f.onPrint = [sum](BandPrint &p) {
        *sum += money(*p.row, "MediaMaq");
        return true;
    };

    values(lay_.detail, cols, sc);
    lay_.detail.height = 4;
    if (o.verNotas)
        notesLine(lay_.detail);

    pageFooterWithTotals(lay_, [&](Band &pf) {
        totals(pf, 0.5, cols, {"EurBruto", "EurTasas", "EurEmpresa", "EurLocal", "Diferencia", "Picos"}, false);
        pf.computed(media.x - 4, 0.5, media.w + 4, 4, [sum] { return QVariant::fromValue(*sum); }, Format::Money, Align::Right, bold(7));
    });
    lay_.beforePrint = [sum](Layout &) { *sum = Money(); };
}


} // namespace ravelmon::collection_reports
