/*
 * Exercises ClientSearch and MultiSelection. ClientSearch browses clients in a chosen order with
 * an incremental search, and its advanced search puts matches into a separate result set.
 * MultiSelection copies rows from a source into an ordered list of picks. The fixture seeds five
 * clients marked empty, "I", null, "A" and "X", and also marks 99998 "I", so the hidden and shown
 * sets differ between the tools.
 */
#include <gtest/gtest.h>

#include "parties/client_search.h"
#include "parties/multi_selection.h"
#include "platform/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace client_search_test {

struct ClientSearchTest : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral(
            "INSERT INTO Clientes (Codigo, Local, Titular, Titular2, Nif2, Telefono, Marca) VALUES "
            "('00001', 'Bar Sol', 'ANA', 'Ana', '222', '600111', ''),"
            "('00002', 'bar luna', 'LUIS', 'Luis', '111', '600123', 'I'),"
            "('00003', 'Casa 50%', 'EVA', 'Eva', '333', NULL, NULL),"
            "('00004', 'Zeta', 'O''NEIL', 'O''Neil', '444', NULL, 'A'),"
            "('00005', 'Xavi', NULL, NULL, NULL, NULL, 'X')"));
        execute(env.db(), QStringLiteral("UPDATE Clientes SET Marca = 'I' WHERE Codigo = '99998'"));
    }
    // Walks the whole dataset and then moves back to the row that was current, so listing does not
    // change currentCode. A negative recNo means no current row, and then nothing is restored.
    static QStringList listed(Dataset &d)
    {
        QStringList out;
        const int keep = d.recNo();
        for (d.first(); !d.eof(); d.next())
            out << d.value(QStringLiteral("Codigo")).toString();
        if (keep >= 0)
            d.moveTo(keep);
        return out;
    }
};

} // namespace

TEST_F(ClientSearchTest, InactiveClientsHiddenUntilAskedButFoundByTheAdvancedSearch)
{
    ClientSearch s(env.db());
    s.begin();
    // The inactive 00002 and 99998 are hidden, while 00005 marked "X" is shown. So a search for
    // "bar l" fails and the cursor stays on the first row.
    EXPECT_EQ(listed(s.clientes()), (QStringList{"99999", "00001", "00003", "00005", "00004"})) << "by name, case kept";
    EXPECT_FALSE(s.search(QStringLiteral("bar l")));
    EXPECT_EQ(s.currentCode(), QStringLiteral("99999"));

    s.chooseField(ClientSearch::InLocal);
    // The advanced search reaches the inactive client that the plain list hides, and makes it
    // current.
    s.advancedSearch(QStringLiteral("luna"));
    EXPECT_EQ(listed(s.resultados()), QStringList{"00002"});
    EXPECT_EQ(s.currentCode(), QStringLiteral("00002"));

    s.setOrder(ClientSearch::ByLocal);
    // Changing the order leaves the result set and returns to the main list.
    EXPECT_FALSE(s.showingResults());
    s.setShowInactive(true);
    EXPECT_TRUE(s.search(QStringLiteral("bar l")));
    EXPECT_EQ(s.currentCode(), QStringLiteral("00002"));
}

// Matching is a case-insensitive "contains". "%" and "_" are literal characters, not patterns: "%"
// finds only "Casa 50%", and "_" finds nothing.
TEST_F(ClientSearchTest, AdvancedSearchFindsTheTextContainedAsTyped)
{
    ClientSearch s(env.db());
    s.begin();
    const struct {
        ClientSearch::Field field;
        const char *text;
        QStringList rows;   // by name
    } cases[] = {
        {ClientSearch::InLocal, "BAR", {"00002", "00001"}},   // "bar luna" before "Bar Sol"
        {ClientSearch::InLocal, "0%", {"00003"}},
        {ClientSearch::InLocal, "%", {"00003"}},
        {ClientSearch::InLocal, "_", {}},
        {ClientSearch::InTitular, "o'n", {"00004"}},
        {ClientSearch::InTelefono, "0012", {"00002"}},
        {ClientSearch::InTelefono, "nothing", {}},
    };
    for (const auto &c : cases) {
        // The field is chosen before each search, and each search replaces the previous results.
        s.chooseField(c.field);
        s.advancedSearch(QString::fromLatin1(c.text));
        EXPECT_EQ(listed(s.resultados()), c.rows) << c.text;
    }
    // An empty result picks nothing.
    EXPECT_EQ(s.currentCode(), QString());
}

// Every case starts on the last row, so a failed search can be seen leaving the cursor where it
// was.
TEST_F(ClientSearchTest, IncrementalSearchOnEachOrder)
{
    ClientSearch s(env.db());
    s.begin();
    const struct {
        ClientSearch::Order order;
        const char *typed;
        const char *found;
    } cases[] = {
        {ClientSearch::ByLocal, "bar", "00001"},
        {ClientSearch::ByLocal, "CASA 5", "00003"},
        {ClientSearch::ByCodigo, "0000", "00001"},
        {ClientSearch::ByCodigo, "00004", "00004"},
        {ClientSearch::ByTitular, "o'", "00004"},
        {ClientSearch::ByNif, "3", "00003"},
        {ClientSearch::ByNif, "9", nullptr},
    };
    for (const auto &c : cases) {
        s.setOrder(c.order);
        s.clientes().last();
        const QString before = s.currentCode();
        EXPECT_EQ(s.search(QString::fromLatin1(c.typed)), c.found != nullptr) << c.typed;
        EXPECT_EQ(s.currentCode(), c.found ? QString::fromLatin1(c.found) : before) << c.typed;
    }
}

// The client source offers active clients only, never the warehouse nor the scrapyard; the
// picks keep their order and repeats.
TEST_F(ClientSearchTest, MultiSelectionPicksInOrderWithRepeats)
{
    MultiSelection sel(env.db(), MultiSelection::Clients);
    sel.open();
    // The client source drops both the "I" and the "X" clients as well as both reserved codes,
    // unlike ClientSearch, which shows 00005.
    EXPECT_EQ(listed(sel.source()), (QStringList{"00001", "00003", "00004"}));
    sel.source().last();
    sel.pickCurrent();
    sel.source().first();
    sel.pickCurrent();
    sel.pickCurrent();
    EXPECT_EQ(sel.codes(), (QStringList{"00004", "00001", "00001"}));
    EXPECT_EQ(sel.picks().front().name, QStringLiteral("Zeta"));
    // Removes by position, so only the second pick goes and the other 00001 stays.
    sel.removeAt(1);
    EXPECT_EQ(sel.codes(), (QStringList{"00004", "00001"}));
    sel.orderSourceByCode(true);
    // pickAll replaces the earlier picks with the whole source in its current order, instead of
    // appending to them.
    sel.pickAll();
    EXPECT_EQ(sel.codes(), (QStringList{"00001", "00003", "00004"}));
    sel.clear();
    EXPECT_EQ(sel.codes(), QStringList());

    execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona) VALUES ('SUR'), ('NORTE')"));
    MultiSelection zonas(env.db(), MultiSelection::Zones);
    zonas.open();
    zonas.pickAll();
    // Zones come out by name, NORTE before SUR, whatever their insert order.
    EXPECT_EQ(zonas.codes(), (QStringList{"NORTE", "SUR"}));
}
