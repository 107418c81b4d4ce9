#include "guarded.h"

#include <exception>

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"

namespace ravelmon {

void tellFailure(MessageBox &msg, const UserError &e)
{
    // A lost server is told by the first failure of the action that met it; the rest of the
    // action (the other handlers of a click, each asking the server) fails with the same loss.
    if (dynamic_cast<const ServerUnreachable *>(&e) && !msg.tellsLoss())
        return;
    const auto *changed = dynamic_cast<const RecordChangedError *>(&e);
    if (!changed || !changed->canReapply()) {
        msg.error(e.message());
        return;
    }
    const QString question = e.message() + QStringLiteral("\n\n¿Desea volver a poner sus cambios sobre el registro actual, "
                                                         "para revisarlos y guardarlos de nuevo?");
    if (!msg.ask(question, MsgKind::Warning, MsgButtons::YesNo))
        return;
    try {
        changed->reapply();
    } catch (const Abort &) {
    } catch (const UserError &again) {
        msg.error(again.message());
    }
}

bool guarded(MessageBox &msg, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const Abort &) {
    } catch (const UserError &e) {
        tellFailure(msg, e);
    } catch (const std::exception &e) {
        msg.error(QStringLiteral("Error inesperado: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return false;
}

} // namespace ravelmon
