#pragma once

// A session whose main database is one of its own on the test MariaDB server, every table
// declared, reached through a loopback relay that plays the server's outages, with limits of a
// second. The test skips first when no test server was started (SharedDatabase::serverAvailable).

#include <optional>

#include "app/all_tables.h"
#include "platform/schema.h"
#include "support/shared_database.h"
#include "support/test_env.h"
#include "telemetry/silent_relay.h"

namespace ravelmon::test {

struct SessionOnServer {
    explicit SessionOnServer(TestEnv &env)
    {
        declareAllTables(schema);
        server.emplace(SharedDatabase::Kind::Server, schema);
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

} // namespace ravelmon::test
