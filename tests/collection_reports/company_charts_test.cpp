/*
 * Checks the company charts built from collection rows. A fixture seeds machines and collections
 * into the test database and builds a chart input for year 2026, company E1 and machine type B.
 * The tests compare the series, labels, titles and pie values that companyChart returns for the
 * monthly, daily-average and ranking charts. The last test needs no database: it covers which
 * boxes a chart resets or enables, which series a set of boxes shows, and which series
 * companyAbsoluteMean averages. Expected months are built with some(), which fills a twelve-month
 * Points by month number.
 */
#include <gtest/gtest.h>

#include "collection_reports/company_charts.h"
#include "platform/database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace company_charts_test {

// gtest builds a new fixture for each test, so every test seeds its own rows through these
// helpers.
struct CompanyCharts : ::testing::Test {
    test::TestEnv env;

    // Every machine is placed at local 00001; only its code and type vary.
    void machine(const char *codigo, const char *tipo)
    {
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local) VALUES (:c, :t, '00001')"),
                {{":c", codigo}, {":t", tipo}});
    }
    // Defaults make a row of local 00001, model CIRSA, representative PEPE and company E1. dias is
    // a QVariant so a row can store a null day count, and comercial so it can store a null or an
    // empty string.
    void collection(const char *fecha, const char *maquina, double bruto, double empresa, double tasas, QVariant dias,
                    const char *local = "00001", const char *modelo = "CIRSA", QVariant comercial = "PEPE",
                    const char *empresaCode = "E1")
    {
        execute(env.db(),
                QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Modelo, Comercial, Empresa, EurBruto, EurEmpresa, "
                               "EurTasas, DiasMedias) VALUES (:f, :l, :m, :mo, :co, :e, :b, :em, :t, :d)"),
                {{":f", fecha}, {":l", local}, {":m", maquina}, {":mo", modelo}, {":co", comercial}, {":e", empresaCode},
                 {":b", bruto}, {":em", empresa}, {":t", tasas}, {":d", dias}});
    }
    // January: machines A and B; February: B and C; April an amount without days; the rest empty.
    void months()
    {
        for (const char *m : {"A", "B", "C"})
            machine(m, "B");
        machine("X", "A");
        // Type B, year 2026, company E1: January is A 100 + B 60 = 160 gross over 10 + 10 = 20
        // days on 2 machines; February is 70 + 70 = 140 over 14 days on 2 machines; April is 35
        // with no days.
        collection("2026-01-05", "A", 100, 40, 10, 10);
        collection("2026-01-20", "B", 60, 20, 10, 10);
        collection("2026-02-05", "B", 70, 30, 5, 7);
        collection("2026-02-06", "C", 70, 30, 5, 7);
        collection("2026-04-01", "A", 35, 15, 0, QVariant());
        // Each of these three rows differs from input() in one filter only, so its 999 showing up
        // in a 2026 E1 B chart would point at that filter.
        collection("2025-01-05", "A", 999, 999, 999, 10);                            // another year
        collection("2026-01-05", "X", 999, 999, 999, 10);                            // another type
        collection("2026-03-05", "A", 999, 999, 999, 10, "00001", "CIRSA", "PEPE", "E2"); // another company
    }
    CompanyChartInput input(const char *importe = "BRUTA") const
    {
        CompanyChartInput in;
        in.year = 2026;
        in.empresa = QStringLiteral("E1");
        in.tipo = QStringLiteral("B");
        // The importe text is passed on as given, including an empty one; EachAmountKind shows
        // what the chart makes of each.
        in.importe = QString::fromLatin1(importe);
        return in;
    }
};

// Month m goes to index m - 1, so {{1, 160}} sets January; months not named keep the value
// Points(12) gives them.
Points some(std::initializer_list<std::pair<int, double>> months)
{
    Points p(12);
    for (auto [m, v] : months)
        p[size_t(m - 1)] = v;
    return p;
}

} // namespace

