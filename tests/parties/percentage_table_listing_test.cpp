/*
 * Renders the percentage-table listing (TFLisTabla) over Reparto, first with no rows and then with
 * three rows stored out of order, and compares the one-page dump with an expected text file.
 */
#include <gtest/gtest.h>

#include "parties/percentage_table_listing.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

TEST(PercentageTableListing, RowsByAmountWithTheEstablishmentsShare)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
    TFLisTabla empty(env.session());
    EXPECT_FALSE(empty.hasRows());
    // With no Reparto rows the listing reports nothing to show and renders zero pages.
    EXPECT_EQ(empty.render()->pageCount(), 0);

    // Stored out of order: the listing goes by amount.
    execute(env.db(), QStringLiteral("INSERT INTO Reparto (Hasta, Reparto) VALUES (1200, 60), (300, 50), (99999.99, 70)"));
    TFLisTabla listing(env.session());
    const auto doc = listing.render();
    ASSERT_EQ(doc->pageCount(), 1);
    // Any change in the layout or the row order shows as a difference from the expected file.
    test::expectMatchesFile(RAVELMON_EXPECTED("percentage_table_listing.txt"), doc->dump());
}
