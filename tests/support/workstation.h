#pragma once

// Another workstation on the test's database: the test worker program in a process of its
// own (tests/support/worker/test_worker.cpp), started, waited for or killed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/database.h"

namespace ravelmon::test {

class Workstation {
public:
    // `home`: the installation folder the worker's session uses (its device staging), when given.
    Workstation(const DbConfig &db, const QStringList &args, const QString &home = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!home.isEmpty())
            env.insert(QStringLiteral("RAVELMON_WORKER_HOME"), home);
        env.insert(QStringLiteral("RAVELMON_WORKER_DRIVER"), db.driver);
        env.insert(QStringLiteral("RAVELMON_WORKER_DATABASE"), db.database);
        env.insert(QStringLiteral("RAVELMON_WORKER_HOST"), db.host);
        env.insert(QStringLiteral("RAVELMON_WORKER_PORT"), QString::number(db.port));
        env.insert(QStringLiteral("RAVELMON_WORKER_USER"), db.user);
        env.insert(QStringLiteral("RAVELMON_WORKER_PASSWORD"), db.password);
        p_.setProcessEnvironment(env);
        p_.setProgram(QStringLiteral(RAVELMON_TEST_WORKER));
        p_.setArguments(args);
        p_.start();
    }
    ~Workstation()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // Waits for the worker to have its database open.
    bool waitReady(int ms = 30000) { return nextLine(ms) == QLatin1String("ready"); }
    // The next line the worker prints; empty when none comes within `ms`.
    QString nextLine(int ms = 30000)
    {
        while (!p_.canReadLine()) {
            if (!p_.waitForReadyRead(ms))
                return {};
        }
        return QString::fromUtf8(p_.readLine()).trimmed();
    }
    // A line on the worker's input (the word some commands wait for).
    void send(const QByteArray &line)
    {
        p_.write(line + '\n');
        p_.waitForBytesWritten(5000);
    }
    // Whether it has ended, waiting `ms` at most.
    bool ended(int ms) { return p_.state() == QProcess::NotRunning || p_.waitForFinished(ms); }
    // True when it ended by itself with exit code 0.
    bool finishedWell(int ms = 120000)
    {
        if (!p_.waitForFinished(ms))
            return false;
        return p_.exitStatus() == QProcess::NormalExit && p_.exitCode() == 0;
    }
    // The power cut: no clean-up of any kind.
    void kill()
    {
        p_.kill();
        p_.waitForFinished(5000);
    }
    QString errors() { return QString::fromLocal8Bit(p_.readAllStandardError()); }

private:
    QProcess p_;
};

} // namespace ravelmon::test
