#include "data_binder.h"
#include "input_edits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/money.h"
#include "platform/guarded.h"
#include "platform/number_text.h"
#include "platform/ui/whole_spin_box.h"

namespace ravelmon {

namespace {

// The layout under `root` that holds `item` (a widget or a layout) directly, with its index.
QLayout *layoutHolding(QLayout *root, const QObject *item, int &index)
{
    if (!root)
        return nullptr;
    for (int i = 0; i < root->count(); ++i) {
        QLayoutItem *it = root->itemAt(i);
        if (it->widget() == item || it->layout() == item) {
            index = i;
            return root;
        }
        if (QLayout *inner = layoutHolding(it->layout(), item, index))
            return inner;
    }
    return nullptr;
}

QString labelText(const QWidget *w)
{
    const auto *l = qobject_cast<const QLabel *>(w);
    if (!l)
        return {};
    QString t = l->text();
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    while (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

} // namespace

QString captionBeside(const QWidget *w)
{
    // A box whose label does not name it alone (one of several under a row's caption).
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return QString(b->text()).remove(QLatin1Char('&')).trimmed();
    for (QLabel *l : w->window()->findChildren<QLabel *>())
        if (l->buddy() == w && !labelText(l).isEmpty())
            return labelText(l);
    QWidget *owner = w->parentWidget();
    QLayout *root = owner ? owner->layout() : nullptr;
    const QObject *item = w;
    int index = -1;
    for (QLayout *l = layoutHolding(root, item, index); l; item = l, l = layoutHolding(root, item, index)) {
        QString caption;
        if (auto *form = qobject_cast<QFormLayout *>(l)) {
            int row = -1;
            QFormLayout::ItemRole role{};
            form->getItemPosition(index, &row, &role);
            if (role == QFormLayout::FieldRole)
                if (QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole))
                    caption = labelText(label->widget());
        } else if (auto *grid = qobject_cast<QGridLayout *>(l)) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            for (int c = column - 1; c >= 0 && caption.isEmpty(); --c)
                if (QLayoutItem *before = grid->itemAtPosition(row, c))
                    caption = labelText(before->widget());
        } else if (index > 0) {
            // In a row: the label just before it.
            caption = labelText(l->itemAt(index - 1)->widget());
        }
        if (!caption.isEmpty())
            return caption;
    }
    return {};
}

DataBinder::DataBinder(Dataset &ds, MessageBox &msg, QObject *parent) : QObject(parent), ds_(ds), msg_(msg)
{
    // The dataset's messages name fields as this window shows them.
    // A box without a caption beside it still shows its field to the dataset, by the field's name.
    ds_.addCaptionSource(this, [this](const QString &field) {
        const QString caption = captionFor(field);
        if (!caption.isEmpty())
            return caption;
        for (const auto &b : bindings_)
            if (b.widget && b.field.compare(field, Qt::CaseInsensitive) == 0)
                return field;
        return QString();
    });
    // Another record, or this one saved, cancelled or read again: shown as it is.
    for (auto changed : {&Dataset::scrolled, &Dataset::stateChanged, &Dataset::rowsChanged})
        connect(&ds_, changed, this, [this] { showRecord(false); });
    connect(&ds_, &Dataset::fieldChanged, this, &DataBinder::showField);
    // A save or a leave takes first what is still typed in a date or hour box.
    ds_.addTypingSource(this, [this] {
        if (!commitTyping())
            throw Abort();
    });
    // A new record, however it was begun (the navigator's "+", a window's own button), is typed
    // from its first box: once it is current, its boxes made editable by then.
    connect(&ds_, &Dataset::stateChanged, this, [this] {
        const bool inserting = ds_.state() == DsState::Insert;
        newRecord_ = inserting && !inserting_ && !beginning_;
        inserting_ = inserting;
    });
    connect(&ds_, &Dataset::scrolled, this, [this] {
        if (!std::exchange(newRecord_, false))
            return;
        QWidget *window = nullptr;
        for (const auto &b : bindings_)
            if (b.widget) {
                window = b.widget->window();
                break;
            }
        if (QWidget *first = firstBoundBox(window, &ds_); first && !first->hasFocus())
            first->setFocus(Qt::TabFocusReason);
    });
}

void DataBinder::ensureEditing()
{
    if (ds_.isEditing())
        return;
    // Typing into a window over an empty table begins its first record, where the user types.
    if (ds_.isEmpty()) {
        beginning_ = true;
        try {
            ds_.append();
        } catch (...) {
            beginning_ = false;
            throw;
        }
        beginning_ = false;
    } else {
        ds_.edit();
    }
}

bool DataBinder::write(const QString &field, const QVariant &v)
{
    if (updating_ || readOnly_ || !ds_.isActive())
        return false;
    updating_ = true;
    const bool written = guarded(msg_, [&] {
        ensureEditing();
        ds_.setValue(field, v);
    });
    updating_ = false;
    return written;
}

namespace {
// Tab goes through the boxes as they stand: one that only shows now (read-only) is passed by,
// still taken by a click (to copy from it). A box its window keeps out of the focus is left so.
void tabStopWhenTyped(QWidget *w)
{
    const auto *line = qobject_cast<const QLineEdit *>(w);
    const auto *plain = qobject_cast<const QPlainTextEdit *>(w);
    const auto *rich = qobject_cast<const QTextEdit *>(w);
    if ((!line && !plain && !rich) || (w->focusPolicy() != Qt::StrongFocus && w->focusPolicy() != Qt::ClickFocus))
        return;
    const bool ro = line ? line->isReadOnly() : plain ? plain->isReadOnly() : rich->isReadOnly();
    w->setFocusPolicy(ro ? Qt::ClickFocus : Qt::StrongFocus);
}
} // namespace

void DataBinder::keep(Binding &&b)
{
    // Marked for firstBoundBox: the boxes of this dataset's record, and the field each shows.
    b.widget->setProperty("boundDataset", QVariant::fromValue<QObject *>(&ds_));
    b.widget->setProperty("boundField", b.field);
    b.widget->installEventFilter(this);
    tabStopWhenTyped(b.widget);
    bindings_.push_back(std::move(b));
}

QWidget *firstBoundBox(QWidget *window, const Dataset *ds)
{
    if (!window || !ds)
        return nullptr;
    QWidget *first = nullptr;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->property("boundDataset").value<QObject *>() != ds || !w->isVisible() || !w->isEnabled()
            || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        const auto *e = qobject_cast<QLineEdit *>(w);
        const auto *p = qobject_cast<QPlainTextEdit *>(w);
        const auto *t = qobject_cast<QTextEdit *>(w);
        if ((e && e->isReadOnly()) || (p && p->isReadOnly()) || (t && t->isReadOnly()))
            continue;
        // A new record starts at its key's box where the window says so (followEditing).
        if (w->property("startsRecord").toBool())
            return w;
        if (!first)
            first = w;
    }
    return first;
}