// The machines of a month are the distinct ones collected in it (B counts in January and in
// February); a month without collections is empty in every series but the machines, drawn as one.
TEST_F(CompanyCharts, MonthsCountTheirOwnMachinesAndLeaveEmptyMonthsWithoutPoints)
{
    months();
    // January's daily mean is 160 / 20 days × 2 machines = 16 and its weekly mean 16 × 7 = 112;
    // April has an amount but no days, so it has no means.
    const CompanyChartData meses = companyChart(env.db(), CompanyChart::Meses, input());
    EXPECT_EQ(meses.bars.at(serie::Recaudaciones), some({{1, 160}, {2, 140}, {4, 35}}));
    EXPECT_EQ(meses.bars.at(serie::MediaDiaria), some({{1, 160.0 / 20 * 2}, {2, 140.0 / 14 * 2}}));
    EXPECT_EQ(meses.bars.at(serie::MediaSemanal), some({{1, 160.0 / 20 * 7 * 2}, {2, 140.0 / 14 * 7 * 2}}));
    // March, whose only row belongs to company E2, and May to December have no collections yet
    // still show one machine.
    EXPECT_EQ(meses.bars.at(serie::NumMaquinas), Points({2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(meses.labels.first(), QStringLiteral("Ene"));
    EXPECT_EQ(meses.title, QStringLiteral("RECAUDACIONES Y MEDIAS BRUTAS 2026 E1"));
    EXPECT_EQ(meses.pieTitle, QStringLiteral("RECAUDACIONES BRUTAS  2026  E1"));
    // Pie index 2 is March, which has no E1 collections.
    EXPECT_EQ(meses.pie.at(0), 160.0);
    EXPECT_EQ(meses.pie.at(2), 0.0);

    // Here the daily mean is per machine, not multiplied: 160 / 20 = 8 in January and 140 / 14 =
    // 10 in February, giving weekly means of 8 × 7 = 56 and 10 × 7 = 70.
    const CompanyChartData dia = companyChart(env.db(), CompanyChart::MediaDia, input());
    EXPECT_EQ(dia.bars.at(serie::MediaDiaria), some({{1, 8}, {2, 10}}));
    EXPECT_EQ(dia.bars.at(serie::LineaMediaDiaria), some({{1, 8}, {2, 10}}));
    EXPECT_EQ(dia.bars.at(serie::MediaSemanal), some({{1, 56}, {2, 70}}));
    EXPECT_EQ(dia.pie, some({{1, 8}, {2, 10}}));
    EXPECT_EQ(dia.title, QStringLiteral("MEDIAS BRUTAS POR MAQUINA  E1  2026"));
    // Bar labels use short month names, pie labels the full ones.
    EXPECT_EQ(dia.pieLabels.at(11), QStringLiteral("Diciembre"));
}

TEST_F(CompanyCharts, EachAmountKind)
{
    months();
    // January per kind: gross 100 + 60 = 160; net (100 − 40 − 10) + (60 − 20 − 10) = 80; company
    // 40 + 20 = 60. An empty kind also gives the company figure 60, with an axis title that ends
    // in a space.
    struct Case {
        const char *importe;
        double jan;
        const char *axis;
    } cases[] = {{"BRUTA", 160, "RECAUDACION BRUTA"}, {"NETA", 80, "RECAUDACION NETA"}, {"EMPRESA", 60, "RECAUDACION EMPRESA"},
                 {"", 60, "RECAUDACION "}};
    for (const Case &c : cases) {
        const CompanyChartData d = companyChart(env.db(), CompanyChart::Meses, input(c.importe));
        EXPECT_EQ(d.bars.at(serie::Recaudaciones).at(0), c.jan) << c.importe;
        EXPECT_EQ(d.axisTitle, QString::fromLatin1(c.axis));
    }
    // Every year, company and type: the other rows come in.
    const CompanyChartData all = companyChart(env.db(), CompanyChart::Meses, CompanyChartInput{0, {}, {}, QStringLiteral("BRUTA"), false});
    // Year 0 and an empty company and type take in the 2025 row and machine X's row, so 160 + 999
    // + 999; the E2 row falls in March. January's machines are then A, B and X, so 3.
    EXPECT_EQ(all.bars.at(serie::Recaudaciones).at(0), 160.0 + 999 + 999);
    EXPECT_EQ(all.bars.at(serie::NumMaquinas).at(0), 3.0);
}

// Rankings: total, daily × machines, monthly, weekly × machines, machines; or per machine.
TEST_F(CompanyCharts, RankingsWholeOrPerMachine)
{
    months();
    // Machine C at local 00002 with model FRANCO: a January row with a null representative and a
    // February row with no days and an empty representative.
    collection("2026-01-07", "C", 40, 10, 10, 10, "00002", "FRANCO", QVariant());
    collection("2026-02-07", "C", 20, 10, 10, QVariant(), "00002", "FRANCO", "");
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', 'BAR BETA')"));
    CompanyChartInput in = input();
    const CompanyChartData modelos = companyChart(env.db(), CompanyChart::Modelos, in);
    EXPECT_EQ(modelos.labels, QStringList({QStringLiteral("CIRSA"), QStringLiteral("FRANCO")}));
    EXPECT_EQ(modelos.codes, modelos.labels);
    // CIRSA: 335 over 3 months, 34 days, 3 machines.
    EXPECT_EQ(modelos.bars.at(serie::Recaudaciones).at(0), 335.0);
    // 335 over its 3 months (January, February and April) is 111.66666…, kept to four decimals as
    // 111.6667.
    EXPECT_EQ(modelos.bars.at(serie::MediaMensualModelos).at(0), 111.6667);   // money: four decimals
    // The April row has no days, so CIRSA's days are 10 + 10 + 7 + 7 = 34.
    EXPECT_EQ(modelos.bars.at(serie::MediaDiaria).at(0), 335.0 / 34 * 3);
    EXPECT_EQ(modelos.bars.at(serie::MediaSemanal).at(0), 335.0 / 34 * 7 * 3);
    EXPECT_EQ(modelos.bars.at(serie::NumMaquinas).at(0), 3.0);
    EXPECT_EQ(modelos.pieSerie, serie::TartaModelos);
    EXPECT_EQ(modelos.title, QStringLiteral("MEDIA MENSUAL BRUTA  DE MODELOS E1 2026"));
    EXPECT_EQ(modelos.pointsPerPage, 6);

    // Per machine divides each CIRSA figure by its 3 machines, and the daily mean drops its × 3.
    in.perMachine = true;
    const CompanyChartData porMaquina = companyChart(env.db(), CompanyChart::Modelos, in);
    EXPECT_EQ(porMaquina.bars.at(serie::Recaudaciones).at(0), 335.0 / 3);
    EXPECT_EQ(porMaquina.bars.at(serie::MediaMensualModelos).at(0), 111.6667 / 3);
    EXPECT_EQ(porMaquina.bars.at(serie::MediaDiaria).at(0), 335.0 / 34);
    // With perMachine, the pie shows the monthly average per machine.
    EXPECT_EQ(porMaquina.pie.at(0), 111.6667 / 3);

    in.perMachine = false;
    const CompanyChartData clientes = companyChart(env.db(), CompanyChart::Clientes, in);
    EXPECT_EQ(clientes.labels, QStringList({QStringLiteral("BAR ALFA"), QStringLiteral("BAR BETA")}));
    EXPECT_EQ(clientes.codes, QStringList({QStringLiteral("00001"), QStringLiteral("00002")}));
    EXPECT_EQ(clientes.pieSerie, serie::TartaClientes);
    EXPECT_TRUE(clientes.bars.count(serie::MediaMensual));

    // A representative left empty or null is one bar, charted as unknown.
    const CompanyChartData comerciales = companyChart(env.db(), CompanyChart::Comercial, in);
    // The null and the empty representative of machine C make a single DESCONOCIDO bar, and its
    // code is empty.
    EXPECT_EQ(comerciales.labels, QStringList({QStringLiteral("PEPE"), QStringLiteral("DESCONOCIDO")}));
    EXPECT_EQ(comerciales.codes.at(1), QString());
    EXPECT_EQ(comerciales.hint, QStringLiteral("Haga clic para acceder al Gráfico del Comercial"));
}

TEST_F(CompanyCharts, TheClientsChartKeepsTheFiftyBestMonthlyAverages)
{
    // 70 clients, 00001 to 00070 zero-padded to five digits, each collecting its own number in
    // euros in May on machine A.
    machine("A", "B");
    for (int i = 1; i <= 70; ++i)
        collection("2026-05-05", "A", i, i, 0, 7, QString::number(i).rightJustified(5, QLatin1Char('0')).toLatin1().constData());
    const CompanyChartData d = companyChart(env.db(), CompanyChart::Clientes, input());
    // Only 50 are kept, best first: 00070 down to 00021, since 70 − 50 + 1 = 21.
    ASSERT_EQ(d.codes.size(), 50);
    EXPECT_EQ(d.codes.first(), QStringLiteral("00070"));
    EXPECT_EQ(d.codes.last(), QStringLiteral("00021"));
    EXPECT_EQ(d.bars.at(serie::Recaudaciones).size(), 50u);
}

TEST(CompanyChartBoxes, ResetEnablingSeriesAndTheAbsoluteMean)
{
    // Reset turns on the series each chart opens with; the clients chart starts without
    // Recaudación.
    EXPECT_TRUE(resetBoxes(CompanyChart::Meses).recaudacion);
    EXPECT_TRUE(resetBoxes(CompanyChart::MediaDia).mediaDiaria);
    EXPECT_TRUE(resetBoxes(CompanyChart::Modelos).numMaquinas);
    EXPECT_FALSE(resetBoxes(CompanyChart::Clientes).recaudacion);
    // With true, the monthly chart has its boxes disabled; with false, the monthly chart has
    // medias disabled and the representative chart has them enabled.
    EXPECT_FALSE(chartEnabling(CompanyChart::Meses, true).boxes);
    EXPECT_FALSE(chartEnabling(CompanyChart::Meses, false).medias);
    EXPECT_TRUE(chartEnabling(CompanyChart::Comercial, false).medias);

    ChartBoxes dia;
    dia.mediaDiaria = true;
    // The same daily box shows a line series beside the bars in the MediaDia chart, but only the
    // bars in Meses.
    EXPECT_EQ(visibleSeries(CompanyChart::MediaDia, dia), std::vector<int>({serie::MediaDiaria, serie::LineaMediaDiaria}));
    EXPECT_EQ(visibleSeries(CompanyChart::Meses, dia), std::vector<int>({serie::MediaDiaria}));
    EXPECT_EQ(visibleSeries(CompanyChart::Modelos, resetBoxes(CompanyChart::Modelos)),
              std::vector<int>({serie::MediaMensualModelos, serie::NumMaquinas}));

    CompanyChartData data;
    data.bars[serie::Recaudaciones] = some({{1, 100}, {2, 200}});
    // March's −4 is only in the daily series, and the mean taken from that series comes out 10, so
    // −4 is not averaged in.
    data.bars[serie::MediaDiaria] = some({{1, 10}, {3, -4}});
    data.bars[serie::MediaSemanal] = some({{1, 70}, {2, 140}});
    data.bars[serie::MediaMensual] = some({{1, 30}, {2, 60}});
    struct Case {
        CompanyChart chart;
        bool rec, sem, dia;
        std::optional<double> mean;
    } cases[] = {
        {CompanyChart::Meses, false, false, false, std::nullopt},
        {CompanyChart::Meses, false, false, true, 10},
        {CompanyChart::Meses, false, true, true, 105},
        {CompanyChart::Meses, true, true, true, 150},
        {CompanyChart::Clientes, false, false, true, 45},   // without "Recaudación": the monthly averages
        {CompanyChart::Clientes, true, false, true, 150},
    };
    // Per these cases the mean comes from one series: Recaudación if it is checked (100 and 200
    // give 150), else the weekly means (70 and 140 give 105), else the daily ones; with no box
    // checked there is none. The clients chart without Recaudación averages MediaMensual, where 30
    // and 60 give 45.
    for (const Case &c : cases) {
        ChartBoxes b;
        b.recaudacion = c.rec;
        b.mediaSemanal = c.sem;
        b.mediaDiaria = c.dia;
        EXPECT_EQ(companyAbsoluteMean(data, c.chart, b), c.mean) << int(c.chart) << c.rec << c.sem << c.dia;
    }
}
