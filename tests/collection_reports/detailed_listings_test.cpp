/*
 * Checks the detailed collection listings that CollectionListings prepares from the database. The
 * fixture stores one company, two clients, three machines, their collections and a note for one
 * machine. run() picks a listing type, lets a test change options, and prepares the listing for
 * January 2026. Tests render the listing and compare the texts found at a horizontal position, the
 * whole dump against an expected file, and the exported workbook. Two figure helpers are checked
 * on their own, and the last test expects prepare to return null with exactly one message for each
 * filter or option it cannot list.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "collection_reports/collection_listings.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/report_texts.h"
#include "support/test_env.h"
#include "support/xlsx_dump.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace detailed_listings_test {

// Two clients: 00001 with machine 0001 collected on three dates (7, 7 and 14 days) after a
// collection before the period; 00002 with 0002 (its first collection ever) and 0003 (its
// entry counter unmoved since the collection before) on one date, 7 and 8 days.
struct DetailedListings : ::testing::Test {
    test::TestEnv env;
    // hub is built from env.session(), which works because env is declared first and so is
    // constructed before it.
    CollectionListings hub{env.session()};

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', 'BAR BETA')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Permiso, Margen) VALUES "
                                         "('0001', 'B', '00001', 'CIRSA', 'P-1', 50), ('0002', 'B', '00002', 'FRANCO', 'P-2', 40), "
                                         "('0003', 'A', '00002', 'GIGA', 'P-3', 50)"));
        struct Row {
            const char *fecha, *local, *maquina;
            double dias, bruto, tasas, empresa, entrada, salida, diferencia, premios;
        };
        // The two 2025 rows lie before the period: 0001's gives the reading its January steps
        // start from, and 0003's has the same entry counter, 50, as its January row.
        const Row rows[] = {
            {"2025-12-31", "00001", "0001", 7, 90, 20, 35, 1000, 800, 0, 80},
            {"2026-01-07", "00001", "0001", 7, 200, 20, 100, 1500, 1200, 0, 80},
            {"2026-01-14", "00001", "0001", 7, 200, 20, 100, 2000, 1600, -2.5, 80},
            {"2026-01-28", "00001", "0001", 14, 400, 40, 200, 2500, 2000, 1, 80},
            {"2025-12-20", "00002", "0003", 7, 10, 0, 5, 50, 10, 0, 20},
            {"2026-01-10", "00002", "0002", 7, 70, 10, 30, 300, 100, 0, 33},
            {"2026-01-10", "00002", "0003", 8, 16, 0, 8, 50, 20, 0, 0},
        };
        // Every row is stored with collector PEPE and Picos 0, and EurLocal is written as gross
        // minus taxes minus company.
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Recaudador, DiasMedias, EurBruto, EurTasas, "
                                             "EurEmpresa, EurLocal, Entrada, Salida, Diferencia, Premios, Picos) "
                                             "VALUES (:f, :l, :m, 'PEPE', :d, :b, :t, :e, :lo, :en, :sa, :di, :p, 0)"),
                    {{":f", r.fecha}, {":l", r.local}, {":m", r.maquina}, {":d", r.dias}, {":b", r.bruto}, {":t", r.tasas},
                     {":e", r.empresa}, {":lo", r.bruto - r.tasas - r.empresa}, {":en", r.entrada}, {":sa", r.salida},
                     {":di", r.diferencia}, {":p", r.premios}});
        // A note on machine 0001 for one of its period dates, looked for in the machine listing
        // once CheckNotas is set.
        execute(env.db(), QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, Notas) VALUES ('0001', '2026-01-14', 'Billetero atascado')"));
    }

    ListingFilterInput period() const
    {
        ListingFilterInput in;
        // Dates are dd/MM/yyyy text, and prepare validates them, as the impossible-date case
        // shows.
        in.desdeFecha = QStringLiteral("01/01/2026");
        in.hastaFecha = QStringLiteral("31/01/2026");
        return in;
    }
    DetailHeading heading() const { return {QStringLiteral("E1"), QStringLiteral("01/01/2026"), QStringLiteral("31/01/2026"), {}, {}, {}}; }

    // set runs after chooseType, so a test's changes apply to the options of the type just chosen.
    std::unique_ptr<CollectionListing> run(int type, const std::function<void(ListingOptions &)> &set = {})
    {
        hub.options().chooseType(type);
        if (set)
            set(hub.options());
        return hub.prepare(period(), heading());
    }
};

} // namespace

TEST(DetailedListingFigures, NetDailyAverageAndPrizePercentage)
{
    // 480 over 28 days is 17.142857…, held to four decimals; zero days give an empty Money instead
    // of a division.
    EXPECT_EQ(netDailyAverage(Money::fromInt(480), 28), Money::fromDouble(17.1429));
    EXPECT_EQ(netDailyAverage(Money::fromInt(480), 0), Money());
    // Arguments are the earlier entry and exit counters, then the later ones: (2000 − 800) / (2500
    // − 1000) × 100 = 1200 / 1500 × 100 = 80.
    EXPECT_DOUBLE_EQ(prizePercentage(1000, 800, 2500, 2000), 80.0);
    // Both entry counters are 50, so there are no entry steps to divide by and the result is 0.
    EXPECT_DOUBLE_EQ(prizePercentage(50, 10, 50, 20), 0.0) << "entry counter unmoved";
    EXPECT_DOUBLE_EQ(prizePercentage(300, 100, 300, 100), 0.0) << "measured from the first collection itself";
}

// A date's days are the mean of its collections', a client's the sum of its dates'.
TEST_F(DetailedListings, ClientListingCountsDaysPerDate)
{
    auto listing = run(ClientesDetalle);
    ASSERT_NE(listing, nullptr);
    const auto doc = listing->render();
    ASSERT_EQ(doc->pageCount(), 1);
    // The days and net average of each client's footer, then of the page footer.
    EXPECT_EQ(test::textsAt(*doc, 10 + 234.5), (QStringList{"28,00", "7,50", "35,50"}));
    // 17,14 is what netDailyAverage gives for 480 over 28 days in the first test.
    EXPECT_EQ(test::textsAt(*doc, 10 + 252),
              (QStringList{"Media", "neta", "17,14", "17,14", "17,14", "17,14", "17,14", "17,14", "17,14", "Media", "neta",
                           "5,71", "1,00", "6,71", "6,40", "14,87"}));
    test::expectMatchesFile(RAVELMON_EXPECTED("clientes_detalle.txt"), doc->dump());
    // Its workbook adds up: the client and page footers' totals are numbers.
    EXPECT_EQ(test::figuresAsText(*doc), QStringList());
}

TEST_F(DetailedListings, MachineListingStepsFromTheCollectionBeforeThePeriod)
{
    // CheckNotas is set here so the Arqueos note prints with the machine.
    auto listing = run(MaquinasDetalle, [](ListingOptions &o) { o[QStringLiteral("CheckNotas")].value = true; });
    ASSERT_NE(listing, nullptr);
    const auto doc = listing->render();
    // 0001's entry counter goes 1000, 1500, 2000, 2500, so it steps 500 per date counting from the
    // December reading; 0002 has no earlier reading and 0003's counter stays at 50, so both give
    // 0.
    EXPECT_EQ(test::textsAt(*doc, 10 + 148), (QStringList{"Pasos E.", "500", "500", "500", "Pasos E.", "0", "Pasos E.", "0"}));
    // The period's prize percentage of each machine.
    EXPECT_EQ(test::textsAt(*doc, 10 + 243), (QStringList{"80,00", "0,00", "0,00"}));
    // The Arqueos note prints with a "Notas: " prefix.
    EXPECT_TRUE(doc->dump().contains(QStringLiteral("\"Notas: Billetero atascado\"")));
    test::expectMatchesFile(RAVELMON_EXPECTED("maquinas_detalle.txt"), doc->dump());
    // Its workbook adds up: "Pasos E." and the page footers' totals are numbers.
    EXPECT_EQ(test::figuresAsText(*doc), QStringList());
    QString pasos;   // the column of "Pasos E."
    // The header cell's reference without its digits gives the column letters. Each later cell in
    // that column, whose reference goes on with a digit, must not be stored as a string.
    for (const QString &line : test::workbookDump(*doc).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral(" str 'Pasos E.' ")))
            pasos = line.section(QLatin1Char(' '), 0, 0).remove(QRegularExpression(QStringLiteral("\\d")));
        else if (!pasos.isEmpty() && line.startsWith(pasos) && line.at(pasos.size()).isDigit()) {
            EXPECT_FALSE(line.contains(QStringLiteral(" str "))) << line.toStdString();
        }
    }
    // Without this, a header that was never found would let the loop pass without checking any
    // cell.
    EXPECT_FALSE(pasos.isEmpty());
}

// Counters print as read, never grouped: 6000 and 12000 side by side, not "6000" and "12.000".
TEST_F(DetailedListings, CountersPrintUngroupedWhateverTheirSize)
{
    // Only machine 0001 collected on these two dates, so both updates change its rows alone.
    execute(env.db(), QStringLiteral("UPDATE Recauda SET Entrada = 6000, Salida = 135006700 WHERE Fecha = '2026-01-07'"));
    execute(env.db(), QStringLiteral("UPDATE Recauda SET Entrada = 12000, Salida = 999 WHERE Fecha = '2026-01-14'"));
    const auto doc = run(ClientesDetalle)->render();
    // 2500 and 2000 are 0001's unchanged 28 January reading; 300/100 and 50/20 belong to 0002 and
    // 0003.
    EXPECT_EQ(test::textsAt(*doc, 10 + 166), (QStringList{"C. Entrada", "6000", "12000", "2500", "C. Entrada", "300", "50"}));
    EXPECT_EQ(test::textsAt(*doc, 10 + 187), (QStringList{"C. Salida", "135006700", "999", "2000", "C. Salida", "100", "20"}));
}

// The days ("##0.00") and the period's prize percentage ("##0.00") have no grouping in their
// masks: 1825 days print "1825,00", beside amounts grouped as theirs say.
TEST_F(DetailedListings, DaysAndThePeriodsPrizeAreNotGrouped)
{
    // This changes only 0001's 28 January row. Its days make the client 7 + 7 + 1811 = 1825 and
    // the page 1832,50. Its exit counter gives (15950 − 800) / (2500 − 1000) × 100 = 1010, and its
    // gross makes 200 + 200 + 4000 = 4400.
    execute(env.db(), QStringLiteral("UPDATE Recauda SET DiasMedias = 1811, Salida = 15950, EurBruto = 4000 WHERE Fecha = '2026-01-28'"));
    const struct {
        const char *name;
        int type;
        double x;
        QStringList texts;
    } cases[] = {
        {"client's days and the page's", ClientesDetalle, 10 + 234.5, {"1825,00", "7,50", "1832,50"}},
        {"the period's prize percentage", MaquinasDetalle, 10 + 243, {"1010,00", "0,00", "0,00"}},
    };
    for (const auto &c : cases) {
        const auto doc = run(c.type)->render();
        EXPECT_EQ(test::textsAt(*doc, c.x), c.texts) << c.name;
        // The client's gross keeps its grouped mask.
        EXPECT_TRUE(doc->dump().contains(QStringLiteral("\"4.400,00\""))) << c.name;
    }
}

TEST_F(DetailedListings, ListadoSchemeAndPagePerClient)
{
    auto listing = run(ClientesDetalle, [](ListingOptions &o) {
        o[QStringLiteral("Calidad")].value = 1;
        // CheckPagina puts each client on its own page, so the two clients give two pages.
        o[QStringLiteral("CheckPagina")].value = true;
    });
    ASSERT_NE(listing, nullptr);
    const auto doc = listing->render();
    ASSERT_EQ(doc->pageCount(), 2);
    // Each page names its client in the page header; the client header band never prints.
    for (int p = 0; p < 2; ++p) {
        const QString page = report::Document::dumpPage(doc->pages[size_t(p)], p + 1);
        EXPECT_EQ(page.count(QStringLiteral("\" Local \"")), 1) << p;
        EXPECT_TRUE(page.contains(p == 0 ? QStringLiteral("\"BAR ALFA\"") : QStringLiteral("\"BAR BETA\""))) << p;
        // The "Bruto " column header prints black on light grey on every page.
        EXPECT_TRUE(page.contains(QStringLiteral("c#000000 bg#d3d3d3 \"Bruto \""))) << p;
    }
    // A negative difference prints red, the others blue.
    const QString dump = doc->dump();
    // 0001's −2,50 from 14 January prints red, and its 1,00 from 28 January prints blue.
    EXPECT_TRUE(dump.contains(QStringLiteral("c#ff0000 bg#ffffff \"-2,50\""))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("c#0000ff bg#ffffff \"1,00\"")));
}

TEST_F(DetailedListings, DispatchStopsWithItsMessage)
{
    struct Case {
        const char *name;
        int type;
        std::function<void(ListingOptions &, ListingFilterInput &)> set;
        QString message;
    } cases[] = {
        {"no type", NoType, [](ListingOptions &o, ListingFilterInput &) { o.clearType(); }, "Seleccione un tipo de Listado"},
        {"nothing in the period", ClientesDetalle, [](ListingOptions &, ListingFilterInput &i) { i.desdeFecha = "01/06/2026"; },
         "No existen datos para Listado"},
        {"no month to sum", SinDetalle,
         [](ListingOptions &o, ListingFilterInput &i) {
             o[QStringLiteral("Agrupar")].value = agrupar::Meses;
             // A from-date of 1 June, after the 31 January end, leaves no month to group.
             i.desdeFecha = "01/06/2026";
         },
         "No existen datos para Listado"},
        {"an impossible date", MaquinasDetalle, [](ListingOptions &, ListingFilterInput &i) { i.hastaFecha = "30/02/2026"; },
         "Error en los filtros de fechas\nHasta fecha: '30/02/2026' no es una fecha válida"},
        {"months of two years", MediasClientes,
         [](ListingOptions &o, ListingFilterInput &i) {
             o[QStringLiteral("MediasMeses")].value = true;
             // December 2023 to January 2024 spans two years, which the monthly averages refuse.
             i.desdeFecha = "15/12/2023";
             i.hastaFecha = "15/01/2024";
         },
         "El Periodo de Recaudaciones debe corresponder al mismo ejercicio"},
        {"five years of no client", SinDetalle,
         [](ListingOptions &o, ListingFilterInput &) {
             // Grouping by years with the five-year client option needs a client, and none is
             // given.
             o[QStringLiteral("Agrupar")].value = agrupar::Anyos;
             o[QStringLiteral("CheckClienteX5")].value = true;
         },
         "Debe seleccionar un cliente para el listado actual"},
    };
    // Each case clears the messages and starts from the fixture's period, so prepare must return
    // null with that case's single message.
    for (const Case &c : cases) {
        env.msg().clear();
        hub.options().chooseType(c.type);
        ListingFilterInput in = period();
        c.set(hub.options(), in);
        EXPECT_EQ(hub.prepare(in, heading()), nullptr) << c.name;
        EXPECT_EQ(env.msg().texts(), QStringList{c.message}) << c.name;
    }
}
