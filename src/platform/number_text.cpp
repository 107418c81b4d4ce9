#include "number_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "money.h"
#include "schema.h"
#include "text_rules.h"

namespace ravelmon {

QString counterText(double v)
{
    if (!std::isfinite(v))
        return QString();
    // Fifteen significant digits: a reading as stored, without a float's noise.
    QString t = QString::number(v, 'g', 15);
    if (t.contains(QLatin1Char('e')) && std::fabs(v) < 1e21) {
        // Written out, as a box reads it: 1e-05 is 0,00001. Past 21 digits (no column holds
        // such a value: a float's slip an old database may keep) it stays short to be read.
        const int exponent = int(std::floor(std::log10(std::fabs(v))));
        t = QString::number(v, 'f', std::max(0, 14 - exponent));
        if (t.contains(QLatin1Char('.'))) {
            while (t.endsWith(QLatin1Char('0')))
                t.chop(1);
            if (t.endsWith(QLatin1Char('.')))
                t.chop(1);
        }
    }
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

std::optional<QString> readTypedNumber(const QString &text, int decimals, QString *fault, bool thousandsDotTyped, NumberKind kind)
{
    QString t = oneLineText(text);
    t.replace(QChar(0xA0), QLatin1Char(' '));
    t = t.trimmed();
    if (t.endsWith(QChar(0x20AC)))   // €
        t = t.chopped(1).trimmed();
    if (t.isEmpty())
        return QString();
    const QString quoted = QStringLiteral("'%1'").arg(t);
    const auto refused = [&](const QString &why) -> std::optional<QString> {
        *fault = quoted + QLatin1Char(' ') + why;
        return std::nullopt;
    };
    const bool negative = t.startsWith(QLatin1Char('-'));
    const QString body = negative ? t.mid(1) : t;
    static const QRegularExpression number(QStringLiteral("^[\\d.,]*\\d[\\d.,]*$"));
    if (!number.match(body).hasMatch())
        return refused(QStringLiteral("no es un número"));
    // A whole number's dot or comma is no slip to read past: 12.5 is not 125.
    if (kind == NumberKind::Whole && (body.contains(QLatin1Char('.')) || body.contains(QLatin1Char(','))))
        return refused(QStringLiteral("no es un número entero"));
    if (body.count(QLatin1Char(',')) > 1)
        return refused(QStringLiteral("lleva más de una coma"));
    // Dots between the thousands: groups of three after a first group of one to three digits.
    static const QRegularExpression thousands(QStringLiteral("^\\d{1,3}(\\.\\d{3})+$"));
    const qsizetype comma = body.indexOf(QLatin1Char(','));
    QString whole = comma < 0 ? body : body.left(comma);
    QString fraction = comma < 0 ? QString() : body.mid(comma + 1);
    if (fraction.contains(QLatin1Char('.')))
        return refused(QStringLiteral("lleva un punto tras la coma de los decimales: escriba la coma antes de los decimales y, si "
                                      "acaso, puntos entre los miles (1.234,56)"));
    if (comma < 0 && whole.count(QLatin1Char('.')) == 1) {
        const qsizetype dot = whole.indexOf(QLatin1Char('.'));
        fraction = whole.mid(dot + 1);
        whole = whole.left(dot);
        // 1.234 could be a thousand and more, or one and a bit, unless the box's keys typed it;
        // a rate or a coordinate is never a thousand and more so written.
        const bool ambiguous = kind == NumberKind::Amount && fraction.size() == 3 && !whole.isEmpty() && !whole.startsWith(QLatin1Char('0')) && whole.size() <= 3;
        if (ambiguous && !thousandsDotTyped)
            return refused(QStringLiteral("puede ser %1 o %2: escriba la coma antes de los decimales")
                               .arg(whole + fraction, whole + QLatin1Char(',') + fraction));
        if (ambiguous) {
            whole += fraction;
            fraction.clear();
        }
    }
    if (whole.contains(QLatin1Char('.'))) {
        if (!thousands.match(whole).hasMatch())
            return refused(QStringLiteral("no es un número: los puntos separan los miles de tres en tres"));
        whole.remove(QLatin1Char('.'));
    }
    if (decimals >= 0 && fraction.size() > decimals)
        return refused(QStringLiteral("tiene %1 y el campo admite %2")
                           .arg(countOf(fraction.size(), QStringLiteral("decimal"), QStringLiteral("decimales")))
                           .arg(decimals));
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString out = negative ? QStringLiteral("-") + whole : whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    return out;
}

std::optional<QVariant> typedAmount(const Column &c, const QString &text, QString *fault, bool thousandsDotTyped)
{
    const std::optional<QString> number = readTypedNumber(text, c.typedDecimals(), fault, thousandsDotTyped, c.numberKind());
    if (!number)
        return std::nullopt;
    if (number->isEmpty())
        return QVariant();
    // A whole column's value as a whole number; one past what that holds, as its double, for the
    // limits to refuse.
    bool whole = c.type == ColType::Integer || c.type == ColType::AutoInc;
    const qlonglong n = whole ? number->toLongLong(&whole) : 0;
    QVariant v = whole ? QVariant(n) : QVariant(number->toDouble());
    if (c.type == ColType::Money)
        if (const std::optional<Money> m = Money::parse(*number))
            v = QVariant::fromValue(*m);
    // Beyond what the column holds (an amount too large for a Money is, by its double).
    if (beyondLimits(c, v) || (c.type == ColType::Money && v.metaType() != QMetaType::fromType<Money>())) {
        *fault = QStringLiteral("'%1' está fuera de lo admitido para %2").arg(oneLineText(text).trimmed(), limitsText(c));
        return std::nullopt;
    }
    return v;
}

QString amountRefusal(const QString &box, const QString &fault)
{
    return box.isEmpty() ? fault + QLatin1Char('.') : QStringLiteral("%1: %2.").arg(box, fault);
}

QString countOf(qint64 n, const QString &singular, const QString &plural)
{
    return QString::number(n) + ' ' + (n == 1 ? singular : plural);
}

} // namespace ravelmon
