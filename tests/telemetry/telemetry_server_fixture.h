#pragma once

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

#include "platform/database.h"
#include "support/test_env.h"
#include "telemetry/remote_telemetry.h"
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

} // namespace ravelmon::test
