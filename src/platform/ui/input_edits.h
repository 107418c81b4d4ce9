#pragma once

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QTime>
#include <QLineEdit>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>

class QGroupBox;

namespace ravelmon {
class MessageBox;
}

#include "platform/money.h"
#include "platform/schema.h"

namespace ravelmon {

// The mask every typed date uses: dd/mm/yyyy, blanks shown as spaces ("  /  /    ").
inline const QString DateInputMask = QStringLiteral("99/99/9999; ");

// The mask every typed hour uses: hh:mm:ss, blanks shown as spaces ("  :  :  ").
inline const QString TimeInputMask = QStringLiteral("99:99:99; ");

// Runs `then` at the user's next action anywhere in the program (a key or a mouse button
// pressed), unless `owner` is gone first. A refusal said is not said again by the rest of the
// action that met it (a save that also leaves the box, a record saved that reloads its details).
void atNextUserAction(QObject *owner, std::function<void()> then);

// Whether a box losing the keyboard only lends it for a while (a message, a list, another
// program): the user has not left the box.
bool onlyLent(const QFocusEvent *e);

// Says `refusal` of the typing `refused` through `msg` and keeps it in `told` (a member of `box`)
// until the user's next action, so the rest of the action says nothing more; `box` takes the
// keyboard back to be put right.
void tellRefusedOnce(QWidget *box, MessageBox &msg, QString &told, const QString &refused, const QString &refusal);

// A date typed dd/mm/yyyy, dd/mm/yy or with its separators (1/6/25): the one typed date box of
// the program, in the filters and bound to every date field of a record (DataBinder), read as
// parseDate reads. Three states apart: empty, a date, or not a date (half typed, impossible
// as 31/02, or outside the typed range) so the caller can refuse with its message. A date left
// shows as it is read (1/6/25 is 01/06/2025). A paste (the keys, the menu's "Pegar", a text
// dropped) is typed over the whole box wherever the cursor stands, its parts split by "/", "-"
// or "."; what is no date written so (a word, an amount) is refused at once through `msg`,
// naming the box, which keeps what it held: a paste never empties it.
class DateEdit : public QLineEdit {
public:
    DateEdit(MessageBox &msg, QWidget *parent = nullptr, const QString &name = {});
    // A grid's cell editor, whose grid says what it refuses: a paste refused only beeps.
    explicit DateEdit(QWidget *parent = nullptr, const QString &name = {});
    // nullopt when the text is not a date; an invalid QDate when it is empty.
    std::optional<QDate> date() const;
    bool isEmpty() const;
    bool isBad() const { return !date(); }
    // The text as typed, or the empty mask text when nothing is typed.
    QString dateText() const;
    void setDate(const QDate &d);
    // What the box holds refused, naming the box by the caption beside it and quoting the text.
    QString refusal() const;

protected:
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void pasteAsTyped(const QString &pasted);
    MessageBox *msg_ = nullptr;
};

// Reads the date boxes a window acts on (a filter's period, a date to work with) before it
// acts: false when one holds no date, said once (the first such box, by its refusal) with the
// cursor put in it. An empty box is none and passes.
bool datesTaken(MessageBox &msg, std::initializer_list<DateEdit *> boxes);

// An hour typed hh:mm:ss: the one hour box of the program (a bound hour field gets the same
// mask and the same reading). What is half typed is completed as people type it (1000 is
// 10:00:00) or is not an hour, for the caller to refuse with its message: never replaced.
class TimeEdit : public QLineEdit {
public:
    explicit TimeEdit(QWidget *parent = nullptr, const QString &name = {});
    // nullopt when the text is not an hour; an invalid QTime when it is empty.
    std::optional<QTime> time() const;
    bool isEmpty() const;
    void setTime(const QTime &t);
};

// A date with a calendar to pick it from: every date box of the program that is not a typed
// filter (DateEdit) is one of these. Digits typed into it go where the user is, as in the masked
// date boxes: the part under the cursor gives way to the first digit, takes the next ones and
// hands on to the next part when full, or at a separator typed ("/", "-" or "."; 1/6/25 is
// 01/06/2025), the whole date typed over from the day when the text is all selected; Backspace
// takes back the last digit typed, and a date pasted is typed over the whole box. The date typed is taken as typed even where a part typed first makes no date
// with the parts still to come (29 then 02 then 2024; 31 typed over a February); a part left
// untyped keeps what the box showed (a two-digit year as yearOfTwoDigits reads it). What is no
// date (31/04/2024, a year half typed) or a date outside the typed range and the box's own is
// refused: said once, through `msg`, naming the box by the caption beside it, the typing kept in
// the box with the cursor in it and the date held before kept; Escape puts that date back. A
// paste from the box's menu and a text dropped on it are typed over the box as Ctrl+V's paste;
// the arrow keys, the wheel and the menu's steps stay within the typed range. The calendar shows
// its whole month and opens inside the screen (above the box when there is no room under it).
class CalendarDateEdit : public QDateEdit {
public:
    CalendarDateEdit(MessageBox &msg, QWidget *parent = nullptr, const QString &name = {});

