#include "pending_edit.h"

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"

namespace ravelmon {

QString saveChangesQuestion() { return QStringLiteral("¿Desea guardar los cambios?"); }

namespace {

// Stores the record being typed; false when refused (its message shown).
bool postOrSay(MessageBox &msg, Dataset &ds)
{
    try {
        ds.post();
    } catch (const Abort &) {
        return false;
    } catch (const UserError &e) {
        msg.error(e.message());
        return false;
    }
    return true;
}

} // namespace

bool settlePendingEdit(MessageBox &msg, Dataset &ds)
{
    if (!ds.isActive() || !ds.isEditing())
        return true;
    switch (msg.show(saveChangesQuestion(), MsgKind::Confirmation, MsgButtons::YesNoCancel)) {
    case MsgResult::Yes:
        return postOrSay(msg, ds);
    case MsgResult::No:
        ds.cancel();
        return true;
    default:
        return false;
    }
}

bool ConfirmaCambios(MessageBox &msg, Dataset &ds)
{
    if (!ds.isActive() || !ds.isEditing())
        return true;
    if (!msg.ask(QStringLiteral("¿Desea guardar los cambios realizados?"), MsgKind::Confirmation, MsgButtons::YesNo)) {
        ds.cancel();
        return true;
    }
    return postOrSay(msg, ds);
}

} // namespace ravelmon
