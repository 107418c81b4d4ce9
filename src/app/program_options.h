#pragma once

// The program's command line, read before any window or display is asked for, so `--help`
// and a mistyped option answer at the terminal and leave.

#include <QString>
#include <QStringList>

namespace ravelmon {

struct ProgramOptions {
    enum class Run { Program, AddUser, Restore, Help, Refused };
    Run run = Run::Program;
    QString problem;   // Refused: what is wrong, in Spanish
};

// `arguments` as the program got them (the program's own name first). Besides its own options
// it lets through the window system's (-platform, -display, -style...), which Qt reads.
ProgramOptions readProgramOptions(const QStringList &arguments);

// What `--help` prints.
QString programHelp();

} // namespace ravelmon
