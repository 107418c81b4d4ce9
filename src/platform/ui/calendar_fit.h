#pragma once

class QCalendarWidget;

namespace ravelmon {

// Keeps a month calendar tall enough for all its weeks: its own measure leaves out what the
// program's look adds (taller month buttons, framed grid), so the last week was cut. Whenever
// the calendar's grid is laid out shorter than its rows, the calendar asks for the difference.
void keepMonthWhole(QCalendarWidget *calendar);

} // namespace ravelmon
