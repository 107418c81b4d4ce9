/*
 * Checks how AppPaths finds the installation root, derives its folders and turns each database
 * alias into a connection configuration. Aliases default to SQLite files unless the settings file
 * names another driver. For a server alias, the program's time limits are added, and a test
 * against a relay that stops answering shows they end a stalled statement. The last test checks
 * the settings file written on first start: its mode, its contents and that an existing file is
 * never replaced.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "platform/app_paths.h"
#include "platform/errors.h"
#include "support/file_state.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;

TEST(AppPaths, RootComesFromOptionThenEnvironment)
{
    QTemporaryDir dir;
    qputenv("RAVELMON_HOME", dir.path().toUtf8());
    // The --home option on the command line wins over RAVELMON_HOME in the environment.
    EXPECT_EQ(AppPaths::fromEnvironment({QStringLiteral("ravelmon")}).root(), dir.path());
    EXPECT_EQ(AppPaths::fromEnvironment({QStringLiteral("ravelmon"), QStringLiteral("--home"), QStringLiteral("/tmp/otra")}).root(),
              QStringLiteral("/tmp/otra"));
    // The variable is cleared so it cannot leak into later tests in the same process.
    qunsetenv("RAVELMON_HOME");
    const AppPaths p(dir.path());
    // Both folders sit under RAVELMON_WIN in the root given to the constructor.
    EXPECT_EQ(p.impresionesDir(), dir.path() + QStringLiteral("/RAVELMON_WIN/IMPRESIONES"));
    EXPECT_EQ(p.dataDir(), dir.path() + QStringLiteral("/RAVELMON_WIN/DATA"));
}

TEST(AppPaths, AliasesAreSqliteFilesUnlessTheSettingsNameAnotherDriver)
{
    QTemporaryDir dir;
    const AppPaths p(dir.path());
    // Without a settings file, every alias is a QSQLITE file named after the alias.
    EXPECT_EQ(p.aliasConfig(QStringLiteral("Ravelmon")).driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(p.aliasConfig(QStringLiteral("Ravelmon")).database, p.dataDir() + QStringLiteral("/Ravelmon.sqlite"));
    EXPECT_EQ(p.aliasConfig(QStringLiteral("AuxPDAs")).database, p.dataDir() + QStringLiteral("/AuxPDAs.sqlite"));
    // Temp_Listados is kept in the program folder, not the data folder.
    EXPECT_EQ(p.aliasConfig(QStringLiteral("Temp_Listados")).database, p.programDir() + QStringLiteral("/Temp_Listados.sqlite"));
    EXPECT_FALSE(p.dataIsOnThisComputer());   // no database file yet

    QFile ini(p.settingsFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Only the section of the alias named in the file changes; AuxPDAs stays a SQLite file, as
    // checked below.
    ini.write("[Alias_Ravelmon]\ndriver=QMYSQL\nhost=servidor\nport=3307\ndatabase=ravelmon\nuser=oficina\n");
    ini.close();
    const DbConfig c = p.aliasConfig(QStringLiteral("Ravelmon"));
    EXPECT_EQ(c.driver, QStringLiteral("QMYSQL"));
    EXPECT_EQ(c.host, QStringLiteral("servidor"));
    EXPECT_EQ(c.port, 3307);
    EXPECT_EQ(c.database, QStringLiteral("ravelmon"));
    // A server driver does not make the data local either.
    EXPECT_FALSE(p.dataIsOnThisComputer());
    EXPECT_EQ(p.aliasConfig(QStringLiteral("AuxPDAs")).driver, QStringLiteral("QSQLITE"));
}

// The main database on a server that stops answering: a statement ends within the connection's
// limits in a Spanish message that says so, never in an endless wait. The installation's own
// options follow the program's limits and win (here one second, to keep the test short).
TEST(AppPaths, AStalledMainServerEndsInAClearMessage)
{
    const QString host = qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST");
    // Without a server address in the environment, the test is skipped and does not fail.
    if (host.isEmpty())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    // The relay forwards to the test server until silence() is called, after which it stops
    // answering, like a stalled server.
    test::SilentRelay relay(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
    QTemporaryDir dir;
    {
        QSettings ini(dir.filePath(QStringLiteral("ravelmon.ini")), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Alias_Ravelmon"));
        ini.setValue(QStringLiteral("driver"), QStringLiteral("QMYSQL"));
        ini.setValue(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("port"), relay.port());
        ini.setValue(QStringLiteral("database"), QStringLiteral("mysql"));
        ini.setValue(QStringLiteral("user"), qEnvironmentVariable("RAVELMON_TEST_MYSQL_USER"));
        ini.setValue(QStringLiteral("password"), qEnvironmentVariable("RAVELMON_TEST_MYSQL_PASSWORD"));
        // A one-second read limit keeps the stall short.
        ini.setValue(QStringLiteral("options"), QStringLiteral("MYSQL_OPT_READ_TIMEOUT=1"));
    }
    const AppPaths p(dir.path());
    const DbConfig c = p.aliasConfig(QStringLiteral("Ravelmon"));
    // The program's limits come first and the installation's options are appended last, so its
    // read timeout of 1 overrides the program's.
    EXPECT_EQ(c.options, QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2;"
                                        "MYSQL_OPT_READ_TIMEOUT=1")
                             .arg(kServerConnectSeconds)
                             .arg(kServerAnswerSeconds));
    EXPECT_EQ(p.aliasConfig(QStringLiteral("AuxPDAs")).options, QString());   // a file has no such limits

    // The first query succeeds through the relay, which shows the connection works before the
    // stall.
    Database db(QStringLiteral("Ravelmon"), c);
    db.open();
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT 1")).toInt(), 1);
    relay.silence();
    QElapsedTimer t;
    t.start();
    try {
        scalar(db, QStringLiteral("SELECT 2"));
        ADD_FAILURE() << "a statement to a silent server came back";
    } catch (const ServerUnreachable &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("El servidor de base de datos no ha respondido a tiempo"))) << e.message().toStdString();
    }
    // Fifteen seconds is a generous ceiling for the one-second limit, while still catching an
    // endless wait.
    EXPECT_LT(t.elapsed(), 15000);
}

// The settings the first start writes: the databases it uses, their files left to the
// installation folder (so a copy of the file serves another workstation's folder), owner-only;
// a file already there, the program's or the office's, is never replaced.
TEST(AppPaths, TheFirstStartWritesTheDatabasesInUseAndNeverReplacesTheSettings)
{
    QTemporaryDir dir, other;
    const AppPaths p(dir.path());
    std::map<QString, DbConfig> inUse;
    // The configurations computed before any file exists serve as the reference that the written
    // file must reproduce.
    for (const QString &alias : AppPaths::databaseAliases())
        inUse[alias] = p.aliasConfig(alias);

    EXPECT_EQ(p.writeSettingsIfMissing(), NewFile::Written);
    // The file is owner-only, mode 0600.
    EXPECT_EQ(test::modeOf(p.settingsFile()), mode_t(0600));
    // Nothing but the settings file is created in the root.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ravelmon.ini")});
    QSettings ini(p.settingsFile(), QSettings::IniFormat);
    // Only the driver of each alias is stored as a key; the database path appears only as a
    // comment line, so the path is derived from whatever folder reads the file.
    EXPECT_EQ(ini.allKeys(), (QStringList{"Alias_AuxPDAs/driver", "Alias_Ravelmon/driver", "Alias_Temp_Listados/driver"}));
    EXPECT_EQ(ini.value(QStringLiteral("Alias_Ravelmon/driver")).toString(), QStringLiteral("QSQLITE"));
    QFile written(p.settingsFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains(("; database: " + inUse[QStringLiteral("Ravelmon")].database).toUtf8()));
    for (const auto &[alias, c] : inUse) {
        EXPECT_EQ(p.aliasConfig(alias).driver, c.driver) << alias.toStdString();
        EXPECT_EQ(p.aliasConfig(alias).database, c.database) << alias.toStdString();
    }
    // Copied to another installation folder, it names that folder's files.
    ASSERT_TRUE(QFile::copy(p.settingsFile(), AppPaths(other.path()).settingsFile()));
    // The copy read from the other folder yields that folder's own data path.
    EXPECT_EQ(AppPaths(other.path()).aliasConfig(QStringLiteral("Ravelmon")).database, AppPaths(other.path()).dataDir() + QStringLiteral("/Ravelmon.sqlite"));

    // Never replaced: neither the one written nor one the office made.
    for (const QByteArray &before : {QByteArray(), QByteArray("[Programa]\nFtpServidor=ftp.example\n")}) {
        QFile f(p.settingsFile());
        if (!before.isEmpty()) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(before);
            f.close();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray there = f.readAll();
        f.close();
        // AlreadyThere comes back and the bytes are unchanged.
        EXPECT_EQ(p.writeSettingsIfMissing(), NewFile::AlreadyThere);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), there);
    }
}
