#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "platform/money.h"
#include "telemetry/counter_increments.h"

namespace ravelmon {
class Database;
class Session;
struct OpenRequest;
}

namespace ravelmon::telemetry {

class TelemetryConnection;

// The establishment telemetry window's figures: each machine's latest reading on the server,
// what it took since its last collection, the light and coverage of the selected board, and
// the daily and hourly charts drawn from the readings' history.
//
// The figures are plain functions of what was read, so tests give them values and clocks;
// EstablishmentTelemetry reads (the main database on the session, the server through the
// window's own connection, every value bound) and hands them over. Who calls it: TFRemotoCli
// and TFGraficoDia (ui/remoto_cli_window.*), on the user-interface thread; in the window the
// server is read off that thread (RemoteReads), and a wait given up throws Abort.

// A machine as the machine table has it: its steps and the counters kept at its last collection.
struct MachineRecord {
    QString codigo;
    QString modelo;
    Money paso;      // value of an entry step
    Money libN3;     // value of an exit step
    std::optional<double> entrada1, salida1;
};

// The machine's latest collection (by date, then hour); found false when never collected.
struct LastCollection {
    bool found = false;
    double entrada = 0, salida = 0;
    QDate fecha;
    QTime hora;
    Money eurBruto;
    double premios = 0;
};

// A board's latest state (GPRS_ULTLECTURA).
struct ServerReading {
    QString codMaq;
    qlonglong contEntrada = 0, contSalida = 0;
    QDate fecha;
    QTime hora;
    QString cobertura;
    QDateTime ultConexion;   // invalid when never connected
    QDateTime envioCont;     // invalid when the board never sent its counters
};

// "Never collected" as the window shows it.
inline const QString kNeverCollectedDate = QStringLiteral("01/01/1901");
inline const QString kNeverCollectedTime = QStringLiteral("00:00:00");

// What a grid row shows besides the reading. Amounts are brought to the cent, halves to the
// even cent; an empty optional is a blank cell.
struct RowFigures {
    QString fechaRec = kNeverCollectedDate, horaRec = kNeverCollectedTime;
    qlonglong entradaRec = 0, salidaRec = 0;
    Money eurBrutoRec;
    double porcPremioRec = 0;
    QString fUltRecauda = kNeverCollectedDate;
    std::optional<Money> bruto;         // taken since the last collection
    std::optional<double> porcPremio;   // prizes over played since then, %
    std::optional<Money> apostado, pagado;
    Money media;                        // bruto per day since the last collection
};

// The figures of a row at `now`. Played and paid stay blank when the machine has no counters
// of its last collection; gross and % need both counters above 0 as well. `sinceCollection` is
// what the counters advanced since the machine's counters of the collection when its readings
// were stepped through (a reset since, counter_increments.h); without it, the increment of the
// two (a counter below the collection's counts from 0).
RowFigures rowFigures(const ServerReading &r, const MachineRecord &m, const LastCollection &c, const QDateTime &now,
                      const std::optional<GeneralCounters> &sinceCollection = std::nullopt);

// The light: 0 green (connected within 9 minutes of the board's clock), 1 red (off),
// 2 grey (the establishment is charted), 4 amber (connected, counters over 24 hours old).
enum LedIndex { LedOn = 0, LedOff = 1, LedNone = 2, LedLateCounters = 4 };
int ledIndex(const QDateTime &boardNow, const QDateTime &ultConexion, const QDateTime &envioCont);

// The coverage icon 0-4 from the signal level 0-31 (5 is the grey icon). A negative or
// unreadable level keeps `previous`.
inline constexpr int kCoverageNone = 5;
int coverageIndex(const QString &cobertura, int previous);

// --- Charts ---

enum class ChartKind { Jugadas = 0, Recaudacion, Premios, ApostadoPagado, Todo };
QStringList chartKindCaptions();

// A day chart covers at most 30 days from the start; later than today it is cut at today.
inline constexpr int kMaxChartDays = 30;
// The start for a row: the last collection's day; today when never collected; today - 29
// when the date cannot be read.
QDate chartStartFor(const QString &fUltRecauda, const QDate &today);
QDate chartEndFor(const QDate &start, const QDate &today);
// More than 30 whole days between the dates: the chart refuses and the start goes back to
// today - 29.
bool chartTooLong(const QDate &start, const QDate &end);

// A machine charted, with the steps its amounts are valued at.
struct ChartMachine {
    QString codMaq;
    Money paso, libN3;
};

struct DaySlot {
    QDate day;
    Money bruto, jugado, pagado;   // jugado and pagado in steps unless valued in euros
};

// The days from start to end, each with the amounts of the machines (added up). A machine's
// amounts count from its last reading before the range, else from its first reading in the
// range; a day without readings adds nothing and the next one counts from the last reading
// before it. Two statements read every machine: the range, and the readings before it.
std::vector<DaySlot> dailySlots(Database &server, const std::vector<ChartMachine> &machines, const QDate &start,
                                const QDate &end, bool euros);

// The chart's series, one value per day; an empty value is a gap that keeps the day's label.
struct DailySeries {
    QStringList labels;                              // "dd/MM/yyyy"
    std::vector<std::optional<Money>> jugado;        // bars "JUGADO"
    std::vector<std::optional<Money>> pagado;        // bars "PAGADO"
    std::vector<std::optional<Money>> bruto;         // bars "BRUTO"
    std::vector<std::optional<Money>> lineJugado;    // line "JUGADO"
    std::vector<std::optional<Money>> linePagado;    // line "PAGADO"
};
// Played amounts below 0 are gaps (a reset board counts from 0, never below); the machine chart draws negative paid
// bars, the establishment chart leaves them out.
DailySeries dailySeries(const std::vector<DaySlot> &cells, bool establishment);
// The mean of the values drawn; nothing when none is.
std::optional<Money> meanOfDrawn(const std::vector<std::optional<Money>> &values);
// The bars MEDIA averages for a kind (nullptr: the kind has no mean).
const std::vector<std::optional<Money>> *meanSource(const DailySeries &s, ChartKind kind);

// One day by hours, for the machines given. Prizes are valued with the exit step. Two
// statements read every machine, as for the days.
struct HourSlots {
    std::array<Money, 24> bruto{};
    std::array<Money, 24> premios{};
    std::array<qlonglong, 24> jugadas{};
};
HourSlots hourlySlots(Database &server, const std::vector<ChartMachine> &machines, const QDate &day, ChartKind kind);
// The hour labels "00" ... "23".
QStringList hourLabels();
// The points of a kind's bars: gross other than 0, prizes above 0, plays of 1 or more.
std::vector<std::optional<double>> hourlyPoints(const HourSlots &cells, ChartKind kind);

// --- The window's reads ---

// Which establishment the window shows, from the opening mode: 0 clients window (its client
// and machine), 1 activity grid and 2 collection-data grid (client, name and machine given),
// 4 listings' client filter (the name looked up; no machine).
struct EstablishmentTarget {
    QString local;
    QString nombre;
    QString maquinaInicial;
};
EstablishmentTarget establishmentTarget(Session &s, const OpenRequest &r);
// "Local: <name>   (importes desde la última recaudación)".
QString establishmentCaption(const QString &nombre);

struct TelemetryRow {
    ServerReading reading;
    MachineRecord machine;
    RowFigures figures;
};

class EstablishmentTelemetry {
public:
    EstablishmentTelemetry(Session &s, TelemetryConnection &conexion);

