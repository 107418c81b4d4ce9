#include "pending_edit.h"

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"

namespace ravelmon {

QString saveChangesQuestion() { return QStringLiteral("¿Desea guardar los cambios?"); }

namespace {

// Stores (or drops) the record being typed; false when refused (its message shown).
bool storeOrSay(MessageBox &msg, const std::function<void()> &store)
{
    try {
        store();
    } catch (const Abort &) {
        return false;
    } catch (const UserError &e) {
        tellFailure(msg, e);
        return false;
    }
    return true;
}

// Stores the record being typed in `ds`. A record another workstation deleted meanwhile is
// refused, and its typing goes with it (`gone`): once that is told nothing is left to keep, and
// the window may close.
void postNoting(Dataset &ds, bool &gone)
{
    try {
        ds.post();
    } catch (const RecordDeletedError &) {
        gone = !ds.isEditing();
        throw;
    }
}

// What the windows still hold typed for `ds` (and, for a record typed under a new one, for its
// master) written into the records before any question: false when a box refuses its typing
// (said, once per action, by the box), and then nothing is asked.
bool typingTaken(MessageBox &msg, Dataset &ds)
{
    return storeOrSay(msg, [&ds] {
        ds.takeTyping();
        if (Dataset *master = ds.newMaster())
            master->takeTyping();
    });
}

// Stores the record being typed in `ds`; false when refused (its message shown) and still typed.
bool postOrSay(MessageBox &msg, Dataset &ds)
{
    bool gone = false;
    return storeOrSay(msg, [&ds, &gone] { postNoting(ds, gone); }) || gone;
}

} // namespace

void dropPendingEdit(MessageBox &msg, Dataset &ds)
{
    if (ds.isActive() && ds.isEditing())
        storeOrSay(msg, [&ds] { ds.cancel(); });
}

void dropPendingEdit(Dataset &ds)
{
    try {
        if (ds.isActive() && ds.isEditing())
            ds.cancel();
    } catch (const std::exception &) {
        // The cursor is in browse whatever failed (Dataset::cancel).
    }
}

bool settlePendingEdit(MessageBox &msg, bool pending, const std::function<void()> &store,
                       const std::function<void()> &drop)
{
    if (!pending)
        return true;
    switch (msg.show(saveChangesQuestion(), MsgKind::Confirmation, MsgButtons::YesNoCancel)) {
    case MsgResult::Yes:
        return storeOrSay(msg, store);
    case MsgResult::No:
        // Nothing is to be kept: the window closes even when dropping could not read the
        // record again (a server gone away), after saying so.
        storeOrSay(msg, drop);
        return true;
    default:
        return false;
    }
}

bool settlePendingEdit(MessageBox &msg, Dataset &ds)
{
    // A record typed under a new one is settled with it: one question, one answer for both.
    Dataset &record = ds.newMaster() ? *ds.newMaster() : ds;
    if (record.isActive() && record.isEditing() && !typingTaken(msg, ds))
        return false;
    bool gone = false;
    return settlePendingEdit(msg, record.isActive() && record.isEditing(), [&record, &gone] { postNoting(record, gone); },
                             [&record] { record.cancel(); })
           || gone;
}

bool ConfirmaCambios(MessageBox &msg, Dataset &ds)
{
    if (!ds.isActive() || !ds.isEditing())
        return true;
    if (!typingTaken(msg, ds))
        return false;
    if (!msg.ask(QStringLiteral("¿Desea guardar los cambios realizados?"), MsgKind::Confirmation, MsgButtons::YesNo)) {
        dropPendingEdit(msg, ds);
        return true;
    }
    return postOrSay(msg, ds);
}

} // namespace ravelmon
