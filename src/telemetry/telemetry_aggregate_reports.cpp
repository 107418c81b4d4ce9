/*
 * Builds the printed layouts of five telemetry reports from working tables in the listings
 * database. Each constructor reads its table through readWorkTable, hands the rows to the
 * listing's row source and, where a chart is drawn, gathers the chart's values from the same rows.
 * It then sets title, heading, columns, colours, totals and footer on lay_. The helpers in
 * aggregate_reports give every report the same heading colour, weekday columns and money column
 * shape. colouredColumns and boldDetail act only on items already in the bands, so each
 * constructor calls them after setColumns.
 */
#include "telemetry_aggregate_reports.h"

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/money.h"
#include "platform/session.h"
#include "telemetry_work_tables.h"

namespace ravelmon::telemetry {

using namespace report;

QColor amountColour(AggregateAmount a)
{
    switch (a) {
    // Colours come from this switch so a weekly chart's single series matches the same amount in
    // the daily chart.
    case AggregateAmount::Apostado: return QColor(255, 128, 0);
    case AggregateAmount::Pagado: return QColor(255, 0, 0);
    case AggregateAmount::Bruto: return QColor(124, 176, 100);
    }
    // A value outside the three named amounts gets a default-constructed colour.
    return {};
}

namespace aggregate_reports {

const QColor kHeadingColour(93, 123, 157);
const QColor kTint(213, 225, 243);

// The weekday columns of the weekly tables and their printed names.
struct Weekday {
    const char *field;
    const char *name;
};
// field is the work table's column name, name the printed heading; the order runs Monday to
// Sunday, the order the charts list the days in and the weekly totals are indexed by.
constexpr Weekday kWeekdays[] = {{"Lunes", "Lunes"},     {"Martes", "Martes"}, {"Miercoles", "Miércoles"}, {"Jueves", "Jueves"},
                                 {"Viernes", "Viernes"}, {"Sabado", "Sábado"}, {"Domingo", "Domingo"}};

// The working table's rows in the order given, each value as its column is declared (amounts
// as Money, so the totals are exact; dates as dates).
std::vector<QVariantMap> readWorkTable(Session &s, WorkTable t, const QString &orderBy)
{
    const TableDef &def = workTableDef(s, t);
    // The order clause goes into the statement text as given, so callers must pass column names of
    // that table.
    SqlQuery q(s.tempDb(), QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(def.name(), orderBy));
    q.exec(QStringLiteral("Leyendo la tabla de trabajo %1").arg(def.name()));
    std::vector<QVariantMap> rows;
    while (q.next()) {
        QVariantMap row;
        for (const Column &c : def.columns()) {
            const QVariant v = q.value(c.name);
            // A null value is left out of the row map rather than stored, so a report sees the
            // column as missing; number() then reads it as 0.
            if (v.isNull())
                continue;
            switch (c.type) {
            case ColType::Money: row.insert(c.name, QVariant::fromValue(Money::fromDb(v))); break;
            case ColType::Date:
                // A date may arrive as a QDate or as text; text keeps only its first ten
                // characters, the yyyy-MM-dd part of an ISO timestamp.
                row.insert(c.name, v.typeId() == QMetaType::QDate ? v.toDate() : dateFromIso(v.toString().left(10)));
                break;
            case ColType::Integer: row.insert(c.name, v.toLongLong()); break;
            case ColType::Float: row.insert(c.name, v.toDouble()); break;
            default: row.insert(c.name, v.toString()); break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

double number(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toDouble() : v.toDouble();
}

QString periodLine(const AggregateHeading &h)
{
    return QStringLiteral("PERIODO : DESDE ") + h.desde + QStringLiteral(" AL ") + h.hasta;
}

// The heading: title, period line and the filters that were given.
void heading(Session &s, Layout &lay, const QString &title, const QString &periodo, const AggregateHeading &h)
{
    // An absent filter passes an empty line instead of being dropped, so listingHeader always gets
    // three lines.
    listingHeader(s, lay, title,
                  {periodo, h.cliente.isEmpty() ? QString() : QStringLiteral("CLIENTE:  ") + h.cliente,
                   h.maquina.isEmpty() ? QString() : QStringLiteral("MÁQUINA:  ") + h.maquina});
}

void footer(Session &s, Layout &lay, bool registros = true)
{
    lay.addStandardFooter(QStringLiteral(" Ravelmon Máquinas ") + s.versionPrograma);
    // The standard footer is added first and its record count removed afterwards, so the order of
    // these two steps matters.
    if (!registros)
        std::erase_if(lay.pageFooter.items, [](const Item &i) { return i.kind == Item::Kind::System && i.sys == Sys::DetailCount; });
}

// Column titles in white on the reports' blue; detail lines alternating white and light blue.
void colouredColumns(Layout &lay, bool tint)
{
    lay.columnHeader.fill = kHeadingColour;
    for (Item &i : lay.columnHeader.items)
        i.color = Qt::white;
    if (tint) {
        // Only the detail band alternates its fill; the daily report passes false and keeps plain
        // white lines.
        lay.detail.fill = kTint;
        lay.detail.alternateFill = true;
    }
}

void boldDetail(Layout &lay, const QStringList &fields)
{
    for (Item &i : lay.detail.items)
        if (fields.contains(i.field))
            i.font = bold();
}

ColumnDef money(const char *headingText, const char *field, double width, bool total = true)
{
    // Right aligned, money formatted and totalled unless total is false.
    return {QString::fromUtf8(headingText), QLatin1String(field), width, Align::Right, Format::Money, total};
}

// A band holding only a chart across the page, a little below what printed before it.
Band chartBand(const Layout &lay, Chart c, double height)
{
    Band b;
    b.printableWidth = lay.printableWidth();
    // The chart starts four units below the band's top and spans the whole printable width.
    b.chart(0, 4, lay.printableWidth(), height, std::move(c));
    return b;
}

QString upperWord(AggregateAmount a) { return amountWord(a).toUpper(); }

// The columns of a weekly table after its first ones: the seven weekdays and Total, totalled.
void weekdayColumns(std::vector<ColumnDef> &cols, double width)
{
    for (const Weekday &d : kWeekdays)
        cols.push_back(money(d.name, d.field, width));
    // The eight columns are all totalled, so the summary line sums each weekday and the grand
    // total.
    cols.push_back(money("Total", "Total", width));
}

} // namespace aggregate_reports

using namespace aggregate_reports;

TFLisInforme1Telemetria::TFLisInforme1Telemetria(Session &s, const AggregateHeading &h) : TelemetryListing(s)
{
    // Ordering by establishment name, then client, keeps each establishment's rows together for
    // the CodCli group below.
    for (QVariantMap &r : readWorkTable(s, WorkTable::Telemetria, QStringLiteral("NLocal, CodCli, Codigo")))
        source_.add(r);
    // Only tag 1 is the period view; any other tag prints the since-last-collection heading.
    const bool periodo = h.tag == 1;
    lay_.title = periodo ? QStringLiteral("Telemetría - Datos de un periodo") : QStringLiteral("Telemetría - Datos desde última recaudación");
    lay_.setSource(&source_);
    heading(s, lay_, lay_.title,
            periodo ? periodLine(h)
                    : QStringLiteral("PERIODO : DESDE ÚLTIMA RECAUDACION AL ") + (h.hasta.isEmpty() ? formatDate(s.today()) : h.hasta),
            h);

    auto wholePercent = [](const RowSource &r) {
        const QVariant v = r.value(QStringLiteral("Porcen"));
        // A null percentage prints blank instead of 0; otherwise it prints with no decimals.
        return v.isNull() ? QString() : Money::fromDb(v).toString(false, 0);
    };
    std::vector<ColumnDef> cols{
        {QStringLiteral("Máquina"), QStringLiteral("CodMaq"), 12, Align::Left, Format::Text},
        {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 28, Align::Left, Format::Text},
        {QStringLiteral("Jugadas"), QStringLiteral("Jugadas"), 12, Align::Right},
        {QStringLiteral("Entrada"), QStringLiteral("EntradaAct"), 15, Align::Right},
        {QStringLiteral("Salida"), QStringLiteral("SalidaAct"), 15, Align::Right},
        money("Apostado", "Apostado", 19),
        money("Pagado", "Pagado", 19),
        money("Bruto", "Bruto", 19),
    };
    // Rows that are establishments have no prize percentage nor machine average of their own.
    if (h.verMaquinas) {
        // Neither the percentage nor the average is totalled: a sum of either would mean nothing.
        cols.push_back({QStringLiteral("%"), QStringLiteral("Porcen"), 7, Align::Right, Format::Auto, false, wholePercent});
        cols.push_back(money("Media", "Media", 15, false));
    }
    cols.push_back({QStringLiteral("Ult.Rec."), QStringLiteral("FUltRecauda"), 17, Align::Left, Format::Text});
    lay_.setColumns(cols);
    colouredColumns(lay_, true);

    Group &g = lay_.addGroup(QStringLiteral("CodCli"));
    // The group header prints the establishment's name and its client code, both bold at size 9.
    g.header.field(0, 1, 100, 5, QStringLiteral("NLocal"), Format::Text, Align::Left, bold(9))
        .field(102, 1, 20, 5, QStringLiteral("CodCli"), Format::Text, Align::Left, bold(9));
    g.header.height = 6.5;
    // Without machines each establishment is a single line, so a group total would only repeat it.
    if (h.verMaquinas)
        g.footer.addTotals(lay_.columns(), QStringLiteral("Totales local:"));
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("Totales :"));
    footer(s, lay_);
}

TFLisInformeDiaTelemetria::TFLisInformeDiaTelemetria(Session &s, const AggregateHeading &h) : TelemetryListing(s)
{
    // Ordered by date, so chart categories and printed lines run in the same order.
    const std::vector<QVariantMap> rows = readWorkTable(s, WorkTable::TelemetriaDia, QStringLiteral("Fecha"));
    Chart chart;
    chart.title = QStringLiteral("DATOS  POR DÍAS");
    // Each chart series reads its own TelemetriaDia column: Apostado from Entradas, Pagado from
    // Salidas, Bruto from Bruto.
    const struct {
        AggregateAmount amount;
        const char *field;
    } series[] = {{AggregateAmount::Apostado, "Entradas"}, {AggregateAmount::Pagado, "Salidas"}, {AggregateAmount::Bruto, "Bruto"}};
    for (const auto &sr : series)
        chart.series.push_back({amountWord(sr.amount), amountColour(sr.amount), {}});
    for (const QVariantMap &r : rows) {
        source_.add(r);
        // Every row adds one category and one value to each series, keeping all three series as
        // long as the categories.
        chart.categories << formatDate(r.value(QStringLiteral("Fecha")).toDate());
        for (size_t n = 0; n < std::size(series); ++n)
            chart.series[n].values.push_back(number(r.value(QLatin1String(series[n].field))));
    }
    lay_.title = QStringLiteral("Telemetría - Datos por días");
    lay_.setSource(&source_);
    heading(s, lay_, lay_.title, periodLine(h), h);
    lay_.setColumns({
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 25, Align::Left, Format::Date},
        money("Apostado ", "Entradas", 30),
        money("Pagado ", "Salidas", 30),
        money("Bruto ", "Bruto", 30),
    });
    colouredColumns(lay_, false);
    boldDetail(lay_, {QStringLiteral("Fecha")});
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES"));
    // The chart prints under the totals line, 95 units high.
    lay_.summary.child(chartBand(lay_, std::move(chart), 95));
    footer(s, lay_);
}

TFLisInformeSemMaqTelemetria::TFLisInformeSemMaqTelemetria(Session &s, const AggregateHeading &h) : TelemetryListing(s)
{
    const std::vector<QVariantMap> rows = readWorkTable(s, WorkTable::TelemetriaSemMaq, QStringLiteral("Codigo"));
    // The chart's bars are the weekday columns' totals.
    Chart chart;
    chart.title = upperWord(h.importe) + QStringLiteral(" POR DÍA DE LA SEMANA");
    chart.valueLabels = true;
    // One running total per weekday, summed over every machine's row; a missing value adds 0.
    std::vector<double> totals(std::size(kWeekdays), 0.0);
    for (const QVariantMap &r : rows) {
        source_.add(r);
        for (size_t d = 0; d < std::size(kWeekdays); ++d)
            totals[d] += number(r.value(QLatin1String(kWeekdays[d].field)));
    }
    for (const Weekday &d : kWeekdays)
        chart.categories << QString::fromUtf8(d.name);
    // A single series, named and coloured by the amount the heading chose.
    chart.series.push_back({amountWord(h.importe), amountColour(h.importe), totals});

    lay_.title = QStringLiteral("Telemetría - ") + amountWord(h.importe) + QStringLiteral(" por semana y máquina");
    lay_.setSource(&source_);
    heading(s, lay_, lay_.title, periodLine(h), h);
    std::vector<ColumnDef> cols{{QStringLiteral("Máquina"), QStringLiteral("Codigo"), 12, Align::Left, Format::Text},
                                {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 30, Align::Left, Format::Text}};
    weekdayColumns(cols, 17);
    lay_.setColumns(cols);
    colouredColumns(lay_, true);
    boldDetail(lay_, {QStringLiteral("Codigo"), QStringLiteral("Modelo")});
    lay_.summary.addTotals(lay_.columns());
    lay_.summary.child(chartBand(lay_, std::move(chart), 85));
    footer(s, lay_);
}

TFLisInformeSemHoraTelemetria::TFLisInformeSemHoraTelemetria(Session &s, const AggregateHeading &h) : TelemetryListing(s)
{
    // Always the 24 hours of the day, each with its row of the table.
    std::vector<QVariantMap> hours(24);
    for (int n = 0; n < 24; ++n) {
        hours[size_t(n)].insert(QStringLiteral("Hora"), QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        for (const Weekday &d : kWeekdays)
            hours[size_t(n)].insert(QLatin1String(d.field), QVariant::fromValue(Money()));
        hours[size_t(n)].insert(QStringLiteral("Total"), QVariant::fromValue(Money()));
    }
    for (const QVariantMap &r : readWorkTable(s, WorkTable::TelemetriaSemHora, QStringLiteral("Hora"))) {
        bool ok = false;
        // The hour is read as trimmed text; a value that is not a number or falls outside 0 to 23
        // is skipped. For example " 7" lands on row 7.
        const int n = r.value(QStringLiteral("Hora")).toString().trimmed().toInt(&ok);
        if (!ok || n < 0 || n > 23)
            continue;
        QVariantMap row = r;
        // The table row replaces the zero row whole, but keeps the two-digit hour text, so hour 7
        // prints as "07".
        row.insert(QStringLiteral("Hora"), hours[size_t(n)].value(QStringLiteral("Hora")));
        // A weekday that was null in the table is missing from the replacing row, not zero;
        // number() still reads it as 0.
        hours[size_t(n)] = row;
    }
    // Seven colours, one per weekday, taken by the weekday's index in kWeekdays.
    static const QColor palette[] = {QColor(255, 0, 0),     QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
                                     QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128)};
    const QString word = upperWord(h.importe);
    Chart byDay;
    byDay.title = word + QStringLiteral(" POR HORA Y DÍA SEMANA");
    for (size_t d = 0; d < std::size(kWeekdays); ++d)
        byDay.series.push_back({QString::fromUtf8(kWeekdays[d].name), palette[d], {}});
    Chart totals;
    totals.title = word + QStringLiteral(" POR HORA (TOTALES)");
    totals.series.push_back({QStringLiteral("Importe"), amountColour(h.importe), {}});
    for (const QVariantMap &r : hours) {
        source_.add(r);
        const QString hora = r.value(QStringLiteral("Hora")).toString();
        byDay.categories << hora;
        totals.categories << hora;
        for (size_t d = 0; d < std::size(kWeekdays); ++d)
            byDay.series[d].values.push_back(number(r.value(QLatin1String(kWeekdays[d].field))));
        totals.series[0].values.push_back(number(r.value(QStringLiteral("Total"))));
    }

    lay_.title = QStringLiteral("Telemetría - ") + amountWord(h.importe) + QStringLiteral(" por semana y hora");
    // Landscape makes room for the hour column and eight columns 28 wide.
    lay_.setLandscape();
    lay_.setSource(&source_);
    heading(s, lay_, lay_.title, periodLine(h), h);
    std::vector<ColumnDef> cols{{QStringLiteral("Hora"), QStringLiteral("Hora"), 14, Align::Center, Format::Text}};
    weekdayColumns(cols, 28);
    lay_.setColumns(cols);
    colouredColumns(lay_, true);
    boldDetail(lay_, {QStringLiteral("Hora")});
    lay_.summary.addTotals(lay_.columns());
    lay_.summary.child(chartBand(lay_, std::move(byDay), 70));
    lay_.summary.child(chartBand(lay_, std::move(totals), 70));
    // This report alone prints no record count, as its 24 rows are fixed.
    footer(s, lay_, false);
}

TFLisInformeMinutosJuego::TFLisInformeMinutosJuego(Session &s, const AggregateHeading &h) : TelemetryListing(s)
{
    // porMaquina groups the lines by machine, then date; otherwise the lines are grouped by date,
    // then machine.
    for (QVariantMap &r : readWorkTable(s, WorkTable::TempControlHoras,
                                        h.porMaquina ? QStringLiteral("Codigo, Fecha") : QStringLiteral("Fecha, Codigo")))
        source_.add(r);
    Chart chart;
    chart.title = QStringLiteral("Minutos de juego");
    chart.valueFormat = QStringLiteral("#,##0");
    chart.valueLabels = true;
    chart.series.push_back({QStringLiteral("Maquinas"), QColor(255, 0, 0), {}});
    // A second table feeds only the chart, with the most played machine first and code order
    // breaking ties.
    for (const QVariantMap &r : readWorkTable(s, WorkTable::MinutosJuego, QStringLiteral("Minutos DESC, Codigo"))) {
        chart.categories << r.value(QStringLiteral("Codigo")).toString();
        chart.series[0].values.push_back(r.value(QStringLiteral("Minutos")).toDouble());
    }

    lay_.title = QStringLiteral("Telemetría - Control de tiempos");
    lay_.setSource(&source_);
    heading(s, lay_, lay_.title, periodLine(h), h);
    // The chart takes the title band, so it prints once above the detail lines; three units are
    // added below it as a gap.
    lay_.titleBand = chartBand(lay_, std::move(chart), 70);
    lay_.titleBand.height += 3;
    // This report has no totals line, only the lines of the table under the chart.
    lay_.setColumns({
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 22, Align::Left, Format::Date},
        {QStringLiteral("RF-Salon "), QStringLiteral("RFSalon"), 18, Align::Left, Format::Text},
        {QStringLiteral("Maquina "), QStringLiteral("Codigo"), 14, Align::Left, Format::Text},
        {QString(), QStringLiteral("Modelo"), 60, Align::Left, Format::Text},
        {QStringLiteral("Encendido"), QStringLiteral("Horas"), 20, Align::Left, Format::Text},
        {QStringLiteral("Juego"), QStringLiteral("HorasJuego"), 20, Align::Left, Format::Text},
    });
    footer(s, lay_);
}

} // namespace ravelmon::telemetry
