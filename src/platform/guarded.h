#pragma once

#include <functional>

namespace ravelmon {

class MessageBox;
class UserError;

// Runs a window handler under the one rule every handler ends by: a silent Abort stops
// quietly, a UserError (database errors included) shows its text as an error, anything
// else shows the standard error message. A lost server is told once per user action, by
// the first handler that meets it (tellFailure). Returns true when the handler ran to its end.
bool guarded(MessageBox &msg, const std::function<void()> &handler);

// Shows a handler's failure as guarded() does; a lost server's only when the action has not
// told it yet (MessageBox::tellsLoss). A save refused because another workstation
// changed the record (the window shows that record now) also asks whether to put the user's
// changes back over it, to look over and save again.
void tellFailure(MessageBox &msg, const UserError &e);

} // namespace ravelmon
