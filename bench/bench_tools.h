#pragma once

// What several benchmarks share: the test MariaDB server's account and the sqlite3 tool run
// beside a program's own statements.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <utility>

#include "platform/database.h"

namespace ravelmon::bench {

// The MariaDB server scripts/test_services.sh starts (its RAVELMON_TEST_MYSQL_* variables).
inline DbConfig testServer(const QString &database)
{
    DbConfig c;
    c.driver = QStringLiteral("QMYSQL");
    c.host = qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST");
    c.port = qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT");
    c.user = qEnvironmentVariable("RAVELMON_TEST_MYSQL_USER");
    c.password = qEnvironmentVariable("RAVELMON_TEST_MYSQL_PASSWORD");
    c.database = database;
    return c;
}

// Seconds and peak kB of the sqlite3 tool on a database, its output thrown away: running `sql`,
// or the statements of `scriptFile` when `sql` is empty.
inline std::pair<double, long> sqliteRun(const QString &tool, const QString &file, const QString &sql, const QString &scriptFile = {})
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("-f"), QStringLiteral("%M"), tool, file};
    if (sql.isEmpty())
        p.setStandardInputFile(scriptFile);
    else
        args << sql;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/bin/time"), args);
    p.waitForFinished(-1);
    const double secs = t.nsecsElapsed() / 1e9;
    const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
    return {secs, err.value(err.size() - 1).toLong()};
}

} // namespace ravelmon::bench
