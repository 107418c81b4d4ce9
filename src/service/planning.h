#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <array>
#include <memory>
#include <vector>

namespace ravelmon {
class Dataset;
class Session;
namespace service {

// The kinds of event, in the order the editors offer them; the general editor offers the
// first five.
const QStringList &eventKinds();
const QStringList &generalEventKinds();
// The colour group a kind gives when it is chosen (0 for a kind not in the list).
int eventGroup(const QString &tipo);

// Whose events a planning or a day editor shows.
enum class PlanningSubject { General, Client, Machine, Operator };

// How a day with events of a group is marked in a planning.
enum class MarkColour { None, Desktop, Teal, Fuchsia, Red, Purple, Special };
MarkColour groupColour(int grupo, PlanningSubject planning);

// The marks of one month: each day with events, with the group of each distinct row.
struct DayMark {
    int day = 0;
    int grupo = 0;
};
using YearMarks = std::array<std::vector<DayMark>, 12>;
// The marks of a year for a planning: the general one reads groups below 3; the client and
// operator ones every group of their subject's events.
YearMarks planningMarks(Session &s, PlanningSubject planning, const QString &code, int year);
// Of several groups on one day, the one whose colour shows: the highest.
int shownGroup(const std::vector<DayMark> &month, int day);

// A client planning's quick mark of a collection (4) or rest (3) day: one event at 20:00:00.
void markClientDay(Session &s, const QString &cliente, const QDate &day, bool collection);

// The events of one day, all of them or one subject's, as the day editors keep them.
//
// Who calls it: the day editors. What it writes: rows of `Even` through its dataset.
class DayEvents {
public:
    DayEvents(Session &s, PlanningSubject subject, const QString &code);
    ~DayEvents();

    Dataset &TFiltroDia() { return *ds_; }
    PlanningSubject subject() const { return subject_; }
    const QString &code() const { return code_; }
    // The kinds the editor offers.
    const QStringList &kinds() const;
    // Sets the day and shows its events.
    void setDay(const QDate &day);
    QDate day() const { return day_; }
    void close();

    static constexpr const char *AskDelete = "¿ESTA SEGURO QUE DESEA BORRAR EL EVENTO ACTUAL?";

private:
    QString subjectColumn() const;
    QString clientName() const;
    // The record's kind changed while the event is edited or inserted (by its box or by any
    // other writer): its group, and for a new one its notice and text, follow the kind held.
    void kindChosen(const QString &tipo);

    Session &s_;
    PlanningSubject subject_;
    QString code_;
    QDate day_;
    std::unique_ptr<Dataset> ds_;
    bool newRecord_ = false;   // the new record's own values being set
};

// The planning listing's query: every event in the period, of the client and of the employee
// given (an empty one adds nothing), by date and time.
QString planningListingSql(const QDate &desde, const QDate &hasta, const QString &local, const QString &operario,
                           QVariantMap &binds);

} // namespace service
} // namespace ravelmon
