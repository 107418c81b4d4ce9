/*
 * Converts dates and times between three forms: the text a user types or sees in masked boxes, the
 * Spanish refusals shown when that text is not a date or hour, and the ISO text used for storage.
 * A typed date goes through isEmptyDateText, then dayNamed, then the 1900–2099 range check.
 * notADate reuses dayNamed to tell a real day outside the range from text that names no day. The
 * typed parsers return an invalid QDate or QTime for an empty box and nullopt for anything
 * refused, so callers must tell these two apart. The storage readers read the stored form directly
 * and fall back to Qt's parsing.
 */
#include "dates.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ravelmon {

QString formatDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : EmptyDateText;
}

bool isEmptyDateText(const QString &text)
{
    // Removing the slashes first makes the empty mask "  /  /    " count as empty, and so does
    // text of only slashes and blanks.
    QString t = text;
    t.remove('/');
    return t.trimmed().isEmpty();
}

bool isTypedDateInRange(const QDate &d) { return d >= FirstTypedDate && d <= LastTypedDate; }

// For example, 49 gives 2049 and 50 gives 1950.
int yearOfTwoDigits(int yy) { return yy + (yy < 50 ? 2000 : 1900); }

namespace {
// The real day the text names, whatever its year; an invalid date when it names none.
QDate dayNamed(const QString &text)
{
    // The blanks a mask shows where no digit was typed are none: "1 /6 /25  " is 1/6/25.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})\\s*$"));
    // Spaces are removed before matching, so the pattern's own \s* only meets other whitespace,
    // such as tabs.
    const auto m = re.match(QString(text).remove(QLatin1Char(' ')));
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year = yearOfTwoDigits(year);
    // QDate refuses a day the month lacks, so 31/04/2024 gives an invalid date, which callers take
    // as naming no day.
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}
} // namespace

std::optional<QDate> parseDate(const QString &text)
{
    // The empty check comes before parsing so that an untouched box gives an invalid QDate rather
    // than nullopt.
    if (isEmptyDateText(text))
        return QDate();
    const QDate d = dayNamed(text);
    // A real day outside the typed range, such as 01/01/0325, is refused just like text that names
    // no day.
    if (!d.isValid() || !isTypedDateInRange(d))
        return std::nullopt;
    return d;
}

QString formatTime(const QTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : QString();
}

std::optional<QTime> parseTime(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return QTime();
    // Formats are tried from the strictest, and the first valid parse is returned.
    for (const auto *fmt : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(fmt));
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

std::optional<QTime> parseTypedTime(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    if (t.isEmpty() || t == QLatin1String("::") || t == QLatin1String(":"))
        return QTime();
    QStringList parts = t.split(QLatin1Char(':'));
    // Digits alone, as they would have filled the box: two by two from the hour.
    if (parts.size() == 1 && t.size() > 2)
        for (parts.clear(); !t.isEmpty(); t.remove(0, 2))
            parts << t.left(2);
    // After the split, "1030" is 10 and 30, while "103" is 10 and 3 and is refused below. More
    // than three parts, or an empty hour as in ":30", is refused here.
    if (parts.size() > 3 || parts.front().isEmpty())
        return std::nullopt;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts.at(i);
        const bool digits = std::all_of(p.begin(), p.end(), [](QChar c) { return c.isDigit(); });
        // Only the hour may be one digit; later parts must be two digits or empty, so "10::" reads
        // as 10:00:00.
        if (!digits || p.size() > 2 || (i > 0 && p.size() == 1))
            return std::nullopt;
        values[i] = p.isEmpty() ? 0 : p.toInt();
    }
    // QTime checks the ranges, so 25:00 or 10:60 gives an invalid time and then nullopt.
    const QTime h(values[0], values[1], values[2]);
    if (!h.isValid())
        return std::nullopt;
    return h;
}