namespace {
// What Tab passes by among a record's boxes: a button (a help, a search, a mass update, a
// navigator's) but one that is the way to a box's value, and a list to find a record by.
bool passedBy(const QWidget *w)
{
    if (!(w->focusPolicy() & Qt::TabFocus))
        return false;
    if (w->property("recordFinder").toBool())
        return true;
    const auto *b = qobject_cast<const QAbstractButton *>(w);
    return b && !b->isCheckable() && !b->property("choosesBox").toBool();
}

QObject *boundRecord(const QWidget *w) { return w->property("boundDataset").value<QObject *>(); }
} // namespace

void keepTabOnTheBoxes(QWidget &window)
{
    std::vector<QObject *> records;
    for (QWidget *w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
        if (QObject *ds = boundRecord(w); ds && std::find(records.begin(), records.end(), ds) == records.end())
            records.push_back(ds);
    for (QObject *ds : records) {
        // The record's last box Tab stops on (its own parts after it), and what Tab would pass
        // by between its first box and that one.
        QWidget *last = nullptr;
        std::vector<QWidget *> between, pending;
        for (QWidget *w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
            if (last && last->isAncestorOf(w)) {
                if (w->focusPolicy() != Qt::NoFocus)
                    last = w;
                continue;
            }
            if (boundRecord(w) == ds && w->focusPolicy() != Qt::NoFocus) {
                if (last)
                    between.insert(between.end(), pending.begin(), pending.end());
                pending.clear();
                last = w;
            } else if (last && passedBy(w)) {
                pending.push_back(w);
            }
        }
        // Still reached by the keyboard: after the record's last box, in the order they stood.
        for (QWidget *w : between) {
            QWidget::setTabOrder(last, w);
            last = w;
        }
    }
}

QString fullFieldHint(int maxLength)
{
    return QStringLiteral("Máximo %1").arg(countOf(maxLength, QStringLiteral("carácter"), QStringLiteral("caracteres")));
}

void tellFull(QLineEdit *edit)
{
    QApplication::beep();
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), fullFieldHint(edit->maxLength()), edit);
}

