#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace ravelmon {
class Session;
namespace shell {

// Today's alarms: one per planned event of today marked for an alarm and not done. Each
// fires at its time and again every hour after, until the program ends.
class AlarmSchedule {
public:
    struct Alarm {
        QDateTime at;
        qlonglong eventKey;   // "Auto" of the event
    };

    // Reads today's events; the list is fixed for the run (a later event raises nothing).
    void load(Session &s);
    void clear() { alarms_.clear(); }
    const std::vector<Alarm> &alarms() const { return alarms_; }

    // Alarms (with their hourly repeats) whose time falls in (from, to].
    std::vector<qlonglong> firingBetween(const QDateTime &from, const QDateTime &to) const;

    // What the alarm shows: "ALARMA : " + the event's short text, found again by its key.
    static QString message(Session &s, qlonglong eventKey);

private:
    std::vector<Alarm> alarms_;
};

} // namespace shell
} // namespace ravelmon
