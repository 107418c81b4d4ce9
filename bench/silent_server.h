#pragma once

// What the silent-server benchmarks share: the telemetry settings of a server that accepts
// connections and then says nothing (the loopback relay the telemetry tests use, silent from
// the start), and the meter of the event loop's longest gap while a query waits on it.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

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

// Runs a 5 ms timer on the event loop from start() to stop(); the longest gap between its
// ticks is how long the interface would have gone unanswered.
class EventLoopGaps {
public:
    EventLoopGaps()
    {
        beat_.setInterval(5);
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        beat_.start();
    }
    void stop() { beat_.stop(); }
    long long longestMs() const { return static_cast<long long>(longest_); }

private:
    QElapsedTimer clock_;
    QTimer beat_;
    qint64 last_ = 0, longest_ = 0;
};

} // namespace ravelmon::bench
