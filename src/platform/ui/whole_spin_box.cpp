#include "whole_spin_box.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <utility>

#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/input_edits.h"

namespace ravelmon {

namespace {
// A number with a dot or a comma in it, as typed or pasted: kept in the box for its refusal.
bool withSeparator(const QString &number)
{
    static const QRegularExpression separated(QStringLiteral("^[+-]?[\\d.,]*[.,][\\d.,]*$"));
    return separated.match(number.trimmed()).hasMatch();
}
} // namespace

WholeSpinBox::WholeSpinBox(MessageBox &msg, QWidget *parent, const QString &name) : QSpinBox(parent), msg_(msg)
{
    setObjectName(name);
    // A number put in by the program, a step or a record shown is the one held; the keys' typing
    // is not until it is taken.
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (!lineEdit()->isModified())
            holdShown();
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!std::exchange(typing_, true) && began_)
            began_();
    });
}

void WholeSpinBox::followTyping(std::function<void()> began, std::function<void()> undone)
{
    began_ = std::move(began);
    undone_ = std::move(undone);
}

void WholeSpinBox::holdShown()
{
    held_ = value();
    typing_ = false;
}

QString WholeSpinBox::numberIn(const QString &text) const
{
    QString number = text;
    if (number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (number.endsWith(suffix()))
        number.chop(suffix().size());
    return number;
}

bool WholeSpinBox::beyondRange(const QString &number) const
{
    bool whole = false;
    const qlonglong n = number.trimmed().toLongLong(&whole);
    return whole && (n < minimum() || n > maximum());
}

bool WholeSpinBox::refusable(const QString &number) const { return withSeparator(number) || beyondRange(number); }

bool WholeSpinBox::showsRefusable() const { return refusable(numberIn(lineEdit()->text())); }

bool WholeSpinBox::isRefused() const { return !refused_.isEmpty() && lineEdit()->text() == refused_; }

QValidator::State WholeSpinBox::validate(QString &input, int &pos) const
{
    // Shown as it came, never read past its separator nor cut to the range, for the box to
    // refuse as it is left.
    if (refusable(numberIn(input)))
        return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

void WholeSpinBox::fixup(QString &input) const
{
    // Qt's would take the dots out as the thousands' (12.5 read as 125), or put the number
    // held back over one beyond the range.
    if (!refusable(numberIn(input)))
        QSpinBox::fixup(input);
}

template <typename F>
void WholeSpinBox::keepingTyping(F &&qtOwn)
{
    const QString shown = lineEdit()->text();
    const bool keep = showsRefusable();
    qtOwn();
    if (keep && lineEdit()->text() != shown) {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(shown);
    }
}

bool WholeSpinBox::commitTyping() { return settle(Tell::Now); }

bool WholeSpinBox::settle(Tell tell)
{
    if (!showsRefusable()) {
        // Qt's own reading takes it: at once for an action that reads the box.
        refused_.clear();
        if (tell == Tell::Now) {
            interpretText();
            holdShown();
        }
        return true;
    }
    const QString shown = lineEdit()->text();
    if (refused_ != shown) {
        refused_ = shown;
        QString fault;
        if (beyondRange(cleanText()))
            fault = QStringLiteral("'%1' está fuera de lo admitido (de %2 a %3)").arg(cleanText().trimmed()).arg(minimum()).arg(maximum());
        else
            readTypedNumber(cleanText(), 0, &fault, false, NumberKind::Whole);
        QString caption = captionBeside(this);
        if (caption.isEmpty())
            caption = prefix().trimmed();
        refusal_ = amountRefusal(caption, fault);
        told_.clear();
    }
    // The number from before the typing (a digit typed before the separator may have been taken
    // already), the typing still shown.
    if (value() != held_) {
        setValue(held_);
        if (undone_)
            undone_();
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(shown);
    }
    if (tell == Tell::Now) {
        if (told_ != refused_)
            tellRefused();
    } else {
        QTimer::singleShot(0, this, [this, refused = refused_] {
            // Not when the action the leave was part of said it, nor once put right.
            if (told_ != refused && isRefused() && refused_ == refused)
                tellRefused();
        });
    }
    return false;
}

void WholeSpinBox::tellRefused() { tellRefusedOnce(this, msg_, told_, refused_, refusal_); }

void WholeSpinBox::showHeld()
{
    refused_.clear();
    const bool changed = value() != held_;
    setValue(held_);
    typing_ = false;
    if (changed && undone_)
        undone_();
}

void WholeSpinBox::stepBy(int steps)
{
    // From the number held: Qt's own would take the typing's digits before its separator.
    if (showsRefusable())
        showHeld();
    QSpinBox::stepBy(steps);
}

void WholeSpinBox::focusInEvent(QFocusEvent *e)
{
    QSpinBox::focusInEvent(e);
    if (!showsRefusable())
        holdShown();
}

void WholeSpinBox::focusOutEvent(QFocusEvent *e)
{
    // Not when the window only lends the keyboard (a message, a list).
    const bool leaving = !onlyLent(e);
    const bool refused = leaving && !settle(Tell::AfterLeaving);
    keepingTyping([&] { QSpinBox::focusOutEvent(e); });
    if (!showsRefusable())
        holdShown();
    if (refused && isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void WholeSpinBox::keyPressEvent(QKeyEvent *e)
{
    const QString text = e->text();
    const bool typed = text.size() == 1 && text.at(0).isPrint()
                       && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && !isReadOnly()) {
        const QChar c = text.at(0);
        if (c == u'.' || c == u',') {
            // The decimal key is the comma, as in every number box: shown, to be refused.
            QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, e->modifiers(), QStringLiteral(","));
            QSpinBox::keyPressEvent(&comma);
            return;
        }
        if (!c.isDigit() && c != u'-' && c != u'+') {
            QApplication::beep();
            return;
        }
    }
    if (e->key() == Qt::Key_Escape && showsRefusable()) {
        // The typing undone; a second Escape goes on to the window.
        showHeld();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Ends the typing as leaving does: the window's button it presses says a refusal.
        settle(Tell::AfterLeaving);
        keepingTyping([&] { QSpinBox::keyPressEvent(e); });
        if (!showsRefusable())
            holdShown();
        return;
    }
    QSpinBox::keyPressEvent(e);
}

} // namespace ravelmon