bool DataBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ReadOnlyChange)
        if (auto *w = qobject_cast<QWidget *>(watched))
            tabStopWhenTyped(w);
    // A date or hour box: left, Enter or Escape.
    for (auto &b : bindings_) {
        if (b.widget != watched || !b.commit)
            continue;
        if (event->type() == QEvent::FocusOut) {
            // Not when the window only loses the keyboard to another one (a message, a list).
            const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
            if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason && !b.commit(true))
                backTo(qobject_cast<QLineEdit *>(watched));
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *box = qobject_cast<QLineEdit *>(watched);
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                b.commit(true);
            } else if (key == Qt::Key_Escape && box && box->isModified()) {
                // The typing undone; a second Escape goes on to the window.
                b.restore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
                               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (edit && printable && !edit->isReadOnly() && !edit->hasSelectedText()
            && edit->text().size() >= edit->maxLength())
            tellFull(edit);
    }
    return QObject::eventFilter(watched, event);
}

void DataBinder::showField(const QString &field)
{
    if (updating_)
        return;
    updating_ = true;
    for (auto &b : bindings_)
        if (b.widget && b.field.compare(field, Qt::CaseInsensitive) == 0)
            b.show();
    updating_ = false;
}

void DataBinder::refresh() { showRecord(true); }

void DataBinder::showRecord(bool keepTyping)
{
    if (updating_)
        return;
    updating_ = true;
    for (auto &b : bindings_) {
        // A date or an hour still being typed is the user's, written when the box is left.
        const auto *box = qobject_cast<const QLineEdit *>(b.widget.data());
        if (b.widget && !(keepTyping && b.commit && box && box->isModified()))
            b.show();
    }
    updating_ = false;
}

QString DataBinder::captionFor(const QString &field) const
{
    for (const auto &b : bindings_)
        if (b.widget && b.field.compare(field, Qt::CaseInsensitive) == 0)
            if (const QString caption = captionBeside(b.widget); !caption.isEmpty())
                return caption;
    return {};
}

bool DataBinder::commitTyping()
{
    for (auto &b : bindings_)
        if (b.widget && b.commit && !b.commit(false)) {
            backTo(qobject_cast<QLineEdit *>(b.widget.data()));
            return false;
        }
    return true;
}

void DataBinder::tellRefused(const std::shared_ptr<QString> &told, const QString &typed,
                             const std::function<QString()> &refusal)
{
    *told = typed;
    telling_ = true;
    msg_.warning(refusal());
    telling_ = false;
    // The rest of this action (a save that reloads the record's details, each taking the typing
    // again) says nothing more; the user's next action says it again.
    atNextUserAction(this, [told, typed] {
        if (*told == typed)
            told->clear();
    });
}

