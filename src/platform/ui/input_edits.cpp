#include "input_edits.h"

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
    // The mask leaves blanks out of text(): a half-typed date has fewer than eight digits.
    QString digits = t;
    digits.remove('/');
    if (digits.size() != 8)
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

void CalendarDateEdit::focusInEvent(QFocusEvent *e)
{
    typing_ = NoSection;
    QDateEdit::focusInEvent(e);
}

void CalendarDateEdit::keyPressEvent(QKeyEvent *e)
{
    const QString typed = e->text();
    if (!typed.isEmpty() && typed.at(0).isDigit() && currentSection() != NoSection) {
        // Typed over, as in a masked box: the part under the cursor gives way to the first
        // digit, then takes the next ones and hands on to the next part when full.
        if (currentSection() != typing_)
            setSelectedSection(currentSection());
        QDateEdit::keyPressEvent(e);
        typing_ = currentSection();
        return;
    }
    if (e->key() != Qt::Key_Shift)
        typing_ = NoSection;
    QDateEdit::keyPressEvent(e);
}

bool CalendarDateEdit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress)
        typing_ = NoSection;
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
