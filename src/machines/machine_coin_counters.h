#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
namespace telemetry {
struct BoardReading;
class TelemetryConnection;
}
namespace machines {

// One coin or note value: its caption and the machine's fields counting what came in and
// what was paid out. B100 is neither shown nor fetched.
struct CoinCounterRow {
    const char *caption;   // "0,10 €"
    const char *entrada;   // M010
    const char *salida;    // M010SAL
};
inline constexpr std::array<CoinCounterRow, 9> kCoinCounterRows{{
    {"0,10 €", "M010", "M010SAL"}, {"0,20 €", "M020", "M020SAL"}, {"0,50 €", "M050", "M050SAL"},
    {"1 €", "M1", "M1SAL"},       {"2 €", "M2", "M2SAL"},       {"5 €", "B5", "B5SAL"},
    {"10 €", "B10", "B10SAL"},    {"20 €", "B20", "B20SAL"},    {"50 €", "B50", "B50SAL"},
}};

// What a board's latest reading writes into the machine record: the entry and exit counters
// and every coin and note value in and out, in the reading's denomination order.
QVariantMap countersFromReading(const telemetry::BoardReading &r);

// "Contadores de monedas y billetes": the coin and note counters of one machine, read from
// the table, and the fetch of "Obtener últimos contadores Gprs".
//
// The fetch writes into `maquinas` (the machine window's table, on the machine) and posts
// it, so the record's own rules and the telemetry server update run as on any save. It
// reaches the server on a connection of its own (server()), configured for each fetch as the
// board-counter reads are; the window gives it its reads, so the server is read off the
// interface thread, and nothing is written before it has answered.
class MachineCoinCounters {
public:
    MachineCoinCounters(Session &s, Dataset &maquinas, bool browseOnly);
    ~MachineCoinCounters();
    MachineCoinCounters(const MachineCoinCounters &) = delete;
    MachineCoinCounters &operator=(const MachineCoinCounters &) = delete;

    // The machine's fields as stored now (empty when it is not there).
    QVariantMap read() const;
    // Browse-only users see the counters but may not fetch them (the fetch posts the machine).
    bool mayFetch() const { return !browseOnly_; }

    enum class Fetch { NotDone, NoImei, NoReading, ZeroCounters, Stored };
    // The question, the board's latest reading by its IMEI (as the server names the board),
    // the fields written and the machine posted. Connection and query failures are thrown
    // (the caller shows the standard error; through the window's reads a server out of reach
    // is Abort, its outage told by them); nothing is written then.
    Fetch fetch();
    telemetry::TelemetryConnection &server() { return *server_; }

    static constexpr const char *Question = "¿Desea obtener y guardar los contadores vía GPRS?";
    static constexpr const char *NoReadingMessage = "No existen contadores GPRS de esta recaudación";
    static constexpr const char *StoredMessage = "Contadores GPRS grabados en la máquina";

private:
    Session &s_;
    Dataset &maquinas_;
    bool browseOnly_;
    std::unique_ptr<telemetry::TelemetryConnection> server_;
};

} // namespace machines
} // namespace ravelmon
