#include "server_thread_check.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

// The MariaDB client library's own functions, defined again here: Qt's driver, loaded later as
// a plugin, finds these first (the test programs export them) and each goes on to the library's.
// The handles are opaque here: the library's headers are not needed to pass them on.

namespace {

std::atomic<bool> watching{false};
std::atomic<int> offThread{0};
std::atomic<int> counting{0};
std::mutex mutex;
std::unordered_map<void *, std::thread::id> connectionThread;   // MYSQL* -> the thread that opened it
std::unordered_map<void *, void *> statementConnection;         // MYSQL_STMT* -> its MYSQL*
std::unordered_map<void *, std::string> statementText;          // MYSQL_STMT* -> what it was prepared with
std::vector<std::string> *logged = nullptr;                     // while a ServerStatementLog lives
// While a BeforeServerStatement lives: the part of a statement's text it waits for, and what it runs.
std::pair<std::string, std::function<void()>> *before = nullptr;

// Logs a statement about to be sent, and runs what waits for it (outside the lock: it may play
// an outage on the relay).
void log(const char *text, unsigned long length)
{
    std::function<void()> run;
    {
        std::lock_guard lock(mutex);
        if (logged && text)
            logged->emplace_back(text, length);
        if (before && text && std::string_view(text, length).find(before->first) != std::string_view::npos)
            run = before->second;
    }
    if (run)
        run();
}

template <typename F>
F real(const char *name)
{
    static void *library = [] {
        void *h = dlopen("libmariadb.so.3", RTLD_LAZY | RTLD_NOLOAD);
        return h ? h : dlopen("libmariadb.so.3", RTLD_LAZY);
    }();
    void *f = library ? dlsym(library, name) : nullptr;
    if (!f) {
        fprintf(stderr, "server_thread_check: %s not found in libmariadb.so.3\n", name);
        abort();
    }
    return reinterpret_cast<F>(f);
}

void check(void *connection, const char *what)
{
    if (!watching || !connection)
        return;
    std::thread::id owner;
    {
        std::lock_guard lock(mutex);
        const auto it = connectionThread.find(connection);
        if (it == connectionThread.end())
            return;
        owner = it->second;
    }
    if (owner == std::this_thread::get_id())
        return;
    ++offThread;
    if (counting == 0)
        ADD_FAILURE() << what << " ran on a database server connection from a thread other than the one that opened it";
}

void checkStatement(void *stmt, const char *what)
{
    void *connection = nullptr;
    {
        std::lock_guard lock(mutex);
        const auto it = statementConnection.find(stmt);
        if (it != statementConnection.end())
            connection = it->second;
    }
    check(connection, what);
}

} // namespace

extern "C" {

void *mysql_real_connect(void *mysql, const char *host, const char *user, const char *passwd, const char *db, unsigned int port,
                         const char *unixSocket, unsigned long flags)
{
    static const auto f = real<void *(*)(void *, const char *, const char *, const char *, const char *, unsigned int, const char *,
                                         unsigned long)>("mysql_real_connect");
    void *connected = f(mysql, host, user, passwd, db, port, unixSocket, flags);
    if (connected) {
        std::lock_guard lock(mutex);
        connectionThread[connected] = std::this_thread::get_id();
    }
    return connected;
}

void mysql_close(void *mysql)
{
    static const auto f = real<void (*)(void *)>("mysql_close");
    {
        std::lock_guard lock(mutex);
        connectionThread.erase(mysql);
        for (auto it = statementConnection.begin(); it != statementConnection.end();)
            it = it->second == mysql ? statementConnection.erase(it) : std::next(it);
    }
    f(mysql);
}

int mysql_query(void *mysql, const char *text)
{
    static const auto f = real<int (*)(void *, const char *)>("mysql_query");
    check(mysql, "a statement (mysql_query)");
    log(text, text ? strlen(text) : 0);
    return f(mysql, text);
}

int mysql_real_query(void *mysql, const char *text, unsigned long length)
{
    static const auto f = real<int (*)(void *, const char *, unsigned long)>("mysql_real_query");
    check(mysql, "a statement (mysql_real_query)");
    log(text, length);
    return f(mysql, text, length);
}

void *mysql_stmt_init(void *mysql)
{
    static const auto f = real<void *(*)(void *)>("mysql_stmt_init");
    void *stmt = f(mysql);
    if (stmt) {
        std::lock_guard lock(mutex);
        statementConnection[stmt] = mysql;
    }
    return stmt;
}

char mysql_stmt_close(void *stmt)
{
    static const auto f = real<char (*)(void *)>("mysql_stmt_close");
    {
        std::lock_guard lock(mutex);
        statementConnection.erase(stmt);
        statementText.erase(stmt);
    }
    return f(stmt);
}

int mysql_stmt_prepare(void *stmt, const char *text, unsigned long length)
{
    static const auto f = real<int (*)(void *, const char *, unsigned long)>("mysql_stmt_prepare");
    checkStatement(stmt, "a prepare (mysql_stmt_prepare)");
    if (text) {
        std::lock_guard lock(mutex);
        statementText[stmt].assign(text, length);
    }
    return f(stmt, text, length);
}

int mysql_stmt_execute(void *stmt)
{
    static const auto f = real<int (*)(void *)>("mysql_stmt_execute");
    checkStatement(stmt, "a statement (mysql_stmt_execute)");
    // Logged at each run: a statement kept prepared runs many times on one prepare.
    std::string text;
    {
        std::lock_guard lock(mutex);
        if (const auto it = statementText.find(stmt); it != statementText.end())
            text = it->second;
    }
    log(text.data(), text.size());
    return f(stmt);
}

} // extern "C"

namespace ravelmon::test {

void watchServerThreads()
{
    watching = true;
}

OffThreadStatements::OffThreadStatements() : start_(offThread)
{
    ++counting;
}

OffThreadStatements::~OffThreadStatements()
{
    --counting;
}

int OffThreadStatements::count() const
{
    return offThread - start_;
}

ServerStatementLog::ServerStatementLog()
{
    std::lock_guard lock(mutex);
    logged = new std::vector<std::string>;
}

ServerStatementLog::~ServerStatementLog()
{
    std::lock_guard lock(mutex);
    delete std::exchange(logged, nullptr);
}

BeforeServerStatement::BeforeServerStatement(const char *part, std::function<void()> run)
{
    std::lock_guard lock(mutex);
    delete std::exchange(before, new std::pair<std::string, std::function<void()>>(part, std::move(run)));
}

BeforeServerStatement::~BeforeServerStatement()
{
    std::lock_guard lock(mutex);
    delete std::exchange(before, nullptr);
}

int ServerStatementLog::containing(const char *part) const
{
    std::lock_guard lock(mutex);
    int n = 0;
    for (const std::string &t : *logged)
        n += t.find(part) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace ravelmon::test
