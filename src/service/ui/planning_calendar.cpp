#include "planning_calendar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTableView>
#include <QTextCharFormat>

#include "platform/ui/calendar_fit.h"

namespace ravelmon::service {

QColor markColour(MarkColour c)
{
    switch (c) {
    // The classic desktop blue: the window colour would hide the mark on the calendar's own.
    case MarkColour::Desktop: return QColor(0x3A, 0x6E, 0xA5);
    case MarkColour::Teal: return QColor(0, 128, 128);
    case MarkColour::Fuchsia: return QColor(255, 0, 255);
    case MarkColour::Red: return QColor(255, 0, 0);
    case MarkColour::Purple: return QColor(128, 0, 128);
    case MarkColour::Special: return QGuiApplication::palette().color(QPalette::Highlight);
    case MarkColour::None: break;
    }
    return {};
}

PlanningCalendar::PlanningCalendar(int month, PlanningSubject planning, QWidget *parent)
    : QCalendarWidget(parent), month_(month), planning_(planning)
{
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    setNavigationBarVisible(false);
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    QTextCharFormat weekend;
    weekend.setForeground(Weekend);
    setWeekdayTextFormat(Qt::Saturday, weekend);
    setWeekdayTextFormat(Qt::Sunday, weekend);
    keepMonthWhole(this);
    grid_ = findChild<QTableView *>();
    if (grid_)
        grid_->installEventFilter(this);
}

void PlanningCalendar::setYear(int year)
{
    const QDate first(year, month_, 1);
    setDateRange(first, QDate(year, month_, first.daysInMonth()));
    setCurrentPage(year, month_);
    setSelectedDate(first);
}

void PlanningCalendar::setMarks(const std::vector<DayMark> &marks)
{
    colours_.clear();
    for (const DayMark &m : marks) {
        if (colours_.contains(m.day))
            continue;
        const int grupo = shownGroup(marks, m.day);
        const MarkColour c = groupColour(grupo, planning_);
        if (c != MarkColour::None)
            colours_.insert(m.day, markColour(c));
    }
    updateCells();
}

QColor PlanningCalendar::dayColour(int day) const
{
    return colours_.value(day);
}

PlanningCalendar::CellLook PlanningCalendar::look(const QDate &date) const
{
    CellLook l;
    // Every cell paints its own background: the program's looks paint the grid's selected cell
    // in their selection colour underneath, which would mark a day no one picked.
    const QPalette &pal = grid_ ? grid_->palette() : palette();
    l.background = pal.color(QPalette::Base);
    const QColor ink = pal.color(QPalette::Text);
    // Fainter is nearer the background, on light looks and dark ones alike. Not the palette's
    // disabled text: the program's looks give it the ink of enabled text.
    const auto towardsBackground = [&](double t) {
        return QColor::fromRgbF(float(ink.redF() * (1 - t) + l.background.redF() * t),
                                float(ink.greenF() * (1 - t) + l.background.greenF() * t),
                                float(ink.blueF() * (1 - t) + l.background.blueF() * t));
    };
    if (date.month() != month_) {
        // The neighbouring months' days are not this calendar's: fainter than any of its own.
        l.text = towardsBackground(0.72);
        return l;
    }
    const QColor mark = colours_.value(date.day());
    if (mark.isValid())
        l.background = mark;
    else if (date == selectedDate() && hasFocus())
        // Only the day the user is on: the calendar keeps a selected day of its own even when
        // no one picked it.
        l.background = pal.color(QPalette::Highlight).lighter(160);
    l.text = ink;
    if (today_.isValid() && date < today_)
        l.text = towardsBackground(0.45);
    else if (date.dayOfWeek() >= 6)
        l.text = Weekend;
    if (mark.isValid()) {
        // A day with events stands out: white bold number on its colour.
        l.text = Qt::white;
        l.bold = true;
    }
    l.framed = date == today_;
    return l;
}

void PlanningCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    const CellLook l = look(date);
    painter->save();
    painter->fillRect(rect, l.background);
    if (l.bold) {
        QFont bold = painter->font();
        bold.setBold(true);
        painter->setFont(bold);
    }
    painter->setPen(l.text);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    if (l.framed) {
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

bool PlanningCalendar::eventFilter(QObject *watched, QEvent *e)
{
    // The month's grid takes the focus for the calendar: the picked day shows while it has it.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        updateCells();
    return QCalendarWidget::eventFilter(watched, e);
}

} // namespace ravelmon::service
