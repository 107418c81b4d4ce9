#pragma once

// A main database that several workstations share: a SQLite file, or a database of its own
// on the test MariaDB server when the test command started one.

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "platform/database.h"
#include "platform/schema.h"

namespace ravelmon::test {

class SharedDatabase {
public:
    enum class Kind { SqliteFile, Server };

    SharedDatabase(Kind kind, const Schema &schema) : schema_(schema)
    {
        if (kind == Kind::SqliteFile) {
            config_.database = dir_.filePath(QStringLiteral("Ravelmon.sqlite"));
        } else {
            config_ = serverConfig(QString());
            name_ = QStringLiteral("rv_main_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            admin_ = std::make_unique<Database>(QStringLiteral("admin"), config_);
            admin_->open();
            execute(*admin_, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name_));
            config_.database = name_;
        }
        db_ = connect();
        db_->ensureSchema();
    }
    ~SharedDatabase()
    {
        db_.reset();
        if (admin_)
            execute(*admin_, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_));
    }
    static bool serverAvailable() { return !qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST").isEmpty(); }
    // The test server's connection to `database` (another process reaches one made here).
    static DbConfig serverConfig(const QString &database)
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

    // The server closes `program`'s connection (to this database on the server) while it stands
    // idle, as its wait_timeout or a restart does; returns once the connection is gone.
    void closeIdleConnectionOf(const Database &program)
    {
        const qlonglong id = scalar(program, QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
        execute(*db_, QStringLiteral("KILL CONNECTION %1").arg(id));
        const QString open = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = :id");
        while (scalar(*db_, open, {{QStringLiteral(":id"), id}}).toInt() > 0)
            QThread::msleep(5);
    }

    // Whether a connection to this database on the server waits for what another holds: a named
    // lock (Database::lockUntilEnd), or a row another transaction wrote.
    bool someoneWaits() { return waiting() > 0; }
    // How many connections to this database on the server wait so.
    int waiting()
    {
        return scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST p LEFT JOIN information_schema.INNODB_TRX t "
                                           "ON t.trx_mysql_thread_id = p.ID WHERE p.DB = DATABASE() "
                                           "AND (p.STATE = 'User lock' OR t.trx_state = 'LOCK WAIT')"))
            .toInt();
    }

    // Another workstation's connection.
    std::unique_ptr<Database> connect() const
    {
        auto db = std::make_unique<Database>(QStringLiteral("Ravelmon"), config_, &schema_);
        db->open();
        return db;
    }
    Database &db() { return *db_; }
    const DbConfig &config() const { return config_; }

private:
    QTemporaryDir dir_;
    const Schema &schema_;
    DbConfig config_;
    QString name_;
    std::unique_ptr<Database> admin_, db_;
};

} // namespace ravelmon::test
