#pragma once

// A session as the program's on a main database on the test MariaDB server, every table of the
// program declared, reached through the loopback relay (tests/telemetry/silent_relay.h) with
// limits of a second, as the program's own kind of connection; a user logged in. Made only when
// the test command started the server (SharedDatabase::serverAvailable).

#include <optional>

#include "app/all_tables.h"
#include "support/shared_database.h"
#include "support/test_env.h"
#include "telemetry/silent_relay.h"

namespace ravelmon::test {

struct SessionOnServer {
    // `before`: run on the server before the session opens (rows the session should find).
    explicit SessionOnServer(const std::function<void(Database &)> &before = {})
    {
        declareAllTables(schema);
        server.emplace(SharedDatabase::Kind::Server, schema);
        if (before)
            before(server->db());
        relay.emplace(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        env.session().useMainDatabase(relay->through(server->config(), 1));
        env.session().openMain();
        env.addUser(QStringLiteral("ANA"), 5);
        env.login(QStringLiteral("ANA"));
    }
    Database &db() { return env.db(); }
    // The server closes the session's idle connection.
    void serverClosesIdleConnection() { server->closeIdleConnectionOf(env.db()); }

    Schema schema;
    std::optional<SharedDatabase> server;
    std::optional<SilentRelay> relay;
    TestEnv env;   // goes first
};

} // namespace ravelmon::test
