/*
 * Implements Money as a count of ten-thousandths held in an int64, with every rounding done half
 * to even. Doubles and texts pass through parseScaled, which reads the shortest decimal text of a
 * double so that binary artefacts never decide a half; fromDouble first tries a fast path for
 * values already exact to four decimals. Products and quotients of two amounts use 128-bit
 * intermediates before rounding back to units. Output groups thousands with dots and writes
 * decimals after a comma, a form parse accepts back.
 */
#include "money.h"

#include <algorithm>
#include <cmath>
#include <QLocale>
#include <QRegularExpression>

namespace ravelmon {

namespace {

// Divides with rounding half to even.
int64_t divHalfEven(int64_t num, int64_t den)
{
    // The divisor is made positive so that only the numerator's sign matters below. Division
    // truncates toward zero, so q is moved away from zero: -7/2 gives q -3 and r -1, twice is 2,
    // equal to den, and q is odd, so q becomes -4.
    if (den < 0) { num = -num; den = -den; }
    int64_t q = num / den;
    int64_t r = num % den;
    if (r == 0)
        return q;
    const bool negative = num < 0;
    const int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > den || (twice == den && (q % 2 != 0)))
        q += negative ? -1 : 1;
    return q;
}

int64_t pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

} // namespace

double roundHalfEven(double value)
{
    // std::nearbyint uses the current rounding mode, which is to-nearest-even by default.
    return std::nearbyint(value);
}

// parseScaled for a text all of ASCII characters: read in place, without the pattern and the
// copies. Every amount not exact to four decimals read from the database comes this way, through
// its shortest decimal text.
static std::optional<int64_t> parseScaledAscii(QStringView t, int decimals)
{
    const auto digit = [&](qsizetype i) { return t[i] >= u'0' && t[i] <= u'9'; };
    const qsizetype n = t.size();
    qsizetype i = 0;
    const bool negative = n > 0 && t[0] == u'-';
    if (n > 0 && (t[0] == u'-' || t[0] == u'+'))
        i = 1;
    qsizetype whole = i;
    while (i < n && digit(i))
        ++i;
    const qsizetype wholeEnd = i;
    qsizetype frac = i, fracEnd = i;
    if (i < n && t[i] == u'.') {
        frac = ++i;
        while (i < n && digit(i))
            ++i;
        fracEnd = i;
    }
    // Rejects any character other than one sign, digits and one dot, and rejects a text with no
    // digit in either part. So "", "-" and "." fail, while "5." and ".5" are read.
    if (i != n || (whole == wholeEnd && frac == fracEnd))
        return std::nullopt;
    // Leading zeros are dropped so that they do not count toward the digit limit; the last zero is
    // kept.
    while (wholeEnd - whole > 1 && t[whole] == u'0')
        ++whole;
    // Whole digits plus decimals must fit in 18 digits, which keeps v below 10^18 and inside
    // int64. With 4 decimals that allows 14 whole digits.
    if (std::max<qsizetype>(wholeEnd - whole, 1) + decimals > 18)
        return std::nullopt;
    int64_t v = 0;
    for (qsizetype k = whole; k < wholeEnd; ++k)
        v = v * 10 + (t[k].unicode() - u'0');
    // Missing decimals are padded with zeros, so "1.5" at 4 decimals gives 15000.
    for (int k = 0; k < decimals; ++k)
        v = v * 10 + (frac + k < fracEnd ? t[frac + k].unicode() - u'0' : 0);
    if (fracEnd - frac > decimals) {
        const int first = t[frac + decimals].unicode() - u'0';
        bool tail = false;
        for (qsizetype k = frac + decimals + 1; k < fracEnd; ++k)
            tail = tail || t[k] != u'0';
        // The first dropped digit decides, and an exact 5 with only zeros after it goes to the
        // even result. At 4 decimals, "0.12345" stays 1234 while "0.12355" becomes 1236.
        if (first > 5 || (first == 5 && (tail || v % 2 != 0)))
            v += 1;
    }
    // The sign is applied after rounding the magnitude, so "-0.12345" gives -1234, symmetric with
    // the positive case.
    return negative ? -v : v;
}

