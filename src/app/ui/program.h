#pragma once

#include <QStringList>

namespace ravelmon {

class ProgramApplication;

// The whole life of the program: options, splash, main window, start-up, message loop.
int runProgram(ProgramApplication &app, const QStringList &arguments);

// `ravelmon --add-user NAME --level N` (password on standard input): for scripts.
int addUserFromCommandLine(const QStringList &arguments);

// `ravelmon --restore FILE` (a user of the copy's top level and its password on standard
// input): the restore of a copy without windows, also over a database the start refuses.
int restoreFromCommandLine(const QStringList &arguments);

} // namespace ravelmon
