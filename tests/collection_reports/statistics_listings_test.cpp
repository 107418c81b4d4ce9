/*
 * Checks the statistics and control listings that CollectionListings prepares: per-machine and
 * per-model averages with their charts, commercial level, differences, FallosBote, PDA accesses
 * and hopper listings. StatisticsListings fills one company, three clients, seven machines and
 * nine March 2026 collections, and each test runs a listing type over that month through one
 * shared hub, with a callback adjusting options and filters before prepare. Results are read back
 * from the rendered document a column at a time through nonEmpty, or whole against an expected
 * dump. HopperControl checks the hopper computation both directly and as a listing. An empty
 * selection shows as a null listing plus the message "No existen datos para Listado".
 */
#include <gtest/gtest.h>

#include "collection_reports/collection_listings.h"
#include "collection_reports/control_listings.h"
#include "collection_reports/machine_averages.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/report_texts.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace statistics_listings_test {

// March 2026. 00001 has 0001 (moved there from 00002 after a collection) and 0002; 00002 has
// 0003, collected as OLDMOD before its model became CIRSA, and had 0004, now in the warehouse;
// 00003 has three machines at 150 a week each.
struct StatisticsListings : ::testing::Test {
    test::TestEnv env;
    // One hub serves every run of a test, and run itself resets nothing but the messages, so a
    // later run sets explicitly any option an earlier callback changed, as the bounded ranking
    // does with ROrdenMediaMaq.
    CollectionListings hub{env.session()};

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        // Two clients of type BAR and 00003 of type MESON, whose three machines at 150 each give
        // the commercial level test its figures.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, TipoCliente) VALUES ('00001', 'BAR ALFA', 'BAR'), "
                                         "('00002', 'BAR BETA', 'BAR'), ('00003', 'MESÓN GAMMA', 'MESON')"));
        // Machines as they are now: 0003 is CIRSA though its March collection recorded OLDMOD, and
        // 0004 sits at 99999, none of the three clients, so listings by where a machine is now
        // leave it out of 00002.
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Permiso, Margen) VALUES "
                                         "('0001', 'B', '00001', 'CIRSA', 'P-1', 50), ('0002', 'B', '00001', 'FRANCO', 'P-2', 40), "
                                         "('0003', 'B', '00002', 'CIRSA', 'P-3', 50), ('0004', 'A', '99999', 'GIGA', 'P-4', 50), "
                                         "('0005', 'B', '00003', 'GIGA', 'P-5', 50), ('0006', 'B', '00003', 'GIGA', 'P-6', 50), "
                                         "('0007', 'B', '00003', 'GIGA', 'P-7', 50)"));
        // One collection; premios is a QVariant so that a default QVariant stores NULL, which the
        // prize averages have to skip.
        struct Row {
            const char *fecha, *local, *maquina, *modelo;
            double bruto, dias;
            QVariant premios;
            double picos, acc, lec;
        };
        const Row rows[] = {
            {"2026-03-01", "00002", "0001", "CIRSA", 100, 7, 60, 0, 1, 0},
            {"2026-03-03", "00001", "0001", "CIRSA", 700, 7, 80, 5, 2, 1},
            {"2026-03-10", "00001", "0001", "CIRSA", 700, 7, QVariant(), 0, 3, 4},
            {"2026-03-03", "00001", "0002", "FRANCO", 140, 7, QVariant(), 2.5, 1, 3},
            {"2026-03-05", "00002", "0003", "OLDMOD", 350, 7, 90, 0, 1, 2},
            {"2026-03-05", "00002", "0004", "GIGA", 70, 7, QVariant(), 0, 1, 7},
            {"2026-03-06", "00003", "0005", "GIGA", 150, 7, QVariant(), 0, 1, 0},
            {"2026-03-06", "00003", "0006", "GIGA", 150, 7, QVariant(), 0, 1, 0},
            {"2026-03-06", "00003", "0007", "GIGA", 150, 7, QVariant(), 0, 1, 0},
        };
        // The money columns derive from the gross: for 700 that is 70 of EurTasas, 280 of
        // EurEmpresa and 350 of EurLocal; Diferencia is Picos minus 1 and Fijo is 300 only where
        // Picos is positive, so 0001 on 03/03 stores Diferencia 4 and Fijo 300.
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Modelo, Recaudador, EurBruto, EurTasas, "
                                             "EurEmpresa, EurLocal, DiasMedias, Premios, Diferencia, Picos, Bote, Varios, Ajuste, "
                                             "PicosReal, CtrAcc1, CtrLec1, Fijo) VALUES (:f, '10:30:00', :l, :m, :mo, 'PEPE', :b, :t, "
                                             ":e, :lo, :d, :p, :di, :pi, 1, 0, -1, 0.5, :a, :c, :fi)"),
                    {{":f", r.fecha}, {":l", r.local}, {":m", r.maquina}, {":mo", r.modelo}, {":b", r.bruto}, {":t", r.bruto / 10},
                     {":e", r.bruto * 0.4}, {":lo", r.bruto / 2}, {":d", r.dias}, {":p", r.premios}, {":di", r.picos - 1},
                     {":pi", r.picos}, {":a", r.acc}, {":c", r.lec}, {":fi", r.picos > 0 ? 300.0 : 0.0}});
    }

    // The period every StatisticsListings run starts from; a run's callback may add filters on top
    // of it.
    ListingFilterInput period() const
    {
        ListingFilterInput in;
        in.desdeFecha = QStringLiteral("01/03/2026");
        in.hastaFecha = QStringLiteral("31/03/2026");
        return in;
    }
    // Heading for company E1 over March; the last three fields stay empty.
    DetailHeading heading() const { return {QStringLiteral("E1"), QStringLiteral("01/03/2026"), QStringLiteral("31/03/2026"), {}, {}, {}}; }

    std::unique_ptr<CollectionListing> run(int type, const std::function<void(ListingOptions &, ListingFilterInput &)> &set = {})
    {
        // Clearing first lets EmptySelectionsSayNoData expect exactly one message per listing type
        // although the fixture lives through the whole loop.
        env.msg().clear();
        hub.options().chooseType(type);
        ListingFilterInput in = period();
        // The callback is optional; it gets the hub's options and the period input, and may change
        // either before prepare.
        if (set)
            set(hub.options(), in);
        // prepare gives null when the selection has no rows, which the tests check together with
        // the message.
        return hub.prepare(in, heading());
    }
};