void DataBinder::backTo(QLineEdit *box)
{
    if (box && box->isVisible() && box->isEnabled())
        box->setFocus(Qt::OtherFocusReason);
}

QLineEdit *DataBinder::newEdit(const QString &field, QWidget *parent) const
{
    const Column *col = ds_.def().column(field);
    if (col && col->type == ColType::Date)
        return new DateEdit(msg_, parent);
    if (col && col->type == ColType::Time)
        return new TimeEdit(parent);
    return new QLineEdit(parent);
}

namespace {
// An amount as its box shows it: "1234,56", a decimal number with all it holds ("12000,5").
QString amountText(ColType type, const QVariant &v)
{
    if (v.isNull())
        return {};
    return type == ColType::Money ? Money::fromDb(v).toEditText() : counterText(v.toDouble());
}

// What a date or hour box holds, for its field: none when it is no date or hour, null when
// the box is empty.
template <typename T>
std::optional<QVariant> typedValue(const std::optional<T> &typed)
{
    if (!typed)
        return std::nullopt;
    return typed->isValid() ? QVariant(*typed) : QVariant();
}
} // namespace

void DataBinder::bindTyped(QLineEdit *box, const QString &name, std::function<std::optional<QVariant>()> read,
                           std::function<QString()> refusal)
{
    Binding b{box, name, TextRule::None, {}, {}, {}};
    b.show = [this, box, name] {
        const QVariant v = ds_.value(name);
        if (auto *date = dynamic_cast<DateEdit *>(box))
            date->setDate(v.toDate());
        else if (auto *hour = dynamic_cast<TimeEdit *>(box))
            hour->setTime(v.toTime());
        else
            box->setText(amountText(ds_.def().column(name)->type, v));
    };
    b.restore = [this, name] {
        // Showing the field, not the whole record: the other boxes keep what they hold.
        for (auto &other : bindings_)
            if (other.field == name && other.widget) {
                const bool was = updating_;
                updating_ = true;
                other.show();
                updating_ = was;
            }
    };
    auto told = std::make_shared<QString>();   // the typing last refused, while it stands
    b.commit = [this, box, name, read, refusal, told, restore = b.restore](bool leaving) {
        if (updating_ || readOnly_ || box->isReadOnly() || !box->isModified() || !ds_.isActive())
            return true;
        const std::optional<QVariant> v = read();
        if (!v) {
            // Said, and left as typed for the user to put right; once per action. A box left
            // tells it once the event that left it is over: when that was the press on the
            // save button, the save tells it itself and the leave says nothing more. A save
            // met while the refusal is on screen (its box's own loop) says nothing either.
            if (telling_)
                return false;
            if (!leaving) {
                if (*told != box->text())
                    tellRefused(told, box->text(), refusal);
                return false;
            }
            QTimer::singleShot(0, this, [this, guard = QPointer<QLineEdit>(box), read, refusal, told] {
                if (!guard || telling_ || updating_ || !guard->isModified() || *told == guard->text() || read())
                    return;
                tellRefused(told, guard->text(), refusal);
            });
            return false;
        }
        if (!write(name, *v))
            return false;
        restore();   // as it is stored: 15/06/25 shows 15/06/2025
        emit typed(name);
        return true;
    };
    // Left as Qt tells it too (a whole mask left by a click elsewhere, or a window's own call).
    connect(box, &QLineEdit::editingFinished, this, [this, box] {
        for (auto &other : bindings_)
            if (other.widget == box && other.commit && !other.commit(true))
                backTo(box);
    });
    // Typing starts the record's edit, as in any other box: the save button is there for it.
    connect(box, &QLineEdit::textEdited, this, [this, told] {
        told->clear();
        if (updating_ || readOnly_ || !ds_.isActive() || ds_.isEditing())
            return;
        updating_ = true;
        guarded(msg_, [this] { ensureEditing(); });
        updating_ = false;
    });
    box->installEventFilter(this);
    keep(std::move(b));
    updating_ = true;
    bindings_.back().show();
    updating_ = false;
}

