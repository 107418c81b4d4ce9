/*
 * Checks the average listings by machine (TFLisRecMediaMaq) and by zone (TFLisRecMediaZona), the
 * gross bounds that feed them, and TFLisRecauda4's listing by date, by client or per client. The
 * fixture stores six collections on consecutive days over two clients. Each test builds its
 * conditions, constructs a listing on the session and renders it. It then checks texts read at one
 * horizontal position of the page, or the whole dump against an expected file.
 */
#include <gtest/gtest.h>

#include "collection_reports/average_listings.h"
#include "collection_reports/listing_filters.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/report_texts.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace average_listings_test {

// Zone N: 0001 (60 + 60 over 14 days) and 0002 (600 in 7); zone S: 0003 (50 + 30 over 14)
// and 0004 (300 with no days). The company keeps half of each gross.
struct AverageListings : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', 'BAR BETA')"));
        // bruto is the gross and dias is stored as DiasMedias; the company amount is always half
        // the gross.
        struct Row { const char *local, *maquina, *zona; double bruto, dias; };
        const Row rows[] = {
            {"00001", "0001", "N", 60, 7}, {"00001", "0001", "N", 60, 7}, {"00001", "0002", "N", 600, 7},
            {"00002", "0003", "S", 50, 7}, {"00002", "0003", "S", 30, 7}, {"00002", "0004", "S", 300, 0},
        };
        // Each row gets its own date, 1 to 6 March 2026, so no two collections share a day.
        int day = 1;
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Zona, Recaudador, EurBruto, EurEmpresa, "
                                             "EurTasas, DiasMedias, Diferencia) VALUES (:f, :l, :m, :z, 'R1', :b, :e, 0, :d, 0)"),
                    {{":f", QDate(2026, 3, day++)}, {":l", r.local}, {":m", r.maquina}, {":z", r.zona}, {":b", r.bruto},
                     {":e", r.bruto / 2}, {":d", r.dias}});
    }
};

// Keeps only texts at x = 10 that equal one of the given codes, so headings, totals and blank
// cells drop out and the result is the order of the listed lines.
QStringList firstColumn(const report::Document &doc, const QStringList &codes)
{
    return test::textsAt(doc, 10, [&codes](const report::PageItem &i) { return codes.contains(i.text); });
}

} // namespace

// The bounds apply to each line's period sum, both together; for zones each collection is
// kept within them as well. Lines without days come last.
TEST_F(AverageListings, GrossBoundsByMachineAndByZone)
{
    struct Case {
        double desde, hasta;
        QStringList machines, zones;
    } cases[] = {
        {100, 500, {"0001", "0004"}, {"S"}},
        {0, 500, {"0001", "0003", "0004"}, {"S", "N"}},
        {0, 0, {"0002", "0001", "0003", "0004"}, {"N", "S"}},
    };
    // The expected orders put the best daily average first and lines without days last: unbounded,
    // 0002 (600 over 7) precedes 0001 (120 over 14) and 0003 (80 over 14), and 0004 (300, no days)
    // ends the list.
    for (const Case &c : cases) {
        ListingFilterInput in;
        // A bound of 0 is not applied, as HavingBoundsAreBoundNumbers shows.
        in.desdeImporte = Money::fromDouble(c.desde);
        in.hastaImporte = Money::fromDouble(c.hasta);
        const ListingFilters f(env.db(), in);
        // Applies to each line's grouped sum: with 100 to 500, machines 0001 (120) and 0004 (300)
        // pass, while 0002 (600) and 0003 (80) do not.
        const SqlCondition having = grossBounds(in.desdeImporte, in.hastaImporte);
        SqlCondition byMachine;   // the collections' gross is not bounded by machine
        f.estandar(byMachine);
        TFLisRecMediaMaq maq(env.session(), byMachine, having, {});
        EXPECT_EQ(firstColumn(*maq.render(), {"0001", "0002", "0003", "0004"}), c.machines) << c.desde << "-" << c.hasta;
        SqlCondition byZone;
        // This also bounds each collection, so with 100 to 500 zone S keeps only its 300, which
        // passes, and zone N keeps nothing: 60 and 60 fall below the bound and 600 lies above it.
        f.importe(byZone);
        TFLisRecMediaZona zona(env.session(), byZone, having, {});
        EXPECT_EQ(firstColumn(*zona.render(), {"N", "S"}), c.zones) << c.desde << "-" << c.hasta;
    }
}

TEST_F(AverageListings, HavingBoundsAreBoundNumbers)
{
    // Only the bounds that are set appear, numbered from :cv0 in order; with both unset the
    // condition is empty.
    struct Case { double desde, hasta; QString text; } cases[] = {
        {100, 500, "((SUM(Rec.EurBruto) >= :cv0) AND (SUM(Rec.EurBruto) <= :cv1))"},
        {0, 500, "(SUM(Rec.EurBruto) <= :cv0)"},
        {0, 0, ""},
    };
    for (const Case &c : cases) {
        const SqlCondition h = grossBounds(Money::fromDouble(c.desde), Money::fromDouble(c.hasta));
        EXPECT_EQ(h.text(), c.text);
        for (const QVariant &v : h.binds())
            EXPECT_EQ(v.typeId(), QMetaType::Double);
    }
}

