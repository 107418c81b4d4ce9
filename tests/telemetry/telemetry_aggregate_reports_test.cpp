/*
 * Tests that the telemetry aggregate listings render the expected report documents from working
 * tables filled directly, with no server involved. Each test fills a WorkTable with fillWorkTable,
 * builds a listing from an AggregateHeading, and calls render. It then checks the whole dump
 * against an expected file, or inspects the document's text items and chart lines through texts
 * and chartLines. Most assertions depend on the order of the text items: a value is found with
 * indexOf and its neighbours with mid. A totals line is therefore checked as its three amounts
 * followed by its label.
 */
#include <gtest/gtest.h>

#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/telemetry_aggregate_reports.h"
#include "telemetry/work_table_fill.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// Builds QStrings from UTF-8 literals so that accented Spanish labels compare equal to the
// document's text.
QString S(const char *s) { return QString::fromUtf8(s); }

using test::fillWorkTable;

// The heading most tests use: 1 to 7 March 2026 with tag 1. The amount defaults to Bruto; the
// weekly tests pass the other amounts to change titles and colours.
AggregateHeading period(AggregateAmount importe = AggregateAmount::Bruto)
{
    AggregateHeading h;
    h.desde = S("01/03/2026");
    h.hasta = S("07/03/2026");
    h.tag = 1;
    h.importe = importe;
    return h;
}

// Keeps only Text items, page by page in item order, and drops their positions. The tests then
// read the document as one flat sequence and rely on where each text falls in it.
QStringList texts(const report::Document &d)
{
    QStringList out;
    for (const report::Page &p : d.pages)
        for (const report::PageItem &i : p.items)
            if (i.kind == report::PageItem::Kind::Text)
                out << i.text;
    return out;
}

// The chart lines of a dump: each chart's position and title, its categories and its series.
QStringList chartLines(const report::Document &d)
{
    QStringList out;
    // Walks the dump line by line. A line starting with "G " opens a chart, and the indented lines
    // under it are that chart's X categories and S series; every other line is ignored.
    for (const QString &line : d.dump().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("G ")))
            out << line.mid(line.indexOf(QLatin1Char('"')));   // the title, not where it landed
        else if (line.startsWith(QLatin1String("  ")))
            out << line;
    return out;
}

// Two establishments, the first with two machines: the machine rows and the establishment rows
// of the same money.
void fillCollectionData(Session &s, bool verMaquinas)
{
    // Both variants share these columns. Machine rows leave MediaLocal and NumMaquinas null, and
    // establishment rows leave the machine columns null.
    const QStringList cols{S("Codigo"), S("CodMaq"), S("Modelo"), S("CodCli"), S("NLocal"), S("Jugadas"), S("EntradaAct"),
                           S("SalidaAct"), S("Apostado"), S("Pagado"), S("Bruto"), S("Porcen"), S("Media"), S("FUltRecauda"),
                           S("MediaLocal"), S("NumMaquinas")};
    // BAR UNO's machines 0001 and 0002 add up to Apostado 340, Pagado 160 and Bruto 180, which are
    // the figures of its establishment row in the other branch. ARCO IRIS adds 0,12. Rows are
    // deliberately not in name or code order.
    if (verMaquinas)
        fillWorkTable(s, WorkTable::Telemetria, cols,
             {{S("0002"), S("0002"), S("FRANCO"), S("00001"), S("BAR UNO"), 700, 1700, 900, 140.0, 60.0, 80.0, 42.86, 20.0,
               S("09/03/2026"), QVariant(), QVariant()},
              {S("0003"), S("0003"), S("CIRSA"), S("00002"), S("ARCO IRIS"), 5, 505, 300, 0.12, 0.0, 0.12, 0.0, 0.12,
               S("12/03/2026"), QVariant(), QVariant()},
              {S("0001"), S("0001"), S("CIRSA"), S("00001"), S("BAR UNO"), 1000, 3000, 2500, 200.0, 100.0, 100.0, 50.0, 25.0,
               S("09/03/2026"), QVariant(), QVariant()}});
    else
        fillWorkTable(s, WorkTable::Telemetria, cols,
             {{QVariant(), QVariant(), QVariant(), S("00001"), S("BAR UNO"), QVariant(), QVariant(), QVariant(), 340.0, 160.0, 180.0,
               QVariant(), 25.0, QVariant(), 22.5, 2},
              {QVariant(), QVariant(), QVariant(), S("00002"), S("ARCO IRIS"), QVariant(), QVariant(), QVariant(), 0.12, 0.0, 0.12,
               QVariant(), 0.12, QVariant(), 0.12, 1}});
}

