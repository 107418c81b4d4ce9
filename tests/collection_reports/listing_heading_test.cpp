#include <gtest/gtest.h>

#include "collection_reports/listing_heading.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

TEST(ListingHeading, ThirdLineByStyle)
{
    const HeadingStyle C_L{true, HeadingStyle::Local}, L{false, HeadingStyle::Local}, K{false, HeadingStyle::Cliente};
    struct Case { const char *recaudador, *zona, *comercial, *cliente; HeadingStyle style; const char *third; };
    const Case cases[] = {
        {"", "", "", "", C_L, ""},
        {"R1", "", "", "", L, "RECAUDADOR : R1"},
        {"R1", "Z2", "", "", L, "RECAUDADOR : R1   ZONA : Z2"},
        {"", "Z2", "", "", L, "   ZONA : Z2"},
        {"R1", "Z2", "C3", "", C_L, "RECAUDADOR : R1   ZONA : Z2  COMERCIAL : C3"},
        {"R1", "Z2", "C3", "", L, "RECAUDADOR : R1   ZONA : Z2"},
        {"R1", "Z2", "C3", "00007", C_L, "LOCAL : 00007"},
        {"R1", "", "", "00007", K, "CLIENTE : 00007"},
    };
    for (const Case &c : cases) {
        ListingHeading h;
        h.recaudador = QString::fromLatin1(c.recaudador);
        h.zona = QString::fromLatin1(c.zona);
        h.comercial = QString::fromLatin1(c.comercial);
        h.cliente = QString::fromLatin1(c.cliente);
        const QStringList lines = listingHeadingLines(h, c.style);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[2], QString::fromLatin1(c.third));
    }
}

TEST(ListingHeading, ControlPeriodAndComparisonLines)
{
    ListingHeading h;
    h.empresa = QStringLiteral("E1");
    h.desdeFecha = QStringLiteral("01/01/2026");
    h.hastaFecha = QStringLiteral("  /  /    ");
    h.desdeFecha2 = QStringLiteral("01/01/2025");
    h.hastaFecha2 = QStringLiteral("31/12/2025");
    EXPECT_EQ(listingHeadingLines(h, {}),
              (QStringList{QStringLiteral("CONTROL : E1"), QStringLiteral("PERIODO : DEL 01/01/2026 AL   /  /    "), QString()}));
    HeadingStyle comparison;
    comparison.comparison = true;
    EXPECT_EQ(listingHeadingLines(h, comparison).value(3), QStringLiteral("COMPARATIVA : DEL 01/01/2025 AL 31/12/2025"));
}
