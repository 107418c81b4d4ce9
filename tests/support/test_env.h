#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"

namespace ravelmon::test {

// A whole session over a fresh in-memory database with every table declared, a scripted
// message box, a fixed clock and a temporary installation folder.
class TestEnv {
public:
    explicit TestEnv(QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    ~TestEnv();

    Session &session() { return *session_; }
    Database &db() { return session_->db(); }
    ScriptedMessageBox &msg() { return msg_; }
    FixedClock &clock() { return clock_; }
    const QString &root() const { return rootPath_; }

    // Adds a user (password hashed) and logs them in as the start-up would.
    void addUser(const QString &name, int nivel, const QString &password = QStringLiteral("x"));
    void login(const QString &name);
    // Sets a rights row.
    void setRight(int process, std::optional<int> ex1, std::optional<int> ex2);

private:
    QTemporaryDir dir_;
    QString rootPath_;
    Schema schema_;
    ScriptedMessageBox msg_;
    FixedClock clock_;
    std::unique_ptr<Session> session_;
};

} // namespace ravelmon::test
