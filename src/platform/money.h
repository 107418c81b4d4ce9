#pragma once

#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>

namespace ravelmon {

// Fixed-point currency with four decimals, the precision every stored amount has.
// Arithmetic is exact; conversions from double round to the fourth decimal.
class Money {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(int64_t units) { Money m; m.units_ = units; return m; }
    static Money fromDouble(double value);           // nearest 1/10000, halves to even
    static Money fromCents(int64_t cents) { return fromUnits(cents * 100); }
    static Money fromInt(int64_t euros) { return fromUnits(euros * Scale); }

    // A money value as a database hands it (a REAL or DOUBLE, a DECIMAL's text, a whole number,
    // a sum) or as a dataset holds it; rounded to four decimals at once, so the float artefacts
    // of a stored sum (0.1 + 0.2) never reach a computation. Empty is 0.
    static Money fromDb(const QVariant &v);

    // Reads "1.234,56", "1234,56", "-3,5", "12 €" and also "1234.56" when there is no comma.
    static std::optional<Money> parse(const QString &text);

    int64_t units() const { return units_; }
    double toDouble() const { return double(units_) / Scale; }
    bool isZero() const { return units_ == 0; }

    // Rounds to the given number of decimals (0..4), halves to even.
    Money roundedHalfEven(int decimals = 2) const;
    // Whole number, halves to even.
    int64_t roundToWhole() const;

    // "1.234,56" with two decimals; withEuro adds " €".
    QString toString(bool withEuro = false, int decimals = 2) const;
    // Plain text for edits: "1234,56".
    QString toEditText(int decimals = 2) const;

    Money operator+(Money o) const { return fromUnits(units_ + o.units_); }
    Money operator-(Money o) const { return fromUnits(units_ - o.units_); }
    Money operator-() const { return fromUnits(-units_); }
    Money &operator+=(Money o) { units_ += o.units_; return *this; }
    Money &operator-=(Money o) { units_ -= o.units_; return *this; }
    // Product and quotient of currency values round back to four decimals, halves to even.
    Money operator*(double f) const;
    Money operator/(double d) const;
    Money operator*(Money o) const;
    Money operator/(Money o) const;

    auto operator<=>(const Money &) const = default;
    bool operator==(const Money &) const = default;

private:
    int64_t units_ = 0;
};

// Rounds a double to the nearest whole number, halves to the even number.
double roundHalfEven(double value);
// Rounds a double to the given decimals, halves to even (decimal halves, not binary ones).
double roundHalfEven(double value, int decimals);

// Removes every "." of a text (thousands separators before a conversion).
QString QuitaPuntos(const QString &text);

} // namespace ravelmon

Q_DECLARE_METATYPE(ravelmon::Money)
