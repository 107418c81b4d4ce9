/*
 * Lays the year out in twelve monthly columns from the rows of MonthlySums, in the order rows()
 * returns them. The constructor copies each row into the listing's source, adding the year's total
 * and its client's totals under "Cli" names, then builds the heading, the detail band, an optional
 * client group and the page footer. The client totals are summed in one pass first, so a client
 * footer can read them from whichever of the client's rows it is given. The page footer's totals
 * live in a shared State that the detail band's print callback adds to. With daily averages a
 * query over Meses gives each machine's mark, and the total column is left out.
 */
#include "monthly_listings.h"

#include "average_listings.h"
#include "average_report_style.h"
#include "listing_layout.h"
#include "platform/database.h"
#include "platform/session.h"

#include <QHash>
#include <array>

namespace ravelmon::collection_reports {

using namespace report;
using namespace parts;

namespace {

// These strings are both the field names of each source row and the column titles; index 0 is the
// first month, matching the order of MonthlySums::Row::months.
const char *const Months[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
// Millimetres across the landscape page: month i starts at 104 + 14.4 * i, so the last month (i =
// 11) starts at 262.4 and ends at 276.4, and the total sits to the left of the first month.
constexpr double TotalX = 83, TotalW = 17, MonthX = 104, MonthStep = 14.4, MonthW = 14;

// Column i: -1 the year's total, 0..11 the months.
double amountX(int i) { return i < 0 ? TotalX : MonthX + i * MonthStep; }
// The total column is 17 mm wide and each month 14 mm, so totals have room for a longer amount.
double amountW(int i) { return i < 0 ? TotalW : MonthW; }

// With the "Cli" prefix this gives "CliTotal" and "CliEne" and so on, the keys the constructor
// stores the client totals under.
QString amountField(int i) { return i < 0 ? QStringLiteral("Total") : QLatin1String(Months[i]); }

// The title used in place of the monthly title when the table holds daily averages; one per kind
// of amount.
QString averagesTitle(MonthlySums::Amount a)
{
    switch (a) {
    case MonthlySums::Amount::Bruta: return QStringLiteral("Listado de Medias diarias (Bruto)");
    case MonthlySums::Amount::Neta: return QStringLiteral("Listado de Medias diarias (Neto)");
    case MonthlySums::Amount::Empresa: return QStringLiteral("Listado de Medias diarias (Empresa)");
    case MonthlySums::Amount::Tasas: return QStringLiteral("Listado de Medias diarias (Tasas)");
    }
    return {};
}

// Printed only in the "ORDENADO POR" heading line, which is left out for daily averages.
QString orderHeading(MonthlySums::Order o)
{
    switch (o) {
    case MonthlySums::Order::MaqImporte: return QStringLiteral("MÁQUINA / IMPORTE");
    case MonthlySums::Order::CliImporte: return QStringLiteral("CLIENTE / IMPORTE");
    case MonthlySums::Order::CliCodigo: return QStringLiteral("CLIENTE");
    }
    return {};
}

} // namespace

// The page footer's running totals, added as each line goes by (printed or not).
struct TFLisRecauda13::State {
    // Index 0 is the year's total and 1..12 the months, the same layout as the clientTotals
    // arrays; footer column i reads running[i + 1].
    Money running[13];
};

TFLisRecauda13::TFLisRecauda13(Session &s, const MonthlySums &sums, const DetailHeading &heading, const MonthlyOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones")), state_(std::make_shared<State>())
{
    // A client's rows come together; each carries its client's totals for the client's line.
    const std::vector<MonthlySums::Row> rows = sums.rows();
    // Keyed by client code, with slot 0 for the client's year and slot m + 1 for month m. For
    // example, two machines of one client with 10 and 5 in the first month both add to slot 1,
    // giving 15, and both add to slot 0.
    QHash<QString, std::array<Money, 13>> clientTotals;
    for (const MonthlySums::Row &r : rows)
        for (int m = 0; m < 12; ++m) {
            clientTotals[r.codLocal][0] += r.months[m];
            clientTotals[r.codLocal][m + 1] += r.months[m];
        }
    // The mark of every machine no longer at its client, in one query.
    QHash<QString, QString> marks;
    // Only the averages listing shows marks. The key joins client and machine with '|' so that one
    // hash lookup per row finds the mark.
    if (o.dailyAverages) {
        SqlQuery q(s.db(), QStringLiteral("SELECT M.CodLocal, M.Maquina, ")
                               + averages::uninstalledMark(QStringLiteral("M.CodLocal"), QStringLiteral("M.Maquina"))
                               + QStringLiteral(" FROM Meses AS M"));
        q.exec(QStringLiteral("Máquinas desinstaladas"));
        while (q.next())
            marks.insert(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString(), q.value(2).toString());
    }
    // Each row becomes one source record: its text fields, its twelve months and its year's total,
    // plus its client's thirteen totals, which are repeated on every row of that client.
    for (const MonthlySums::Row &r : rows) {
        QVariantMap v{{QStringLiteral("CodLocal"), r.codLocal}, {QStringLiteral("Local"), r.local},
                      {QStringLiteral("Maquina"), r.maquina}, {QStringLiteral("Modelo"), r.modelo},
                      {QStringLiteral("Marca"), marks.value(r.codLocal + QLatin1Char('|') + r.maquina)}};
        Money total;
        for (int m = 0; m < 12; ++m) {
            v.insert(QLatin1String(Months[m]), QVariant::fromValue(r.months[m]));
            total += r.months[m];
        }
        v.insert(QStringLiteral("Total"), QVariant::fromValue(total));
        const std::array<Money, 13> &ct = clientTotals[r.codLocal];
        for (int i = -1; i < 12; ++i)
            v.insert(QStringLiteral("Cli") + amountField(i), QVariant::fromValue(ct[i + 1]));
        source_.add(std::move(v));
    }
    lay_.setSource(&source_);
    lay_.setLandscape();

    // Both client orders (by client total or by client code) group the lines by client; only
    // MaqImporte lists machines on their own.
    const bool byClient = o.order != MonthlySums::Order::MaqImporte;
    // By machine there is no client line to show, so each machine prints whatever the box says.
    const bool machineLines = o.verMaquinas || !byClient;

    // The third title line is replaced by the client when one was chosen.
    QStringList lines = summaryTitleLines({heading.empresa, heading.desdeFecha, heading.hastaFecha, heading.recaudador,
                                           heading.zona, QString()});
    if (!heading.local.isEmpty())
        lines[2] = QStringLiteral("CLIENTE : ") + heading.local;
    lines << QStringLiteral("RECAUDACIÓN : ") + amountHeading(o.amount);
    if (!o.dailyAverages)
        lines << QStringLiteral("ORDENADO POR : ") + orderHeading(o.order);
    // pageHeading returns the vertical position under the heading's lines; the legend and the
    // column titles are placed relative to it.
    double y = pageHeading(lay_, currentCompanyName(s),
                           o.dailyAverages ? averagesTitle(o.amount) : QStringLiteral("Listado de Recaudaciones mensuales"), lines);
    // The legend explains the marks, which appear only on machine lines, so it is drawn only when
    // those lines print. It is right-aligned in the last 50 mm, just above the column titles.
    if (o.dailyAverages && machineLines)
        lay_.pageHeader.text(lay_.printableWidth() - 50, y - 3, 50, 3, averages::uninstalledLegend(), bold(7), Align::Right);
    // The averages of months do not add up to a year: no total there.
    const int firstAmount = o.dailyAverages ? 0 : -1;
    // When machine lines print, the padded title covers both the client column and the machine
    // column.
    std::vector<Col> cols = {{machineLines ? " Cliente                        Máquina" : " Cliente", "Local", 0, 60, Align::Left,
                              Format::Text}};
    if (!o.dailyAverages)
        cols.push_back({"Total", "Total", TotalX, TotalW, Align::Right, Format::Money});
    for (int m = 0; m < 12; ++m)
        cols.push_back({Months[m], Months[m], amountX(m), MonthW, Align::Right, Format::Money});
    // Titles start 0.5 mm under the heading and the header ends 4.5 mm under it, which leaves one
    // 4 mm line of titles.
    headings(lay_.pageHeader, y + 0.5, cols, Scheme{false});
    lay_.pageHeader.height = y + 4.5;

    // Prints the amount columns of a band from the first shown column onward. An empty prefix
    // reads the row's own amounts and "Cli" reads its client's totals.
    const auto amounts = [firstAmount](Band &b, Font f, const QString &prefix, double y) {
        for (int i = firstAmount; i < 12; ++i)
            b.field(amountX(i), y, amountW(i), 4, prefix + amountField(i), Format::Money, Align::Right, f);
    };

    Band &d = lay_.detail;
    // By machine there is no client group, so the line names its client in the first 50 mm. By
    // client the group names the client, and the line shows only the machine at 51 mm.
    if (!byClient)
        d.field(0, 0, 50, 4, QStringLiteral("Local"), Format::Text, Align::Left, plain(7));
    else
        d.field(51, 0, 8, 4, QStringLiteral("Maquina"), Format::Text, Align::Left, plain(7));
    d.field(60, 0, 25, 4, QStringLiteral("Modelo"), Format::Text, Align::Left, plain(7));
    // The mark takes the space of the total column, which averages do not print.
    if (o.dailyAverages)
        d.field(TotalX + 4, 0, 4, 4, QStringLiteral("Marca"), Format::Text, Align::Center, plain(7));
    amounts(d, plain(7), QString(), 0);
    d.height = 4;
    d.fill = QColor(236, 240, 255);
    d.alternateFill = true;
    auto st = state_;
    // The totals are added before the return value decides whether the line shows. When machine
    // lines are hidden, every machine still counts toward the page's totals, and only the client
    // footers print.
    d.onPrint = [st, machineLines](BandPrint &p) {
        st->running[0] += Money::fromDb(p.row->value(QStringLiteral("Total")));
        for (int m = 0; m < 12; ++m)
            st->running[m + 1] += Money::fromDb(p.row->value(QLatin1String(Months[m])));
        return machineLines;
    };

    // Grouping by CodLocal needs a client's rows to be consecutive. rank() gives a client's rows
    // one shared rank, and rows() orders by rank and then by client.
    if (byClient) {
        Group &g = lay_.addGroup(QStringLiteral("CodLocal"));
        // A band that would start more than GroupBreakBelow mm down the page goes to a new page
        // instead; the band always prints.
        const auto breakLow = [](BandPrint &p) {
            if (p.top > GroupBreakBelow)
                p.newPageBefore = true;
            return true;
        };
        if (o.verMaquinas) {
            g.header.field(0, 0.5, 10, 4, QStringLiteral("CodLocal"), Format::Text, Align::Left, bold(8));
            g.header.field(11, 0.5, 80, 4, QStringLiteral("Local"), Format::Text, Align::Left, bold(8));
            g.header.height = 5;
            g.header.onPrint = breakLow;
            // A client with no name still gets a readable totals line.
            g.footer.expr(0, 0.5, 85, 4, [](const RowSource &r) {
                const QString name = r.value(QStringLiteral("Local")).toString();
                return name.isEmpty() ? QStringLiteral("Totales  LOCAL SIN NOMBRE") : QStringLiteral("Totales  ") + name + QStringLiteral("  ");
            }, Align::Left, bold(7));
            // These read the client totals carried on each row, so the footer does not depend on
            // which row of the group it receives.
            amounts(g.footer, bold(7), QStringLiteral("Cli"), 0.5);
            g.footer.hline(0);
            g.footer.height = 6;
            g.footer.fill = QColor(236, 240, 255);
            g.footer.alternateFill = true;
        } else {
            // Without machine lines the client's footer is its line.
            g.footer.expr(0, 0, 85, 4, [](const RowSource &r) {
                return r.value(QStringLiteral("CodLocal")).toString() + QStringLiteral("  ") + r.value(QStringLiteral("Local")).toString();
            }, Align::Left, plain(7));
            amounts(g.footer, plain(7), QStringLiteral("Cli"), 0);
            g.footer.height = 4.5;
            g.footer.fill = QColor(236, 240, 255);
            g.footer.alternateFill = true;
            g.footer.onPrint = breakLow;
        }
    }

    Band &f = lay_.pageFooter;
    f.text(0, 0, 40, 4, QStringLiteral("TOTALES  "), bold(7));
    // The value is read when each page's footer prints, so every page shows the totals from the
    // first line up to that page's last line.
    for (int i = firstAmount; i < 12; ++i)
        f.computed(amountX(i), 0, amountW(i), 4, [st, i] { return QVariant::fromValue(st->running[i + 1]); }, Format::Money,
                   Align::Right, bold(7));
    f.hline(0);
    // Records how many footer items are the totals, so that everything addStandardFooter appends
    // can be moved below them.
    const size_t ours = f.items.size();
    const double totalsHeight = 4.5;
    lay_.addStandardFooter();
    // The standard footer's lines go under the totals.
    for (size_t i = ours; i < f.items.size(); ++i)
        f.items[i].rect.translate(0, totalsHeight);
    // The footer grows by the height of the totals line so that the moved standard lines still fit
    // inside it.
    f.height += totalsHeight;
}

} // namespace ravelmon::collection_reports
