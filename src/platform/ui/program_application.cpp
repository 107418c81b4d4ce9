#include "program_application.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QValidator>
#include <algorithm>
#include <exception>

#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/text_rules.h"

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
} // namespace

ProgramApplication::ProgramApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject *receiver, QEvent *event)
{
    // A box with a validator or a mask of its own takes no control character already.
    if (event->type() == QEvent::Polish)
        if (auto *edit = qobject_cast<QLineEdit *>(receiver); edit && !edit->validator() && edit->inputMask().isEmpty())
            edit->setValidator(new OneLineValidator(edit));
    try {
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