// The body's texts at a distance from the left margin: not the page heading's nor the footer's.
QStringList nonEmpty(const report::Document &doc, double x)
{
    // x is measured from the left margin at 10, hence 10 + x.
    return test::textsAt(doc, 10 + x, [](const report::PageItem &i) {
        // Only non-blank texts of at most 8 pt other than 7.5 pt, and not the "Impreso el" line,
        // count as body.
        return !i.text.trimmed().isEmpty() && i.font.pt <= 8 && i.font.pt != 7.5 && !i.text.startsWith(QLatin1String("Impreso el"));
    });
}

} // namespace

TEST(StatisticsFigures, StarsAndReadingTypes)
{
    // Each bound belongs to the lower rating: 200 still gives one star and 200.01 two, 500 four
    // and 500.01 five; 0 gives one star, not none.
    const std::pair<double, const char *> ratings[] = {
        {0, "*"}, {200, "*"}, {200.01, "**"}, {300, "**"}, {300.01, "***"}, {400.01, "****"}, {500, "****"}, {500.01, "*****"}};
    for (const auto &[weekly, stars_] : ratings)
        EXPECT_EQ(stars(Money::fromDouble(weekly)), QLatin1String(stars_)) << weekly;
    // A null value and an unknown code such as 7 both read DESCONOCIDA; 1.0 as a double maps like
    // the integer 1.
    const std::pair<QVariant, const char *> readings[] = {
        {QVariant(), "DESCONOCIDA"}, {0, "MANUAL"}, {1.0, "BLUETOOTH"}, {2, "MANUAL (ERROR)"},
        {3, "CABLE"}, {4, "GPRS"}, {7, "DESCONOCIDA"}};
    for (const auto &[value, text] : readings)
        EXPECT_EQ(readingType(value), QLatin1String(text)) << value.toString().toStdString();
}