// Reads a plain decimal text ("-12.345") into value * 10^decimals, halves to even.
static std::optional<int64_t> parseScaled(QString t, int decimals)
{
    // Texts with any non-ASCII character take the pattern path below instead.
    if (std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return parseScaledAscii(t, decimals);
    static const QRegularExpression re(QStringLiteral("^[-+]?(\\d*)(\\.(\\d*))?$"));
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+") || !re.match(t).hasMatch())
        return std::nullopt;
    const bool negative = t.startsWith('-');
    if (t.startsWith('-') || t.startsWith('+'))
        t = t.mid(1);
    const int dot = t.indexOf('.');
    QString whole = dot < 0 ? t : t.left(dot);
    const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() && frac.isEmpty())
        return std::nullopt;
    while (whole.size() > 1 && whole.startsWith('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    if (whole.size() + decimals > 18)
        return std::nullopt;
    int64_t v = whole.toLongLong() * pow10(decimals);
    // The fraction is padded with zeros and then cut to `decimals` digits, so "5" at 4 decimals
    // becomes "5000".
    v += (frac + QString(decimals, '0')).left(decimals).toLongLong();
    if (frac.size() > decimals) {
        const QString rest = frac.mid(decimals);
        const int first = rest.at(0).digitValue();
        bool tail = false;
        for (int i = 1; i < rest.size(); ++i)
            tail = tail || rest.at(i) != '0';
        if (first > 5 || (first == 5 && (tail || v % 2 != 0)))
            v += 1;
    }
    return negative ? -v : v;
}

double roundHalfEven(double value, int decimals)
{
    // Round the shortest decimal text of the value, so that 2.675 is the decimal half it was typed as.
    const auto v = parseScaled(QString::number(value, 'f', QLocale::FloatingPointShortest), decimals);
    // A value whose text has too many whole digits for the decimals asked is returned as it came.
    if (!v)
        return value;
    return double(*v) / double(pow10(decimals));
}

Money Money::fromDouble(double value)
{
    // Nearly every amount read back is exact to four decimals: when its units divide back to
    // the same double, the decimal text below would round to those units too, and a listing
    // of a quarter of a million collections reads a few million amounts.
    if (std::abs(value) < 1e11) {
        // Below 1e11, value times Scale stays well inside the range where doubles hold whole
        // numbers exactly. If dividing back gives the same double, the value is those units: 0.1
        // gives 1000, and 1000/10000 is 0.1 again.
        const double units = std::nearbyint(value * double(Scale));
        if (units / double(Scale) == value)
            return fromUnits(int64_t(units));
    }
    const auto v = parseScaled(QString::number(value, 'f', QLocale::FloatingPointShortest), 4);
    // A text that parseScaled refuses gives zero.
    return fromUnits(v ? *v : 0);
}

Money Money::fromDb(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // A whole number is taken as euros, not as units.
        return fromInt(v.toLongLong());
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Text is read exactly, without passing through a double, so "0.30000000000000004" gives
        // 3000 units.
        const auto m = parseScaled(v.toString().trimmed(), 4);
        return fromUnits(m ? *m : 0);
    }
    default:
        return fromDouble(v.toDouble());
    }
}

namespace {
// Code that takes any value as a number or as text (exports, filters, keys) reads a Money as
// its double.
const bool conversionsRegistered = [] {
    QMetaType::registerConverter<Money, double>(&Money::toDouble);
    // These conversions round half away from zero (llround, lround), unlike Money's own
    // half-to-even rounding.
    QMetaType::registerConverter<Money, qlonglong>([](const Money &m) { return qlonglong(std::llround(m.toDouble())); });
    QMetaType::registerConverter<Money, int>([](const Money &m) { return int(std::lround(m.toDouble())); });
    QMetaType::registerConverter<Money, QString>(
        [](const Money &m) { return QString::number(m.toDouble(), 'g', QLocale::FloatingPointShortest); });
    return true;
}();
} // namespace

