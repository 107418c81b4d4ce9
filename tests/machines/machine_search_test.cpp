/*
 * Checks MachineSearch against five machines and one client written into the test database. It
 * covers which machines the dataset lists under the visibility boxes, the filters, the fixed
 * scopes and the orders, and where incremental search lands. Each test calls begin(), with or
 * without a MachineSearchScope, before anything else, then reads the list through listed(), which
 * walks maquinas() and puts the cursor back. In these rows client 99999 behaves as the warehouse
 * and 99998 as the scrapyard: by default the first is listed and the second hidden.
 */
#include <gtest/gtest.h>

#include "machines/machine_search.h"
#include "platform/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machine_search_test {

struct MachineSearchTest : ::testing::Test {
    test::TestEnv env;
    // Relies on env being declared above it, so the database already exists when the search is
    // built on it.
    MachineSearch search{env.db()};

    // Rows differ in case and in "_", "%" and "-" so that a literal match can be told from a LIKE
    // wildcard and case-blind order from byte order; only 0004 and 0005 carry an IMEI.
    void SetUp() override
    {
        // Code, type, client, model, serial, guide, permit, IMEI.
        const char *rows[] = {
            "'0001', 'B', '99999', 'M1', 'ab-1', 'G3', 'P2', NULL",
            "'0002', 'A', '00007', 'M2', 'AB_2', 'G1', 'P3', NULL",
            "'0003', 'X', '99998', 'M1', 'zz', 'G2', 'P1', NULL",
            "'0004', 'B', '00007', 'm3', 'Ab%3', 'G5', 'P5', '35_1'",
            "'0005', 'J', '00008', 'M1', 'c', 'G4', 'P4', '3551'",
        };
        for (const char *row : rows)
            execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Serie, Guia, Permiso, IMEI) "
                                             "VALUES (%1)").arg(QString::fromLatin1(row)));
        // Only 00007 gets a client row, which clientName() is checked against below.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00007', 'BAR SIETE')"));
    }
    QStringList listed()
    {
        Dataset &m = search.maquinas();
        QStringList out;
        // A negative record number means there was no current row to return to; otherwise the
        // walk, which ends at eof, leaves the current row as it found it.
        const int keep = m.recNo();
        for (m.first(); !m.eof(); m.next())
            out << m.value(QStringLiteral("Codigo")).toString();
        if (keep >= 0)
            m.moveTo(keep);
        return out;
    }
};

} // namespace

TEST_F(MachineSearchTest, VisibilityBoxesShowWarehouseAndScrapyard)
{
    search.begin();
    // The default list matches the warehouse box on and the scrapyard box off: 0001 (client 99999)
    // shown, 0003 (client 99998) hidden.
    EXPECT_EQ(listed(), (QStringList{"0001", "0002", "0004", "0005"})) << "as shown";
    EXPECT_EQ(search.clientName(QStringLiteral("00007")), QStringLiteral("BAR SIETE"));
    const struct {
        bool almacen, desguace;
        QStringList rows;
    } cases[] = {
        {true, true, {"0001", "0002", "0003", "0004", "0005"}},
        {true, false, {"0001", "0002", "0004", "0005"}},
        {false, true, {"0002", "0003", "0004", "0005"}},
        {false, false, {"0002", "0004", "0005"}},
    };
    // The first box toggles 0001 and the second toggles 0003; 0002, 0004 and 0005 are listed in
    // every combination.
    for (const auto &c : cases) {
        search.setVisibility(c.almacen, c.desguace);
        EXPECT_EQ(listed(), c.rows) << c.almacen << c.desguace;
    }
}

// Each filter replaces the visibility (and any earlier filter); typed text is a prefix with
// "%" and "_" taken literally.
TEST_F(MachineSearchTest, FiltersOverrideVisibility)
{
    search.begin();
    // "ab" matches ab-1, AB_2 and Ab%3 whatever their case, while "AB_" matches only AB_2 because
    // "_" is not a one-character wildcard. A quote gives an empty list, not an error. dropFilter
    // goes back to the default list with 0001, not to the false/false boxes set just before it.
    const struct {
        const char *name;
        std::function<void()> apply;
        QStringList rows;
    } cases[] = {
        {"model", [&] { search.filterModel(QStringLiteral("M1")); }, {"0001", "0005"}},
        {"client", [&] { search.filterClient(QStringLiteral("00007")); }, {"0002", "0004"}},
        {"client at the scrapyard", [&] { search.filterClient(QStringLiteral("99998")); }, {"0003"}},
        {"type", [&] { search.filterType(QStringLiteral("B")); }, {"0001", "0004"}},
        {"serial prefix", [&] { search.filterSerie(QStringLiteral("ab")); }, {"0001", "0002", "0004"}},
        {"serial with a literal _", [&] { search.filterSerie(QStringLiteral("AB_")); }, {"0002"}},
        {"serial with a literal %", [&] { search.filterSerie(QStringLiteral("Ab%")); }, {"0004"}},
        {"serial with a quote", [&] { search.filterSerie(QStringLiteral("a'b")); }, {}},
        {"IMEI with a literal _", [&] { search.filterImei(QStringLiteral("35_")); }, {"0004"}},
        {"filter dropped", [&] { search.dropFilter(); }, {"0001", "0002", "0004", "0005"}},
    };
    for (const auto &c : cases) {
        // Both boxes are cleared before each filter, so any 99999 or 99998 machine in a result
        // comes from the filter itself, as filterClient("99998") still listing 0003 shows.
        search.setVisibility(false, false);
        c.apply();
        EXPECT_EQ(listed(), c.rows) << c.name;
    }
}

