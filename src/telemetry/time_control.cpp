#include "time_control.h"

#include <algorithm>

#include "platform/database.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "telemetry/counter_increments.h"
#include "telemetry/route_tables.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_work_tables.h"

namespace ravelmon::telemetry {

namespace {

const QString kEncendido = QStringLiteral("ENCENDIDO");
const QString kApagado = QStringLiteral("APAGADO");
const QString kApertura = QStringLiteral("APERTURA DEL PROGRAMA");
const QString kCierre = QStringLiteral("CIERRE DEL PROGRAMA");

// Whole seconds from a to b; a clock that has not reached a yet (now, before a board's
// start) counts nothing.
int secondsFromTo(const QTime &a, const QTime &b)
{
    return std::max(0, a.secsTo(b));
}

// The powered time and the program's open time share their span rule: a start opens a span
// only when the last one was closed, a stop closes the open span (or the one since midnight),
// and a day that ends on a start runs until `end`.
struct TimeControlSpans {
    QTime start{0, 0}, lastStop{0, 0};
    int total = 0;

    void begin(const QTime &t)
    {
        if (start <= lastStop)
            start = t;
    }
    void stop(const QTime &t)
    {
        if (start >= lastStop) {
            total += secondsFromTo(start, t);
            lastStop = t;
        }
    }
};

// One machine's or the establishment's rows over the period, and where each day's begin.
template <typename T>
struct TimeControlByDay {
    std::vector<T> rows;
    std::vector<int> first;   // day i is rows[first[i]] up to rows[first[i + 1]]

    std::span<const T> day(int i) const
    {
        return std::span<const T>(rows.data() + first[size_t(i)], rows.data() + first[size_t(i) + 1]);
    }
};

// Reads a statement ordered by date into rows split by day; `read` makes a row from the
// statement's current record (column 0 is the date).
template <typename T, typename Read>
TimeControlByDay<T> timeControlSplit(SqlQuery &q, const QDate &desde, int days, Read read)
{
    TimeControlByDay<T> b;
    std::vector<int> dayOf;
    while (q.next()) {
        const qint64 d = desde.daysTo(q.value(0).toDate());
        if (d < 0 || d >= days)
            continue;
        dayOf.push_back(int(d));
        b.rows.push_back(read(q));
    }
    b.first.assign(size_t(days) + 1, 0);
    size_t r = 0;
    for (int d = 0; d < days; ++d) {
        b.first[size_t(d)] = int(r);
        while (r < dayOf.size() && dayOf[r] == d)
            ++r;
    }
    b.first[size_t(days)] = int(r);
    return b;
}

DayEvent timeControlEventAt(SqlQuery &q)
{
    return DayEvent{q.value(1).toTime(), boardEvent(q.value(2).toString())};
}

struct TimeControlMachine {
    QString codigo, modelo, imei;
};

} // namespace

BoardEvent boardEvent(const QString &evento)
{
    const QString e = evento.trimmed();
    for (const auto &[text, kind] : {std::pair{&kEncendido, BoardEvent::Encendido}, std::pair{&kApagado, BoardEvent::Apagado},
                                     std::pair{&kApertura, BoardEvent::AperturaPrograma}, std::pair{&kCierre, BoardEvent::CierrePrograma}})
        if (e.compare(*text, Qt::CaseInsensitive) == 0)
            return kind;
    return BoardEvent::Otro;
}

QTime endOfDay(const QDate &day, const QDateTime &now)
{
    if (day == now.date()) {
        const QTime t = now.time();
        return QTime(t.hour(), t.minute(), t.second());
    }
    return QTime(23, 59, 59);
}

int poweredSeconds(std::span<const DayEvent> events, const QTime &end)
{
    TimeControlSpans spans;
    bool seen = false;   // a start or a stop came before
    for (const DayEvent &e : events) {
        if (e.evento == BoardEvent::Encendido) {
            seen = true;
            spans.begin(e.hora);
        } else if (e.evento == BoardEvent::Apagado || (e.evento == BoardEvent::CierrePrograma && seen)) {
            seen = true;
            spans.stop(e.hora);
        }
    }
    if (!events.empty() && events.back().evento == BoardEvent::Encendido)
        spans.total += secondsFromTo(spans.start, end);
    return spans.total;
}

int playedSeconds(std::span<const DayReading> readings, std::optional<qlonglong> after)
{
    QTime previous(0, 0);
    qlonglong counter = 0;
    int total = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const DayReading &r = readings[i];
        const std::optional<qlonglong> next = i + 1 < readings.size() ? std::optional<qlonglong>(readings[i + 1].contEntrada) : after;
        const int gap = secondsFromTo(previous, r.hora);
        if (counter != 0) {
            // Past two minutes without a reading the gap says nothing; the steps played do,
            // at three seconds each, counted as every view counts them (a reset from 0).
            if (gap > 120)
                total += int(3 * counterIncrement(counter, r.contEntrada, next));
            else
                total += gap;
        }
        counter = countingFrom(counter, r.contEntrada, next);
        previous = r.hora;
    }
    return total;
}