TEST_F(AverageListings, ZoneTotalsAndAveragesOverTheirOwnDays)
{
    TFLisRecMediaZona zona(env.session(), SqlCondition(), SqlCondition(), {});
    const QString dump = zona.render()->dump();
    // The net is the company half, and the weekly figure is the daily one times 7, as 360 / 21 × 7
    // = 120 for N.
    test::expectMatchesFile(RAVELMON_EXPECTED("sin_detalle_zonas.txt"), dump);
    // N: net 360 over 21 days; S: 190 over 14; all: 550 over 35.
    for (const char *t : {"\"17,14\"", "\"120,00\"", "\"13,57\"", "\"95,00\"", "\"15,71\"", "\"110,00\"", "\"TOTAL ZONA \""})
        EXPECT_TRUE(dump.contains(QLatin1String(t))) << t;
    // The machine with no days: averages of 0.
    TFLisRecMediaMaq maq(env.session(), SqlCondition(), SqlCondition(), {});
    // Machine 0004 was stored with 0 days, so its averages come out as 0,00.
    const QString machines = maq.render()->dump();
    EXPECT_TRUE(machines.contains(QStringLiteral("R \"0,00\"")));
    test::expectMatchesFile(RAVELMON_EXPECTED("sin_detalle_maquinas.txt"), machines);
}

inline namespace average_listings_test {

// The body's texts at one distance from the left edge (the page's heading and footer left out).
QStringList nonEmptyAt(const report::Document &doc, double x)
{
    // Empty texts are dropped so blank cells do not shift the lists.
    return test::textsAt(doc, x, [](const report::PageItem &i) {
        return !i.text.isEmpty() && i.rect.top() > 37 && i.rect.top() < 270;
    });
}

} // namespace

// One date, two clients: the machine lines show only type B of company E1, the totals above
// them every collection the window's filters keep.
TEST_F(AverageListings, ByDateTheMachineLinesFollowOnlyTypeAndCompany)
{
    // Empties the fixture's collections so only the four rows below count.
    execute(env.db(), QStringLiteral("DELETE FROM Recauda"));
    // Only 0001 and 0003 are type B of E1; 0002 is type A and 0005 belongs to E2.
    execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Empresa, EurBruto, EurEmpresa, EurTasas, EurLocal) VALUES "
                                     "('2026-04-01', '00001', '0001', 'B', 'E1', 100, 40, 10, 50), "
                                     "('2026-04-01', '00001', '0002', 'A', 'E1', 50, 20, 5, 25), "
                                     "('2026-04-01', '00001', '0005', 'B', 'E2', 30, 10, 5, 15), "
                                     "('2026-04-01', '00002', '0003', 'B', 'E1', 10, 4, 1, 5)"));
    SinDetalleOptions o;
    o.tipo = QStringLiteral("B");
    o.empresa = QStringLiteral("E1");
    TFLisRecauda4 byDate(env.session(), SqlCondition(), {}, o);
    const auto doc = byDate.render();
    EXPECT_EQ(nonEmptyAt(*doc, 10 + 40), (QStringList{"0001", "0003"}));
    // The client totals keep every row: 180 is 00001's 100 + 50 + 30 above its machine 0001's 100,
    // then 10 for 00002 and its 0003, and 190 is 180 + 10.
    EXPECT_EQ(nonEmptyAt(*doc, 10 + 90),
              (QStringList{"180,00 €", "100,00 €", "10,00 €", "10,00 €", "190,00 €", "190,00 €"}));
    EXPECT_TRUE(doc->dump().contains(QStringLiteral("\"Totales del  \"")));
    test::expectMatchesFile(RAVELMON_EXPECTED("sin_detalle_fechas.txt"), doc->dump());

    // By client, in name order (00002 renamed to come first): each client's dates, each
    // followed by its own machine lines.
    execute(env.db(), QStringLiteral("UPDATE Clientes SET Local = 'ASADOR BETA' WHERE Codigo = '00002'"));
    // An earlier date for 00001 and a later one for 00002, both type B of E1, show that dates are
    // sorted within each client.
    execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Empresa, EurBruto) VALUES "
                                     "('2026-03-30', '00001', '0001', 'B', 'E1', 7), ('2026-04-03', '00002', '0004', 'B', 'E1', 8)"));
    o.porClientes = true;
    TFLisRecauda4 byClient(env.session(), SqlCondition(), {}, o);
    const auto clientDoc = byClient.render();
    // ASADOR BETA (00002) now sorts before BAR ALFA, so its machines 0003 and 0004 come first.
    EXPECT_EQ(nonEmptyAt(*clientDoc, 10 + 40), (QStringList{"0003", "0004", "0001", "0001"}));
    EXPECT_EQ(nonEmptyAt(*clientDoc, 10 + 72), (QStringList{"01/04/2026", "03/04/2026", "30/03/2026", "01/04/2026"}));
    // Undoes the two extra rows and the renaming so the last part sees the first four rows plus
    // its own.
    execute(env.db(), QStringLiteral("DELETE FROM Recauda WHERE EurBruto IN (7, 8)"));
    execute(env.db(), QStringLiteral("UPDATE Clientes SET Local = 'BAR BETA' WHERE Codigo = '00002'"));

    // Without "Recaudaciones": one line per client, by gross or by name.
    execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-04-02', '00002', '0003', 500)"));
    for (const bool byName : {false, true}) {
        SinDetalleOptions plain;
        plain.recaudaciones = false;
        plain.alfabetico = byName;
        TFLisRecauda4 perClient(env.session(), SqlCondition(), {}, plain);
        const auto d = perClient.render();
        EXPECT_EQ(nonEmptyAt(*d, 10), byName ? (QStringList{"00001", "00002", "TOTALES  "}) : (QStringList{"00002", "00001", "TOTALES  "}));
        // Without the collections there is no per-date total.
        EXPECT_FALSE(d->dump().contains(QStringLiteral("Totales del")));
    }
}
