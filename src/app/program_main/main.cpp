/*
 * Reads the command line before any application object exists. Help and refused options answer on
 * the terminal with exit codes 0 and 2. The add-user and restore commands run under a console-only
 * QCoreApplication. Anything else builds the window application, set to Spanish, and runs the
 * program.
 */
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "app/program_options.h"
#include "app/ui/program.h"
#include "platform/ui/program_application.h"
#include "platform/ui/spanish.h"

int main(int argc, char **argv)
{
    // Read before any display is asked for: help and a mistyped option answer at the terminal.
    QStringList arguments;
    // No QCoreApplication exists yet to decode argv, so each argument is converted from the local
    // 8-bit encoding here.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ravelmon::ProgramOptions options = ravelmon::readProgramOptions(arguments);
    switch (options.run) {
    case ravelmon::ProgramOptions::Run::Help:
        std::fputs(ravelmon::programHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case ravelmon::ProgramOptions::Run::Refused:
        std::fprintf(stderr, "ravelmon: %s\n", options.problem.toLocal8Bit().constData());
        // Exit code 2 marks a command-line mistake, apart from the 1 that withSession returns when
        // a command's UserError stops it.
        return 2;
    case ravelmon::ProgramOptions::Run::AddUser: {
        // Script mode needs no display.
        QCoreApplication app(argc, argv);
        return ravelmon::addUserFromCommandLine(QCoreApplication::arguments());
    }
    case ravelmon::ProgramOptions::Run::Restore: {
        QCoreApplication app(argc, argv);
        return ravelmon::restoreFromCommandLine(QCoreApplication::arguments());
    }
    case ravelmon::ProgramOptions::Run::Program:
        break;
    }
    // Only the Program case reaches here; every other case has returned.
    ravelmon::ProgramApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RAVELMON ver. 9"));
    ravelmon::useSpanish(app);
    return ravelmon::runProgram(app, QApplication::arguments());
}