    void setTarget(EstablishmentTarget t) { target_ = std::move(t); }
    const EstablishmentTarget &target() const { return target_; }

    enum class Outcome { Refused, Failed, Loaded };
    // The connect routine: a user below level 3 is refused ("Usuario no autorizado para este
    // proceso"); a server that cannot be reached or read gives "NO SE HA PODIDO CONECTAR CON EL
    // SERVIDOR" and no rows (in the window an outage is told by its reads, once per outage,
    // in the outage's message; a wait given up says nothing). Messages go through the session's
    // message box.
    Outcome connect();
    const std::vector<TelemetryRow> &rows() const { return rows_; }
    // The row of the initial machine, else 0 (-1 when there are no rows).
    int initialRow() const;
    // The establishment's machines in the machine table, in the table's order.
    const QStringList &machines() const { return machines_; }

    // The board's own clock (server clock minus its Restar); the session's clock when the
    // server has no row for it or cannot say.
    QDateTime boardNow(const QString &codMaq);

    // The machines a chart covers, with their steps: one machine, or every machine of the
    // establishment the server has a row for.
    std::vector<ChartMachine> chartMachines(const QString &codMaq);
    std::vector<DaySlot> daily(const QString &codMaq, const QDate &start, const QDate &end, bool euros);
    HourSlots hourly(const QString &codMaq, const QDate &day, ChartKind kind);

private:
    // The steps of one machine, or of all the establishment's machines, by machine key.
    std::map<QString, ChartMachine> machineSteps(const QString &codMaq) const;
    MachineRecord machineRecord(const QString &codigo);
    LastCollection lastCollection(const QString &codigo);
    void load();

    Session &s_;
    TelemetryConnection &conexion_;
    EstablishmentTarget target_;
    QStringList machines_;
    std::vector<TelemetryRow> rows_;
};

} // namespace ravelmon::telemetry