// ------------------------------------------------------------------ collection data

TEST(AggregateReports, CollectionReportByMachineMatchesExpectedPages)
{
    test::TestEnv env;
    // Machine rows, matching the heading's default verMaquinas.
    fillCollectionData(env.session(), true);
    TFLisInforme1Telemetria listing(env.session(), period());
    const auto doc = listing.render();
    // The whole page layout is compared with a stored dump; the checks after it pin the figures
    // that matter.
    test::expectMatchesFile(RAVELMON_EXPECTED("aggregate_collection_machines.txt"), doc->dump());

    // Establishments by name, each with its totals; the grand totals over both.
    const QStringList t = texts(*doc);
    // ARCO IRIS is filled second but listed first, so establishments come out sorted by name.
    EXPECT_EQ(t.indexOf(S("ARCO IRIS")) < t.indexOf(S("BAR UNO")), true);
    EXPECT_EQ(t.count(S("Totales local:")), 2);
    // The last establishment total is BAR UNO's: 200+140=340, 100+60=160 and 100+80=180, each
    // formatted with a decimal comma.
    EXPECT_EQ(t.mid(t.lastIndexOf(S("Totales local:")) - 3, 4), (QStringList{S("340,00"), S("160,00"), S("180,00"), S("Totales local:")}));
    // The grand totals add ARCO IRIS: 340+0,12=340,12, 160+0=160 and 180+0,12=180,12.
    EXPECT_EQ(t.mid(t.indexOf(S("Totales :")) - 3, 4), (QStringList{S("340,12"), S("160,00"), S("180,12"), S("Totales :")}));
}

// Since the last collection the period line ends at the display's day; rows that are
// establishments print one line under each establishment, without its totals, "%" or "Media".
TEST(AggregateReports, CollectionReportOfEstablishments)
{
    test::TestEnv env;
    fillCollectionData(env.session(), false);
    // With an empty hasta the line is expected to end at 13/12/2026, the display's day under
    // TestEnv. An explicit hasta is printed as given.
    const struct {
        QString hasta, periodo;
    } cases[] = {{S(""), S("PERIODO : DESDE ÚLTIMA RECAUDACION AL 13/12/2026")},
                 {S("12/12/2026"), S("PERIODO : DESDE ÚLTIMA RECAUDACION AL 12/12/2026")}};
    for (const auto &c : cases) {
        AggregateHeading h;
        // Unlike period(), this heading sets tag 0 and no desde, and its title is the "desde
        // última recaudación" one. verMaquinas false matches the establishment rows filled above.
        h.tag = 0;
        h.verMaquinas = false;
        h.hasta = c.hasta;
        // The client only appears in the heading. Both establishments are still printed once each,
        // so the rows are not filtered by it here.
        h.cliente = S("00001");
        TFLisInforme1Telemetria listing(env.session(), h);
        const auto doc = listing.render();
        const QStringList t = texts(*doc);
        EXPECT_TRUE(t.contains(S("Telemetría - Datos desde última recaudación")));
        EXPECT_TRUE(t.contains(c.periodo)) << t.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(t.contains(S("CLIENTE:  00001")));
        // No machine is set, so no machine line is printed.
        EXPECT_FALSE(t.contains(S("MÁQUINA:  ")));
        EXPECT_EQ(t.count(S("BAR UNO")), 1);
        EXPECT_EQ(t.count(S("ARCO IRIS")), 1);
        EXPECT_EQ(t.count(S("Totales local:")), 0);
        EXPECT_FALSE(t.contains(S("%")));
        EXPECT_FALSE(t.contains(S("Media")));
        EXPECT_FALSE(t.contains(S("25,00")));   // the establishment's Media is not printed
        // The establishment rows carry the same money as the machine rows, so the grand totals
        // match the machine listing's.
        EXPECT_EQ(t.mid(t.indexOf(S("Totales :")) - 3, 4), (QStringList{S("340,12"), S("160,00"), S("180,12"), S("Totales :")}));
        // The record count is the number of establishment rows.
        EXPECT_TRUE(t.contains(S("Registros:  2")));
    }
}

