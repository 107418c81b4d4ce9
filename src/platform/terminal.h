#pragma once

#include <QString>

namespace ravelmon {

// Reads one line from standard input without showing it when it comes from a terminal (the
// prompt then goes to standard error); from a pipe it reads the line as it comes.
// `ok` is false at end of input.
QString readSecretLine(const QString &prompt, bool *ok = nullptr);

// The same for a line that may be shown (a user's name).
QString readShownLine(const QString &prompt, bool *ok = nullptr);

// True when standard input is a terminal.
bool stdinIsTerminal();

} // namespace ravelmon
