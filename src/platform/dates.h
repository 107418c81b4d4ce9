#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace ravelmon {

// What an empty date edit shows.
inline const QString EmptyDateText = QStringLiteral("  /  /    ");

// The dates a user may type, the same in every date box of the program: a year outside them
// (0325 for 2025) is a slip of the keyboard, never business. A date column holds the same
// (schema.h, beyondLimits); one an older installation stored before is shown and kept as it is.
inline const QDate FirstTypedDate(1900, 1, 1);
inline const QDate LastTypedDate(2099, 12, 31);
bool isTypedDateInRange(const QDate &d);

// The year a two-digit year means in every date box: 00 to 49 are 2000 to 2049, 50 to 99 are
// 1950 to 1999. The dates of this business are of the last decades (a machine made, a client
// since) or the next ones (a permit due, a collection).
int yearOfTwoDigits(int yy);

// dd/mm/yyyy; an invalid date gives the empty-date text.
QString formatDate(const QDate &d);
// A date as typed: dd/mm/yyyy, d/m/yyyy and dd/mm/yy (yearOfTwoDigits), a real day within the
// typed range; empty text or the empty mask gives an invalid QDate; anything else nullopt.
std::optional<QDate> parseDate(const QString &text);
bool isEmptyDateText(const QString &text);

QString formatTime(const QTime &t);                  // hh:mm:ss
std::optional<QTime> parseTime(const QString &text); // hh:mm[:ss]
// An hour as people type it into the hh:mm:ss box, completed: "10:00:" (typed 1000) and "10"
// are 10:00:00, "9" is 09:00:00, "1000" and "10:30" read as typed. Minutes and seconds are two
// digits or none (none is 00): "10:3" could be 10:03 or 10:30 and is refused. An empty box (or
// only its mask) gives an invalid QTime; what is not an hour gives nullopt, for the caller to
// refuse with its message.
std::optional<QTime> parseTypedTime(const QString &text);
// The refusals of what was typed into an hour box and a date box, quoted as typed: without the
// separators the box's mask leaves after the last digit ("25:00", not "25:00:").
// A real date outside the typed range says the range.
QString notAnHour(const QString &typed);
QString notADate(const QString &typed);
// A real date typed outside the range a box takes (`first` to `last`), quoted as typed.
QString dateOutOfRange(const QString &typed, const QDate &first, const QDate &last);
// A refusal of what a box holds, naming the box by its caption ("Desde fecha: '31/04/2024' no
// es una fecha válida") when the user may be away from it; an empty caption names none.
QString refusedIn(const QString &caption, const QString &refusal);

// Storage forms.
QString isoDate(const QDate &d);                     // yyyy-MM-dd
QString isoTime(const QTime &t);                     // hh:mm:ss
QString isoDateTime(const QDateTime &dt);            // yyyy-MM-dd hh:mm:ss
QDate dateFromIso(const QString &s);
QTime timeFromIso(const QString &s);
QDateTime dateTimeFromIso(const QString &s);

// A clock the program reads "today" and "now" from, so tests can fix the day.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    void set(QDateTime at) { at_ = std::move(at); }
private:
    QDateTime at_;
};

} // namespace ravelmon
