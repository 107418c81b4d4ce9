#include "program_application.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QValidator>
#include <algorithm>
#include <exception>

#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/off_thread.h"
#include "platform/text_rules.h"
#include "platform/ui/data_binder.h"

namespace ravelmon {

namespace {
Q_LOGGING_CATEGORY(handlerLog, "ravelmon.handlers")

// Every one-line box of the program holds one line: text pasted or dropped into it (a spreadsheet
// cell, lines of a mail) comes without its line ends and tabs. As the box's validator, the
// cleaning is done before the box says its text changed: whoever reads it sees it clean.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        const QString clean = oneLineText(input);
        if (clean != input) {
            // What the cleaning took was inserted just before the cursor.
            pos = int(std::clamp<qsizetype>(pos - (input.size() - clean.size()), 0, clean.size()));
            input = clean;
        }
        return Acceptable;
    }
};

QString clipboardText(QClipboard::Mode mode = QClipboard::Clipboard) { return QGuiApplication::clipboard()->text(mode); }

// Where a user's paste is taken over: a one-line box, whose paste is made one line before it
// is cut to the box's width (Qt cuts a paste to the width before the box's validator sees it, so
// a line end within the width cut what followed: "BAR PEPE\r\nSEGUNDA" into ten characters gave
// "BAR PEPE") or judged by the box's own validator (a number box refused a cell copied from a
// spreadsheet whole, for the line end that closes it: "12,5\r\n"); or a notes box, which keeps a paste as notes hold it (notesText:
// a word processor's line break pasted as a line end, no control character no reader means).
// Typing brings neither; a text the program puts in a box is shown as it is.
struct PasteTarget {
    QLineEdit *line = nullptr;
    QPlainTextEdit *notes = nullptr;
    explicit operator bool() const { return line || notes; }
};

PasteTarget pasteTarget(QObject *receiver)
{
    // Not the text of a spin box or a calendar date box, which reads its paste itself.
    if (auto *edit = qobject_cast<QLineEdit *>(receiver))
        return {edit->inputMask().isEmpty() && !edit->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(edit->parent()) ? edit : nullptr,
                nullptr};
    // A notes box takes its keys itself, its mouse, menu and drops on its viewport.
    auto *notes = qobject_cast<QPlainTextEdit *>(receiver);
    if (!notes && receiver->isWidgetType())
        if (auto *owner = qobject_cast<QPlainTextEdit *>(receiver->parent()); owner && owner->viewport() == receiver)
            notes = owner;
    return {nullptr, notes && !notes->isReadOnly() ? notes : nullptr};
}

