/*
 * Watches a calendar's month grid. Whenever the grid's viewport is resized or shown smaller than
 * its rows or columns need, it raises the calendar's minimum size by the shortfall.
 */
#include "calendar_fit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>

namespace ravelmon {

namespace {
class MonthFit : public QObject {
public:
    MonthFit(QCalendarWidget *calendar, QTableView *grid) : QObject(calendar), calendar_(calendar), grid_(grid)
    {
        grid_->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            // The shortfall is the header length minus the viewport size. Rows needing 240 px in a
            // 220 px viewport raise the minimum height to the current height plus 20.
            const int missing = grid_->verticalHeader()->length() - grid_->viewport()->height();
            if (missing > 0)
                calendar_->setMinimumHeight(calendar_->height() + missing);
            const int missingWidth = grid_->horizontalHeader()->length() - grid_->viewport()->width();
            if (missingWidth > 0)
                calendar_->setMinimumWidth(calendar_->width() + missingWidth);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QCalendarWidget *calendar_;
    QTableView *grid_;
};
} // namespace

void keepMonthWhole(QCalendarWidget *calendar)
{
    // A calendar without a table view is left alone; the filter is parented to the calendar.
    if (auto *grid = calendar->findChild<QTableView *>())
        new MonthFit(calendar, grid);
}

} // namespace ravelmon