// The ranking groups by the model recorded with each collection; " Por Modelo" keeps and
// groups the machines by the model they have now.
TEST_F(StatisticsListings, MachineAveragesGroupByRecordedModelRankAndCurrentModelByModel)
{
    // With DifCliente off, 0001 appears once although it was collected at both 00002 and 00001.
    auto ranking = run(MediasMaquinas, [](ListingOptions &o, ListingFilterInput &) { o[QStringLiteral("DifCliente")].value = false; });
    ASSERT_NE(ranking, nullptr);
    auto doc = ranking->render();
    // One line per machine and recorded model, best daily gross first.
    EXPECT_EQ(nonEmpty(*doc, 0), (QStringList{"Máquina", "0001", "0003", "0005", "0006", "0007", "0002", "0004", "TOTALES"}));
    // The order above follows daily gross: 0001 has 1500 over 21 days, 71.43; 0003 350 over 7, 50;
    // 0005 to 0007 150 over 7, 21.43 each; 0002 20; 0004 70 over 7, 10.
    EXPECT_EQ(nonEmpty(*doc, 13), (QStringList{" Modelo", "CIRSA", "OLDMOD", "GIGA", "GIGA", "GIGA", "FRANCO", "GIGA"}));
    test::expectMatchesFile(RAVELMON_EXPECTED("medias_maquinas.txt"), doc->dump());

    // Order value 2 with its click handler called gives the By Model layout, and the model filter
    // CIRSA keeps 0003, whose current model is CIRSA, beside 0001.
    auto byModel = run(MediasMaquinas, [](ListingOptions &o, ListingFilterInput &in) {
        o[QStringLiteral("ROrdenMediaMaq")].value = 2;
        o.rOrdenMediaMaqClick();
        in.modelo = QStringLiteral("CIRSA");
    });
    ASSERT_NE(byModel, nullptr);
    doc = byModel->render();
    // 0001 at both clients and 0003, all under CIRSA; 0001 has left 00002.
    EXPECT_EQ(nonEmpty(*doc, 0), (QStringList{"Máq.", " Modelo", "0001", "0001", "0003", "TOTALES MODELO   ", "TOTALES"}));
    EXPECT_EQ(nonEmpty(*doc, 184), (QStringList{"-", "-"}));
    // The model name appears just once at this position, as the heading of the only group.
    EXPECT_EQ(test::textsAt(*doc, 10 + 20), QStringList{"CIRSA"});
    test::expectMatchesFile(RAVELMON_EXPECTED("medias_maquinas_modelo.txt"), doc->dump());

    // The daily gross average's range: only the bound that is set.
    auto bounded = run(MediasMaquinas, [](ListingOptions &o, ListingFilterInput &in) {
        // Order is set back to 0 explicitly, since the same hub served the By Model run just
        // before.
        o[QStringLiteral("ROrdenMediaMaq")].value = 0;
        // Only an upper bound of 25 a day: 0001 at 71.43 and 0003 at 50 drop out, while 21.43, 20
        // and 10 stay; with no lower bound nothing is cut from below.
        in.hastaMedia = Money::fromInt(25);
    });
    ASSERT_NE(bounded, nullptr);
    EXPECT_EQ(nonEmpty(*bounded->render(), 0), (QStringList{"Máquina", "0005", "0006", "0007", "0002", "0004", "TOTALES"}));
}