// ------------------------------------------------------------------ per day

TEST(AggregateReports, DayReportTotalsAndItsChart)
{
    test::TestEnv env;
    // Days are filled out of order, and 3 March has only zeros.
    fillWorkTable(env.session(), WorkTable::TelemetriaDia, {S("Fecha"), S("Entradas"), S("Salidas"), S("Bruto")},
         {{QDate(2026, 3, 2), 10.0, 10.0, 0.0}, {QDate(2026, 3, 1), 1020.0, 10.0, 1010.0}, {QDate(2026, 3, 3), 0.0, 0.0, 0.0}});
    TFLisInformeDiaTelemetria listing(env.session(), period());
    const auto doc = listing.render();
    const QStringList t = texts(*doc);
    EXPECT_TRUE(t.contains(S("Telemetría - Datos por días")));
    EXPECT_TRUE(t.contains(S("PERIODO : DESDE 01/03/2026 AL 07/03/2026")));
    // Rows come out sorted by date as date, Entradas, Salidas, Bruto. Amounts use a dot for
    // thousands and a comma for decimals, e.g. 1020 prints as 1.020,00.
    EXPECT_EQ(t.mid(t.indexOf(S("01/03/2026")), 8),
              (QStringList{S("01/03/2026"), S("1.020,00"), S("10,00"), S("1.010,00"), S("02/03/2026"), S("10,00"), S("10,00"), S("0,00")}));
    // The totals are 1020+10+0=1.030, 10+10+0=20 and 1010+0+0=1.010, followed by their label.
    EXPECT_EQ(t.mid(t.indexOf(S("TOTALES")) - 3, 4), (QStringList{S("1.030,00"), S("20,00"), S("1.010,00"), S("TOTALES")}));
    // The chart keeps the all-zero day. Its Apostado, Pagado and Bruto series take the Entradas,
    // Salidas and Bruto columns in date order.
    EXPECT_EQ(chartLines(*doc), (QStringList{S("\"DATOS  POR DÍAS\""), S("  X \"01/03/2026\" \"02/03/2026\" \"03/03/2026\""),
                                             S("  S \"Apostado\" #ff8000 \"1.020,00\" \"10,00\" \"0,00\""),
                                             S("  S \"Pagado\" #ff0000 \"10,00\" \"10,00\" \"0,00\""),
                                             S("  S \"Bruto\" #7cb064 \"1.010,00\" \"0,00\" \"0,00\"")}));
}

// ------------------------------------------------------------------ weekly

const QStringList kWeekdayColumns{S("Lunes"), S("Martes"), S("Miercoles"), S("Jueves"), S("Viernes"), S("Sabado"), S("Domingo"), S("Total")};

// The title, the chart's title and colour follow the amount of the display, and its bars are
// the weekday columns' totals.
TEST(AggregateReports, WeekByMachineReportFollowsTheDisplaysAmount)
{
    test::TestEnv env;
    QStringList cols{S("Codigo"), S("Modelo")};
    cols << kWeekdayColumns;
    // Both rows carry their own Total. 0002 is filled first but must be listed after 0001.
    fillWorkTable(env.session(), WorkTable::TelemetriaSemMaq, cols,
         {{S("0002"), S("FRANCO"), 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2000.0, 2001.0},
          {S("0001"), S("CIRSA"), 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 28.5}});
    // Each amount sets the report title, the chart title and the series colour.
    const struct {
        AggregateAmount importe;
        const char *title, *chart, *colour;
    } cases[] = {{AggregateAmount::Apostado, "Telemetría - Apostado por semana y máquina", "APOSTADO POR DÍA DE LA SEMANA", "#ff8000"},
                 {AggregateAmount::Pagado, "Telemetría - Pagado por semana y máquina", "PAGADO POR DÍA DE LA SEMANA", "#ff0000"},
                 {AggregateAmount::Bruto, "Telemetría - Bruto por semana y máquina", "BRUTO POR DÍA DE LA SEMANA", "#7cb064"}};
    for (const auto &c : cases) {
        TFLisInformeSemMaqTelemetria listing(env.session(), period(c.importe));
        const auto doc = listing.render();
        const QStringList t = texts(*doc);
        EXPECT_TRUE(t.contains(S(c.title))) << c.title;
        // The header prints Máquina for Codigo and accents Miércoles and Sábado, though the
        // columns are unaccented.
        EXPECT_EQ(t.mid(t.indexOf(S("Máquina")), 10),
                  (QStringList{S("Máquina"), S("Modelo"), S("Lunes"), S("Martes"), S("Miércoles"), S("Jueves"), S("Viernes"), S("Sábado"),
                               S("Domingo"), S("Total")}));
        EXPECT_EQ(t.indexOf(S("0001")) < t.indexOf(S("0002")), true);
        // The eight texts ending at 2.029,50 form the totals line: Lunes 1+1,5=2,50, Domingo
        // 2000+7=2.007,00, and Total 2001+28,5=2.029,50.
        EXPECT_EQ(t.mid(t.indexOf(S("2.029,50")) - 7, 8),
                  (QStringList{S("2,50"), S("2,00"), S("3,00"), S("4,00"), S("5,00"), S("6,00"), S("2.007,00"), S("2.029,50")}));
        // A single chart with seven weekday bars and no Total bar. Its one series is titled by
        // amountWord and painted with the case's colour.
        EXPECT_EQ(chartLines(*doc),
                  (QStringList{S("\"%1\"").arg(S(c.chart)),
                               S("  X \"Lunes\" \"Martes\" \"Miércoles\" \"Jueves\" \"Viernes\" \"Sábado\" \"Domingo\""),
                               S("  S \"%1\" %2 \"2,50\" \"2,00\" \"3,00\" \"4,00\" \"5,00\" \"6,00\" \"2.007,00\"")
                                   .arg(amountWord(c.importe), S(c.colour))}))
            << c.title;
    }
}