int programOpenSeconds(std::span<const DayEvent> events, const QTime &end)
{
    TimeControlSpans spans;
    for (const DayEvent &e : events) {
        if (e.evento == BoardEvent::AperturaPrograma)
            spans.begin(e.hora);
        else if (e.evento == BoardEvent::CierrePrograma)
            spans.stop(e.hora);
    }
    if (!events.empty() && events.back().evento == BoardEvent::AperturaPrograma)
        spans.total += secondsFromTo(spans.start, end);
    return spans.total;
}

QString hoursMinutes(int seconds)
{
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 3600, 2, 10, QLatin1Char('0')).arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
}

QString timeControlProblem(const CollectionFilter &f)
{
    if (f.cliente.trimmed().isEmpty())
        return QStringLiteral("Filtro de cliente obligatorio.");
    if (!f.desde.isValid() || !f.hasta.isValid())
        return QStringLiteral("Debe introducir un periodo de fechas.");
    return {};
}

QString timeControlMachinesSql(bool withMachine)
{
    return QStringLiteral("SELECT Codigo, Modelo, IMEI FROM MAQUINAS WHERE NOT MAQUINAS.IMEI IS NULL AND MAQUINAS.IMEI <> '' "
                          "AND LOCAL = :local") +
           (withMachine ? QStringLiteral(" AND CODIGO = :maquina") : QString()) + QStringLiteral(" ORDER BY Codigo");
}

QString machineEventsSql()
{
    // Events and readings by the machine that holds the board, as every telemetry view finds
    // them: an IMEI the board writes with zeros in front is still the machine's.
    return QStringLiteral("SELECT Fecha, Hora, Evento FROM GPRS_EVENTOS WHERE CodMaq = :codmaq AND Fecha >= :desde AND Fecha <= :hasta "
                          "AND Evento IN (:encendido, :apagado, :cierre) ORDER BY Fecha, Hora, Evento");
}

QString machineReadingsSql(const QString &order)
{
    return QStringLiteral("SELECT FECHA, HORA, CONTENTRADA FROM GPRS_HISTOLECTURAS WHERE CODMAQ = :codmaq AND FECHA >= :desde "
                          "AND FECHA <= :hasta ORDER BY ")
           + order;
}

QString programEventsSql()
{
    // One event per moment of the establishment: several boards report the same opening.
    // When an opening and a closing share a second, the opening stays (MIN), so a restart of
    // the program keeps it open.
    return QStringLiteral("SELECT e.Fecha, e.Hora, MIN(e.Evento) FROM GPRS_EVENTOS e JOIN MAQUINAS m ON m.CODIGO = e.CodMaq "
                          "WHERE m.LOCAL = :local AND m.IMEI <> '' AND e.Fecha >= :desde AND e.Fecha <= :hasta "
                          "AND e.Evento IN (:apertura, :cierre) GROUP BY e.Fecha, e.Hora ORDER BY e.Fecha, e.Hora");
}