// Machines count once per model however many clients they were collected at; both charts
// draw each model's daily gross per machine.
TEST_F(StatisticsListings, ModelAveragesAndTheirCharts)
{
    std::vector<std::pair<ChartKind, QString>> drawn;
    // The hub draws its charts through this callback, which records each kind and title and
    // returns a white image whose pixel size is the size asked for in millimetres.
    hub.setChartPicture([&drawn](ChartKind k, const QString &title, const std::vector<ChartPoint> &, QSizeF mm) {
        drawn.emplace_back(k, title);
        QImage i(int(mm.width()), int(mm.height()), QImage::Format_RGB32);
        i.fill(Qt::white);
        return i;
    });
    auto listing = run(MediasModelos);
    ASSERT_NE(listing, nullptr);
    // chartPoints belongs to the model averages listing, so the generic listing is cast to
    // TFLisRecauda8 first.
    auto *models = dynamic_cast<TFLisRecauda8 *>(listing.get());
    ASSERT_NE(models, nullptr);
    std::vector<std::pair<QString, double>> points;
    for (const ChartPoint &p : models->chartPoints())
        points.emplace_back(p.label, p.value);
    // Each point is gross over collection days across the model's machines: CIRSA 1500/21 =
    // 71.4286, OLDMOD 350/7 = 50, FRANCO 140/7 = 20, GIGA (70 + 3 × 150)/28 = 18.5714, from
    // highest to lowest.
    EXPECT_EQ(points, (std::vector<std::pair<QString, double>>{
                          {"CIRSA", 71.4286}, {"OLDMOD", 50}, {"FRANCO", 20}, {"GIGA", 18.5714}}))
        << "GIGA: 520 over 28 days";
    // Pie before bar, both asked for during prepare, before render is called.
    EXPECT_EQ(drawn, (std::vector<std::pair<ChartKind, QString>>{{ChartKind::Pie, "MEDIA DIARIA RACAUDACION  DE MODELOS"},
                                                                 {ChartKind::Bar, "MEDIA DIARIA DE MODELOS"}}));
    const auto doc = listing->render();
    // Machines per model, then the prize percentage of the collections that have one (none: 0).
    EXPECT_EQ(nonEmpty(*doc, 39), (QStringList{"Máquinas", "1", "1", "1", "4", "7"}));
    // Counts before this: 0001 once for CIRSA though collected at two clients, 4 GIGA machines
    // with 0004, 7 in all. Prizes: CIRSA averages 60 and 80 to 70, skipping the NULL of 10/03;
    // OLDMOD has 90; FRANCO and GIGA have none and show 0.
    EXPECT_EQ(nonEmpty(*doc, 108), (QStringList{"  Promedio Premios", "70", "90", "0", "0"}));
    test::expectMatchesFile(RAVELMON_EXPECTED("medias_modelos.txt"), doc->dump());
}

TEST_F(StatisticsListings, CommercialLevelRatesEachClientPerMachine)
{
    // AuxMedias reads the client levels straight from the database, here with an empty condition.
    AuxMedias aux(env.db());
    SqlCondition none;
    aux.fillClientLevels(none);
    const auto gamma = aux.client(QStringLiteral("00003"));
    ASSERT_TRUE(gamma);
    // 00003's 450 is 3 × 150 and its 3 the machine count; 450 / 3 = 150 a machine, not above 200,
    // so one star.
    EXPECT_EQ(gamma->t1, Money::fromInt(450));
    EXPECT_EQ(gamma->t2, Money::fromInt(3));
    EXPECT_EQ(stars(gamma->t1 / gamma->t2.toDouble()), QStringLiteral("*"));

    auto masked = run(NivelComercial);
    ASSERT_NE(masked, nullptr);
    auto doc = masked->render();
    // 00002's 0004 is in the warehouse now: only 0003 is listed there.
    EXPECT_EQ(nonEmpty(*doc, 10), (QStringList{"Máquinas actuales", "0001", "0002", "0003", "0005", "0006", "0007"}));
    test::expectMatchesFile(RAVELMON_EXPECTED("nivel_comercial.txt"), doc->dump());

    // With Mascara off the figures come through: the dump holds 00003's 450,00 € and column 30 the
    // client count 3.
    auto figures = run(NivelComercial, [](ListingOptions &o, ListingFilterInput &) { o[QStringLiteral("Mascara")].value = false; });
    ASSERT_NE(figures, nullptr);
    doc = figures->render();
    EXPECT_TRUE(doc->dump().contains(QStringLiteral("\"450,00 €\""))) << doc->dump().toStdString();
    EXPECT_EQ(test::textsAt(*doc, 10 + 30), QStringList{"3"}) << "clients";
}