// Always the 24 hours (one missing from the table prints as zeros), a bar per hour in every
// series, and "Pagado" titles the report and both charts and paints the totals red.
TEST(AggregateReports, WeekByHourReportMatchesExpectedPages)
{
    test::TestEnv env;
    QStringList cols{S("Hora")};
    cols << kWeekdayColumns;
    std::vector<QVariantList> rows;
    // Hour 05 is left out. Every other hour h has Lunes h, Domingo 2 and Total h+2.
    for (int h = 0; h < 24; ++h)
        if (h != 5)
            rows.push_back({QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')), h * 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, h + 2.0});
    fillWorkTable(env.session(), WorkTable::TelemetriaSemHora, cols, rows);
    TFLisInformeSemHoraTelemetria listing(env.session(), period(AggregateAmount::Pagado));
    const auto doc = listing.render();
    // Pagado is used here so the red totals and the Pagado titles are pinned in the stored dump.
    test::expectMatchesFile(RAVELMON_EXPECTED("aggregate_week_by_hour.txt"), doc->dump());

    // This report is laid out on a landscape page.
    EXPECT_GT(doc->pageSizeMm().width(), doc->pageSizeMm().height());
    const QStringList t = texts(*doc);
    EXPECT_TRUE(t.contains(S("Telemetría - Pagado por semana y hora")));
    // The two-digit hour labels appear 24 times in all, so the missing hour 05 is printed as well.
    int hours = 0;
    for (int h = 0; h < 24; ++h)
        hours += t.count(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(hours, 24);
    // Hour 05 is followed by eight zeros, one for each weekday and one for the total.
    EXPECT_EQ(t.mid(t.indexOf(S("05")), 9), (QStringList{S("05"), S("0,00"), S("0,00"), S("0,00"), S("0,00"), S("0,00"), S("0,00"), S("0,00"), S("0,00")}));
    // Unlike the other listings, this one prints no record count.
    for (const QString &s : t)
        EXPECT_FALSE(s.startsWith(S("Registros:"))) << s.toStdString();

    const QStringList charts = chartLines(*doc);
    // The first chart has a title, the 24 hour categories and seven weekday series. The second
    // chart has a title, the categories and one totals series.
    ASSERT_EQ(charts.size(), 2 + 7 + 2 + 1);
    EXPECT_EQ(charts[0], S("\"PAGADO POR HORA Y DÍA SEMANA\""));
    EXPECT_EQ(charts[9], S("\"PAGADO POR HORA (TOTALES)\""));
    // The totals series per hour runs h+2 for hours 0 to 4, then 0,00 for the missing 05, then
    // 8,00 for 06.
    EXPECT_TRUE(charts[11].startsWith(S("  S \"Importe\" #ff0000 \"2,00\" \"3,00\" \"4,00\" \"5,00\" \"6,00\" \"0,00\" \"8,00\"")))
        << charts[11].toStdString();
    // Category lines hold 24 quoted hour labels, which makes 48 quote marks.
    for (int n : {1, 10})
        EXPECT_EQ(charts[n].count(QLatin1Char('"')), 2 * 24) << n;
    // Each weekday series line quotes its title plus 24 values, which makes 2+48 quote marks.
    for (int n = 2; n <= 8; ++n)
        EXPECT_EQ(charts[n].count(QLatin1Char('"')), 2 + 2 * 24) << n;
}

// ------------------------------------------------------------------ time control

TEST(AggregateReports, TimeControlReportInTheDisplaysOrderUnderTheMinutesChart)
{
    test::TestEnv env;
    // Two days by two machines, filled with neither dates nor machines in order.
    fillWorkTable(env.session(), WorkTable::TempControlHoras, {S("Fecha"), S("RFSalon"), S("Codigo"), S("Modelo"), S("Horas"), S("HorasJuego")},
         {{QDate(2026, 3, 2), S("10:00"), S("0001"), S("CIRSA"), S("08:00"), S("01:00")},
          {QDate(2026, 3, 1), S("09:00"), S("0002"), S("FRANCO"), S("07:30"), S("20:50")},
          {QDate(2026, 3, 1), S("09:00"), S("0001"), S("CIRSA"), S("02:00"), S("00:30")},
          {QDate(2026, 3, 2), S("10:00"), S("0002"), S("FRANCO"), S("00:00"), S("00:00")}});
    // The chart is expected to show 0002 before 0001, and whole minutes with a thousands dot and
    // no decimals: 1250 prints as 1.250.
    fillWorkTable(env.session(), WorkTable::MinutosJuego, {S("Codigo"), S("Maquina"), S("Minutos")},
         {{S("0001"), S("CIRSA"), 90.0}, {S("0002"), S("FRANCO"), 1250.0}});
    // Without porMaquina, detail lines go by date and then machine; with it, by machine and then
    // date.
    const struct {
        bool porMaquina;
        QStringList order;   // date and machine of each detail line
    } cases[] = {{false, {S("01/03/2026 0001"), S("01/03/2026 0002"), S("02/03/2026 0001"), S("02/03/2026 0002")}},
                 {true, {S("01/03/2026 0001"), S("02/03/2026 0001"), S("01/03/2026 0002"), S("02/03/2026 0002")}}};
    for (const auto &c : cases) {
        AggregateHeading h = period();
        h.cliente = S("00001");
        // The machine appears in the heading, but 0002's lines are still printed.
        h.maquina = S("0001");
        h.porMaquina = c.porMaquina;
        TFLisInformeMinutosJuego listing(env.session(), h);
        const auto doc = listing.render();
        const QStringList t = texts(*doc);
        EXPECT_TRUE(t.contains(S("Telemetría - Control de tiempos")));
        EXPECT_TRUE(t.contains(S("PERIODO : DESDE 01/03/2026 AL 07/03/2026")));
        EXPECT_TRUE(t.contains(S("CLIENTE:  00001")));
        EXPECT_TRUE(t.contains(S("MÁQUINA:  0001")));
        // The fourth header text is empty, and each detail line also takes six texts.
        EXPECT_EQ(t.mid(t.indexOf(S("Fecha")), 6), (QStringList{S("Fecha"), S("RF-Salon "), S("Maquina "), S(""), S("Encendido"), S("Juego")}));
        QStringList order;
        // Steps six texts at a time past the Juego header while the first one parses as a date.
        // Each step records the date and the machine code two texts later.
        for (qsizetype i = t.indexOf(S("Juego")) + 1; i + 5 < t.size() && QDate::fromString(t[i], S("dd/MM/yyyy")).isValid(); i += 6)
            order << t[i] + QLatin1Char(' ') + t[i + 2];
        EXPECT_EQ(order, c.order);
        // All four filled rows are counted.
        EXPECT_TRUE(t.contains(S("Registros:  4")));
        EXPECT_EQ(chartLines(*doc), (QStringList{S("\"Minutos de juego\""), S("  X \"0002\" \"0001\""),
                                                 S("  S \"Maquinas\" #ff0000 \"1.250\" \"90\"")}));
    }
}

} // namespace
