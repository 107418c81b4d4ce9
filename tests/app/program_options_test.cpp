#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "app/program_options.h"

using namespace ravelmon;

// The command line as the program reads it before any window: its own options, the window
// system's passed on to Qt, and anything else refused naming it.
TEST(ProgramOptionsTest, EachCommandLineIsReadAsTheUserMeantIt)
{
    using Run = ProgramOptions::Run;
    struct Case {
        QStringList args;
        Run run;
        const char *problem;   // the refusal's first line
    };
    const Case cases[] = {
        {{}, Run::Program, ""},
        {{"--home", "/srv/ravelmon"}, Run::Program, ""},
        {{"--home=/srv/ravelmon", "-platform", "offscreen", "--style=fusion", "-reverse"}, Run::Program, ""},
        {{"--help"}, Run::Help, ""},
        {{"--home", "/x", "-h", "--desconocida"}, Run::Help, ""},
        {{"--add-user", "ana", "--level", "5"}, Run::AddUser, ""},
        {{"--desconocida"}, Run::Refused, "Opción desconocida: --desconocida"},
        {{"-x"}, Run::Refused, "Opción desconocida: -x"},
        {{"copia.sqlite"}, Run::Refused, "Argumento no reconocido: copia.sqlite"},
        {{"--home"}, Run::Refused, "Falta el valor de la opción --home."},
        {{"--home="}, Run::Refused, "Falta el valor de la opción --home."},
        {{"-platform"}, Run::Refused, "Falta el valor de la opción -platform."},
        {{"--level", "5"}, Run::Refused, "La opción --level solo se usa con --add-user."},
    };
    for (const Case &c : cases) {
        const ProgramOptions o = readProgramOptions(QStringList{"ravelmon"} + c.args);
        EXPECT_EQ(int(o.run), int(c.run)) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.problem.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(c.problem));
        if (c.run == Run::Refused) {
            EXPECT_TRUE(o.problem.endsWith("Use «ravelmon --help» para ver las opciones.")) << o.problem.toStdString();
        }
    }
}

// The program itself, run as a user would from a terminal: the help and a mistyped option
// answer and leave at once, without a window (a window would keep it running here).
TEST(ProgramOptionsTest, TheProgramAnswersHelpAndUnknownOptionsAtTheTerminal)
{
    struct Case {
        QStringList args;
        int status;
        QByteArray out, err;   // contained
    } const cases[] = {
        {{"--help"}, 0, "Uso: ravelmon [opciones]", ""},
        {{"-h"}, 0, "--add-user NOMBRE --level N", ""},
        {{"--nada"}, 2, "", "ravelmon: Opción desconocida: --nada"},
    };
    for (const Case &c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: a program that asked for a window would fail differently.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RAVELMON_PROGRAM), c.args);
        ASSERT_TRUE(p.waitForFinished(20000)) << "still running: " << c.args.join(' ').toStdString();
        const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        if (c.status == 0) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
    }
}
