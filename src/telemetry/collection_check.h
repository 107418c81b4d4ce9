#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "counter_increments.h"
#include "hopper_estimate.h"

namespace ravelmon {
class Session;
}

namespace ravelmon::telemetry {

class TelemetryConnection;

// Collection check against board counters ("Listado de comprobación de recaudaciones"): for
// the last collection in a period of each machine with a board, what the board's counters
// saved with the collections say it should have yielded, coin by coin, beside what the
// collection and its cash count recorded. Rows go to AuxComprobacion (listings database),
// emptied and filled in one transaction per run.
//
// Who calls it: TFSelComprobacion (ui/route_windows.*). Reads the main database: one statement
// for the machines, then a fixed handful of prepared statements per machine, every value bound;
// then, when the installation has telemetry, each machine's readings between its two
// collections on the server, so that the general counters advance by the rule every telemetry
// view counts with (counter_increments.h): a reset or a board replaced between the two
// collections loses nothing played.

struct CheckChoice {
    QDate desde, hasta;                           // invalid: not filled
    QString empresa, zona, recaudador, tecnico;   // filters; empty: any
};

// What one machine's row is worked out from.
struct CheckMachine {
    QString codLocal, nomLocal, codMaq, modelo;   // where the machine stands now
    Money paso, libN3;
    // C: the last collection of the period, by date and time, with the counters of its day.
    QDate fechaC;
    QTime horaC;
    qlonglong entradaC = 0, salidaC = 0;
    Money eurBruto, play10, diferencia;
    CountPerDenomination contEntC{}, contSalC{};
    // P: the collection before C; fecha invalid when there is none (counters 0).
    QDate fechaP;
    QTime horaP;
    qlonglong entradaP = 0, salidaP = 0;
    CountPerDenomination contEntP{}, contSalP{};
    // What the board's readings from P to C say the general counters advanced; none when the
    // server was not read (the two collections' counters then tell, by the same rule).
    std::optional<GeneralCounters> advance;
    // K: the last hopper check before C's day; fecha invalid when there is none.
    QDate fechaK;
    Money hopperK;
    PerDenomination hopper{};                    // counters' hopper on K's day
    PerDenomination cargas{};                    // loads from K's day to C's day
    PerDenomination cambiosIn{}, cambiosOut{};   // changes after P and before C
    PerDenomination cambiosInC{}, cambiosOutC{}; // changes at C's moment
    // The cash count of C's day.
    bool arqueo = false;
    Money ajuste, hopperContado;
    PerDenomination contado{};
};

// One row of AuxComprobacion.
struct CheckRow {
    QString codLocal, nomLocal, codMaq, modelo;
    int diasCheck = 0, diasRecTeorico = 0, porcenTeorico = 0;
    Money ultChequeoTeorico, hopperActTeorico, hopperActReal, contGenTeorico, contGenReal;
    QString chequeadoReal = QStringLiteral("N");
    PerDenomination recTeorico{}, recReal{};
    Money play10Teorico, play10Real, totalMonedasTeorico, totalMonedasReal, diferReal, recupReal;
};

// The arithmetic of one machine, in Money.
class CalculaMaquinaComprobacion {
public:
    CheckRow operator()(const CheckMachine &m) const;
};

class ComprobacionRecaudaciones {
public:
    using Progress = std::function<void(int done, int total)>;
    explicit ComprobacionRecaudaciones(Session &s);
    ~ComprobacionRecaudaciones();

    CheckChoice &choice() { return choice_; }

    // "Pantalla" or "Impresora": both dates or "Debe rellenar la fecha desde y hasta"; fills
    // the work table and reads its rows by establishment and machine; nothing to list: "No
    // existen datos para Listado". nullopt after a message. Throws DbError.
    std::optional<std::vector<QVariantMap>> run(const Progress &progress = {});
    // PreparaListado: the machines, each worked out, into AuxComprobacion; the listing's rows.
    std::vector<QVariantMap> PreparaListado(const Progress &progress = {});
    // Tit1 "CONTROL : ", Tit2 "Zona: ", Tit3 "Recaudador: ", each empty when not chosen.
    QStringList headings() const;
    // The run's connection to the telemetry server (configured at each run).
    TelemetryConnection &conexion() { return *conexion_; }

private:
    Session &s_;
    CheckChoice choice_;
    std::unique_ptr<TelemetryConnection> conexion_;
};

} // namespace ravelmon::telemetry
