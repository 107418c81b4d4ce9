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

// A number typed or pasted into a box reads one way or is refused, saying why: the Spanish
// thousands' dots and decimal comma, a single dot as the decimal key, the blanks, line end and
// "€" of a pasted cell; never a second comma dropped, decimals beyond the box's cut off, nor a
// text that reads two ways taken one of them.
TEST(NumberText, ATypedNumberReadsOneWayOrIsRefusedSayingWhy)
{
    struct Case {
        const char *text;
        int decimals;
        const char *number;   // C form; null: refused
        const char *fault;    // what the refusal says
    };
    const Case cases[] = {
        {"1.234,56", 2, "1234.56", ""},
        {"-1.234.567,5", 2, "-1234567.5", ""},
        {"1.234.567", 2, "1234567", ""},
        {" 12,50 ", 2, "12.50", ""},
        {"12,50\r\n", 2, "12.50", ""},
        {"12,50 €", 2, "12.50", ""},
        {"\u00a012,5\u00a0", 2, "12.5", ""},
        {"12.50", 2, "12.50", ""},       // the decimal key
        {"0.025", -1, "0.025", ""},
        {",5", 2, "0.5", ""},
        {"7,", 2, "7", ""},
        {"", 2, "", ""},
        {"  ", 2, "", ""},
        {"1,2345", -1, "1.2345", ""},
        {"1,2345", 2, nullptr, "'1,2345' tiene 4 decimales y el campo admite 2"},
        {"0.025", 2, nullptr, "'0.025' tiene 3 decimales y el campo admite 2"},
        {"1,234,56", 2, nullptr, "'1,234,56' lleva más de una coma"},
        {"1,234.56", 2, nullptr, "'1,234.56' lleva un punto tras la coma de los decimales"},
        {"1.234", -1, nullptr, "'1.234' puede ser 1234 o 1,234: escriba la coma antes de los decimales"},
        {"12.34,5", 2, nullptr, "'12.34,5' no es un número: los puntos separan los miles de tres en tres"},
        {"1e300", -1, nullptr, "'1e300' no es un número"},
        {"1 234,56", 2, nullptr, "'1 234,56' no es un número"},
        {"-", 2, nullptr, "'-' no es un número"},
        {"DOCE", 2, nullptr, "'DOCE' no es un número"},
    };
    for (const Case &c : cases) {
        QString fault;
        const std::optional<QString> n = readTypedNumber(QString::fromUtf8(c.text), c.decimals, &fault);
        EXPECT_EQ(n.value_or(QStringLiteral("(rechazado)")), c.number ? QString::fromUtf8(c.number) : QStringLiteral("(rechazado)"))
            << c.text;
        if (!c.number) {
            EXPECT_TRUE(fault.startsWith(QString::fromUtf8(c.fault))) << c.text << ": " << fault.toStdString();
        }
    }
    // A single dot a box's keys typed as the thousands' reads so; one before fewer or more
    // digits, or after a nought, is still the decimal key.
    const Case typedDot[] = {
        {"25.000", -1, "25000", ""},
        {"1.000", 2, "1000", ""},
        {"-12.345", -1, "-12345", ""},
        {"0.125", -1, "0.125", ""},
        {"12.50", 2, "12.50", ""},
        {"1234.567", -1, "1234.567", ""},
    };
    for (const Case &c : typedDot) {
        QString fault;
        EXPECT_EQ(readTypedNumber(QString::fromUtf8(c.text), c.decimals, &fault, true).value_or(QStringLiteral("(rechazado)")),
                  QString::fromUtf8(c.number))
            << c.text << ": " << fault.toStdString();
    }
}

// What the dot means is the box's kind: a rate's or a coordinate's single dot is its decimal
// comma, pasted or typed, never the thousands'; a whole number takes neither a dot nor a comma,
// whatever it could mean; a whole counter reads the thousands' dot its keys typed, and no
// decimals. A whole column's number is whole.
TEST(NumberText, TheDotReadsAsTheBoxsKindSays)
{
    Column rate{QStringLiteral("Latitud"), ColType::Float};
    rate.number = NumberKind::Rate;
    Column counter{QStringLiteral("Cont1"), ColType::Integer};
    counter.number = NumberKind::Amount;
    const Column whole{QStringLiteral("Margen"), ColType::Integer};
    const Column amount{QStringLiteral("Paso"), ColType::Money};
    const struct {
        const Column *column;
        const char *text;
        bool typedDot;        // the box's keys typed the dot as the thousands'
        QVariant value;       // null: refused
        const char *fault;
    } cases[] = {
        {&rate, "12.345", false, 12.345, ""},
        {&rate, "-3.703", true, -3.703, ""},
        {&rate, "1.234,5", false, 1234.5, ""},
        {&rate, "1,234.5", false, {}, "'1,234.5' lleva un punto tras la coma"},
        {&whole, "12", false, qlonglong(12), ""},
        {&whole, "-3", false, qlonglong(-3), ""},
        {&whole, "12,5", false, {}, "'12,5' no es un número entero"},
        {&whole, "12.", false, {}, "'12.' no es un número entero"},
        {&whole, "25.000", true, {}, "'25.000' no es un número entero"},
        {&counter, "25.000", true, qlonglong(25000), ""},
        {&counter, "12,5", false, {}, "'12,5' tiene 1 decimal y el campo admite 0"},
        {&amount, "12.345", true, QVariant::fromValue(Money::fromInt(12345)), ""},
        {&amount, "12.345", false, {}, "'12.345' puede ser 12345 o 12,345"},
    };
    for (const auto &c : cases) {
        QString fault;
        const std::optional<QVariant> v = typedAmount(*c.column, QString::fromUtf8(c.text), &fault, c.typedDot);
        const std::string what = c.column->name.toStdString() + " " + c.text;
        EXPECT_EQ(v.value_or(QStringLiteral("(rechazado)")), c.value.isNull() ? QVariant(QStringLiteral("(rechazado)")) : c.value) << what;
        if (c.value.isNull()) {
            EXPECT_TRUE(fault.startsWith(QString::fromUtf8(c.fault))) << what << ": " << fault.toStdString();
        }
    }
}

// A decimal number is written out, never in a power of ten, and what is written reads back as
// the number it was.
TEST(NumberText, ACounterIsWrittenOutAndReadsBackUnchanged)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1e-05, "0,00001"},
        {2.5e-07, "0,00000025"},
        {-3e-06, "-0,000003"},
        {1.5e-12, "0,0000000000015"},
        {12000.5, "12000,5"},
        {135006700.0, "135006700"},
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
    };
    for (const auto &c : cases) {
        const QString text = counterText(c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.value;
        QString fault;
        const std::optional<QString> read = readTypedNumber(text, -1, &fault);
        ASSERT_TRUE(read.has_value()) << fault.toStdString();
        EXPECT_EQ(read->toDouble(), c.value) << c.text;
    }
}
