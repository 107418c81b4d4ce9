#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "platform/money.h"
#include "telemetry/collection_data_reports.h"
#include "telemetry/counter_increments.h"

namespace ravelmon {
class Session;
}

namespace ravelmon::telemetry {

class TelemetryConnection;

// The collection data tab's money per machine (or per establishment): since each machine's
// last collection, or over a period. Who calls it: CollectionDataTab's "Mostrar", on the
// user-interface thread, with the window's connection already refreshed. What it writes: the
// working table Telemetria in the session's listings database, rebuilt from scratch on every
// run and left there for the grid and the report. It reads the machine table and the
// collections on the main database and the boards on the server, every value bound; a failed
// statement throws DbError and the table keeps what was written so far.
//
// Amounts are brought to the cent, a value exactly halfway going to the even cent.

// The five views of the tab's radio boxes, in their order.
enum class CollectionView { Actual, Periodo, PorDia, SemanaMaquina, SemanaHora };

// The date checks of "Mostrar": the warning to show, empty when the view may run. An invalid
// date is an empty date field. The order of the two dates is not checked.
QString mostrarDateWarning(CollectionView v, const QDate &desde, const QDate &hasta);

// One row of Telemetria: a machine, or in the view by establishment an establishment (its
// machine columns empty). An empty optional is a NULL column: a machine whose board has no
// row on the server keeps its counters, percentage and mean empty.
struct TelemetriaRow {
    QString codigo, modelo;
    std::optional<Money> pasoEnt1, pasoSal1;
    std::optional<qlonglong> entrada1, salida1;
    QString fechaUltRecauda, horaUltRecauda, fhUltConexion;
    std::optional<qlonglong> jugadas;
    Money apostado, pagado, bruto;
    std::optional<Money> porcen, media;
    std::optional<qlonglong> entradaAct, salidaAct;
    QString imei, ultConex, fUltRecauda, codCli, codMaq, nLocal, fecha, hora;
    std::optional<Money> mediaLocal;
    std::optional<qlonglong> numMaquinas;
};

struct CollectionTotals {
    Money apostado, pagado, bruto;
};

// What a machine took between two pairs of counters, valued at the board's steps.
struct MachineAmounts {
    qlonglong jugadas = 0;
    Money apostado, pagado, bruto, porcen, media;
};
// `days` divides the gross into Media; 0 (or less) leaves Media the gross itself. Counters lower
// than those they are counted from count as reset (counter_increments.h).
MachineAmounts machineAmounts(qlonglong entrada1, qlonglong salida1, qlonglong contEntrada, qlonglong contSalida,
                              Money pasoEnt, Money pasoSal, qint64 days);
// The same from what the counters advanced.
MachineAmounts machineAmounts(const GeneralCounters &advance, Money pasoEnt, Money pasoSal, qint64 days);

// a / b brought to the cent, halves to the even cent, without a rounding on the way.
Money centsOfQuotient(Money a, qint64 b);

// The establishment's average: the machines' Media summed and divided by their number.
Money establishmentMean(const std::vector<Money> &medias);

// The grid's first picture for a row at `now`: 0 off (never connected, or not within 9
// minutes), 1 connected, 4 connected with a reading within 40 seconds. The last column shows 3.
enum CollectionStatus { StatusOff = 0, StatusConnected = 1, StatusButton = 3, StatusReading = 4 };
int collectionStatus(const QString &ultConex, const QString &fecha, const QString &hora, const QDateTime &now);

class CollectionData {
public:
    CollectionData(Session &s, TelemetryConnection &conexion);

    // ActualizarGridActual: each machine with a board, from the counters of its last collection
    // to its board's latest counters; the board is found by the machine code it carries, as in
    // the period view (its IMEI may be written with zeros in front on the server).
    CollectionTotals ActualizarGridActual(const CollectionFilter &f, bool verMaquinas);
    // ActualizarGridPeriodo: each machine from its board's counters before the period (or its
    // first reading in it) to its last reading up to the end date; Media over the period's days.
    CollectionTotals ActualizarGridPeriodo(const CollectionFilter &f, bool verMaquinas);

    // Telemetria as it stands, in its order (the grid and the tests read it).
    static std::vector<TelemetriaRow> rows(Session &s);

    // The server statements, for the tests' EXPLAIN: since-last-collection readings and the
    // period's counters (binds as the runs give them).
    static QString latestReadingsSql(const QString &condition);
    // `numbered`: the server numbers its readings (readingsNumbered).
    static QString periodCountersSql(const QString &condition, bool numbered = true);

private:
    struct LocalMachine;
    std::vector<LocalMachine> localMachines(const CollectionFilter &f, bool counters);
    CollectionTotals write(std::vector<TelemetriaRow> machines, bool verMaquinas);

    Session &s_;
    TelemetryConnection &conexion_;
};

} // namespace ravelmon::telemetry
