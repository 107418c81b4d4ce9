#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace ravelmon {

// What an empty date edit shows.
inline const QString EmptyDateText = QStringLiteral("  /  /    ");

// dd/mm/yyyy; an invalid date gives the empty-date text.
QString formatDate(const QDate &d);
// Accepts dd/mm/yyyy, d/m/yyyy and dd/mm/yy; empty text or the empty mask gives an invalid QDate with ok = true.
std::optional<QDate> parseDate(const QString &text);
bool isEmptyDateText(const QString &text);

QString formatTime(const QTime &t);                  // hh:mm:ss
std::optional<QTime> parseTime(const QString &text); // hh:mm[:ss]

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