TEST_F(MachineSearchTest, OneClientListsStayThatClients)
{
    MachineSearchScope detail;
    detail.onlyClient = QStringLiteral("00007");
    detail.orderFixed = true;
    // With onlyClient and orderFixed the list holds only client 00007's machines, and setOrder
    // leaves the order at ByCodigo.
    search.begin(detail);
    EXPECT_EQ(listed(), (QStringList{"0002", "0004"}));
    search.setOrder(MachineSearch::BySerie, true, true);
    EXPECT_EQ(search.order(), MachineSearch::ByCodigo);
    EXPECT_EQ(listed(), (QStringList{"0002", "0004"})) << "order change ignored";
    search.filterType(QStringLiteral("B"));
    EXPECT_EQ(listed(), (QStringList{"0004"})) << "a filter narrows within the client";

    // The telemetry window's client: the restriction stays through the visibility boxes and
    // order changes, and only the user's own filters replace it.
    MachineSearchScope telemetry;
    telemetry.onlyClient = QStringLiteral("00007");
    // A fresh begin() replaces the earlier scope; without orderFixed the order may change.
    search.begin(telemetry);
    search.setVisibility(true, true);
    EXPECT_EQ(listed(), (QStringList{"0002", "0004"}));
    // In guide order 0002 (G1) still comes before 0004 (G5), so the list reads the same.
    search.setOrder(MachineSearch::ByGuia, false, false);
    EXPECT_EQ(listed(), (QStringList{"0002", "0004"}));
}

TEST_F(MachineSearchTest, IncrementalSearchFollowsTheOrder)
{
    search.begin();
    // Both boxes are on so that 0003 can be found too.
    search.setVisibility(true, true);
    // A hit is the first matching row in the current order, case ignored. By serial, "AB" gives
    // 0002 because AB_2 sorts before ab-1. By model, "M" gives 0001, the first of the M1 rows. "%"
    // finds nothing, so it is matched as a character, not as a wildcard.
    const struct {
        MachineSearch::Order order;
        const char *typed;
        const char *found;   // nullptr: nothing found, the list stays where it was
    } cases[] = {
        {MachineSearch::ByCodigo, "000", "0001"},
        {MachineSearch::ByCodigo, "0003", "0003"},
        {MachineSearch::ByGuia, "G", "0002"},
        {MachineSearch::ByPermiso, "P", "0003"},
        {MachineSearch::ByPermiso, "P4", "0005"},
        {MachineSearch::BySerie, "AB", "0002"},
        {MachineSearch::BySerie, "ab-", "0001"},
        {MachineSearch::BySerie, "aB%", "0004"},
        {MachineSearch::BySerie, "Z", "0003"},
        {MachineSearch::ByModelo, "m3", "0004"},
        {MachineSearch::ByModelo, "M", "0001"},
        {MachineSearch::ByModelo, "'", nullptr},
        {MachineSearch::BySerie, "%", nullptr},
    };
    for (const auto &c : cases) {
        search.setOrder(c.order, true, true);
        // Starting from the last row makes a hit show as a move, and a miss must leave the cursor
        // on that last row, whose code is kept in before.
        search.maquinas().last();
        const QString before = search.currentCode();
        const bool found = search.search(QString::fromLatin1(c.typed));
        EXPECT_EQ(found, c.found != nullptr) << c.typed;
        EXPECT_EQ(search.currentCode(), c.found ? QString::fromLatin1(c.found) : before) << c.typed;
    }
}

// Serial and model sort without regard to case, with no index added to the table; signs
// sort in Unicode collation order ("_" before "-" before "%"), as on a server.
TEST_F(MachineSearchTest, SerialAndModelOrdersIgnoreCase)
{
    search.begin();
    search.setOrder(MachineSearch::BySerie, true, true);
    // Serial order reads AB_2, ab-1, Ab%3, c, zz.
    EXPECT_EQ(listed(), (QStringList{"0002", "0001", "0004", "0005", "0003"}));
    search.setOrder(MachineSearch::ByModelo, true, true);
    // Model order reads the three M1 rows in code order, then M2, then m3.
    EXPECT_EQ(listed(), (QStringList{"0001", "0003", "0005", "0002", "0004"}));
}

TEST_F(MachineSearchTest, DestinationListsWarehouseAndOriginButNeverTheMachine)
{
    MachineSearchScope d;
    d.destination = true;
    d.origin = QStringLiteral("00007");
    d.movingMachine = QStringLiteral("0002");
    // A destination list for moving 0002 away from client 00007 holds the origin's other machines
    // and the warehouse's, in client order: 0004 (00007) before 0001 (99999).
    search.begin(d);
    EXPECT_EQ(listed(), (QStringList{"0004", "0001"})) << "client order";
    search.setVisibility(true, true);
    EXPECT_EQ(listed(), (QStringList{"0004", "0001"})) << "no visibility boxes here";
    search.setOrder(MachineSearch::ByGuia);
    // Guides G3 (0001) and G5 (0004) give this order.
    EXPECT_EQ(listed(), (QStringList{"0001", "0004"})) << "a new order keeps the restriction";
    search.filterType(QStringLiteral("J"));
    EXPECT_EQ(listed(), (QStringList{"0005"})) << "a filter replaces the restriction";
    search.dropFilter();
    // Without the restriction 0002 comes back too. Guide order G1, G3, G4, G5 gives 0002, 0001,
    // 0005, 0004, and 0003 (G2, client 99998) stays hidden.
    EXPECT_EQ(listed(), (QStringList{"0002", "0001", "0005", "0004"})) << "by guide, scrapyard hidden";
}