// Pasted into a box with a width: one line first, then what fits the room left (the selection
// gives way), told as a key typed into a full box is when some of it is left out.
void pasteInto(QLineEdit *edit, const QString &pasted)
{
    // Line ends that close the paste are dropped only at the end of the box, as the box's one
    // line rule drops them: before text that follows they are a space.
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    const bool followed = end < edit->text().size();
    QString text = oneLineText(followed ? pasted + QLatin1Char('x') : pasted);
    if (followed)
        text.chop(1);
    const qsizetype room = std::max<qsizetype>(0, edit->maxLength() - (edit->text().size() - edit->selectedText().size()));
    const bool cut = text.size() > room;
    if (cut) {
        text.truncate(room);
        // A character is never cut in two.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    if (!text.isEmpty() || edit->hasSelectedText())
        edit->insert(text);
    if (cut)
        tellFull(edit);
}

void pasteInto(const PasteTarget &to, const QString &pasted)
{
    if (to.line)
        pasteInto(to.line, pasted);
    else if (!pasted.isEmpty())   // nothing to paste leaves the selection, as the box does
        to.notes->insertPlainText(notesText(pasted));
}

// The box's own menu, as it opens it, its paste action pasting as the keys do.
void openMenu(const PasteTarget &to, QContextMenuEvent *event)
{
    QMenu *menu = nullptr;
    QObject *pastes = nullptr;   // what the menu's paste action is connected to
    if (to.line) {
        menu = to.line->createStandardContextMenu();
        pastes = to.line;
    } else {
        // Where it was asked for only tells a link apart, which a plain note has none of.
        menu = to.notes->createStandardContextMenu(event->pos());
        for (QObject *o : to.notes->children())
            if (o->inherits("QWidgetTextControl"))
                pastes = o;
    }
    if (!menu)
        return;
    for (QAction *a : menu->actions())
        if (pastes && (QObject::disconnect(a, SIGNAL(triggered()), pastes, SLOT(paste()))
                       || (to.line && QObject::disconnect(a, &QAction::triggered, to.line, &QLineEdit::paste))))
            QObject::connect(a, &QAction::triggered, to.line ? static_cast<QObject *>(to.line) : to.notes,
                             [to] { pasteInto(to, clipboardText()); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// The ways a user pastes into a box (its keys, its menu, the middle button, a drop from
// elsewhere), taken over; false for any other event.
bool pasted(const PasteTarget &to, QObject *receiver, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            return false;
        pasteInto(to, clipboardText());
        return true;
    case QEvent::ContextMenu:
        if ((to.line ? static_cast<QWidget *>(to.line) : to.notes)->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        openMenu(to, static_cast<QContextMenuEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
            return false;
        if (to.line)
            to.line->deselect();
        else
            to.notes->setTextCursor(to.notes->cursorForPosition(mouse->position().toPoint()));
        pasteInto(to, clipboardText(QClipboard::Selection));
        return true;
    }
    case QEvent::Drop: {
        // Dropped as the box drops (where the mouse is), the text as a paste would be; a box
        // with a width then cuts it.
        static bool forwarding = false;
        auto *drop = static_cast<QDropEvent *>(event);
        // A move within the box itself is of its own text, already as it holds it.
        QObject *source = drop->source();
        const bool itself = source && (source == to.line || source == to.notes || (to.notes && source == to.notes->viewport()));
        if (forwarding || itself || !drop->mimeData()->hasText())
            return false;
        QMimeData mime;
        mime.setText(to.line ? oneLineText(drop->mimeData()->text()) : notesText(drop->mimeData()->text()));
        const bool cut = to.line && mime.text().size() > to.line->maxLength() - to.line->text().size();
        QDropEvent clean(drop->position(), drop->possibleActions(), &mime, drop->buttons(), drop->modifiers());
        clean.setDropAction(drop->dropAction());
        forwarding = true;
        QCoreApplication::sendEvent(receiver, &clean);
        forwarding = false;
        drop->setDropAction(clean.dropAction());
        drop->setAccepted(clean.isAccepted());
        if (cut && clean.isAccepted())
            tellFull(to.line);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

ProgramApplication::ProgramApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A wait drops the input of the windows that stood when it began: a widget's is its window's.
    setWidgetWindow([](QObject *widget) { return static_cast<QWidget *>(widget)->window()->windowHandle(); });
}

bool ProgramApplication::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        // A box with a validator or a mask of its own takes no control character already.
        if (auto *edit = qobject_cast<QLineEdit *>(receiver); edit && !edit->validator() && edit->inputMask().isEmpty())
            edit->setValidator(new OneLineValidator(edit));
    }
    try {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ContextMenu:
        case QEvent::MouseButtonRelease:
        case QEvent::Drop:
            if (const PasteTarget to = pasteTarget(receiver); to && pasted(to, receiver, event))
                return true;
            break;
        default:
            break;
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        // A handler that let it out is a fault to mend: the log names it.
        QString what = QStringLiteral("?");
        try {
            throw;
        } catch (const std::exception &e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
        const QString where = QStringLiteral("%1 \"%2\", event %3: %4")
                                  .arg(QString::fromLatin1(receiver ? receiver->metaObject()->className() : "?"),
                                       receiver ? receiver->objectName() : QString())
                                  .arg(int(event->type()))
                                  .arg(what);
        qCWarning(handlerLog).noquote() << "an exception left an event handler:" << where;
        if (onEscaped)
            onEscaped(where);
        // Told by the rule a handler's own failure is told by, and never thrown on from here.
        if (msg_) {
            try {
                guarded(*msg_, [] { throw; });
            } catch (...) {
            }
        }
    }
    return true;
}

} // namespace ravelmon