void DataBinder::setReadOnly(bool ro)
{
    readOnly_ = ro;
    for (auto &b : bindings_) {
        if (!b.widget)
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(b.widget))
            e->setReadOnly(ro);
        else if (auto *p = qobject_cast<QPlainTextEdit *>(b.widget))
            p->setReadOnly(ro);
        else if (auto *t = qobject_cast<QTextEdit *>(b.widget))
            t->setReadOnly(ro);
        else
            b.widget->setEnabled(!ro);
    }
}

void DataBinder::bind(QLineEdit *edit, const QString &field, TextRule rule)
{
    const Column *col = ds_.def().column(field);
    if (!col)
        throw UserError(QStringLiteral("Campo %1 no encontrado en %2").arg(field, ds_.tableName()));
    const ColType type = col->type;
    const QString name = col->name;
    Binding b{edit, name, rule, {}, {}};
    switch (type) {
    case ColType::Date: {
        auto *box = dynamic_cast<DateEdit *>(edit);
        if (!box)
            throw std::logic_error("a date field is bound to the date box only: " + name.toStdString());
        bindTyped(box, name, [box] { return typedValue(box->date()); }, [box] { return notADate(box->text()); });
        return;
    }
    case ColType::Money:
    case ColType::Float:
    case ColType::Integer: {
        // A number box of the column's kind: taken as it shows, or refused once (typedAmount).
        const Column column = *col;
        makeAmountBox(edit, column.numberKind());
        const auto read = [edit, column] {
            QString fault;
            return amountInBox(edit, column, &fault);
        };
        bindTyped(edit, name, read, [this, edit, column, name] {
            QString fault;
            amountInBox(edit, column, &fault);
            const QString caption = captionFor(name);
            return amountRefusal(caption.isEmpty() ? name : caption, fault);
        });
        // What reads as it is typed is written at once, so what depends on it follows the
        // typing; the record's value from before the typing is put back when the box is refused
        // or the typing undone (Escape).
        auto before = std::make_shared<std::optional<QVariant>>();
        connect(edit, &QLineEdit::textEdited, this, [this, name, read, before] {
            if (!*before)
                *before = ds_.value(name);
            if (const std::optional<QVariant> v = read())
                write(name, *v);
        });
        const auto putBack = [this, name, before] {
            if (*before)
                write(name, **before);
        };
        Binding &b = bindings_.back();
        b.show = [show = b.show, before] {
            before->reset();
            show();
        };
        b.restore = [restore = b.restore, putBack] {
            putBack();
            restore();
        };
        b.commit = [commit = b.commit, putBack](bool leaving) {
            const bool taken = commit(leaving);
            if (!taken)
                putBack();
            return taken;
        };
        return;
    }
    case ColType::AutoInc:
        // Numbered by the database: shown, not typed.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?\\d{0,12}$")), edit));
        edit->setAlignment(Qt::AlignRight);
        edit->setReadOnly(true);
        b.show = [this, edit, name] {
            const QVariant v = ds_.value(name);
            edit->setText(v.isNull() ? QString() : QString::number(v.toLongLong()));
        };
        connect(edit, &QLineEdit::textEdited, this, [this, name](const QString &t) {
            if (t.isEmpty() || t == QLatin1String("-"))
                write(name, QVariant());
            else
                write(name, t.toLongLong());
        });
        break;
    case ColType::Time: {
        auto *box = dynamic_cast<TimeEdit *>(edit);
        if (!box)
            throw std::logic_error("an hour field is bound to the hour box only: " + name.toStdString());
        bindTyped(box, name, [box] { return typedValue(box->time()); }, [box] { return notAnHour(box->text()); });
        return;
    }
    default:
        if (const int width = col->maxChars(); width > 0) {
            edit->setMaxLength(width);
            // A key refused because the field is full says why.
            edit->installEventFilter(this);
        }
        b.show = [this, edit, name] {
            edit->setText(ds_.value(name).toString());
            // A text longer than the box shows its beginning, as it reads.
            if (!edit->hasFocus())
                edit->setCursorPosition(0);
        };
        // A key or an identifier (every text that is no name: a NIF, a code) is stored without
        // the blanks around it that a paste brings (" 12345678Z " is 12345678Z), as a number box
        // takes a paste; the blanks inside stay. The box shows what was stored once left.
        const bool identifier = type == ColType::Text && col->kind == TextKind::Code;
        connect(edit, &QLineEdit::textEdited, this, [this, edit, name, rule, identifier](const QString &typed) {
            // A one-line box holds one line: what is pasted (a spreadsheet cell, lines of a
            // mail) comes without its line ends and tabs.
            const QString line = oneLineText(typed);
            const QString t = normaliseTyped(line, rule);
            if (t != typed) {
                // What the cleaning took was pasted just before the cursor.
                const qsizetype pos = edit->cursorPosition() - (typed.size() - t.size());
                edit->setText(t);
                edit->setCursorPosition(int(std::clamp<qsizetype>(pos, 0, t.size())));
            }
            const QString value = identifier ? normaliseTyped(line.trimmed(), rule) : t;
            write(name, value.isEmpty() ? QVariant() : QVariant(value));
        });
        if (identifier)
            connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
                if (!updating_ && ds_.isActive() && edit->text() != ds_.value(name).toString())
                    showField(name);
            });
        break;
    }
    keep(std::move(b));
    updating_ = true;
    bindings_.back().show();
    updating_ = false;
}

