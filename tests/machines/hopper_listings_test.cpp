/*
 * Tests the hopper listings against a seeded database: the one-machine ledger, the many-machine
 * listing built from a joined query, and the title lines derived from a filter. The fixture
 * inserts a company, three clients, three machines and five Hopper rows in SetUp. listingsQuery
 * reproduces the joined query that TFLisHopper2 consumes. column() reads one printed column back
 * out of the rendered document. Full layouts are compared against expected files, and the Arrastre
 * column is also checked on its own.
 */
#include <gtest/gtest.h>

#include "machines/hopper_listings.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace hopper_listings_test {

// Machine 0001 at two clients with machine 0002 between them in client order; 0003 has no rows.
struct HopperListings : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        // Company E1 is the default one; the many-machine test passes E1 as its control.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), "
                                         "('00002', 'BAR BETA'), ('00003', 'MESÓN GAMMA')"));
        // A machine's own Local differs from the Local on its Hopper rows; the listing joins
        // clients through Hop.Local, so grouping follows the ledger rows.
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo) VALUES ('0001', 'B', '00003', 'CIRSA'), "
                                         "('0002', 'B', '00002', 'FRANCO'), ('0003', 'B', '00002', 'GIGA')"));
        struct Row { const char *maquina, *fecha, *concepto, *local; double importe, saldo; };
        // Saldo is stored, not summed. The CHEQUEO row's balance is its count (1234,56), not
        // 109,50 + 1234,56.
        const Row rows[] = {
            {"0001", "2026-01-10", "CARGA HOPPER", "00001", 100, 100},
            {"0001", "2026-02-10", "RECAUDACION", "00001", -20.5, 79.5},
            {"0002", "2026-01-15", "CARGA HOPPER", "00002", 50, 50},
            {"0001", "2026-03-01", "CARGA HOPPER", "00003", 30, 109.5},
            {"0001", "2026-03-20", "CHEQUEO HOPPER", "00003", 1234.56, 1234.56},
        };
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Local, Usuario, Importe, Saldo) "
                                             "VALUES (:m, :f, :c, :l, 'ANA', :i, :s)"),
                    {{":m", r.maquina}, {":f", r.fecha}, {":c", r.concepto}, {":l", r.local}, {":i", r.importe}, {":s", r.saldo}});
    }
    // The collection listings window's query, as it builds it.
    std::unique_ptr<SqlQuery> listingsQuery(const QString &extra = {})
    {
        // %1 lands inside WHERE, so extra conditions must start with AND. Ordering by Hop.Local,
        // then machine, then date yields 00001/0001 (two rows), 00002/0002, 00003/0001 (two rows).
        auto q = std::make_unique<SqlQuery>(env.db(), QStringLiteral("SELECT * FROM Hopper AS Hop, MAQUINAS AS Maq, Clientes AS Cli "
                                                                     "WHERE Maq.Codigo = Hop.Maquina AND Cli.Codigo = Hop.Local %1 "
                                                                     "ORDER BY Hop.Local, Hop.Maquina, Hop.Fecha").arg(extra));
        return q;
    }
};

// Gathers every text item whose left edge lies within 0.05 of x, in page and item order, so the
// column header comes first.
QStringList column(const report::Document &doc, double x)
{
    QStringList out;
    for (const auto &p : doc.pages)
        for (const auto &i : p.items)
            if (i.kind == report::PageItem::Kind::Text && qAbs(i.rect.left() - x) < 0.05)
                out << i.text;
    return out;
}

} // namespace

TEST_F(HopperListings, OneMachinesLedgerShowsTheStoredBalance)
{
    TFLisHopper listing(env.session(), QStringLiteral("0001"), QStringLiteral("CIRSA"));
    const auto doc = listing.render();
    ASSERT_EQ(doc->pageCount(), 1);
    test::expectMatchesFile(RAVELMON_EXPECTED("hopper_listing.txt"), doc->dump());

    TFLisHopper none(env.session(), QStringLiteral("0003"), QStringLiteral("GIGA"));
    // Machine 0003 has no Hopper rows, so nothing is rendered.
    EXPECT_FALSE(none.hasRows());
    EXPECT_EQ(none.render()->pageCount(), 0);
}

// "Arrastre" is the machine's balance after the row, by the ledger's rule (a check sets it to
// the count), whatever rows the query leaves out: the same figure as the one-machine listing,
// the ledger window and the machine's Hopper.
TEST_F(HopperListings, ManyMachinesShowEachRowsLedgerBalance)
{
    auto q = listingsQuery();
    TFLisHopper2 listing(env.session(), *q, {QStringLiteral("E1"), QStringLiteral("01/01/2026"), QString(), QString(), QString(), QString()});
    const auto doc = listing.render();
    ASSERT_EQ(doc->pageCount(), 1);
    test::expectMatchesFile(RAVELMON_EXPECTED("hopper_listing_many.txt"), doc->dump());
    // Client 00001: 0001; 00002: 0002; 00003: 0001 again, a group of its own.
    const double arrastreX = 10 + 18 + 1 + 42 + 1 + 25 + 1 + 11 + 1 + 45 + 1 + 20 + 1;
    // Amounts print with a comma decimal and dot thousands separator, e.g. 1234.56 as "1.234,56".
    EXPECT_EQ(column(*doc, arrastreX), (QStringList{"Arrastre", "100,00", "79,50", "50,00", "109,50", "1.234,56"}));

    // Rows outside the chosen period leave the balances as they are; without 0002's row between
    // them, 0001's rows at its two clients follow one another and make one group.
    auto later = listingsQuery(QStringLiteral("AND Hop.Fecha >= '2026-02-01'"));
    TFLisHopper2 period(env.session(), *later, {});
    EXPECT_EQ(column(*period.render(), arrastreX), (QStringList{"Arrastre", "79,50", "109,50", "1.234,56"}));

    auto empty = listingsQuery(QStringLiteral("AND Hop.Maquina = '0003'"));
    TFLisHopper2 none(env.session(), *empty, {});
    EXPECT_EQ(none.render()->pageCount(), 0);
}

TEST(HopperListingTitles, ClientReplacesCollectorAndZone)
{
    struct Case { HopperListingFilter f; QStringList lines; };
    // An empty filter still prints the period line with blank date slots. A client code (sixth
    // field) replaces the collector and zone line entirely.
    const Case cases[] = {
        {{}, {"", "PERIODO : DEL   /  /     AL   /  /    ", ""}},
        {{"E1", "01/02/2026", "28/02/2026", "PEPE", "", ""},
         {"CONTROL : E1", "PERIODO : DEL 01/02/2026 AL 28/02/2026", "RECAUDADOR : PEPE"}},
        {{"", "", "", "", "NORTE", ""}, {"", "PERIODO : DEL   /  /     AL   /  /    ", "   ZONA : NORTE"}},
        {{"", "", "", "PEPE", "NORTE", ""}, {"", "PERIODO : DEL   /  /     AL   /  /    ", "RECAUDADOR : PEPE   ZONA : NORTE"}},
        {{"", "", "", "PEPE", "NORTE", "00007"}, {"", "PERIODO : DEL   /  /     AL   /  /    ", "LOCAL : 00007"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hopperTitleLines(c.f), c.lines);
}
