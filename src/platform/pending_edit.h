#pragma once

#include <functional>

class QString;

namespace ravelmon {

class Dataset;
class MessageBox;

// The question a window asks when it is closed while one of its records is being typed.
QString saveChangesQuestion();

// Closing a window whose record may be being inserted or edited: "¿Desea guardar los
// cambios?" with Sí (the record is stored), No (it is dropped) and Cancelar. True when the
// window may close; false on Cancelar or when the store was refused (its message shown), so
// nothing typed is lost without the user saying so. A dataset not in edit closes at once. A
// record typed under a new master record is asked about with it: the master's record is the one
// stored (and this one with it) or dropped (and this one with it). What a box still holds typed
// is taken first (Dataset::takeTyping): a typing the box refuses is said and nothing is asked.
bool settlePendingEdit(MessageBox &msg, Dataset &ds);

// The same question for a record that is stored and dropped by the window's own rules
// (`store` may refuse by throwing the program's errors). Nothing is asked when `pending` is false.
bool settlePendingEdit(MessageBox &msg, bool pending, const std::function<void()> &store,
                       const std::function<void()> &drop);

// Drops what is being typed in `ds` (a window closing without keeping it). The edit goes
// whatever happens; a record that could not be read again (a server gone away) is told, and
// the caller goes on closing.
void dropPendingEdit(MessageBox &msg, Dataset &ds);
// The same where nothing more need be said: after a failure told already (a refused save), or
// in a window that only shows the record.
void dropPendingEdit(Dataset &ds);

// ConfirmaCambios of the small breakdown windows: "¿Desea guardar los cambios realizados?"
// with Sí and No only. Sí stores the record, anything else drops it. False only when the store
// was refused (its message shown), so the window stays open with what was typed. A typing its box
// refuses is said before anything is asked, and nothing is.
bool ConfirmaCambios(MessageBox &msg, Dataset &ds);

} // namespace ravelmon