std::optional<Money> Money::parse(const QString &input)
{
    QString t = input.trimmed();
    // Removes the euro sign, spaces and no-break spaces, so "1.234,56 €" becomes "1.234,56".
    t.remove(QChar(0x20AC)); // €
    t.remove(QChar(' '));
    t.remove(QChar(0xA0));
    // With a comma present, dots are thousands separators and "1.234,56" becomes "1234.56".
    // Without a comma a dot stays the decimal point, so "1.234" reads as 1.234, not 1234.
    if (t.contains(','))
        t = QuitaPuntos(t).replace(',', '.');
    const auto v = parseScaled(t, 4);
    if (!v)
        return std::nullopt;
    return fromUnits(*v);
}

Money Money::roundedHalfEven(int decimals) const
{
    if (decimals >= 4) return *this;
    // For example, at 2 decimals the step is 100, and units 12345 (1.2345) divide to 123 with
    // remainder 45, below half, giving 12300.
    const int64_t step = pow10(4 - decimals);
    return fromUnits(divHalfEven(units_, step) * step);
}

int64_t Money::roundToWhole() const
{
    return divHalfEven(units_, Scale);
}

QString Money::toString(bool withEuro, int decimals) const
{
    const Money r = roundedHalfEven(decimals);
    const int64_t step = pow10(4 - decimals);
    const int64_t v = r.units_ / step;
    const bool negative = v < 0;
    const uint64_t a = negative ? uint64_t(-v) : uint64_t(v);
    const uint64_t div = uint64_t(pow10(decimals));
    QString whole = QString::number(a / div);
    // Inserts a dot every three digits from the right, so 1234567 becomes "1.234.567".
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, '.');
    QString out = negative ? QStringLiteral("-") + whole : whole;
    if (decimals > 0)
        out += ',' + QString::number(a % div).rightJustified(decimals, '0');
    if (withEuro)
        out += QStringLiteral(" €");
    return out;
}

QString Money::toEditText(int decimals) const
{
    return QuitaPuntos(toString(false, decimals));
}

// The product and quotient by a double are computed in double and rounded by fromDouble.
Money Money::operator*(double f) const { return fromDouble(toDouble() * f); }
Money Money::operator/(double d) const { return fromDouble(toDouble() / d); }

Money Money::operator*(Money o) const
{
    // (a/S)*(b/S) = a*b/S^2 -> in units: a*b/S
    __int128 p = (__int128)units_ * o.units_;
    __int128 q = p / Scale, r = p % Scale;
    if (r != 0) {
        __int128 twice = 2 * (r < 0 ? -r : r);
        if (twice > Scale || (twice == Scale && (q % 2 != 0)))
            q += (p < 0) ? -1 : 1;
    }
    return fromUnits(int64_t(q));
}

Money Money::operator/(Money o) const
{
    // A zero divisor gives a zero amount.
    if (o.units_ == 0) return Money();
    // The numerator is scaled first so that the quotient comes out in units. For 1 / 3, 10^8 /
    // 30000 gives 3333 with remainder 10000, under half, so the result is 0.3333.
    __int128 n = (__int128)units_ * Scale;
    __int128 q = n / o.units_, r = n % o.units_;
    if (r != 0) {
        __int128 d = o.units_ < 0 ? -(__int128)o.units_ : o.units_;
        __int128 twice = 2 * (r < 0 ? -r : r);
        // Since q was truncated toward zero, the sign of the true quotient decides which way the
        // half step goes.
        const bool negative = (n < 0) != (o.units_ < 0);
        if (twice > d || (twice == d && (q % 2 != 0)))
            q += negative ? -1 : 1;
    }
    return fromUnits(int64_t(q));
}

QString QuitaPuntos(const QString &text)
{
    QString t = text;
    t.remove('.');
    return t;
}

} // namespace ravelmon