namespace {

// What the time control reads and works out on the server's side: the machines, the
// establishment's open time of each day, and each machine's powered and played seconds of
// each day.
struct TimeControlTimes {
    std::vector<TimeControlMachine> machines;
    std::vector<QString> rfSalon;
    struct MachineTimes {
        std::vector<std::pair<int, int>> seconds;
        double minutes = 0;
    };
    std::vector<MachineTimes> times;
};

TimeControlTimes timeControlTimes(Database &remote, const CollectionFilter &f, const QDateTime &now, const ReadProgress &progress)
{
    TimeControlTimes out;
    const QString cliente = f.cliente.trimmed();
    const QString maquina = f.maquina.trimmed();
    {
        SqlQuery q(remote, timeControlMachinesSql(!maquina.isEmpty()));
        q.bind(QStringLiteral(":local"), cliente);
        if (!maquina.isEmpty())
            q.bind(QStringLiteral(":maquina"), maquina);
        q.exec(QStringLiteral("Máquinas del cliente %1 en el servidor de telemetría").arg(cliente));
        while (q.next())
            out.machines.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    const int days = f.desde <= f.hasta ? int(f.desde.daysTo(f.hasta)) + 1 : 0;
    if (out.machines.empty() || days == 0)
        return out;
    const QVariantMap period{{QStringLiteral(":desde"), f.desde}, {QStringLiteral(":hasta"), f.hasta}};

    // The establishment's open time is the same for every machine of a day.
    out.rfSalon.resize(static_cast<size_t>(days));
    {
        SqlQuery q(remote, programEventsSql());
        q.bindAll(period)
            .bind(QStringLiteral(":local"), cliente)
            .bind(QStringLiteral(":apertura"), kApertura)
            .bind(QStringLiteral(":cierre"), kCierre)
            .exec(QStringLiteral("Apertura del programa del cliente %1").arg(cliente));
        const auto program = timeControlSplit<DayEvent>(q, f.desde, days, timeControlEventAt);
        for (int d = 0; d < days; ++d)
            out.rfSalon[size_t(d)] = hoursMinutes(programOpenSeconds(program.day(d), endOfDay(f.desde.addDays(d), now)));
    }

    // Powered and played seconds of each machine and day.
    out.times.reserve(out.machines.size());
    const int total = days * int(out.machines.size());
    int done = 0;
    for (const TimeControlMachine &m : out.machines) {
        TimeControlByDay<DayEvent> events;
        TimeControlByDay<DayReading> readings;
        {
            SqlQuery q(remote, machineEventsSql());
            q.bindAll(period)
                .bind(QStringLiteral(":codmaq"), m.codigo)
                .bind(QStringLiteral(":encendido"), kEncendido)
                .bind(QStringLiteral(":apagado"), kApagado)
                .bind(QStringLiteral(":cierre"), kCierre)
                .exec(QStringLiteral("Eventos de la máquina %1").arg(m.codigo));
            events = timeControlSplit<DayEvent>(q, f.desde, days, timeControlEventAt);
        }
        {
            SqlQuery q(remote, machineReadingsSql(readingOrder(remote)));
            q.bindAll(period).bind(QStringLiteral(":codmaq"), m.codigo).exec(QStringLiteral("Lecturas de la máquina %1").arg(m.codigo));
            readings = timeControlSplit<DayReading>(q, f.desde, days, [](SqlQuery &r) {
                return DayReading{r.value(1).toTime(), r.value(2).toLongLong()};
            });
        }

        // A period that ends below an earlier reading may end at a fall: the machine's first
        // reading after the period decides it, as the next one does within the period.
        std::optional<qlonglong> afterPeriod;
        if (readings.rows.size() > 1) {
            const auto earlier = std::max_element(readings.rows.begin(), readings.rows.end() - 1,
                                                  [](const DayReading &a, const DayReading &b) { return a.contEntrada < b.contEntrada; });
            if (readings.rows.back().contEntrada < earlier->contEntrada)
                if (const auto next = readingAfter(remote, m.codigo, f.desde.addDays(days - 1)))
                    afterPeriod = next->entrada;
        }

        TimeControlTimes::MachineTimes &t = out.times.emplace_back();
        t.seconds.reserve(size_t(days));
        for (int d = 0; d < days; ++d) {
            const QTime end = endOfDay(f.desde.addDays(d), now);
            // The day's last reading is followed by the next day's first, when the period has one.
            const size_t nextRow = size_t(readings.first[size_t(d) + 1]);
            const int played = playedSeconds(readings.day(d), nextRow < readings.rows.size()
                                                                  ? std::optional<qlonglong>(readings.rows[nextRow].contEntrada)
                                                                  : afterPeriod);
            // The minutes are those each day shows, so the report's total agrees with its rows.
            t.minutes += played / 60;
            t.seconds.emplace_back(poweredSeconds(events.day(d), end), played);
            if (progress)
                progress(++done, total);
        }
    }
    return out;
}

} // namespace

void ActualizarGridFunc(Session &s, TelemetryConnection &conexion, const CollectionFilter &f, const TimeControlProgress &progress)
{
    rebuildWorkTable(s, WorkTable::MinutosJuego);
    rebuildWorkTable(s, WorkTable::TempControlHoras);
    const QDateTime now = s.clock().now();
    // Read and worked out where the server is read (off the interface thread in the window).
    const TimeControlTimes t = conexion.readWithProgress(
        [f, now](Database &remote, const ReadProgress &p) { return timeControlTimes(remote, f, now, p); }, progress);
    const int days = int(t.rfSalon.size());
    if (t.machines.empty() || days == 0)
        return;

    // One write at the end, in one transaction: a commit per machine waits on the disk each time.
    Database &temp = s.tempDb();
    Transaction tx(temp);
    SqlQuery day(temp, workTableInsert(workTableDef(s, WorkTable::TempControlHoras)));
    SqlQuery minutes(temp, workTableInsert(workTableDef(s, WorkTable::MinutosJuego)));
    for (size_t i = 0; i < t.machines.size(); ++i) {
        const TimeControlMachine &m = t.machines[i];
        for (int d = 0; d < days; ++d)
            day.bind(QStringLiteral(":Fecha"), f.desde.addDays(d))
                .bind(QStringLiteral(":RFSalon"), t.rfSalon[size_t(d)])
                .bind(QStringLiteral(":Codigo"), m.codigo)
                .bind(QStringLiteral(":Modelo"), m.modelo)
                .bind(QStringLiteral(":Horas"), hoursMinutes(t.times[i].seconds[size_t(d)].first))
                .bind(QStringLiteral(":HorasJuego"), hoursMinutes(t.times[i].seconds[size_t(d)].second))
                .exec(QStringLiteral("Control de tiempos"));
        minutes.bind(QStringLiteral(":Codigo"), m.codigo)
            .bind(QStringLiteral(":Maquina"), m.modelo)
            .bind(QStringLiteral(":Minutos"), t.times[i].minutes)
            .exec(QStringLiteral("Minutos de juego"));
    }
    tx.commit();
}

std::vector<TimeControlRow> timeControlRows(Session &s, bool porMaquina)
{
    SqlQuery q(s.tempDb(), QStringLiteral("SELECT Fecha, RFSalon, Codigo, Modelo, Horas, HorasJuego FROM TempControlHoras") +
                               (porMaquina ? QStringLiteral(" ORDER BY Codigo, Fecha") : QStringLiteral(" ORDER BY Fecha, Codigo")));
    q.exec(QStringLiteral("Control de tiempos"));
    std::vector<TimeControlRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toDate(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                        q.value(5).toString()});
    return rows;
}

std::vector<PlayMinutes> playMinutes(Session &s)
{
    SqlQuery q(s.tempDb(), QStringLiteral("SELECT Codigo, Maquina, Minutos FROM MinutosJuego ORDER BY Minutos DESC, Codigo"));
    q.exec(QStringLiteral("Minutos de juego"));
    std::vector<PlayMinutes> rows;
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toDouble()});
    return rows;
}

} // namespace ravelmon::telemetry