namespace {
// What was typed, without the blanks and separators a mask shows after it.
QString asTyped(const QString &text, QChar separator)
{
    QString t = text;
    // Trailing separators and blanks are chopped one at a time, so "25:00: " becomes "25:00".
    while (!t.isEmpty() && (t.back() == separator || t.back().isSpace()))
        t.chop(1);
    return t.trimmed();
}
} // namespace

QString notAnHour(const QString &typed)
{
    return QStringLiteral("'%1' no es una hora válida").arg(asTyped(typed, QLatin1Char(':')));
}

QString notADate(const QString &typed)
{
    const QString shown = asTyped(typed, QLatin1Char('/'));
    // A real day outside the typed range, such as "01/01/0325", gets the message that names the
    // range instead of the plain refusal.
    if (const QDate d = dayNamed(shown); d.isValid() && !isTypedDateInRange(d))
        return dateOutOfRange(shown, FirstTypedDate, LastTypedDate);
    return QStringLiteral("'%1' no es una fecha válida").arg(shown);
}

QString dateOutOfRange(const QString &typed, const QDate &first, const QDate &last)
{
    return QStringLiteral("'%1' no es una fecha válida: las fechas van del %2 al %3")
        .arg(asTyped(typed, QLatin1Char('/')), formatDate(first), formatDate(last));
}

QString refusedIn(const QString &caption, const QString &refusal)
{
    return caption.isEmpty() ? refusal : caption + QStringLiteral(": ") + refusal;
}

// Every date a statement binds goes through here, and Qt's own formatting of it costs more than
// a short statement itself: the years Qt writes as four digits are written directly.
QString isoDate(const QDate &d)
{
    if (!d.isValid())
        return QString();
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // Years outside 0 to 9999 do not fit four digits, so Qt formats them.
    if (y < 0 || y > 9999)
        return d.toString(Qt::ISODate);
    // Each digit is computed directly: 2025-03-07 gives 2, 0, 2, 5, dash, 0, 3, dash, 0, 7.
    const char16_t text[10] = {char16_t(u'0' + y / 1000),     char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),       u'-',
                               char16_t(u'0' + m / 10),       char16_t(u'0' + m % 10),       u'-',
                               char16_t(u'0' + day / 10),     char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}
QString isoTime(const QTime &t) { return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : QString(); }
QString isoDateTime(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QDate dateFromIso(const QString &s)
{
    // The stored form, "yyyy-MM-dd" and maybe a time after it, read directly (as Qt reads it);
    // anything else by Qt.
    const auto digit = [&](int i) { return s.at(i) >= u'0' && s.at(i) <= u'9'; };
    // This path needs digits at the year, month and day positions and dashes at 4 and 7; anything
    // after position 9 is ignored.
    if (s.size() >= 10 && s.at(4) == u'-' && s.at(7) == u'-' && digit(0) && digit(1) && digit(2) && digit(3) && digit(5)
        && digit(6) && digit(8) && digit(9)) {
        const auto at = [&](int i) { return s.at(i).unicode() - u'0'; };
        const int y = at(0) * 1000 + at(1) * 100 + at(2) * 10 + at(3);
        // Year 0000 falls through to Qt. Otherwise QDate checks month and day, so 2024-02-30
        // returns an invalid date.
        if (y > 0)
            return QDate(y, at(5) * 10 + at(6), at(8) * 10 + at(9));
    }
    return QDate::fromString(s.left(10), Qt::ISODate);
}

QTime timeFromIso(const QString &s)
{
    // Tried in turn: with seconds, then with milliseconds, then hours and minutes only; the result
    // is an invalid time if none fits.
    QTime t = QTime::fromString(s, QStringLiteral("hh:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("hh:mm:ss.zzz"));
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("hh:mm"));
    return t;
}

QDateTime dateTimeFromIso(const QString &s)
{
    QString t = s;
    // Turning an ISO 'T' into a space lets both stored forms read alike, and the first 19
    // characters drop any fraction or zone.
    t.replace('T', ' ');
    QDateTime dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(dateFromIso(t), QTime(0, 0));
    return dt;
}

} // namespace ravelmon
