#pragma once

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

#include "platform/database.h"
#include "support/test_env.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/silent_relay.h"
#include "telemetry/telemetry_connection.h"

namespace ravelmon::test {

// The private MariaDB server that scripts/ravelmon.sh test starts (scripts/services.d/mariadb.sh)
// and tells the tests about through RAVELMON_TEST_MYSQL_* variables. Each test gets a
// database of its own with the telemetry tables, so tests run in parallel, and a session
// whose control record points at it.
class TelemetryServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray failed = qgetenv("RAVELMON_TEST_MYSQL_FAILED");
        if (!failed.isEmpty())
            FAIL() << "the test MariaDB server did not start: " << failed.constData();
        host_ = qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST");
        if (host_.isEmpty())
            GTEST_SKIP() << "no test MariaDB server: RAVELMON_TEST_MYSQL_HOST is not set "
                            "(scripts/ravelmon.sh test starts one)";
        port_ = qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT");
        user_ = qEnvironmentVariable("RAVELMON_TEST_MYSQL_USER");
        password_ = qEnvironmentVariable("RAVELMON_TEST_MYSQL_PASSWORD");

        admin_ = std::make_unique<Database>(QStringLiteral("admin"), config(QString()));
        admin_->open();
        dbName_ = QStringLiteral("rv_tel_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        adminExec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(dbName_));
        created_ = true;
        server_ = std::make_unique<Database>(QStringLiteral("server"), config(dbName_));
        server_->open();
        telemetry::createTelemetryTables(*server_);

        pointControlRecordAtServer();
    }

    void TearDown() override
    {
        server_.reset();
        if (created_)
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName_));
        admin_.reset();
    }

    DbConfig config(const QString &database) const
    {
        DbConfig c;
        c.driver = QStringLiteral("QMYSQL");
        c.host = host_;
        c.port = port_;
        c.user = user_;
        c.password = password_;
        c.database = database;
        c.options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5");
        return c;
    }

    void adminExec(const QString &sql)
    {
        QSqlQuery q(admin_->qt());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // The control record as an installation set up for this server would have it.
    void pointControlRecordAtServer()
    {
        setControl({{QStringLiteral("BDTelemetria"), dbName_},
                    {QStringLiteral("DirBDTelemetria"), host_},
                    {QStringLiteral("DirIntBDTelemetria"), host_},
                    {QStringLiteral("UserBDTelemetria"), user_},
                    {QStringLiteral("PassBDTelemetria"), password_},
                    {QStringLiteral("PuertoBDTelemetria"), port_}});
    }

    // The control record pointed at a loopback relay in front of this server (silent_relay.h).
    void pointControlRecordAtRelay(int relayPort)
    {
        setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("DirIntBDTelemetria"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("PuertoBDTelemetria"), relayPort}});
    }

    // A statement of another session that names `table` is on the server (one waiting for a
    // table the test locked, say).
    bool statementOn(const QString &table)
    {
        return scalar(*admin_, QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = :d AND INFO LIKE :t "
                                              "AND ID <> CONNECTION_ID()"),
                      {{QStringLiteral(":d"), dbName_}, {QStringLiteral(":t"), QStringLiteral("%") + table + QStringLiteral("%")}})
                   .toInt()
               > 0;
    }

    void setControl(const QVariantMap &fields)
    {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            execute(env_.db(), QStringLiteral("UPDATE Perundal SET %1 = :v").arg(it.key()), {{QStringLiteral(":v"), it.value()}});
    }

    // Runs a statement on the test's database directly (fixtures).
    void serverExec(const QString &sql, const QVariantMap &binds = {})
    {
        execute(*server_, sql, binds);
    }
    QVariant serverScalar(const QString &sql, const QVariantMap &binds = {})
    {
        return scalar(*server_, sql, binds);
    }

    TestEnv env_;
    QString host_, user_, password_, dbName_;
    int port_ = 0;
    std::unique_ptr<Database> admin_, server_;
    bool created_ = false;
};

// The same server reached through a loopback relay that the test stops (silence) or kills
// (cut) and brings back (resume); the control record points at the relay.
class TelemetryRelayTest : public TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        relay_ = std::make_unique<SilentRelay>(port_);
        pointControlRecordAtRelay(relay_->port());
    }
    void TearDown() override
    {
        relay_.reset();
        TelemetryServerTest::TearDown();
    }

    std::unique_ptr<SilentRelay> relay_;
};

} // namespace ravelmon::test