void DataBinder::bind(QCheckBox *box, const QString &field)
{
    const QString name = ds_.def().column(field) ? ds_.def().column(field)->name : field;
    Binding b{box, name, TextRule::None, [this, box, name] { box->setChecked(ds_.value(name).toBool()); }};
    connect(box, &QCheckBox::clicked, this, [this, box, name](bool on) {
        const Column *c = ds_.def().column(name);
        write(name, c && c->type == ColType::Boolean ? QVariant(on) : QVariant(on ? 1 : 0));
        if (readOnly_)
            box->setChecked(!on);
    });
    keep(std::move(b));
    bindings_.back().show();
}

void DataBinder::bind(QComboBox *combo, const QString &field, bool byIndex)
{
    const QString name = ds_.def().column(field) ? ds_.def().column(field)->name : field;
    Binding b{combo, name, TextRule::None, {}};
    if (byIndex) {
        b.show = [this, combo, name] {
            const QVariant v = ds_.value(name);
            combo->setCurrentIndex(v.isNull() ? -1 : int(v.toLongLong()));
        };
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this, name](int i) { write(name, i); });
    } else {
        b.show = [this, combo, name] {
            const QString v = ds_.value(name).toString();
            const int i = combo->findText(v);
            if (i >= 0)
                combo->setCurrentIndex(i);
            else if (combo->isEditable())
                combo->setEditText(v);
            else
                combo->setCurrentIndex(-1);
        };
        connect(combo, &QComboBox::textActivated, this, [this, name](const QString &t) {
            write(name, t.isEmpty() ? QVariant() : QVariant(t));
        });
        if (combo->isEditable())
            connect(combo, &QComboBox::editTextChanged, this, [this, name](const QString &t) {
                if (!updating_)
                    write(name, t.isEmpty() ? QVariant() : QVariant(t));
            });
    }
    keep(std::move(b));
    // Showing the value must not write it back: an editable combo reports its new text.
    updating_ = true;
    bindings_.back().show();
    updating_ = false;
}

