#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QHash>

class QTableView;

#include "service/planning.h"

namespace ravelmon::service {

// The colour a mark shows.
QColor markColour(MarkColour c);

// One month of a planning: Monday first, ISO week numbers, past days grey, weekend numbers
// red, the neighbouring months' days faint, today framed, and the days with events on their
// group's colour.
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

    static constexpr QColor Weekend{255, 0, 0};
    // How a day's cell is painted: its background, its number's colour and weight, and
    // whether it is framed (today).
    struct CellLook {
        QColor background;
        QColor text;
        bool bold = false;
        bool framed = false;
    };
    CellLook look(const QDate &date) const;

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int month_;
    PlanningSubject planning_;
    QDate today_;
    QHash<int, QColor> colours_;
    QTableView *grid_ = nullptr;
};

} // namespace ravelmon::service
