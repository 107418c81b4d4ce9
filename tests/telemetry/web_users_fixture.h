/*
 * Extends the telemetry server fixture with a second database for web users. SetUp creates that
 * database beside the test one, opens a connection to it, builds the users table and writes the
 * settings that point to it. It also fills the local licence and default company that stored users
 * copy. TearDown closes the connection before dropping the database, and webRows prints the stored
 * users for comparison.
 */
#pragma once

#include "telemetry/web_users.h"
#include "telemetry_server_fixture.h"

namespace ravelmon::test {

// The telemetry server's test with a second database beside it: the web users', loaded from
// sql/web_users_server.sql and named in the installation's settings (central server "10.0.0.9").
class WebUsersServerTest : public TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        webName_ = dbName_ + QStringLiteral("_web");
        adminExec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(webName_));
        web_ = std::make_unique<Database>(QStringLiteral("web"), config(webName_));
        web_->open();
        telemetry::createWebUsersTable(*web_);
        telemetry::WebUsersSettings w;
        w.config = config(webName_);
        w.centralServer = QStringLiteral("10.0.0.9");
        telemetry::writeWebUsersSettings(env_.session().paths(), w);
        // The licence ID and the default company set here are what a new web user takes as
        // Licencia and Empresa.
        execute(env_.db(), QStringLiteral("UPDATE Perundal SET ID = 'LIC-7'"));
        execute(env_.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS SL', 1)"));
    }

    void TearDown() override
    {
        web_.reset();
        // webName_ stays empty if SetUp returned before creating the database, and then nothing is
        // dropped.
        if (!webName_.isEmpty())
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(webName_));
        TelemetryServerTest::TearDown();
    }

    // Every column of the stored users, "Usuario:column=value ..." in name order.
    QStringList webRows(const QStringList &columns)
    {
        QStringList out;
        SqlQuery q(*web_, QStringLiteral("SELECT ") + (QStringList{QStringLiteral("Usuario")} + columns).join(QStringLiteral(", ")) +
                              QStringLiteral(" FROM userstelemetria ORDER BY Usuario"));
        q.exec();
        while (q.next()) {
            // With columns {"Pass"} a row reads "barUno: Pass=dos"; with no columns it is just
            // "barUno:".
            QStringList row{q.value(0).toString() + ':'};
            for (const QString &c : columns)
                row << c + '=' + q.value(c).toString();
            out << row.join(' ');
        }
        return out;
    }

    QString webName_;
    std::unique_ptr<Database> web_;
};

} // namespace ravelmon::test
