/*
 * Starts a Qt application under the program's display name and hands it, with its arguments, to
 * runProgram, whose result is the exit code.
 */
#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include "app/program.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RAVELMON ver. 9"));
    return ravelmon::runProgram(app, QApplication::arguments());
}
