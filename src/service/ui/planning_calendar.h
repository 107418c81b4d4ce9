#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QHash>

#include "service/planning.h"

namespace ravelmon::service {

// The colour a mark shows.
QColor markColour(MarkColour c);

// One month of a planning: Monday first, ISO week numbers, past days grey, weekend numbers
// maroon, today framed, and the days with events on their group's colour.
class PlanningCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    PlanningCalendar(int month, PlanningSubject planning, QWidget *parent = nullptr);
    int month() const { return month_; }
    // Shows the month of `year` with its marks.
    void setYear(int year);
    void setMarks(const std::vector<DayMark> &marks);
    void setToday(const QDate &today) { today_ = today; updateCells(); }
    // The colour a day is painted on (invalid when unmarked).
    QColor dayColour(int day) const;
    bool marked(int day) const { return colours_.contains(day); }

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;

private:
    int month_;
    PlanningSubject planning_;
    QDate today_;
    QHash<int, QColor> colours_;
};

} // namespace ravelmon::service
