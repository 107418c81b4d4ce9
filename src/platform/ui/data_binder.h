#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/text_rules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace ravelmon {

class MessageBox;
class WholeSpinBox;

// Ties edit widgets to the fields of a dataset: they show the current record, and typing
// into one puts a browsing dataset into edit and writes the field.
//
// Line edits follow the field's type: a date is typed into the program's date box (DateEdit,
// dd/mm/yyyy, empty "  /  /    ") and an hour into its hour box (TimeEdit), and nothing else is
// bound to a date or an hour; an amount or another number is a number box of the column's kind
// (makeAmountBox: "1234,56", a dot typed as the decimal key is the comma; a whole number takes
// none). Text edits apply a typing rule (apostrophe to "´", space to "_" in codes).
//
// A date, an hour or a number is written as the box is left, on Enter, and before any save or
// leave of the record (the navigator's save included, the cursor still in the box): what the
// box shows whole is stored as it shows, an emptied box stores none, and what is not a date, an
// hour or a number of the field (typedAmount: more decimals than it shows, a dot in a whole
// number, a number beyond the field's limits, one that reads two ways) is refused with a
// message, the typing kept in the box for correcting. A number that reads as it is typed is
// written at once as well, and the record's value from before the typing put back when it is
// refused. Escape in such a box puts the record's value back.
class DataBinder : public QObject {
    Q_OBJECT
public:
    DataBinder(Dataset &ds, MessageBox &msg, QObject *parent = nullptr);

    void bind(QLineEdit *edit, const QString &field, TextRule rule = TextRule::FreeText);
    // The box `field` is typed into, not yet bound: the date box for a date, the hour box for an
    // hour, a line edit for anything else.
    QLineEdit *newEdit(const QString &field, QWidget *parent = nullptr) const;
    void bind(QCheckBox *box, const QString &field);
    // A combo bound by text (the item's text is stored) or by position (its index is stored).
    void bind(QComboBox *combo, const QString &field, bool byIndex = false);
    // A look-up combo filled by fillCodeCombo: it shows names and stores the chosen code.
    void bindCode(QComboBox *combo, const QString &field);
    void bind(QPlainTextEdit *edit, const QString &field);
    void bind(QTextEdit *edit, const QString &field);      // memo kept as HTML
    // A whole number with arrows: a save takes what is typed in it first (commitTyping).
    void bind(WholeSpinBox *spin, const QString &field);

    // Makes every bound widget read-only (browse-only rights) or editable again.
    void setReadOnly(bool ro);
    bool isReadOnly() const { return readOnly_; }
    // Shows the current record again; a date or an hour being typed stays as typed.
    void refresh();
    // The rule of the record windows, from now on: typing changes nothing until the navigator's
    // edit or insert button; the key's edit `key`, when given, takes typing only in a new record,
    // which starts there. A bound widget whose "alwaysReadOnly" property is set stays read-only.
    void followEditing(QLineEdit *key = nullptr);
    // Writes what is still being typed in a date, hour or number box, as leaving it would: a
    // window closing with the cursor in one keeps what it holds. False when a box holds what it
    // does not take (said, and left in the box).
    bool commitTyping();
    // The caption the window shows a bound field under: the label of its widget (a form row's,
    // the label before it in its row or its grid row) or a check box's text; empty when none.
    // The dataset's messages name fields by it.
    QString captionFor(const QString &field) const;

signals:
    // A date, an hour or a number typed into its box was written to the record.
    void typed(const QString &field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding {
        QPointer<QWidget> widget;
        QString field;
        TextRule rule;
        std::function<void()> show;
        // Writes what is still in the box (dates and hours); false when it holds neither. On
        // leaving the box a refusal is told once; a save tells it again.
        std::function<bool(bool leaving)> commit;
        std::function<void()> restore;  // the record's value shown again over the typing
    };
    void ensureEditing();
    void keep(Binding &&b);
    bool write(const QString &field, const QVariant &v);
    // Binds a date, hour or number box: `read` is what it holds typed (nullopt: not a value of
    // it; invalid or null: empty), `refusal` the message when it holds none.
    void bindTyped(QLineEdit *box, const QString &field, std::function<std::optional<QVariant>()> read,
                   std::function<QString()> refusal);
    // A box whose typing was refused: the cursor back in it.
    void backTo(QLineEdit *box);
    // Tells that `typed` is no date or hour, remembering it in `told`.
    void tellRefused(const std::shared_ptr<QString> &told, const QString &typed, const std::function<QString()> &refusal);
    void showField(const QString &field);
    void showRecord(bool keepTyping);

    Dataset &ds_;
    MessageBox &msg_;
    std::vector<Binding> bindings_;
    bool updating_ = false;
    bool readOnly_ = false;
    bool telling_ = false;   // a refused date or hour is being told
    bool inserting_ = false;  // the dataset was inserting when last seen
    bool newRecord_ = false;  // a new record has begun: its first box takes the cursor
    bool beginning_ = false;  // typing is beginning the record itself, where the cursor is
};

// The box a new record of `ds` is typed from, and where the cursor goes when one begins: its
// key's (followEditing), else the first of its boxes a user can type into in `window`'s Tab
// order (visible, enabled, not read-only); null when none.
QWidget *firstBoundBox(QWidget *window, const Dataset *ds);

// Tab goes from box to box of each record `window` shows: a button standing among a record's
// boxes (a help, a search, a mass update, a navigator's) and a record finder are passed by, and
// reached after the record's last box, in the order they stood, so the keyboard still gets to
// each; but a button whose property "choosesBox" is set, the way to the value of a box beside
// it, stays where it is. Every window is given this as it shows (showModal).
void keepTabOnTheBoxes(QWidget &window);

// What the window shows beside `w` as its caption (its accessible name when it has one, the label
// it stands for, the label before it in its row, or the caption of the row that holds it); empty
// when none.
QString captionBeside(const QWidget *w);

// What a text edit whose field is full shows when one more character is typed.
QString fullFieldHint(int maxLength);
// Tells that `edit` took no more: a beep, and that hint under it. For a key typed into a full
// box, and for a paste cut to the box's width.
void tellFull(QLineEdit *edit);

// Fills a look-up combo with an empty entry and one entry per code, shown by its name (by the
// code when it has none), the code kept as the entry's data and tooltip.
void fillCodeCombo(QComboBox *combo, const QList<CodeName> &entries);

} // namespace ravelmon
