#include <gtest/gtest.h>

#include "platform/money.h"
#include "platform/number_text.h"
#include "platform/report/report.h"

using namespace ravelmon;
using report::Format;
using report::formatValue;

// Qt's Spanish locale groups 12000 but not 6000; a column must never mix the two. A mask
// groups exactly when it has a ",".
TEST(NumberText, CountersNeverGroupAndMasksGroupWhenTheyHaveAComma)
{
    struct Case { QVariant value; Format format; const char *text; };
    const Case cases[] = {
        {6000.0, Format::Counter, "6000"},
        {12000.0, Format::Counter, "12000"},
        {135006700.0, Format::Counter, "135006700"},
        {qlonglong(135001), Format::Counter, "135001"},
        {12000.5, Format::Counter, "12000,5"},
        {-40.0, Format::Counter, "-40"},
        {6000.0, Format::Auto, "6000"},            // a float column with no mask prints as stored
        {12000.0, Format::Auto, "12000"},
        {qlonglong(6000), Format::Integer, "6.000"}, // "#,##0"
        {qlonglong(12000), Format::Integer, "12.000"},
        {qlonglong(999), Format::Integer, "999"},
        {qlonglong(-1234567), Format::Integer, "-1.234.567"},
        {6000.0, Format::Decimal2, "6.000,00"},     // "##,##0.00"
        {12000.456, Format::Decimal2, "12.000,46"},
        {-0.001, Format::Decimal2, "0,00"},
        {QVariant::fromValue(Money::fromUnits(60000000)), Format::Decimal2, "6.000,00"},
        {1825.0, Format::Plain2, "1825,00"},        // "##0.00"
        {123456.789, Format::Plain2, "123456,79"},
        {999.994, Format::Plain2, "999,99"},
        {-1234.5, Format::Plain2, "-1234,50"},
        {-0.001, Format::Plain2, "0,00"},
        {QVariant::fromValue(Money::fromUnits(60000000)), Format::Plain2, "6000,00"},
        {QVariant(), Format::Counter, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatValue(c.value, c.format), QString::fromUtf8(c.text)) << c.value.toString().toStdString();
}

TEST(NumberText, CountsAgreeWithTheirNoun)
{
    const QString one = QStringLiteral("factura"), many = QStringLiteral("facturas");
    EXPECT_EQ(countOf(0, one, many), QStringLiteral("0 facturas"));
    EXPECT_EQ(countOf(1, one, many), QStringLiteral("1 factura"));
    EXPECT_EQ(countOf(2, one, many), QStringLiteral("2 facturas"));
}
