#include "input_edits.h"

#include <QApplication>
#include <algorithm>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/schema.h"
#include "platform/text_rules.h"
#include "platform/ui/calendar_fit.h"
#include "platform/ui/data_binder.h"

namespace ravelmon {

QGroupBox *datePeriodBox(MessageBox &msg, const QString &title, QWidget *parent, DateEdit *&desde, DateEdit *&hasta)
{
    auto *period = new QGroupBox(title, parent);
    auto *pl = new QHBoxLayout(period);
    desde = new DateEdit(msg, period, QStringLiteral("DesdeFecha"));
    hasta = new DateEdit(msg, period, QStringLiteral("HastaFecha"));
    pl->addWidget(new QLabel(QStringLiteral("Desde fecha "), period));
    pl->addWidget(desde);
    pl->addWidget(new QLabel(QStringLiteral("Hasta fecha "), period));
    pl->addWidget(hasta);
    return period;
}

namespace {
// Watches the whole program for the user's next key or button press, or a window closed, once.
class NextUserAction : public QObject {
public:
    NextUserAction(QObject *owner, std::function<void()> then) : QObject(owner), then_(std::move(then))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const auto t = e->type();
        // A window closed is one too: the title bar's close reaches the program as no key or
        // button of its own.
        const bool closing = t == QEvent::Close && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
                             && !(static_cast<QWidget *>(watched)->windowType() == Qt::Popup);
        if (then_ && (t == QEvent::KeyPress || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || closing)) {
            qApp->removeEventFilter(this);
            const auto then = std::move(then_);
            then_ = nullptr;
            then();
            deleteLater();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> then_;
};
} // namespace

void atNextUserAction(QObject *owner, std::function<void()> then)
{
    if (qApp)
        new NextUserAction(owner, std::move(then));
}

bool onlyLent(const QFocusEvent *e)
{
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}

void tellRefusedOnce(QWidget *box, MessageBox &msg, QString &told, const QString &refused, const QString &refusal)
{
    told = refused;
    msg.warning(refusal);
    atNextUserAction(box, [&told, said = refused] {
        if (told == said)
            told.clear();
    });
    if (box->isVisible() && box->isEnabled())
        box->setFocus(Qt::OtherFocusReason);
}

namespace {
// What a paste brings into date box `box` to be typed there: one line without the blanks around
// it, a date as people write it (digits, its parts split by "/", "-" or "."). None when there is
// nothing to paste (a beep), or when it is no date written so: refused through `msg`, naming
// the box (a beep without one).
std::optional<QString> dateToType(const QString &pasted, const QWidget *box, MessageBox *msg)
{
    static const QRegularExpression date(QStringLiteral("^\\d+([/.-]\\d*)*$"));
    const QString text = oneLineText(pasted).trimmed();
    if (date.match(text).hasMatch())
        return text;
    if (msg && !text.isEmpty())
        msg->warning(refusedIn(captionBeside(box), notADate(text)));
    else
        QApplication::beep();
    return std::nullopt;
}

} // namespace

DateEdit::DateEdit(MessageBox &msg, QWidget *parent, const QString &name) : DateEdit(parent, name)
{
    msg_ = &msg;
}

DateEdit::DateEdit(QWidget *parent, const QString &name) : QLineEdit(parent)
{
    setObjectName(name);
    setInputMask(DateInputMask);
    // Room for a whole date whatever the face.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 24);
}

// The mask leaves its blanks out of text(): 1/6/25 typed with its separators reads "1/6/25", as
// written, and a year half typed is a year of one or three digits, no date.
std::optional<QDate> DateEdit::date() const { return parseDate(text()); }

bool DateEdit::isEmpty() const { return isEmptyDateText(text()); }

QString DateEdit::dateText() const { return isEmpty() ? EmptyDateText : text(); }

void DateEdit::setDate(const QDate &d) { setText(d.isValid() ? formatDate(d) : QString()); }

QString DateEdit::refusal() const { return refusedIn(captionBeside(this), notADate(text())); }

void DateEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // The date as it will be read: 1/6/25 left is 01/06/2025. Not while the box only lends the
    // keyboard (its menu): shown anew, the typing would read as no longer typed.
    if (onlyLent(e))
        return;
    if (const auto d = date(); d && d->isValid() && text() != formatDate(*d))
        setDate(*d);
}

void DateEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
        pasteAsTyped(QGuiApplication::clipboard()->text());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DateEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The middle button pastes what is selected elsewhere, where the system keeps a selection.
    if (e->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
        pasteAsTyped(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void DateEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // Qt's menu, its "Pegar" the keys' paste: Qt's pastes at the cursor by the mask's reading,
    // which takes nothing there but from the box's start, and blanks a selection for a word.
    const QPointer<QMenu> menu = createStandardContextMenu();
    if (!menu)
        return;
    for (QAction *a : menu->actions())
        if (disconnect(a, SIGNAL(triggered()), this, SLOT(paste())))
            connect(a, &QAction::triggered, this, [this] {
                setFocus(Qt::OtherFocusReason);
                pasteAsTyped(QGuiApplication::clipboard()->text());
            });
    menu->exec(e->globalPos());
    delete menu.data();
    e->accept();
}

void DateEdit::dropEvent(QDropEvent *e)
{
    // A part of its own text moved within the box is not a paste.
    if (isReadOnly() || !e->mimeData()->hasText() || e->source() == this)
        return QLineEdit::dropEvent(e);
    e->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
    pasteAsTyped(e->mimeData()->text());
}

void DateEdit::pasteAsTyped(const QString &pasted)
{
    const std::optional<QString> text = dateToType(pasted, this, msg_);
    if (!text)
        return;
    // Typed over the whole box as keys are, the parts split as the mask splits them: read,
    // taken or refused as that typing is.
    QString typing = *text;
    typing.replace(QLatin1Char('-'), QLatin1Char('/')).replace(QLatin1Char('.'), QLatin1Char('/'));
    selectAll();
    insert(typing);
}

bool datesTaken(MessageBox &msg, std::initializer_list<DateEdit *> boxes)
{
    for (DateEdit *box : boxes)
        if (box->isBad()) {
            msg.warning(box->refusal());
            if (box->isVisible() && box->isEnabled())
                box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    return true;
}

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

CalendarDateEdit::CalendarDateEdit(MessageBox &msg, QWidget *parent, const QString &name) : QDateEdit(parent), msg_(msg)
{
    setObjectName(name);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    // The steps of the arrow keys, the wheel and the menu stop where typing does.
    setDateRange(FirstTypedDate, LastTypedDate);
    // A text dropped is pasted (dropEvent): Qt's box takes none.
    setAcceptDrops(true);
    if (QCalendarWidget *calendar = calendarWidget()) {
        calendar->setFirstDayOfWeek(Qt::Monday);
        keepMonthWhole(calendar);
        // The popup is the calendar's window: placed by Qt from a size the month outgrows.
        calendar->window()->installEventFilter(this);
    }
    // A click lands on the box's text, not on the box.
    lineEdit()->installEventFilter(this);
    // A whole date put in at once other than typed or pasted (an undo of the box's text) that the
    // box does not take is a typing, said when it ends; Qt would put it back unsaid.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        if (typed_.isEmpty() && !isRefused() && wholeButNotTaken(text))
            takeAsTyping(text);
    });
}

void CalendarDateEdit::takeAsTyping(const QString &text)
{
    before_ = date();
    start_ = typed_ = text;
    next_ = int(text.size());
    refused_.clear();
    told_.clear();
}

namespace {
// The parts of "dd/MM/yyyy": where each begins and how many digits it holds.
struct DatePart {
    int at, size;
};
constexpr DatePart Day{0, 2}, Month{3, 2}, Year{6, 4};

QString digitsOf(const QString &typed, DatePart p)
{
    QString d;
    for (int i = p.at; i < p.at + p.size; ++i)
        if (typed.at(i).isDigit())
            d += typed.at(i);
    return d;
}
} // namespace

bool CalendarDateEdit::showsTyping(const QString &text) const
{
    return (!typed_.isEmpty() && text == typed_) || (!refused_.isEmpty() && text == refused_);
}

bool CalendarDateEdit::wholeButNotTaken(const QString &text) const
{
    static const QRegularExpression whole(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    if (!whole.match(text).hasMatch())
        return false;
    const QDate d(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
    return !takes(d);
}

QValidator::State CalendarDateEdit::validate(QString &input, int &pos) const
{
    // Shown as typed: Qt's reading would put a day past the month's end back to its last day.
    // So is a whole date put in otherwise (pasted from the box's menu, dropped) that the box
    // does not take: the typing it is says so when it ends.
    if (showsTyping(input) || wholeButNotTaken(input))
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void CalendarDateEdit::fixup(QString &input) const
{
    if (!showsTyping(input) && !wholeButNotTaken(input))
        QDateEdit::fixup(input);
}

bool CalendarDateEdit::isRefused() const { return !refused_.isEmpty() && lineEdit()->text() == refused_; }

bool CalendarDateEdit::commitTyping() { return settleTyping(Tell::Now); }

void CalendarDateEdit::focusInEvent(QFocusEvent *e)
{
    // Back from a message or another window: the typing goes on where it was.
    const QString shown = lineEdit()->text();
    const bool keep = !typed_.isEmpty() || isRefused();
    QDateEdit::focusInEvent(e);
    if (keep && lineEdit()->text() != shown) {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(shown);
    }
}

void CalendarDateEdit::focusOutEvent(QFocusEvent *e)
{
    const bool leaving = !onlyLent(e);
    const bool taken = !leaving || settleTyping(Tell::AfterLeaving);
    // Qt writes the date it holds over what the box shows as it goes: not over the user's typing.
    const QString shown = lineEdit()->text();
    const bool keep = !typed_.isEmpty() || isRefused();
    QDateEdit::focusOutEvent(e);
    if (keep && lineEdit()->text() != shown) {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(shown);
    }
    if (!taken && isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void CalendarDateEdit::keyPressEvent(QKeyEvent *e)
{
    const QString text = e->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (digit && !isReadOnly()) {
        typeDigit(text.at(0));
        return;
    }
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
        pasteAsTyped(QGuiApplication::clipboard()->text());
        return;
    }
    // Within a typing, the keys that shape it: a separator ends the part being typed (15/06/25,
    // 1-6-25), Backspace takes back the last digit; any other character is none of a date. Qt's
    // own handling would end the typing there, its parts still to type taken from the date held.
    if (!typed_.isEmpty() && !isReadOnly() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (text.size() == 1 && (text.at(0) == u'/' || text.at(0) == u'-' || text.at(0) == u'.')) {
            endPart();
            return;
        }
        if (e->key() == Qt::Key_Backspace) {
            takeBackDigit();
            return;
        }
        if (text.size() == 1 && text.at(0).isPrint()) {
            QApplication::beep();
            return;
        }
    }
    if (e->key() == Qt::Key_Escape && (!typed_.isEmpty() || isRefused())) {
        // The typing undone; a second Escape goes on to the window.
        showHeld();
        return;
    }
    if (e->key() == Qt::Key_Shift)
        return QDateEdit::keyPressEvent(e);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter ends the typing as leaving does: the window's button it presses says a refusal.
    settleTyping(enter ? Tell::AfterLeaving : Tell::NotYet);
    // Qt reads the text again as the cursor moves: a refusal stays as typed, to be put right.
    const bool moves = e->key() == Qt::Key_Home || e->key() == Qt::Key_End || e->key() == Qt::Key_Left
                       || e->key() == Qt::Key_Right;
    const QString shown = lineEdit()->text();
    const bool keep = (enter || moves) && isRefused();
    QDateEdit::keyPressEvent(e);
    if (keep && lineEdit()->text() != shown) {
        const int at = lineEdit()->cursorPosition();
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(shown);
        lineEdit()->setCursorPosition(at);
    }
}

bool CalendarDateEdit::focusNextPrevChild(bool next)
{
    // Typed digits pass Qt's own sections by: Tab after typing ends the date and goes on to
    // the next box, as people type a date and move on, never into the month or year just typed.
    // A date refused keeps the cursor in the box.
    if (!typed_.isEmpty() || isRefused()) {
        if (!settleTyping(Tell::AfterLeaving))
            return true;
        return QWidget::focusNextPrevChild(next);
    }
    return QDateEdit::focusNextPrevChild(next);
}

void CalendarDateEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // The box's menu, as Qt makes it, but its paste is the keys' one: Qt's pastes into the text
    // by its own reading, which keeps the date held unsaid for what it does not read (a blank
    // around the date, a line end, 18-06-2025, a paste not over the whole date).
    const QPointer<QMenu> menu = lineEdit()->createStandardContextMenu();
    if (!menu)
        return;
    for (QAction *a : menu->actions())
        if (disconnect(a, SIGNAL(triggered()), lineEdit(), SLOT(paste())))
            connect(a, &QAction::triggered, this, [this] {
                setFocus(Qt::OtherFocusReason);
                pasteAsTyped(QGuiApplication::clipboard()->text());
            });
    menu->addSeparator();
    const StepEnabled steps = stepEnabled();
    QAction *up = menu->addAction(QAbstractSpinBox::tr("&Step up"));
    up->setEnabled(steps & StepUpEnabled);
    QAction *down = menu->addAction(QAbstractSpinBox::tr("Step &down"));
    down->setEnabled(steps & StepDownEnabled);
    const QPointer<CalendarDateEdit> self = this;
    const QAction *chosen = menu->exec(e->reason() == QContextMenuEvent::Mouse ? e->globalPos()
                                                                               : mapToGlobal(QPoint(width() / 2, height() / 2)));
    if (self && chosen && (chosen == up || chosen == down))
        stepBy(chosen == up ? 1 : -1);
    delete menu.data();
    e->accept();
}

void CalendarDateEdit::dragEnterEvent(QDragEnterEvent *e)
{
    if (!isReadOnly() && e->mimeData()->hasText())
        e->acceptProposedAction();
}

void CalendarDateEdit::dragMoveEvent(QDragMoveEvent *e)
{
    if (!isReadOnly() && e->mimeData()->hasText())
        e->acceptProposedAction();
}

void CalendarDateEdit::dropEvent(QDropEvent *e)
{
    if (isReadOnly() || !e->mimeData()->hasText())
        return;
    e->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
    pasteAsTyped(e->mimeData()->text());
}

void CalendarDateEdit::typeDigit(QChar digit)
{
    QLineEdit *edit = lineEdit();
    if (typed_.isEmpty()) {
        // The part under the cursor (the day when the whole text is selected) gives way; a
        // refusal being put right keeps the rest as typed.
        const bool all = edit->hasSelectedText() && edit->selectedText() == edit->text();
        const Section s = all ? DaySection : currentSection();
        const DatePart p = s == YearSection ? Year : s == MonthSection ? Month : Day;
        before_ = date();
        start_ = edit->text().leftJustified(10, QLatin1Char(' '), true);
        typed_ = start_;
        typed_.replace(p.at, p.size, QString(p.size, QLatin1Char(' ')));
        next_ = p.at;
        refused_.clear();
        told_.clear();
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
    showTyping();
}

void CalendarDateEdit::pasteAsTyped(const QString &pasted)
{
    const std::optional<QString> text = dateToType(pasted, this, &msg_);
    if (!text)
        return;
    // A typing under way gives way to the date pasted, typed over the whole box.
    if (!typed_.isEmpty()) {
        if (date() != before_) {
            const QSignalBlocker quiet(lineEdit());
            setDate(before_);
        }
        typed_.clear();
    }
    lineEdit()->selectAll();
    for (const QChar c : *text) {
        if (c.isDigit())
            typeDigit(c);
        else if ((c == u'/' || c == u'-' || c == u'.') && !typed_.isEmpty())
            endPart();
    }
}

void CalendarDateEdit::endPart()
{
    // After a part that handed on by itself (15, then /), the separator is the one passed.
    for (const DatePart p : {Month, Year})
        if (next_ == p.at && digitsOf(typed_, p).isEmpty())
            return;
    if (next_ >= Year.at) {
        QApplication::beep();
        return;
    }
    // The part ends with what was typed of it (1 is 01); the next digit starts the next one.
    const DatePart p = next_ < Month.at ? Day : Month;
    const DatePart following = next_ < Month.at ? Month : Year;
    typed_.replace(p.at, p.size, digitsOf(typed_, p).rightJustified(p.size, QLatin1Char('0')));
    next_ = following.at;
    typed_.replace(following.at, following.size, QString(following.size, QLatin1Char(' ')));
    showTyping();
}

void CalendarDateEdit::takeBackDigit()
{
    // From the start of a part, back over the separator into the part before.
    if (next_ == Month.at || next_ == Year.at)
        --next_;
    if (next_ <= 0) {
        QApplication::beep();
        return;
    }
    typed_[--next_] = QLatin1Char(' ');
    showTyping();
}

void CalendarDateEdit::showTyping()
{
    QLineEdit *edit = lineEdit();
    QString text;
    if (const auto d = typedDate(false, &text); d && takes(*d) && *d != date()) {
        const QSignalBlocker quiet(edit);
        setDate(*d);
    }
    // Shown as typed, blanks and all, until the typing ends.
    const QSignalBlocker quiet(edit);
    edit->setText(typed_);
    edit->setCursorPosition(next_);
}

std::optional<QDate> CalendarDateEdit::typedDate(bool settled, QString *text) const
{
    // A part not typed is what the box showed: the date held, or a refusal being put right.
    const auto part = [this](DatePart p) {
        const QString typed = digitsOf(typed_, p);
        return typed.isEmpty() ? digitsOf(start_, p) : typed;
    };
    const QString dayDigits = part(Day), monthDigits = part(Month);
    QString yearDigits = part(Year);
    // Two digits may be the start of four until the typing ends.
    if (!settled && yearDigits.size() != 4)
        yearDigits = QString::number(before_.year());
    else if (yearDigits.size() == 2)
        yearDigits = QString::number(yearOfTwoDigits(yearDigits.toInt()));
    const int day = dayDigits.toInt(), month = monthDigits.toInt(), year = yearDigits.toInt();
    *text = QStringLiteral("%1/%2/%3").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(yearDigits);
    if (yearDigits.size() != 4 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

bool CalendarDateEdit::takes(const QDate &d) const
{
    return d.isValid() && isTypedDateInRange(d) && d >= minimumDate() && d <= maximumDate();
}

bool CalendarDateEdit::settleTyping(Tell tell)
{
    if (!typed_.isEmpty()) {
        QString text;
        const std::optional<QDate> d = typedDate(true, &text);
        typed_.clear();
        if (d && takes(*d)) {
            setDate(*d);
            // The text shows the date held, whether it changed or not.
            lineEdit()->setText(textFromDateTime(QDateTime(date(), QTime())));
            return true;
        }
        // Refused: the date held before the typing stays, the typing shows.
        if (date() != before_)
            setDate(before_);
        refused_ = text.leftJustified(10, QLatin1Char(' '));
        // A date of the program's range the box does not take says the box's own.
        refusal_ = refusedIn(captionBeside(this), d && isTypedDateInRange(*d)
                                                      ? dateOutOfRange(text, std::max(minimumDate(), FirstTypedDate),
                                                                       std::min(maximumDate(), LastTypedDate))
                                                      : notADate(text));
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(refused_);
        lineEdit()->setCursorPosition(int(text.size()));
    }
    if (!isRefused())
        return true;
    if (tell == Tell::Now) {
        if (!telling_ && told_ != refused_)
            tellRefused();
    } else if (tell == Tell::AfterLeaving) {
        QTimer::singleShot(0, this, [this, refused = refused_] {
            // Not when the action the leave was part of said it (a click on a button that
            // reads the box), nor while it is on screen.
            if (told_ != refused && !telling_ && isRefused() && refused_ == refused)
                tellRefused();
        });
    }
    return false;
}

void CalendarDateEdit::tellRefused()
{
    told_ = refused_;
    telling_ = true;
    msg_.warning(refusal_);
    telling_ = false;
    // Said for this action only: the next one says it again.
    atNextUserAction(this, [this, told = told_] {
        if (told_ == told)
            told_.clear();
    });
    if (isRefused() && isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void CalendarDateEdit::showHeld()
{
    if (!typed_.isEmpty() && date() != before_)
        setDate(before_);
    typed_.clear();
    refused_.clear();
    lineEdit()->setText(textFromDateTime(QDateTime(date(), QTime())));
}

bool CalendarDateEdit::eventFilter(QObject *watched, QEvent *e)
{
    // A click in the box or the calendar opened ends the typing; a refusal is said on leaving.
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress)
        settleTyping(Tell::NotYet);
    if (calendarWidget() && watched == calendarWidget()->window() && e->type() == QEvent::Show)
        settleTyping(Tell::NotYet);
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

namespace {
// Where an amount box keeps the text whose single dot its keys typed as the thousands' dot.
const char *const ThousandsDotTyped = "thousandsDotTyped";

// The keys of an amount box (makeAmountBox).
class AmountKeys : public QObject {
public:
    AmountKeys(QLineEdit *edit, NumberKind kind) : QObject(edit), edit_(edit), kind_(kind)
    {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            // Any other change of the text (a paste, a record shown, a key elsewhere) ends the
            // thousands' dot typed; one that takes the dot key's comma away ends that too.
            if (edit_->property(ThousandsDotTyped).toString() != text)
                edit_->setProperty(ThousandsDotTyped, QVariant());
            if (!afterDot(text))
                dotAfter_.reset();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != edit_ || e->type() != QEvent::KeyPress || edit_->isReadOnly())
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        // A paste is no typing: its comma stays a comma.
        if (k->matches(QKeySequence::Paste))
            dotAfter_.reset();
        const QString typed = k->text();
        if (typed.size() != 1 || !typed.at(0).isPrint() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const QChar c = typed.at(0);
        if (c == u'-')
            return false;
        if (c.isDigit())
            return typeDigit(c);
        if (c == u'.' || c == u',')
            typeSeparator(c);
        else
            QApplication::beep();
        return true;
    }

private:
    bool atEnd() const { return !edit_->hasSelectedText() && edit_->cursorPosition() == edit_->text().size(); }

    void typeSeparator(QChar key)
    {
        const QString text = edit_->text();
        QString left = text;
        if (edit_->hasSelectedText())
            left.remove(edit_->selectionStart(), edit_->selectedText().size());
        // The decimal key, where no separator stands yet.
        if (key == u'.' && !left.contains(u',') && !left.contains(u'.')) {
            dotAfter_ = atEnd() ? std::optional<QString>(text) : std::nullopt;
            edit_->insert(QStringLiteral(","));
            return;
        }
        // A comma followed by three digits and then a separator: it was the thousands' dot
        // (1,234 then "," or "."), in a box of amounts and counters.
        static const QRegularExpression thousands(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{3}$"));
        if (kind_ == NumberKind::Amount && atEnd() && thousands.match(text).hasMatch()) {
            edit_->setSelection(int(text.indexOf(u',')), 1);
            edit_->insert(QStringLiteral("."));
            edit_->end(false);
        }
        edit_->insert(QString(key));
    }

    // The digits typed after the dot key's comma and the separator they follow (the comma, or
    // the dot it became): none when the text is no longer so.
    std::optional<std::pair<QChar, QString>> afterDot(const QString &text) const
    {
        if (!dotAfter_ || !text.startsWith(*dotAfter_) || text.size() <= dotAfter_->size())
            return std::nullopt;
        const QChar separator = text.at(dotAfter_->size());
        const QString digits = text.mid(dotAfter_->size() + 1);
        static const QRegularExpression allDigits(QStringLiteral("^\\d*$"));
        if ((separator != u',' && separator != u'.') || !allDigits.match(digits).hasMatch())
            return std::nullopt;
        return std::pair{separator, digits};
    }

    // A digit typed after the dot key's comma in a box of amounts and counters: the third makes it
    // the thousands' dot (25.000 is twenty-five thousand, shown and read so), a fourth the comma
    // again (1,2345). A rate or a coordinate has three decimals as well as any others.
    bool typeDigit(QChar digit)
    {
        if (kind_ != NumberKind::Amount)
            return false;
        const auto typed = atEnd() ? afterDot(edit_->text()) : std::nullopt;
        static const QRegularExpression thousandsHead(QStringLiteral("^-?[1-9]\\d{0,2}$"));
        if (!typed || !thousandsHead.match(*dotAfter_).hasMatch())
            return false;
        const auto &[separator, digits] = *typed;
        const QString head = *dotAfter_;
        if (digits.size() == 2) {
            // Marked before it shows, so whatever reads it as it changes reads it so.
            const QString thousands = head + u'.' + digits + digit;
            edit_->setProperty(ThousandsDotTyped, thousands);
            edit_->selectAll();
            edit_->insert(thousands);
            return true;
        }
        if (digits.size() == 3 && separator == u'.') {
            edit_->selectAll();
            edit_->insert(head + u',' + digits + digit);
            return true;
        }
        return false;
    }

    QLineEdit *edit_;
    const NumberKind kind_;
    // What the box held before its dot key typed the decimal comma at its end.
    std::optional<QString> dotAfter_;
};
} // namespace

void makeAmountBox(QLineEdit *edit, NumberKind kind)
{
    edit->setAlignment(Qt::AlignRight);
    edit->setProperty("amountBox", true);
    edit->setProperty("numberKind", int(kind));
    new AmountKeys(edit, kind);
}

bool thousandsDotTyped(const QLineEdit *box)
{
    return !box->text().isEmpty() && box->property(ThousandsDotTyped).toString() == box->text();
}

std::optional<QVariant> amountInBox(const QLineEdit *box, const Column &c, QString *fault)
{
    return typedAmount(c, box->text(), fault, thousandsDotTyped(box));
}

NumberEdit::NumberEdit(MessageBox &msg, const Column &c, QWidget *parent, const QString &name)
    : QLineEdit(parent), msg_(msg), column_(c)
{
    setObjectName(name);
    makeAmountBox(this, c.numberKind());
    setText(textOf(held_));
}

QString NumberEdit::textOf(const QVariant &v) const
{
    // An amount as it is typed ("1234,50"; none is 0,00), another number written out.
    if (column_.type == ColType::Money)
        return Money::fromDb(v).toEditText();
    return counterText(v);
}

void NumberEdit::setValue(const QVariant &v)
{
    held_ = v;
    refused_.clear();
    setText(textOf(v));
}

QVariant NumberEdit::value() const
{
    QString fault;
    const std::optional<QVariant> v = amountInBox(this, column_, &fault);
    return v ? *v : held_;
}

bool NumberEdit::commitTyping() { return settle(Tell::Now); }

bool NumberEdit::settle(Tell tell)
{
    // Read again unless it shows the refusal standing.
    if (refused_.isEmpty() || text() != refused_) {
        QString fault;
        if (const std::optional<QVariant> v = amountInBox(this, column_, &fault)) {
            // Shown as read.
            if (text() != textOf(*v))
                setValue(*v);
            held_ = *v;
            return true;
        }
        refused_ = text();
        refusal_ = amountRefusal(captionBeside(this), fault);
        told_.clear();
    }
    if (tell == Tell::Now) {
        if (told_ != refused_)
            tellRefused();
    } else {
        QTimer::singleShot(0, this, [this, refused = refused_] {
            // Not when the action the leave was part of said it, nor once put right.
            if (told_ != refused && refused_ == refused && text() == refused)
                tellRefused();
        });
    }
    return false;
}

void NumberEdit::tellRefused() { tellRefusedOnce(this, msg_, told_, refused_, refusal_); }

void NumberEdit::focusOutEvent(QFocusEvent *e)
{
    // Not when the window only lends the keyboard (a message, a list).
    const bool refused = !onlyLent(e) && !settle(Tell::AfterLeaving);
    QLineEdit::focusOutEvent(e);
    if (refused && isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void NumberEdit::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Escape) && (isModified() || !refused_.isEmpty())) {
        // The typing undone; a second Escape goes on to the window.
        setValue(held_);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        settle(Tell::AfterLeaving);
    QLineEdit::keyPressEvent(e);
}

Column wholeNumber(qint64 least, qint64 most, const QString &kind)
{
    Column c{QString(), ColType::Integer};
    c.limits = NumberLimits{double(least), double(most), kind};
    return c;
}

namespace {
// What a MoneyEdit holds: an amount, as a money column does.
const Column &moneyColumn()
{
    static const Column c{QString(), ColType::Money};
    return c;
}
} // namespace

MoneyEdit::MoneyEdit(MessageBox &msg, QWidget *parent, const QString &name) : NumberEdit(msg, moneyColumn(), parent, name) {}

void MoneyEdit::setMoney(const Money &m) { setValue(QVariant::fromValue(m)); }

Money MoneyEdit::money() const { return Money::fromDb(value()); }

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
