#include "number_text.h"

#include <algorithm>
#include <cmath>

namespace ravelmon {

QString counterText(double v)
{
    if (!std::isfinite(v))
        return QString();
    // Fifteen significant digits: a reading as stored, without a float's noise.
    QString t = QString::number(v, 'g', 15);
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t.replace('.', ',');
}

QString counterText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? counterText(d) : v.toString();
}

namespace {

QString decimalNumber(double v, int decimals, bool grouped)
{
    if (!std::isfinite(v))
        return QString();
    QString t = QString::number(std::fabs(v), 'f', decimals);
    const qsizetype point = t.indexOf('.');
    QString whole = point < 0 ? t : t.left(point);
    if (grouped)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, '.');
    QString out = whole;
    if (point >= 0)
        out += ',' + t.mid(point + 1);
    // A value that rounds to zero prints without its sign.
    const bool zero = std::none_of(out.cbegin(), out.cend(), [](QChar c) { return c >= '1' && c <= '9'; });
    return (v < 0 && !zero) ? QStringLiteral("-") + out : out;
}

} // namespace

QString groupedNumber(double v, int decimals) { return decimalNumber(v, decimals, true); }

QString plainNumber(double v, int decimals) { return decimalNumber(v, decimals, false); }

QString countOf(qint64 n, const QString &singular, const QString &plural)
{
    return QString::number(n) + ' ' + (n == 1 ? singular : plural);
}

} // namespace ravelmon
