#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "app/program_options.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/schema.h"
#include "platform/app_paths.h"
#include "support/file_state.h"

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
        {{"--home", "/x", "--restore", "copia.sqlite"}, Run::Restore, ""},
        {{"--restore"}, Run::Refused, "Falta el valor de la opción --restore."},
        {{"--restore", "c.sqlite", "--add-user", "ana"}, Run::Refused, "Las opciones --restore y --add-user no se usan juntas."},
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
        {{"--help"}, 0, "--restore FICHERO", ""},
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

// The first start of an installation leaves its settings file with the databases it uses, for
// an office to edit (here the start that adds a user, which needs no window).
TEST(ProgramOptionsTest, TheFirstStartLeavesTheSettingsItUses)
{
    QTemporaryDir home;
    QProcess p;
    p.start(QStringLiteral(RAVELMON_PROGRAM), {QStringLiteral("--home"), home.path(), QStringLiteral("--add-user"), QStringLiteral("ana"),
                                               QStringLiteral("--level"), QStringLiteral("5")});
    p.write("Clave-de-prueba-2026\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const AppPaths paths(home.path());
    EXPECT_EQ(test::modeOf(paths.settingsFile()), mode_t(0600));
    QSettings ini(paths.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Alias_Ravelmon/driver")).toString(), QStringLiteral("QSQLITE"));
    EXPECT_EQ(paths.aliasConfig(QStringLiteral("Ravelmon")).database, paths.dataDir() + QStringLiteral("/Ravelmon.sqlite"));
    EXPECT_TRUE(QFile::exists(paths.dataDir() + QStringLiteral("/Ravelmon.sqlite")));
}

// A damaged database stops the start, whatever its damage (a page altered, the header altered, the
// file cut to half), and the refusal names the way back; "ravelmon --restore" restores the last copy
// without a window, for a user of the copy's top level with the copy's password only: refused,
// the database stays as it was; restored, the next start opens it.
TEST(ProgramOptionsTest, ADamagedDatabaseIsRestoredFromTheCommandLine)
{
    QTemporaryDir home;
    const auto run = [&home](const QStringList &args, const QByteArray &input, QByteArray *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(RAVELMON_PROGRAM), QStringList{QStringLiteral("--home"), home.path()} + args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitCode();
    };
    ASSERT_EQ(run({"--add-user", "ana", "--level", "9"}, "Clave-de-ana\n"), 0);
    ASSERT_EQ(run({"--add-user", "luis", "--level", "3"}, "Clave-de-luis\n"), 0);
    const AppPaths paths(home.path());
    const QString database = paths.dataDir() + QStringLiteral("/Ravelmon.sqlite"), copy = home.filePath(QStringLiteral("copia.sqlite"));
    Schema schema;
    declareAllTables(schema);
    {
        Database db(QStringLiteral("copiar"), DbConfig{QStringLiteral("QSQLITE"), database}, &schema);
        db.open();
        DatabaseCopy(db).copyTo(copy);
        execute(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    const QByteArray sound = test::fileBytes(database);
    ASSERT_GT(sound.size(), 3 * 4096);

    const struct Damage {
        const char *name;
        std::function<void(QFile &)> make;
    } damages[] = {
        {"a page altered", [](QFile &f) { f.seek(2 * 4096); f.write(QByteArray(4096, '\x5a')); }},
        {"the header altered", [](QFile &f) { f.seek(0); f.write(QByteArray(16, 'X')); }},
        {"cut to half", [](QFile &f) { f.resize(f.size() / 2); }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        {
            QFile f(database);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(sound);
            d.make(f);
        }
        QByteArray said;
        {
            // The start refuses it, naming the way back.
            ScriptedMessageBox msg;
            Clock clock;
            Session s(AppPaths(home.path()), schema, msg, clock);
            try {
                s.openMain();
                ADD_FAILURE() << "opened";
            } catch (const DbError &e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("La base de datos está dañada ("))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("ravelmon --restore FICHERO"))) << e.message().toStdString();
            }
        }
        const QByteArray before = test::fileBytes(database);
        if (&d == &damages[0]) {
            const struct {
                const char *input;
                const char *refusal;
            } refused[] = {
                {"ana\nOtra-clave\n", "no tiene el usuario ana con esa contraseña"},
                {"luis\nClave-de-luis\n", "el usuario luis no tiene el nivel que pide restaurarla"},
            };
            for (const auto &r : refused) {
                EXPECT_EQ(run({"--restore", copy}, r.input, &said), 1) << said.toStdString();
                EXPECT_TRUE(said.contains(r.refusal)) << said.toStdString();
                EXPECT_EQ(test::fileBytes(database), before);
            }
        }
        EXPECT_EQ(run({"--restore", copy}, "ana\nClave-de-ana\n", &said), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("restaurada")) << said.toStdString();
        Database restored(QStringLiteral("restaurada"), DbConfig{QStringLiteral("QSQLITE"), database});
        restored.open();
        EXPECT_EQ(scalar(restored, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(scalar(restored, QStringLiteral("SELECT COUNT(*) FROM Usuarios")).toInt(), 2);
        restored.close();
        EXPECT_FALSE(QFile::exists(database + QStringLiteral("-journal")));
    }
}

// "ravelmon --add-user" on a database the previous level left upgrades it and prints what the
// upgrade put right after the user it made, then marks it seen: the next run prints only its
// user. A kill after an opening's upgrade and before anybody saw its notice loses nothing: the
// next command prints it.
TEST(ProgramOptionsTest, AddUserPrintsWhatTheUpgradeOfTheDatabasePutRight)
{
    QTemporaryDir home;
    const auto addUser = [&home](const char *name, QByteArray *out) {
        QProcess p;
        p.start(QStringLiteral(RAVELMON_PROGRAM), {QStringLiteral("--home"), home.path(), QStringLiteral("--add-user"),
                                                   QString::fromLatin1(name), QStringLiteral("--level"), QStringLiteral("5")});
        p.write("Clave-de-prueba-2026\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return -1;
        *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    const AppPaths paths(home.path());
    ASSERT_TRUE(AppPaths::ensureDir(paths.dataDir()));
    const QString database = paths.dataDir() + QStringLiteral("/Ravelmon.sqlite");
    Schema schema;
    declareAllTables(schema);
    const QByteArray put = "B002: Hopper 190,00 → 0,00";
    // The previous level's database: a machine's Hopper its ledger does not hold.
    const auto previousLevel = [&] {
        Database db(QStringLiteral("Ravelmon"), DbConfig{QStringLiteral("QSQLITE"), database}, &schema);
        db.open();
        db.ensureSchema();
        execute(db, QStringLiteral("DELETE FROM MAQUINAS"));
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Hopper) VALUES ('B002', 'B', 190)"));
        execute(db, QStringLiteral("UPDATE VersionMinima SET Nivel = 3"));
    };
    QByteArray said;
    previousLevel();
    ASSERT_EQ(addUser("PEPE", &said), 0);
    EXPECT_TRUE(said.startsWith("Usuario PEPE creado con nivel 5\n")) << said.toStdString();
    EXPECT_TRUE(said.contains(put)) << said.toStdString();

    previousLevel();
    {
        // An opening whose upgrade committed, killed before anything showed what it put right.
        Database db(QStringLiteral("Ravelmon"), DbConfig{QStringLiteral("QSQLITE"), database}, &schema);
        db.open();
        db.ensureSchema();
    }
    ASSERT_EQ(addUser("LUIS", &said), 0);
    EXPECT_TRUE(said.contains(put)) << said.toStdString();
    ASSERT_EQ(addUser("PEPA", &said), 0);
    EXPECT_EQ(said, QByteArray("Usuario PEPA creado con nivel 5\n"));

    Database db(QStringLiteral("Ravelmon"), DbConfig{QStringLiteral("QSQLITE"), database});
    db.open();
    EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT VistoPor FROM AvisosActualizacion ORDER BY Id")),
              (QStringList{QStringLiteral("ravelmon --add-user"), QStringLiteral("ravelmon --add-user")}));
}