TEST_F(StatisticsListings, ControlListingsDumps)
{
    // Each case names its expected dump under expected/ beside this source, a listing type and an
    // optional setter for options and input.
    struct Case {
        const char *file;
        int type;
        std::function<void(ListingOptions &, ListingFilterInput &)> set;
    } cases[] = {
        {"totales_diferencias.txt", Diferencias, {}},
        {"fallos_bote_clientes.txt", FallosBote, {}},
        {"fallos_bote_fechas.txt", FallosBote, [](ListingOptions &o, ListingFilterInput &) {
             // DetalleRecauda2 with its click handler switches FallosBote to the by-date layout
             // that lists each collection.
             o[QStringLiteral("DetalleRecauda2")].value = true;
             o.detalleRecauda2Click();
         }},
        {"accesos_pda.txt", AccesosPDA, [](ListingOptions &, ListingFilterInput &in) { in.accesos = 2; }},
        {"chequeos_hopper.txt", ControlHopper, [](ListingOptions &o, ListingFilterInput &) {
             o[QStringLiteral("RadioHopper")].value = 1;
             o.radioHopperClick();
         }},
    };
    for (const Case &c : cases) {
        auto listing = run(c.type, c.set);
        ASSERT_NE(listing, nullptr) << c.file;
        // The folder comes from __FILE__, so the expected files are read from the source tree
        // wherever the test binary runs.
        test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QLatin1String(c.file), listing->render()->dump());
    }
}

// Without "Recaudaciones" one line per client and only the summary; with it, by dates, each
// client and date followed by every collection of that client on that date.
TEST_F(StatisticsListings, FaultsByClientOrByDateWithMachines)
{
    // With no options each client sums to one line, 00001, 00002 and 00003, then the totals.
    auto perClient = run(FallosBote);
    ASSERT_NE(perClient, nullptr);
    EXPECT_EQ(nonEmpty(*perClient->render(), 0), (QStringList{" Cliente", "00001", "00002", "00003", "TOTALES    "}));

    auto byDate = run(FallosBote, [](ListingOptions &o, ListingFilterInput &in) {
        o[QStringLiteral("DetalleRecauda2")].value = true;
        o.detalleRecauda2Click();
        // Only 00001: its 03/03 collections of 0001 and 0002 under one date, then 0001 alone on
        // 10/03, each date closed by its own totals.
        in.local = QStringLiteral("00001");
    });
    ASSERT_NE(byDate, nullptr);
    const auto doc = byDate->render();
    EXPECT_EQ(nonEmpty(*doc, 0), (QStringList{" Cliente                        Máquina", "03/03/2026", "00001", "Totales del  03/03/2026  ",
                                              "10/03/2026", "00001", "Totales del  10/03/2026  ", "TOTALES    "}));
    EXPECT_EQ(nonEmpty(*doc, 31), (QStringList{"0001", "0002", "0001"}));

    // By client: each client's dates, each followed by that day's collections.
    auto byClient = run(FallosBote, [](ListingOptions &o, ListingFilterInput &) {
        o[QStringLiteral("DetalleRecauda2")].value = true;
        o.detalleRecauda2Click();
        // Grouping by Clientes makes the dates subgroups of each client: 00001 on 03/03 and 10/03,
        // 00002 on 01/03 and 05/03, 00003 on 06/03.
        o[QStringLiteral("Agrupar")].value = int(agrupar::Clientes);
    });
    ASSERT_NE(byClient, nullptr);
    const auto clientDoc = byClient->render();
    EXPECT_EQ(nonEmpty(*clientDoc, 63), (QStringList{" Fecha", "03/03/2026", "10/03/2026", "01/03/2026", "05/03/2026", "06/03/2026"}));
    // Machines follow that order: 0001 at 00002 on 01/03 comes after 00001's two dates, and 0003
    // and 0004 share 00002's 05/03.
    EXPECT_EQ(nonEmpty(*clientDoc, 31), (QStringList{"0001", "0002", "0001", "0001", "0003", "0004", "0005", "0006", "0007"}));

    // A selection that sums to one line without a client lists nothing.
    execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-04-01', '', '0009', 5)"));
    SqlCondition april;
    // Only the April row, whose CodLocal is empty, matches; TFLisRecauda12 is built directly so
    // hasRows can be read, and it must be false.
    april.add(QStringLiteral("Rec.Fecha = ?"), {QDate(2026, 4, 1)});
    EXPECT_FALSE(TFLisRecauda12(env.session(), april, {}, {}).hasRows());
}

