#include <gtest/gtest.h>

#include "platform/money.h"

using ravelmon::Money;

TEST(Money, ParsesSpanishAndPlainTexts)
{
    struct Case { const char *text; int64_t units; };
    const Case cases[] = {
        {"1.234,56", 12345600}, {"1234,56", 12345600}, {"-3,5", -35000}, {"12 €", 120000},
        {"1234.56", 12345600}, {"0,00005", 0}, {"0,00015", 2}, {"0,000151", 2}, {",5", 5000},
    };
    for (const auto &c : cases) {
        const auto m = Money::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_EQ(m->units(), c.units) << c.text;
    }
    for (const char *bad : {"", "abc", "1,2,3", "12a", "-"})
        EXPECT_FALSE(Money::parse(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(Money, ShowsTwoDecimalsWithThousands)
{
    EXPECT_EQ(Money::fromUnits(12345678900).toString(), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(Money::fromUnits(-12345).toString(true), QStringLiteral("-1,23 €"));
    EXPECT_EQ(Money::fromUnits(125000).toString(false, 0), QStringLiteral("12"));   // 12.5 -> 12
    EXPECT_EQ(Money::fromUnits(135000).toString(false, 0), QStringLiteral("14"));   // 13.5 -> 14
    EXPECT_EQ(Money::parse(Money::fromUnits(98765432).toString()).value().units(), 98765400);
}

TEST(Money, RoundsHalfToEven)
{
    EXPECT_EQ(Money::fromDouble(2.675).roundedHalfEven(2).units(), 26800);
    EXPECT_EQ(Money::fromDouble(2.665).roundedHalfEven(2).units(), 26600);
    EXPECT_EQ(Money::fromDouble(-2.5).roundToWhole(), -2);
    EXPECT_EQ(Money::fromDouble(3.5).roundToWhole(), 4);
    EXPECT_DOUBLE_EQ(ravelmon::roundHalfEven(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(ravelmon::roundHalfEven(0.135, 2), 0.14);
    EXPECT_DOUBLE_EQ(ravelmon::roundHalfEven(2.5), 2.0);
}

// A double becomes the nearest four-decimal amount of its shortest decimal text, halves to even.
TEST(Money, FromDoubleRoundsItsDecimalText)
{
    const struct {
        double in;
        int64_t units;
    } cases[] = {
        {0.1, 1000},           {-12.3456, -123456},  {2.675, 26750},    {1234567.8912, 12345678912},
        {0.3 - 0.1, 2000},     {17.142857142857142, 171429},           {0.00005, 0},
        {0.00015, 2},          {-0.00025, -2},       {0.0, 0},          {99999999999.9999, 999999999999999},
        {123456789012.5, 1234567890125000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromDouble(c.in).units(), c.units) << c.in;
}

TEST(Money, MultipliesAndDividesInCurrency)
{
    const Money a = Money::fromDouble(10.0);
    EXPECT_EQ((a * Money::fromDouble(0.3333)).units(), 33330);
    EXPECT_EQ((a / Money::fromDouble(3.0)).units(), 33333);
    EXPECT_EQ((a / Money()).units(), 0);
}

TEST(Money, ReadsWhatADatabaseHandsBackToFourDecimals)
{
    struct Case { const char *what; QVariant stored; int64_t units; };
    const Case cases[] = {
        {"empty", QVariant(), 0},
        {"REAL sum with a float artefact", QVariant(0.1 + 0.2), 3000},
        {"REAL", QVariant(1234.5678), 12345678},
        {"REAL below a unit, half to even", QVariant(0.00015), 2},
        {"DECIMAL text", QVariant(QStringLiteral("-1234.5678")), -12345678},
        {"DECIMAL text below a unit, half to even", QVariant(QStringLiteral("0.00005")), 0},
        {"DECIMAL text, odd unit and a half", QVariant(QStringLiteral("-0.00035")), -4},
        {"DECIMAL text, a half and more", QVariant(QStringLiteral("0.000250001")), 3},
        {"text with a plus sign and leading zeros", QVariant(QStringLiteral("+0012.50")), 125000},
        {"text without whole part", QVariant(QStringLiteral(".5")), 5000},
        {"text without decimals after the point", QVariant(QStringLiteral("7.")), 70000},
        {"text of the most digits", QVariant(QStringLiteral("99999999999999.9999")), 999999999999999999},
        {"text of too many digits", QVariant(QStringLiteral("100000000000000")), 0},
        {"a point alone", QVariant(QStringLiteral("-.")), 0},
        {"not a number", QVariant(QStringLiteral("1e5")), 0},
        {"digits of another script", QVariant(QStringLiteral("\u0661\u0662")), 0},
        {"whole number", QVariant(qlonglong(7)), 70000},
        {"already money", QVariant::fromValue(Money::fromUnits(-1)), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromDb(c.stored).units(), c.units) << c.what;

    // Code that takes any value as a number or text reads a Money as its stored double.
    const QVariant m = QVariant::fromValue(Money::fromUnits(12345678));
    EXPECT_EQ(m.toDouble(), 1234.5678);
    EXPECT_EQ(m.toString(), QStringLiteral("1234.5678"));
    EXPECT_EQ(m.toLongLong(), 1235);
}
