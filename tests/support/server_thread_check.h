#pragma once

#include <functional>
#include <string>
#include <vector>

// A MariaDB connection belongs to the thread that opened it (Qt's rule, and the reason the
// main database has a thread of its own): every test program watches the client library for a
// statement, begin, commit or prepare run on a connection from any other thread, and fails the
// test that ran it. Reading the rows of an answer already received is not such a use.
namespace ravelmon::test {

// Starts the watch (the test programs' main does).
void watchServerThreads();

// While one lives, a statement off its connection's thread is counted instead of failing the
// test: for the test of the watch itself.
class OffThreadStatements {
public:
    OffThreadStatements();
    ~OffThreadStatements();
    OffThreadStatements(const OffThreadStatements &) = delete;
    OffThreadStatements &operator=(const OffThreadStatements &) = delete;
    int count() const;

private:
    int start_;
};

// The statements sent to any database server while one lives: their text, once for each run
// (a prepared statement at each execution).
class ServerStatementLog {
public:
    ServerStatementLog();
    ~ServerStatementLog();
    ServerStatementLog(const ServerStatementLog &) = delete;
    ServerStatementLog &operator=(const ServerStatementLog &) = delete;
    // How many of them hold `part` (case as written).
    int containing(const char *part) const;
};

// While one lives, `run` runs just before each statement sent to a database server whose text
// holds `part` (on the thread of the statement's connection): an outage played at one statement
// of an action that offers no hook of its own, such as the "COMMIT" of a save.
class BeforeServerStatement {
public:
    BeforeServerStatement(const char *part, std::function<void()> run);
    ~BeforeServerStatement();
    BeforeServerStatement(const BeforeServerStatement &) = delete;
    BeforeServerStatement &operator=(const BeforeServerStatement &) = delete;
};

} // namespace ravelmon::test
