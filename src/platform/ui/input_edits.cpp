#include "input_edits.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>

#include "platform/dates.h"
#include "platform/ui/calendar_fit.h"

namespace ravelmon {

QGroupBox *datePeriodBox(const QString &title, QWidget *parent, DateEdit *&desde, DateEdit *&hasta)
{
    auto *period = new QGroupBox(title, parent);
    auto *pl = new QHBoxLayout(period);
    desde = new DateEdit(period, QStringLiteral("DesdeFecha"));
    hasta = new DateEdit(period, QStringLiteral("HastaFecha"));
    pl->addWidget(new QLabel(QStringLiteral("Desde fecha "), period));
    pl->addWidget(desde);
    pl->addWidget(new QLabel(QStringLiteral("Hasta fecha "), period));
    pl->addWidget(hasta);
    return period;
}

DateEdit::DateEdit(QWidget *parent, const QString &name) : QLineEdit(parent)
{
    setObjectName(name);
    setInputMask(DateInputMask);
    // Room for a whole date whatever the face.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 24);
}

std::optional<QDate> DateEdit::date() const
{
    const QString t = text();
    if (isEmptyDateText(t))
        return QDate();
    // The mask leaves blanks out of text(): a half-typed date has fewer digits than a whole
    // one, whose year is four digits or two (15/06/25 is 2025, as the other date readings).
    QString digits = t;
    digits.remove('/');
    if ((digits.size() != 8 && digits.size() != 6) || t.size() != digits.size() + 2)
        return std::nullopt;
    return parseDate(t);
}

bool DateEdit::isEmpty() const { return isEmptyDateText(text()); }

QString DateEdit::dateText() const { return isEmpty() ? EmptyDateText : text(); }

void DateEdit::setDate(const QDate &d) { setText(d.isValid() ? formatDate(d) : QString()); }

TimeEdit::TimeEdit(QWidget *parent, const QString &name) : QLineEdit(parent)
{
    setObjectName(name);
    setInputMask(TimeInputMask);
    // Room for an hour, and no more: a row does not stretch it across the window.
    const int room = fontMetrics().horizontalAdvance(QStringLiteral("00:00:000")) + 24;
    setMinimumWidth(room);
    setMaximumWidth(room);
}

std::optional<QTime> TimeEdit::time() const { return parseTypedTime(text()); }

bool TimeEdit::isEmpty() const
{
    const auto t = time();
    return t && !t->isValid();
}

void TimeEdit::setTime(const QTime &t) { setText(formatTime(t)); }

CalendarDateEdit::CalendarDateEdit(QWidget *parent, const QString &name) : QDateEdit(parent)
{
    setObjectName(name);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    if (QCalendarWidget *calendar = calendarWidget()) {
        calendar->setFirstDayOfWeek(Qt::Monday);
        keepMonthWhole(calendar);
        // The popup is the calendar's window: placed by Qt from a size the month outgrows.
        calendar->window()->installEventFilter(this);
    }
    // A click lands on the box's text, not on the box.
    lineEdit()->installEventFilter(this);
}

namespace {
// The parts of "dd/MM/yyyy": where each begins and how many digits it holds.
struct DatePart {
    int at, size;
};
constexpr DatePart Day{0, 2}, Month{3, 2}, Year{6, 4};

int digitsOf(const QString &typed, DatePart p, int *count)
{
    QString d;
    for (int i = p.at; i < p.at + p.size; ++i)
        if (typed.at(i).isDigit())
            d += typed.at(i);
    *count = int(d.size());
    return d.toInt();
}
} // namespace

void CalendarDateEdit::focusInEvent(QFocusEvent *e)
{
    settleTyping();
    QDateEdit::focusInEvent(e);
}

void CalendarDateEdit::focusOutEvent(QFocusEvent *e)
{
    settleTyping();
    QDateEdit::focusOutEvent(e);
}

void CalendarDateEdit::keyPressEvent(QKeyEvent *e)
{
    const QString text = e->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (digit && !isReadOnly()) {
        typeDigit(text.at(0));
        return;
    }
    if (e->key() != Qt::Key_Shift)
        settleTyping();
    QDateEdit::keyPressEvent(e);
}

bool CalendarDateEdit::focusNextPrevChild(bool next)
{
    // Typed digits pass Qt's own sections by: Tab after typing ends the date and goes on to
    // the next box, as people type a date and move on, never into the month or year just typed.
    if (!typed_.isEmpty()) {
        settleTyping();
        return QWidget::focusNextPrevChild(next);
    }
    return QDateEdit::focusNextPrevChild(next);
}

void CalendarDateEdit::typeDigit(QChar digit)
{
    QLineEdit *edit = lineEdit();
    if (typed_.isEmpty()) {
        // The part under the cursor (the day when the whole text is selected) gives way.
        const bool all = edit->hasSelectedText() && edit->selectedText() == edit->text();
        const Section s = all ? DaySection : currentSection();
        const DatePart p = s == YearSection ? Year : s == MonthSection ? Month : Day;
        before_ = date();
        typed_ = edit->text();
        typed_.replace(p.at, p.size, QString(p.size, QLatin1Char(' ')));
        next_ = p.at;
    }
    if (next_ >= typed_.size()) {
        QApplication::beep();
        return;
    }
    typed_[next_++] = digit;
    // A day from 4 or a month from 2 has no second digit: the part is full.
    const int v = digit.digitValue();
    if ((next_ == Day.at + 1 && v > 3) || (next_ == Month.at + 1 && v > 1)) {
        typed_[next_ - 1] = QLatin1Char('0');
        typed_[next_++] = digit;
    }
    // A full part hands on to the next, which the next digit starts anew.
    for (const DatePart p : {Month, Year})
        if (next_ == p.at - 1) {
            next_ = p.at;
            typed_.replace(p.at, p.size, QString(p.size, QLatin1Char(' ')));
        }
    bool exact = false;
    const QDate d = typedDate(false, &exact);
    if (exact && d != date()) {
        const QSignalBlocker quiet(edit);
        setDate(d);
    }
    // Shown as typed, blanks and all, until the typing ends.
    const QSignalBlocker quiet(edit);
    edit->setText(typed_);
    edit->setCursorPosition(next_);
}

QDate CalendarDateEdit::typedDate(bool settled, bool *exact) const
{
    int n = 0;
    int day = digitsOf(typed_, Day, &n);
    if (n == 0)
        day = before_.day();
    int month = digitsOf(typed_, Month, &n);
    if (n == 0)
        month = before_.month();
    int year = digitsOf(typed_, Year, &n);
    // Two digits may be the start of four until the typing ends.
    if (n == 2 && settled)
        year += 2000;
    else if (n != 4)
        year = before_.year();
    *exact = QDate::isValid(year, month, day);
    if (*exact)
        return QDate(year, month, day);
    if (month < 1 || month > 12 || day < 1)
        return before_;
    return QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth()));
}

