#pragma once

// The telemetry settings of a server that accepts connections and then says nothing: the
// loopback relay the telemetry tests use, silent from the start.

#include "telemetry/telemetry_connection.h"

#include "../tests/telemetry/silent_relay.h"

namespace ravelmon::bench {

inline telemetry::TelemetrySettings silentServerSettings(const test::SilentRelay &silent)
{
    telemetry::TelemetrySettings settings;
    settings.database = QStringLiteral("telemetria");
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = silent.port();
    settings.user = QStringLiteral("ravelmon");
    settings.password = QStringLiteral("clave-de-prueba");
    return settings;
}

} // namespace ravelmon::bench
