#pragma once

// A main database of its own on the test MariaDB server, every table of the program declared,
// reached through the loopback relay (tests/telemetry/silent_relay.h) that plays the server's
// outages, with limits of a second, as the program's own kind of connection. Made only when the
// test command started the server (SharedDatabase::serverAvailable).

#include <functional>
#include <optional>

#include "app/all_tables.h"
#include "platform/schema.h"
#include "support/shared_database.h"
#include "support/test_env.h"
#include "telemetry/silent_relay.h"

namespace ravelmon::test {

// `env`'s session on such a database. `before`: run on the server before the session opens
// (rows the session should find).
struct MainOnServer {
    explicit MainOnServer(TestEnv &env, const std::function<void(Database &)> &before = {})
    {
        declareAllTables(schema);
        server.emplace(SharedDatabase::Kind::Server, schema);
        if (before)
            before(server->db());
        relay.emplace(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        env.session().useMainDatabase(relay->through(server->config(), 1));
        env.session().openMain();
    }
    // What is stored, as another workstation reads it.
    Database &stored() { return server->db(); }

    Schema schema;
    std::optional<SharedDatabase> server;
    std::optional<SilentRelay> relay;
};

// A session of its own on such a database, a user logged in.
struct SessionOnServer {
    explicit SessionOnServer(const std::function<void(Database &)> &before = {})
    {
        main.emplace(env, before);
        env.addUser(QStringLiteral("ANA"), 5);
        env.login(QStringLiteral("ANA"));
    }
    Database &db() { return env.db(); }
    // The server closes the session's idle connection.
    void serverClosesIdleConnection() { main->server->closeIdleConnectionOf(env.db()); }

    std::optional<MainOnServer> main;
    TestEnv env;   // goes first, before the server and relay it talks to
};

} // namespace ravelmon::test