TEST_F(StatisticsListings, AccessesAtLeastTheMinimum)
{
    // A minimum of 2 accesses keeps the collections with CtrAcc1 2 and 3, whose CtrLec1 values 1
    // and 4 read BLUETOOTH and GPRS.
    auto listing = run(AccesosPDA, [](ListingOptions &, ListingFilterInput &in) { in.accesos = 2; });
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(nonEmpty(*listing->render(), 116), (QStringList{"Tipo Lectura", "BLUETOOTH", "GPRS"}));
    // With 0 every collection is listed: nine rows plus the column title make 10.
    EXPECT_EQ(nonEmpty(*run(AccesosPDA)->render(), 116).size(), 10) << "no access condition with 0";
}

TEST_F(StatisticsListings, EmptySelectionsSayNoData)
{
    // 00009 is no client, so every listing type must come back null with exactly one message.
    for (int type : {int(MediasMaquinas), int(MediasModelos), int(NivelComercial), int(Diferencias), int(ControlHopper),
                     int(FallosBote), int(AccesosPDA), int(HopperDif)}) {
        EXPECT_EQ(run(type, [](ListingOptions &, ListingFilterInput &in) { in.local = QStringLiteral("00009"); }), nullptr) << type;
        EXPECT_EQ(env.msg().texts(), QStringList{"No existen datos para Listado"}) << type;
    }
}

// ---------------------------------------------------------------------------------------------

inline namespace statistics_listings_test {

// D = 31/01/2024. Every machine at client 00005 but 0011, in the scrapyard.
struct HopperControl : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00005', 'BAR DELTA')"));
        // FechaInsta is where a machine without a check starts counting; 0012 has none, and 0011
        // sits at 99998, outside client 00005.
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, FechaInsta) VALUES "
                                         "('0008', 'B', '00005', 'CIRSA', '2024-01-01'), ('0009', 'B', '00005', 'CIRSA', '2023-06-01'), "
                                         "('0010', 'B', '00005', 'GIGA', '2023-06-01'), ('0011', 'B', '99998', 'GIGA', '2023-06-01'), "
                                         "('0012', 'B', '00005', 'GIGA', NULL)"));
        struct Move { const char *maquina, *fecha, *concepto; double importe; };
        // Loads, checks and a RECAUDACION of -20; 0010's check of 999 falls after D, and 0009 has
        // both a check and a load on D itself.
        const Move moves[] = {
            {"0008", "2024-01-10", "CARGA HOPPER", 50}, {"0008", "2024-01-31", "CARGA HOPPER", 30},
            {"0009", "2024-01-20", "CARGA HOPPER", 5}, {"0009", "2024-01-31", "CHEQUEO HOPPER", 200},
            {"0009", "2024-01-31", "CARGA HOPPER", 10},
            {"0010", "2024-01-20", "CHEQUEO HOPPER", 100}, {"0010", "2024-01-20", "CHEQUEO HOPPER", 120},
            {"0010", "2024-01-25", "RECAUDACION", -20}, {"0010", "2024-02-05", "CHEQUEO HOPPER", 999},
            {"0011", "2024-01-10", "CARGA HOPPER", 40},
            {"0012", "2023-05-01", "CARGA HOPPER", 7},
        };
        for (const Move &m : moves)
            execute(env.db(), QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local) VALUES (:m, :f, :c, :i, '00005')"),
                    {{":m", m.maquina}, {":f", m.fecha}, {":c", m.concepto}, {":i", m.importe}});
        struct Dif { const char *maquina, *fecha; double diferencia; };
        // Collection differences per machine; 0010's 50 of 02/02 lies after D.
        const Dif difs[] = {{"0008", "2024-01-15", -5}, {"0008", "2024-01-31", 2},   {"0009", "2024-01-31", 1},
                            {"0010", "2024-01-22", 3},  {"0010", "2024-02-02", 50}, {"0012", "2023-06-01", 1}};
        for (const Dif &d : difs)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Diferencia) VALUES (:f, '00005', :m, :d)"),
                    {{":f", d.fecha}, {":m", d.maquina}, {":d", d.diferencia}});
    }
};

} // namespace

