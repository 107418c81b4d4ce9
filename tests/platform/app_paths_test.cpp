#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/app_paths.h"

using namespace ravelmon;

TEST(AppPaths, RootComesFromOptionThenEnvironment)
{
    QTemporaryDir dir;
    qputenv("RAVELMON_HOME", dir.path().toUtf8());
    EXPECT_EQ(AppPaths::fromEnvironment({QStringLiteral("ravelmon")}).root(), dir.path());
    EXPECT_EQ(AppPaths::fromEnvironment({QStringLiteral("ravelmon"), QStringLiteral("--home"), QStringLiteral("/tmp/otra")}).root(),
              QStringLiteral("/tmp/otra"));
    qunsetenv("RAVELMON_HOME");
    const AppPaths p(dir.path());
    EXPECT_EQ(p.impresionesDir(), dir.path() + QStringLiteral("/RAVELMON_WIN/IMPRESIONES"));
    EXPECT_EQ(p.dataDir(), dir.path() + QStringLiteral("/RAVELMON_WIN/DATA"));
}

TEST(AppPaths, AliasesAreSqliteFilesUnlessTheSettingsNameAnotherDriver)
{
    QTemporaryDir dir;
    const AppPaths p(dir.path());
    EXPECT_EQ(p.aliasConfig(QStringLiteral("Ravelmon")).driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(p.aliasConfig(QStringLiteral("Ravelmon")).database, p.dataDir() + QStringLiteral("/Ravelmon.sqlite"));
    EXPECT_EQ(p.aliasConfig(QStringLiteral("AuxPDAs")).database, p.dataDir() + QStringLiteral("/AuxPDAs.sqlite"));
    EXPECT_EQ(p.aliasConfig(QStringLiteral("Temp_Listados")).database, p.programDir() + QStringLiteral("/Temp_Listados.sqlite"));
    EXPECT_FALSE(p.dataIsOnThisComputer());   // no database file yet

    QFile ini(p.settingsFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Alias_Ravelmon]\ndriver=QMYSQL\nhost=servidor\nport=3307\ndatabase=ravelmon\nuser=oficina\n");
    ini.close();
    const DbConfig c = p.aliasConfig(QStringLiteral("Ravelmon"));
    EXPECT_EQ(c.driver, QStringLiteral("QMYSQL"));
    EXPECT_EQ(c.host, QStringLiteral("servidor"));
    EXPECT_EQ(c.port, 3307);
    EXPECT_EQ(c.database, QStringLiteral("ravelmon"));
    EXPECT_FALSE(p.dataIsOnThisComputer());
    EXPECT_EQ(p.aliasConfig(QStringLiteral("AuxPDAs")).driver, QStringLiteral("QSQLITE"));
}
