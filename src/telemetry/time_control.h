#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "telemetry/collection_data_reports.h"

namespace ravelmon {
class Session;
}

namespace ravelmon::telemetry {

class TelemetryConnection;

// Time control of one establishment: for each of its machines with a board and each day of a
// period, how long the machine was powered on, how long it was played and how long the
// establishment's own program was open, worked out from the board events and readings on the
// telemetry server.
//
// The three times are plain functions of one day's events or readings, so tests hand them
// moments. ActualizarGridFunc reads the server on the tab's connection (every value bound):
// per machine one statement for its events and one for its readings over the whole period,
// plus one for the program events of the establishment; it splits the rows by day in memory
// and, once every machine is worked out, writes TempControlHoras (machine and day) and
// MinutosJuego (machine) in the listings database in one transaction. Who calls it: the time
// control tab (ui/time_control_tab.*), on the user-interface thread; the progress callback may
// let events in, never while a statement or a write of the listings database is open.

// The events the times are worked out from; any other text is Otro and counts nothing.
enum class BoardEvent { Encendido, Apagado, AperturaPrograma, CierrePrograma, Otro };
BoardEvent boardEvent(const QString &evento);

struct DayEvent {
    QTime hora;
    BoardEvent evento = BoardEvent::Otro;
};

struct DayReading {
    QTime hora;
    qlonglong contEntrada = 0;
};

// Where an open span of `day` ends: 23:59:59, or `now` when the day is today.
QTime endOfDay(const QDate &day, const QDateTime &now);

// Seconds powered on over one day's ENCENDIDO / APAGADO / CIERRE DEL PROGRAMA events, in
// order: a day that opens with a stop was on since midnight, a repeated start or stop adds
// nothing, a closing of the program counts as a stop only once the day has had a start or a
// stop, and a last start runs until `end`.
int poweredSeconds(std::span<const DayEvent> events, const QTime &end);

// Seconds played over one day's readings, in order: a gap of up to two minutes since the
// previous reading counts whole, a longer one three seconds per entry step; nothing counts
// while the previous entry counter is 0 (the first reading of a day included), nor a counter
// that went back. `after` is the entry counter of the reading after the day's last, when there
// is one: it decides a fall at the day's end, as the next reading does within it.
int playedSeconds(std::span<const DayReading> readings, std::optional<qlonglong> after = {});

// Seconds the establishment's program was open over one day's APERTURA / CIERRE DEL PROGRAMA
// events (one per moment), in order: a day that opens with a closing was open since midnight,
// and a last opening runs until `end`.
int programOpenSeconds(std::span<const DayEvent> events, const QTime &end);

// "HH:MM": whole hours and the whole minutes left over.
QString hoursMinutes(int seconds);

// The warning that stops "Mostrar", or empty: the client is required, and both dates.
QString timeControlProblem(const CollectionFilter &f);

// Called after each machine and day; `done` goes from 1 to `total`.
using TimeControlProgress = std::function<void(int done, int total)>;

// Rebuilds TempControlHoras and MinutosJuego and fills them for the client's machines with a
// board (only `f.maquina` when given), every day from f.desde to f.hasta. The filter has
// passed timeControlProblem. Throws DbError (a failed statement or write).
void ActualizarGridFunc(Session &s, TelemetryConnection &conexion, const CollectionFilter &f,
                        const TimeControlProgress &progress = {});

// A row of TempControlHoras as the grid shows it.
struct TimeControlRow {
    QDate fecha;
    QString rfSalon, codigo, modelo, horas, horasJuego;
};

// TempControlHoras by day then machine, or by machine then day.
std::vector<TimeControlRow> timeControlRows(Session &s, bool porMaquina);

// A row of MinutosJuego.
struct PlayMinutes {
    QString codigo, maquina;
    double minutos = 0;
};

// MinutosJuego, most minutes first (ties by machine code).
std::vector<PlayMinutes> playMinutes(Session &s);

// The statements on the server, as run (the index check of the tests reads them).
QString timeControlMachinesSql(bool withMachine);
QString machineEventsSql();
QString machineReadingsSql(const QString &order);  // order: readingOrder
QString programEventsSql();

} // namespace ravelmon::telemetry
