#include <QApplication>
#include <QCoreApplication>
#include <cstring>

#include "app/ui/program.h"
#include "platform/ui/spanish.h"

int main(int argc, char **argv)
{
    // Script mode needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--add-user") == 0) {
            QCoreApplication app(argc, argv);
            return ravelmon::addUserFromCommandLine(QCoreApplication::arguments());
        }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RAVELMON ver. 9"));
    ravelmon::useSpanish(app);
    return ravelmon::runProgram(app, QApplication::arguments());
}