TEST_F(HopperControl, CheckTheoreticalHopperAndDifferencesAtOneDate)
{
    ListingFilterInput in;
    // An empty input adds no condition; D is passed separately as the date to compute at.
    const auto lines = hopperDifferences(env.db(), hopperDifConditions(in), QDate(2024, 1, 31));
    struct Expect { const char *codigo; QDate c; double k, t, dif; };
    // 0008 has no check and starts at its 01/01 installation, counting the 50 of 10/01 and the
    // differences -5 + 2 = -3; 0010's expected 100 is its 120 check less the RECAUDACION of 20.
    const Expect expected[] = {
        {"0008", QDate(2024, 1, 1), 0, 50, -3},     // from its installation; the load on D waits
        {"0009", QDate(2024, 1, 31), 200, 200, 0},  // checked on D: nothing after it yet
        {"0010", QDate(2024, 1, 20), 120, 100, 3},  // two checks on one date: the later one
        {"0012", QDate(), 0, 7, 1},                 // no check, no installation: from the beginning
    };
    // Four lines: 0011, at 99998, is not among them.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        const Expect &e = expected[i];
        EXPECT_EQ(lines[i].codigo, QLatin1String(e.codigo));
        EXPECT_EQ(lines[i].c, e.c) << e.codigo;
        EXPECT_EQ(lines[i].k, Money::fromDouble(e.k)) << e.codigo;
        EXPECT_EQ(lines[i].t, Money::fromDouble(e.t)) << e.codigo;
        EXPECT_EQ(lines[i].dif, Money::fromDouble(e.dif)) << e.codigo;
    }

    CollectionListings hub(env.session());
    hub.options().chooseType(HopperDif);
    in.hastaFecha = QStringLiteral("31/01/2024");
    in.local = QStringLiteral("00005");
    // The heading carries no company, an empty from date, D as the end and client 00005.
    auto listing = hub.prepare(in, {QString(), EmptyDateText, in.hastaFecha, {}, {}, in.local});
    ASSERT_NE(listing, nullptr);
    test::expectMatchesFile(RAVELMON_EXPECTED("hopper_diferencias.txt"), listing->render()->dump());
}

// The ledger's movements by client and machine; " Sólo Check" keeps the checks, whose amount
// range is then the counted amounts.
TEST_F(HopperControl, LedgerMovementsOfTheMachines)
{
    CollectionListings hub(env.session());
    hub.options().chooseType(ControlHopper);
    ListingFilterInput in;
    // Only checks are listed here, and the lower amount 110 keeps 200, 120 and the 999 of
    // February, leaving out 0010's check of 100.
    in.desdeImporte = Money::fromInt(110);
    auto checks = hub.prepare(in, {});
    ASSERT_NE(checks, nullptr);
    // The header "Importe" is excluded so that only the amounts compare.
    EXPECT_EQ(test::textsAt(*checks->render(), 10 + 18 + 1 + 42 + 1 + 25 + 1 + 11 + 1 + 45 + 1,
                            [](const report::PageItem &i) { return i.text != QLatin1String("Importe"); }),
              (QStringList{"200,00", "120,00", "999,00"}));

    // With HopperCheck off every concept is listed; the amount bound is cleared and the date
    // limited to 15/01/2024, leaving three loads: 0008's and 0011's of 10/01 and 0012's of 2023.
    hub.options()[QStringLiteral("HopperCheck")].value = false;
    in.desdeImporte = Money();
    in.hastaFecha = QStringLiteral("15/01/2024");
    auto moves = hub.prepare(in, {});
    ASSERT_NE(moves, nullptr);
    const QString dump = moves->render()->dump();
    EXPECT_EQ(dump.count(QStringLiteral("CARGA HOPPER")), 3) << dump.toStdString();
}
