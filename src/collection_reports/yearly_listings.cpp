/*
 * Builds the two five-year collection listings from per-client yearly sums. yearSums runs one
 * grouped query per calendar year under the caller's filter, and yearAmount picks which of a
 * year's sums a line shows. TFLisRecauda13B reads all five years first and hands each year's
 * sorted client codes to the monthly sums. It then reads the clients back from Meses and lays out
 * one line per client, with five amounts, four differences and a rounded totals band.
 * TFLisRecauda4_5anyos runs the same query for one client five times and lays out one line per
 * year.
 */
#include "yearly_listings.h"

#include "average_listings.h"
#include "listing_layout.h"
#include "platform/database.h"
#include "platform/session.h"

#include <QDate>

namespace ravelmon::collection_reports {

using namespace report;
using namespace parts;

namespace {

// Both listings loop k from 0 to Years - 1 over the years lastYear - k, and over the differences
// from 0 to Years - 2; the fixed column positions below are laid out for five years.
constexpr int Years = 5;


} // namespace

// Each row of the grouped query becomes one entry keyed by Rec.CodLocal. A client with no
// collection that year has no key at all, which the callers read as a zero amount.
QHash<QString, YearSums> yearSums(Database &db, const SqlCondition &where, int year)
{
    // The year's bounds go in first and the caller's lines after, so every year is read under the
    // same extra filter.
    SqlCondition c;
    // Both ends are inclusive: for 2023 the range is 1 January 2023 to 31 December 2023.
    c.add(QStringLiteral("Rec.Fecha >= ?"), {QDate(year, 1, 1)});
    c.add(QStringLiteral("Rec.Fecha <= ?"), {QDate(year, 12, 31)});
    c.add(where);
    SqlQuery q(db, QStringLiteral("SELECT Rec.CodLocal, SUM(Rec.EurBruto), SUM(Rec.EurLocal), SUM(Rec.EurEmpresa), "
                                  "SUM(Rec.EurTasas) FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo")
                       + c.where() + QStringLiteral(" GROUP BY Rec.CodLocal"));
    q.bindAll(c.binds()).exec(QStringLiteral("Recaudaciones del año %1").arg(year));
    QHash<QString, YearSums> out;
    while (q.next()) {
        YearSums y;
        y.bruto = Money::fromDb(q.value(1));
        y.local = Money::fromDb(q.value(2));
        y.empresa = Money::fromDb(q.value(3));
        y.tasas = Money::fromDb(q.value(4));
        out.insert(q.value(0).toString(), y);
    }
    return out;
}

// Neta is the company's share plus the expenses, as YearSums::neto() gives it, not gross less the
// client's share. An amount outside the four cases gives a zero Money.
Money yearAmount(const YearSums &y, MonthlySums::Amount amount)
{
    switch (amount) {
    case MonthlySums::Amount::Bruta: return y.bruto;
    case MonthlySums::Amount::Neta: return y.neto();
    case MonthlySums::Amount::Empresa: return y.empresa;
    case MonthlySums::Amount::Tasas: return y.tasas;
    }
    return {};
}

// All five years are read before the layout is built, because both the set of lines and the totals
// depend on every year.
TFLisRecauda13B::TFLisRecauda13B(Session &s, MonthlySums &sums, const SqlCondition &where, const DetailHeading &heading,
                                 const YearlyOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones anuales"))
{
    // Year k of the five is lastYear - k.
    std::vector<QHash<QString, YearSums>> years;
    // One sorted list of client codes per year, in the same order as years, for fillClients.
    std::vector<QStringList> clientsByYear;
    for (int k = 0; k < Years; ++k) {
        years.push_back(yearSums(s.db(), where, o.lastYear - k));
        QStringList codes = years.back().keys();
        codes.sort();
        clientsByYear.push_back(codes);
    }
    // Once fillClients has the five code lists, the lines are read from Meses in client-code
    // order. Names come from Clientes through a left join, so a code without a client prints with
    // a blank name.
    sums.fillClients(clientsByYear);

    // Unrounded per-year totals, summed over every line; they are rounded only in the summary
    // band.
    Money totals[Years];
    SqlQuery q(s.db(), QStringLiteral("SELECT M.CodLocal, C.Local FROM Meses AS M LEFT JOIN Clientes AS C ON C.Codigo = M.CodLocal "
                                      "ORDER BY M.CodLocal"));
    q.exec(QStringLiteral("Clientes de los cinco años"));
    while (q.next()) {
        const QString code = q.value(0).toString();
        QVariantMap v{{QStringLiteral("CodLocal"), code}, {QStringLiteral("Local"), q.value(1).toString()}};
        Money values[Years];
        for (int k = 0; k < Years; ++k) {
            const auto it = years[k].constFind(code);
            // A client missing from year k gets a zero amount there, so it still prints, with
            // zeros in the years it had no collections.
            values[k] = it == years[k].constEnd() ? Money() : yearAmount(*it, o.amount);
            totals[k] += values[k];
            v.insert(QStringLiteral("A%1").arg(k), QVariant::fromValue(values[k]));
        }
        // D k is year k minus the year before it: with lastYear 2023, D0 is 2023 minus 2022 and D3
        // is 2020 minus 2019.
        for (int k = 0; k + 1 < Years; ++k)
            v.insert(QStringLiteral("D%1").arg(k), QVariant::fromValue(values[k] - values[k + 1]));
        source_.add(std::move(v));
    }
    lay_.setSource(&source_);
    lay_.setLandscape();

    // Amounts sit at x 86, 107, 128, 149 and 170, differences at 193, 214, 235 and 256, each 20
    // wide. The differences therefore start after the last amount ends at 190.
    const auto valueX = [](int k) { return 86.0 + k * 21; };
    const auto diffX = [](int k) { return 193.0 + k * 21; };
    constexpr double W = 20;

    // The sixth title input is left empty. Only the first and third returned lines are used, and
    // the third is replaced by the client when the heading names one.
    QStringList lines = summaryTitleLines({heading.empresa, heading.desdeFecha, heading.hastaFecha, heading.recaudador,
                                           heading.zona, QString()});
    QStringList shown{lines[0], heading.local.isEmpty() ? lines[2] : QStringLiteral("CLIENTE : ") + heading.local,
                      QStringLiteral("RECAUDACIÓN : ") + amountHeading(o.amount)};
    // pageHeading returns the y where the column captions go; the header band ends 5.5 below it.
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Listado de Recaudaciones anuales"), shown);
    Band &h = lay_.pageHeader;
    const QColor headingText(0, 0, 128);
    h.text(0, y + 0.5, 80, 4, QStringLiteral(" Cliente"), bold(7.5));
    h.items.back().color = headingText;
    for (int k = 0; k < Years; ++k) {
        h.text(valueX(k), y + 0.5, W, 4, QString::number(o.lastYear - k), bold(7.5), Align::Right);
        h.items.back().color = headingText;
    }
    for (int k = 0; k + 1 < Years; ++k) {
        // For D0 with lastYear 2023 the caption reads Dif.2023-2022.
        h.text(diffX(k), y + 0.5, W, 4,
               QStringLiteral("Dif.%1-%2").arg(o.lastYear - k).arg(o.lastYear - k - 1), bold(7), Align::Right);
        h.items.back().color = headingText;
    }
    h.hline(y + 4.8);
    h.height = y + 5.5;

    Band &d = lay_.detail;
    const bool totales = o.totalesCaption;
    // The caption flag is copied into the lambda because the lambda runs at rendering time, after
    // the constructor and its o are gone. An empty client name gets a fixed text instead of a bare
    // Totales.
    d.expr(0, 0, 84, 4, [totales](const RowSource &r) {
        const QString name = r.value(QStringLiteral("Local")).toString();
        if (!totales)
            return r.value(QStringLiteral("CodLocal")).toString() + QStringLiteral("  ") + name;
        return name.isEmpty() ? QStringLiteral("Totales  LOCAL SIN NOMBRE") : QStringLiteral("Totales  ") + name + QStringLiteral("  ");
    }, Align::Left, plain(7));
    for (int k = 0; k < Years; ++k)
        d.field(valueX(k), 0, W, 4, QStringLiteral("A%1").arg(k), Format::Money, Align::Right, plain(7));
    for (int k = 0; k + 1 < Years; ++k) {
        const QString f = QStringLiteral("D%1").arg(k);
        d.field(diffX(k), 0, W, 4, f, Format::Money, Align::Right, plain(7));
        // Each difference cell picks its colour from its own value when printed, through the same
        // signColour the totals use.
        d.items.back().colorOf = [f](const RowSource &r) { return signColour(Money::fromDb(r.value(f))); };
    }
    d.height = 4;

    // The totals' differences come from the totals as printed, to the cent.
    Band &sm = lay_.summary;
    sm.hline(0);
    sm.text(0, 0.5, 84, 4, QStringLiteral("TOTALES  "), bold(7));
    Money shownTotals[Years];
    for (int k = 0; k < Years; ++k) {
        // Unrounded totals of 10.005 and 4.995 print as 10.00 and 5.00 under half-even rounding.
        // The printed difference is then 5.00, where the unrounded one would have rounded to 5.01.
        shownTotals[k] = totals[k].roundedHalfEven(2);
        sm.computed(valueX(k), 0.5, W, 4, [v = shownTotals[k]] { return QVariant::fromValue(v); }, Format::Money, Align::Right, bold(7));
    }
    for (int k = 0; k + 1 < Years; ++k) {
        const Money diff = shownTotals[k] - shownTotals[k + 1];
        sm.computed(diffX(k), 0.5, W, 4, [diff] { return QVariant::fromValue(diff); }, Format::Money, Align::Right, bold(7));
        // A fixed colour suffices here, since the value is known when the layout is built.
        sm.items.back().color = signColour(diff);
    }
    sm.height = 5;
    lay_.addStandardFooter();
}

// The caller's filter is narrowed to the one client and yearSums runs once per year, so each
// year's result holds at most that client's key.
TFLisRecauda4_5anyos::TFLisRecauda4_5anyos(Session &s, const SqlCondition &where, const QString &client, const YearlyOptions &o)
    : CollectionListing(s, QStringLiteral("Listado de Recaudaciones "))
{
    SqlCondition own;
    own.add(QStringLiteral("Rec.CodLocal = ?"), {client});
    own.add(where);
    bool any = false;
    std::vector<QVariantMap> rows;
    for (int k = 0; k < Years; ++k) {
        const int year = o.lastYear - k;
        const QHash<QString, YearSums> sums = yearSums(s.db(), own, year);
        QVariantMap v{{QStringLiteral("Periodo"), QString::number(year) + QLatin1Char(' ')}};
        const auto it = sums.constFind(client);
        if (it != sums.constEnd()) {
            any = true;
            v.insert(QStringLiteral("TotBruto"), QVariant::fromValue(it->bruto));
            v.insert(QStringLiteral("TotLocal"), QVariant::fromValue(it->local));
            v.insert(QStringLiteral("TotEmpresa"), QVariant::fromValue(it->empresa));
            v.insert(QStringLiteral("TotTasas"), QVariant::fromValue(it->tasas));
            // TotNeto is empresa plus tasas, not gross less the client's share.
            v.insert(QStringLiteral("TotNeto"), QVariant::fromValue(it->neto()));
        }
        // Every year gets a row even without collections; such a row carries only Periodo, and its
        // amount fields stay unset.
        rows.push_back(std::move(v));
    }
    // Rows are kept only when at least one year had collections, so a client with none gives an
    // empty source rather than five blank years.
    if (any)
        for (QVariantMap &v : rows)
            source_.add(std::move(v));
    lay_.setSource(&source_);

    const QString name = scalar(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                {{QStringLiteral(":c"), client}})
                             .toString();
    const double y = pageHeading(lay_, currentCompanyName(s), QStringLiteral("Listado de Recaudaciones "),
                                 {QStringLiteral("CLIENTE : ") + client + QLatin1Char(' ') + name});
    struct Column {
        const char *heading, *field;
        double x;
        bool tasas;
    };
    // The x positions step by 32, the column width, so dropping the last two columns leaves the
    // first three where they are.
    const Column cols[] = {{"Bruto ", "TotBruto", 28, false}, {"Local ", "TotLocal", 60, false},
                           {"Empresa ", "TotEmpresa", 92, false}, {"Gastos ", "TotTasas", 124, true},
                           {"Neto", "TotNeto", 156, true}};
    constexpr double W = 32;
    Band &h = lay_.pageHeader;
    const QColor headingText(0, 0, 128);
    h.text(0, y + 0.5, 26, 4, QStringLiteral("Periodo "), bold(7.5));
    h.items.back().color = headingText;
    Band &d = lay_.detail;
    d.field(0, 0, 26, 4, QStringLiteral("Periodo"), Format::Text, Align::Left, bold(7.5));
    for (const Column &c : cols) {
        // Gastos and Neto are skipped together when verTasas is off. Caption and field are added
        // or skipped as a pair, so header and detail stay aligned.
        if (c.tasas && !o.verTasas)
            continue;
        h.text(c.x, y + 0.5, W, 4, QLatin1String(c.heading), bold(7.5), Align::Right);
        h.items.back().color = headingText;
        d.field(c.x, 0, W, 4, QLatin1String(c.field), Format::MoneyEuro, Align::Right, plain(7.5));
    }
    h.hline(y + 4.8);
    h.height = y + 5.5;
    d.height = 4.5;
    lay_.addStandardFooter();
}

} // namespace ravelmon::collection_reports