void CalendarDateEdit::settleTyping()
{
    if (typed_.isEmpty())
        return;
    bool exact = false;
    const QDate d = typedDate(true, &exact);
    typed_.clear();
    setDate(d);
    // Not a date, or one outside the box's range: the nearest one, with a beep.
    if (!exact || date() != d)
        QApplication::beep();
    // The text shows the date held, whether it changed or not.
    lineEdit()->setText(textFromDateTime(QDateTime(date(), QTime())));
}

bool CalendarDateEdit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress)
        settleTyping();
    if (calendarWidget() && watched == calendarWidget()->window() && e->type() == QEvent::Show)
        settleTyping();
    if (calendarWidget() && watched == calendarWidget()->window() && (e->type() == QEvent::Show || e->type() == QEvent::Resize))
        keepCalendarOnScreen();
    return QDateEdit::eventFilter(watched, e);
}

void CalendarDateEdit::keepCalendarOnScreen()
{
    QWidget *popup = calendarWidget()->window();
    QScreen *screen = this->screen();
    if (!popup || !screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect g = popup->frameGeometry();
    if (g.bottom() > room.bottom()) {
        // Above the box, as a list box opens when the screen ends under it.
        const int above = mapToGlobal(QPoint(0, 0)).y() - g.height();
        g.moveTop(above >= room.top() ? above : room.bottom() - g.height() + 1);
    }
    g.moveLeft(std::clamp(g.left(), room.left(), std::max(room.left(), room.right() - g.width() + 1)));
    if (g.topLeft() != popup->frameGeometry().topLeft())
        popup->move(g.topLeft());
}

MoneyEdit::MoneyEdit(QWidget *parent, const QString &name) : QLineEdit(parent)
{
    setObjectName(name);
    setAlignment(Qt::AlignRight);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?[\\d.]*(,\\d{0,4})?$")), this));
    setText(Money().toEditText());
}

Money MoneyEdit::money() const
{
    const auto m = Money::parse(text());
    return m ? *m : Money();
}

void MoneyEdit::setMoney(const Money &m) { setText(m.toEditText()); }

LookupCombo::LookupCombo(QWidget *parent, const QString &name, bool editable) : QComboBox(parent)
{
    setObjectName(name);
    setEditable(editable);
    if (editable) {
        setInsertPolicy(QComboBox::NoInsert);
        completer()->setCompletionMode(QCompleter::PopupCompletion);
        completer()->setFilterMode(Qt::MatchContains);
        completer()->setCaseSensitivity(Qt::CaseInsensitive);
    }
}

void LookupCombo::setItems(const QStringList &items)
{
    all_ = items;
    setFilter({});
}

void LookupCombo::setFilter(const QString &text)
{
    const QString was = currentText();
    const QSignalBlocker block(this);
    clear();
    for (const QString &item : all_)
        if (text.isEmpty() || item.contains(text, Qt::CaseInsensitive))
            addItem(item);
    setCurrentIndex(std::max(0, findText(was)));
}

} // namespace ravelmon
