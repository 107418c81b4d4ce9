#include "program_application.h"

#include <QLoggingCategory>
#include <exception>

#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"

namespace ravelmon {

namespace {
Q_LOGGING_CATEGORY(handlerLog, "ravelmon.handlers")
} // namespace

ProgramApplication::ProgramApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject *receiver, QEvent *event)
{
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