    // Ends what is being typed, as leaving the box would: false when the box holds a typing it
    // refused (said now unless this action said it already, the cursor put back in the box).
    // An action that reads the box asks first.
    bool commitTyping();
    // The box shows a typing it refused, not the date it holds.
    bool isRefused() const;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    void keepCalendarOnScreen();
    // `text` is the typing or the refusal the box shows.
    bool showsTyping(const QString &text) const;
    // `text` is a whole date, dd/mm/yyyy, that is none or one the box does not take.
    bool wholeButNotTaken(const QString &text) const;
    // What the box shows, put in at once, taken as what has been typed so far.
    void takeAsTyping(const QString &text);
    void typeDigit(QChar digit);
    // A separator typed: the part being typed ends there (ignored right after a part that ended
    // by itself).
    void endPart();
    // Backspace within a typing: its last digit blanked again, to be typed over.
    void takeBackDigit();
    // A paste (a cell copied with its line end, 1/6/25): its digits and separators typed over
    // the whole box, so it is taken or refused as that typing is, never read by Qt's own rules
    // (which put 31/04 back to 30/04 and take a year the program cannot mean).
    void pasteAsTyped(const QString &pasted);
    // The typing as it stands, and the date it makes so far held.
    void showTyping();
    // The date of the text typed so far, its untyped parts as the box showed them before; none
    // when that is no date. `text` is what it reads as, dd/mm/yyyy. Once `settled`, a two-digit
    // year is read by yearOfTwoDigits and a year of one or three digits is no year; until then
    // the year held.
    std::optional<QDate> typedDate(bool settled, QString *text) const;
    bool takes(const QDate &d) const;
    // When a refusal is said: at once (an action that reads the box), once the event that left
    // the box is over (unless that event's action said it), or not yet (the user stays in it).
    enum class Tell { Now, AfterLeaving, NotYet };
    // Ends the typing: the box holds the date typed, or shows the typing refused. False when it
    // shows a refusal, new or standing.
    bool settleTyping(Tell tell);
    void tellRefused();
    // The date held shown again over a typing or a refusal.
    void showHeld();
    MessageBox &msg_;
    QString typed_;      // the text being typed, blanks for digits still to come; empty: none
    int next_ = 0;       // where the next digit goes
    QDate before_;       // the date held when the typing began
    QString start_;      // what the box showed then
    QString refused_;    // the typing refused, as the box shows it
    QString refusal_;    // what is said of it
    QString told_;       // the refusal said in this user action: the rest of it says nothing more
    bool telling_ = false;
};

// A period's two dates side by side in a box of their own: "Desde fecha " DesdeFecha and
// "Hasta fecha " HastaFecha.
QGroupBox *datePeriodBox(MessageBox &msg, const QString &title, QWidget *parent, DateEdit *&desde, DateEdit *&hasta);

// Makes `edit` a number box, one that holds an amount or another number, of `kind`,
// right-aligned, its text read by amountInBox. The keys type the number as people type it: a dot
// typed as the decimal key where no separator stands yet is the decimal comma; in a box of
// amounts and counters, once three digits are typed after that comma it was the dot of the
// thousands, shown and read so (25.000 is 25000, 1.234,56 goes on as typed), and a fourth makes
// it the comma again (1,2345); a rate's or a coordinate's stays the comma (12,345), and a whole
// number's is refused as it is read. Any other character is no part of a number and is refused
// with a beep. A paste goes in as it comes, for the reading to take or refuse. Every number box
// of the program is made here, the binder's and NumberEdit; the box's property "numberKind" says
// its kind.
void makeAmountBox(QLineEdit *edit, NumberKind kind = NumberKind::Amount);
// The single dot the amount box shows is the thousands' dot its keys typed (25.000 typed key by
// key), not one pasted, which reads two ways.
bool thousandsDotTyped(const QLineEdit *box);
// What number box `box` holds as it shows it, for column `c` (typedAmount, its typed thousands'
// dot read as such).
std::optional<QVariant> amountInBox(const QLineEdit *box, const Column &c, QString *fault);

// A number no record holds, typed or pasted in the Spanish form ("1.234,56") into a number box
// of column `c`'s kind, decimals and limits (makeAmountBox), starting empty. Leaving it, Enter,
// or an action that reads it (commitTyping) takes what it shows, shown then as read ("1.234,5"
// of an amount is 1234,50); what is no number it takes is refused once through `msg`, naming the
// box by its caption, the typing kept in the box with the cursor in it and the number taken
// before kept. Escape puts that number back.
class NumberEdit : public QLineEdit {
public:
    NumberEdit(MessageBox &msg, const Column &c, QWidget *parent = nullptr, const QString &name = {});
    // The number the box shows, as typedAmount gives it (null when empty); while it shows one
    // refused, the number taken before.
    QVariant value() const;
    void setValue(const QVariant &v);
    // Takes what the box shows, as leaving it would: false when it is refused (said now unless
    // this action said it already, the cursor put back in the box).
    bool commitTyping();
    // What it holds a number of.
    const Column &column() const { return column_; }

protected:
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    enum class Tell { Now, AfterLeaving };
    QString textOf(const QVariant &v) const;
    bool settle(Tell tell);
    void tellRefused();
    MessageBox &msg_;
    Column column_;
    QVariant held_;     // the number taken last
    QString refused_;   // the text refused, while the box shows it
    QString refusal_;   // what is said of it
    QString told_;      // the refusal said in this user action
};

// What a NumberEdit of a whole number from `least` to `most` holds, refused beyond them by their
// name `kind` ("asientos (de 1 a 999.999)").
Column wholeNumber(qint64 least, qint64 most, const QString &kind);

// An amount typed or pasted in the Spanish form ("1.234,56"), a number box of two decimals,
// starting at 0,00; emptied, it holds 0,00 (NumberEdit).
class MoneyEdit : public NumberEdit {
public:
    explicit MoneyEdit(MessageBox &msg, QWidget *parent = nullptr, const QString &name = {});
    // The amount the box shows; while it shows one refused, the amount taken before.
    Money money() const;
    void setMoney(const Money &m);
};

// A list of codes or names to pick from; typing filters the list to the entries containing
// the typed text. Refilling keeps the current entry when it is still there.
class LookupCombo : public QComboBox {
public:
    explicit LookupCombo(QWidget *parent = nullptr, const QString &name = {}, bool editable = false);
    void setItems(const QStringList &items);
    // Lists only the entries containing `text` (any case); an empty text lists them all.
    void setFilter(const QString &text);
    const QStringList &allItems() const { return all_; }
private:
    QStringList all_;
};

} // namespace ravelmon
