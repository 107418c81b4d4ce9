#include "program_application.h"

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
#include <QTextCursor>
#include <QValidator>
#include <algorithm>
#include <exception>

#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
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

// QLineEdit's own limit, when no width is set.
constexpr int NoWidth = 32767;

// A box with a width of its own, whose paste this object makes one line before cutting it: Qt
// cuts a paste to the width before the box's validator sees it, so a line end within the width
// would cut what follows ("BAR PEPE\r\nSEGUNDA" into ten characters gave "BAR PEPE").
QLineEdit *widthBox(QObject *receiver)
{
    auto *edit = qobject_cast<QLineEdit *>(receiver);
    return edit && edit->maxLength() < NoWidth && edit->inputMask().isEmpty() && !edit->isReadOnly() ? edit : nullptr;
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

QString clipboardText(QClipboard::Mode mode = QClipboard::Clipboard) { return QGuiApplication::clipboard()->text(mode); }

// The ways a user pastes into a box (its keys, its menu's "Pegar", the middle button, a drop
// from elsewhere), taken over for a box with a width; false for any other event.
bool pastedInto(QLineEdit *edit, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            return false;
        pasteInto(edit, clipboardText());
        return true;
    case QEvent::ContextMenu: {
        if (edit->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        // The box's own menu, as it opens it, its "Pegar" pasting as the keys do.
        QMenu *menu = edit->createStandardContextMenu();
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("edit-paste")) {
                QObject::disconnect(a, nullptr, edit, nullptr);
                QObject::connect(a, &QAction::triggered, edit, [edit] { pasteInto(edit, clipboardText()); });
            }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
            return false;
        edit->deselect();
        pasteInto(edit, clipboardText(QClipboard::Selection));
        return true;
    case QEvent::Drop: {
        // Dropped as the box drops (where the mouse is), one line; Qt then cuts it to the width.
        static bool forwarding = false;
        auto *drop = static_cast<QDropEvent *>(event);
        if (forwarding || drop->source() == edit || !drop->mimeData()->hasText())
            return false;
        QMimeData mime;
        mime.setText(oneLineText(drop->mimeData()->text()));
        const bool cut = mime.text().size() > edit->maxLength() - edit->text().size();
        QDropEvent clean(drop->position(), drop->possibleActions(), &mime, drop->buttons(), drop->modifiers());
        clean.setDropAction(drop->dropAction());
        forwarding = true;
        QCoreApplication::sendEvent(edit, &clean);
        forwarding = false;
        drop->setDropAction(clean.dropAction());
        drop->setAccepted(clean.isAccepted());
        if (cut && clean.isAccepted())
            tellFull(edit);
        return true;
    }
    default:
        return false;
    }
}

// A notes box keeps what is pasted into it as notes hold it (notesText), changed in place,
// character for character, so the cursor and the undo stay where they were. Only while the
// user edits it: a note shown as stored is shown as it is.
void keepNotes(QPlainTextEdit *notes)
{
    QObject::connect(notes, &QPlainTextEdit::textChanged, notes, [notes] {
        if (notes->isReadOnly() || !notes->hasFocus())
            return;
        const QString text = notes->toPlainText();
        const QString clean = notesText(text);
        if (clean == text)
            return;
        QTextCursor c(notes->document());
        c.beginEditBlock();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == clean.at(i))
                continue;
            c.setPosition(int(i));
            c.setPosition(int(i) + 1, QTextCursor::KeepAnchor);
            c.insertText(QString(clean.at(i)));
        }
        c.endEditBlock();
    });
}

} // namespace

ProgramApplication::ProgramApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        // A box with a validator or a mask of its own takes no control character already.
        if (auto *edit = qobject_cast<QLineEdit *>(receiver); edit && !edit->validator() && edit->inputMask().isEmpty())
            edit->setValidator(new OneLineValidator(edit));
        if (auto *notes = qobject_cast<QPlainTextEdit *>(receiver))
            keepNotes(notes);
    }
    try {
        if (QLineEdit *edit = widthBox(receiver); edit && pastedInto(edit, event))
            return true;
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