void DataBinder::bindCode(QComboBox *combo, const QString &field)
{
    const QString name = ds_.def().column(field) ? ds_.def().column(field)->name : field;
    Binding b{combo, name, TextRule::None, [this, combo, name] {
                  const QString v = ds_.value(name).toString();
                  combo->setCurrentIndex(v.isEmpty() ? combo->findData(QString()) : combo->findData(v));
              }};
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo, name](int i) {
        const QString code = combo->itemData(i).toString();
        write(name, code.isEmpty() ? QVariant() : QVariant(code));
    });
    keep(std::move(b));
    updating_ = true;
    bindings_.back().show();
    updating_ = false;
}

void fillCodeCombo(QComboBox *combo, const QList<CodeName> &entries)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(QString(), QString());
    for (const CodeName &e : entries) {
        combo->addItem(e.name.trimmed().isEmpty() ? e.code : e.name, e.code);
        combo->setItemData(combo->count() - 1, e.code, Qt::ToolTipRole);
    }
}

void DataBinder::bind(QPlainTextEdit *edit, const QString &field)
{
    // A notes box writes several lines: only into a column that takes them.
    if (const Column *col = ds_.def().column(field); col && !col->severalLines)
        throw std::logic_error("a notes box is bound to a text of several lines only: " + field.toStdString());
    const QString name = ds_.def().column(field) ? ds_.def().column(field)->name : field;
    // Tab goes on to the next box; a tab pasted into the notes stays.
    edit->setTabChangesFocus(true);
    Binding b{edit, name, TextRule::FreeText, [this, edit, name] { edit->setPlainText(ds_.value(name).toString()); }};
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, name] {
        if (updating_ || readOnly_ || !edit->hasFocus())
            return;
        write(name, edit->toPlainText());
    });
    keep(std::move(b));
    bindings_.back().show();
}

void DataBinder::bind(QTextEdit *edit, const QString &field)
{
    const QString name = ds_.def().column(field) ? ds_.def().column(field)->name : field;
    edit->setTabChangesFocus(true);
    Binding b{edit, name, TextRule::None, [this, edit, name] { edit->setHtml(ds_.value(name).toString()); }};
    connect(edit, &QTextEdit::textChanged, this, [this, edit, name] {
        if (updating_ || readOnly_ || !edit->hasFocus())
            return;
        write(name, edit->toHtml());
    });
    keep(std::move(b));
    bindings_.back().show();
}

void DataBinder::bind(WholeSpinBox *spin, const QString &field)
{
    const QString name = ds_.def().column(field) ? ds_.def().column(field)->name : field;
    Binding b{spin, name, TextRule::None, [this, spin, name] { spin->setValue(int(ds_.value(name).toLongLong())); }};
    // Left, the box says its refusal itself; a save or a leave of the record asks it.
    b.commit = [spin](bool leaving) { return leaving || spin->commitTyping(); };
    // What is typed is written as it reads (a digit before a dot too): the record's value from
    // before the typing is put back when the box refuses the typing or Escape undoes it.
    auto before = std::make_shared<QVariant>();
    spin->followTyping([this, name, before] { *before = ds_.value(name); }, [this, name, before] { write(name, *before); });
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, name](int v) { write(name, v); });
    keep(std::move(b));
    bindings_.back().show();
}

void DataBinder::followEditing(QLineEdit *key)
{
    QPointer<QLineEdit> keyEdit(key);
    if (key)
        key->setProperty("startsRecord", true);
    auto apply = [this, keyEdit] {
        setReadOnly(!ds_.isEditing());
        for (auto &b : bindings_)
            if (auto *e = qobject_cast<QLineEdit *>(b.widget); e && e->property("alwaysReadOnly").toBool())
                e->setReadOnly(true);
        if (!keyEdit)
            return;
        const bool inserting = ds_.state() == DsState::Insert;
        keyEdit->setReadOnly(!inserting);
        if (inserting && keyEdit->isVisible())
            keyEdit->setFocus();
    };
    connect(&ds_, &Dataset::stateChanged, this, apply);
    apply();
}

} // namespace ravelmon
