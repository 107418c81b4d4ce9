#pragma once

#include <functional>

namespace ravelmon {

class MessageBox;

// Runs a window handler under the one rule every handler ends by: a silent Abort stops
// quietly, a UserError (database errors included) shows its text as an error, anything
// else shows the standard error message. Returns true when the handler ran to its end.
bool guarded(MessageBox &msg, const std::function<void()> &handler);

} // namespace ravelmon
