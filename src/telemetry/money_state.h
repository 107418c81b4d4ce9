#pragma once

#include <QString>
#include <array>
#include <memory>

#include "hopper_estimate.h"
#include "telemetry_reports.h"

namespace ravelmon {
class Session;
}

namespace ravelmon::telemetry {

class TelemetryConnection;

// The money state of one machine over a period ("Estado de la Máquina"): per denomination what
// the hopper held at the last check before the start, what the board counted in and out
// between the start and end readings, and the office's loads, coin changes and cash counts of
// the period; then the general counters and the theoretical collection.
//
// Who calls it: the telemetry listings, type 1, with the start reading (QLecturas) and the last
// reading of the period (QUltLectura) the dispatch read. Local reads on the session's database,
// and the readings between the two on the server; every value bound; figures as numbers, never
// re-read from shown texts.

struct MoneyStateLine {
    Money ini;                 // at the last check
    qlonglong entIni = 0, entAct = 0, entP = 0;
    qlonglong salIni = 0, salAct = 0, salP = 0;
    Money entD, salD;          // counted in and out, in money
    Money act;                 // cash in the machine by the board
    Money carga, cambio;       // loads; changes put in less taken out
    Money rec;                 // cash counted, when not negative
    Money neg;                 // hopper discharges (negative cash counts)
    Money tot;
    qlonglong p = 0;           // steps in less steps out
    Money recTeo;              // those steps in money
};

struct MoneyState {
    std::array<MoneyStateLine, 9> lines;   // kDenominationTable order
    Money totIni, totEnt, totSal, totAct, cargaTot, cambioTot, recTot, negTot, totTot;
    Money recaudaEstimada;                 // money in less money out
    qlonglong genEntIni = 0, genEntAct = 0, genEntPasos = 0, genSalIni = 0, genSalAct = 0, genSalPasos = 0, genDifPasos = 0;
    Money recTeorica;                      // general steps by the machine's step values
    Money recTeoDesglose;                  // the denominations' steps in money
    Money difPlay10;                       // breakdown less theoretical
    double porcPremio = 0;                 // 0 when nothing moved in
};

// Works the state out. `start` is the reading at the start (required), `end` the period's last
// one (empty map: none). The general counters' steps are what they advanced from `start` to
// `end` by the rule every view counts with, the readings between read on `server` when given
// (a reset or a board replaced between the two loses nothing played). Throws DbError.
MoneyState moneyState(Session &s, const ListingChoice &choice, const QVariantMap &start, const QVariantMap &end,
                      TelemetryConnection *server = nullptr);

// "Estado de la Máquina": the money table and the counter table on one page.
class TFLisRemotoEstadoDinero : public TelemetryListing {
public:
    TFLisRemotoEstadoDinero(Session &s, const MoneyState &state, const ListingHeadings &headings);
};

} // namespace ravelmon::telemetry
