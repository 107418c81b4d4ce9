/*
 * Builds an establishment's telemetry table and charts from two databases: the telemetry server,
 * read through the connection's read, and the main database of machines and collections. connect
 * checks the user's level, lists the establishment's machine codes and calls load. load reads the
 * latest server readings, then for each machine joins its step values and last collection and
 * counts its advance with countedBetween before rowFigures turns that into money. The chart entry
 * points read step values from the main database first and then do all server work inside one
 * read. dailySlots and hourlySlots walk the readings with the same counter rule as the table.
 */
#include "establishment_telemetry.h"

#include <QHash>
#include <cstdlib>
#include <map>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "counter_increments.h"
#include "remote_telemetry.h"
#include "telemetry_connection.h"

namespace ravelmon::telemetry {

namespace {

const char *const NoAutorizado = "Usuario no autorizado para este proceso";
const char *const NoConecta = "NO SE HA PODIDO CONECTAR CON EL SERVIDOR";

// Rounds to cents, half to even.
Money cents(Money m) { return m.roundedHalfEven(2); }
Money centsOf(double v) { return Money::fromDouble(roundHalfEven(v, 2)); }

std::optional<double> optionalDouble(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// An unreadable date gives an invalid moment, which ledIndex treats as no connection; a missing
// time means midnight.
QDateTime moment(const QVariant &date, const QVariant &time)
{
    const QDate d = date.toDate();
    if (!d.isValid())
        return {};
    const QTime t = time.toTime();
    return QDateTime(d, t.isValid() ? t : QTime(0, 0));
}

using Counters = GeneralCounters;

// One reading of a machine in a chart's range.
struct ChartReading {
    QDate fecha;
    // Only the hour is kept, as the index into the hourly slots.
    int hora = 0;
    Counters counters;
};

// The server compares codes without case or trailing blanks; so do the maps of a chart.
QString machineKey(const QString &codMaq) { return codMaq.trimmed().toUpper(); }

// Keeps the codes in the machines' order, so a code's position in the list is its index in batched
// statements.
QStringList codesOf(const std::vector<ChartMachine> &machines)
{
    QStringList codes;
    for (const ChartMachine &m : machines)
        codes << m.codMaq;
    return codes;
}

// Each machine's last reading before `day`, in one statement: a LIMIT 1 per machine, each on
// the (CODMAQ, FECHA, HORA) index, joined by UNION ALL. A machine without one is missing.
std::map<QString, Counters> lastBeforeEach(Database &server, const QStringList &codes, const QDate &day)
{
    std::map<QString, Counters> out;
    if (codes.isEmpty())
        return out;
    QStringList parts;
    QVariantMap binds;
    // Latest first, so each LIMIT 1 takes the last reading before the day.
    const QString latestFirst = readingOrder(server, {}, true);
    for (int i = 0; i < codes.size(); ++i) {
        // Each part carries its own numbered placeholders (:maq0, :dia0, :maq1 and so on), so one
        // bind map serves the whole UNION ALL.
        parts << QStringLiteral("(SELECT CODMAQ, CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE CODMAQ = :maq%1 AND FECHA < :dia%1 "
                                "ORDER BY %2 LIMIT 1)")
                     .arg(i)
                     .arg(latestFirst);
        binds.insert(QStringLiteral(":maq%1").arg(i), codes.at(i));
        binds.insert(QStringLiteral(":dia%1").arg(i), isoDate(day));
    }
    SqlQuery q(server, parts.join(QStringLiteral(" UNION ALL ")));
    q.bindAll(binds).exec(QStringLiteral("Lectura anterior de las máquinas"));
    while (q.next())
        out[machineKey(q.value(0).toString())] = Counters{q.value(1).toLongLong(), q.value(2).toLongLong()};
    return out;
}

// Every reading of the range, in time order, for every machine in one statement.
std::map<QString, std::vector<ChartReading>> readingsOfRange(Database &server, const QStringList &codes, const QDate &from, const QDate &to)
{
    std::map<QString, std::vector<ChartReading>> out;
    if (codes.isEmpty())
        return out;
    const SqlCondition any = anyOf(QStringLiteral("CODMAQ"), codes, QStringLiteral("maq"));
    SqlQuery q(server, QStringLiteral("SELECT CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE ") + any.text +
                           QStringLiteral(" AND FECHA >= :desde AND FECHA <= :hasta ORDER BY CODMAQ, ") + readingOrder(server));
    q.bindAll(any.binds)
        .bind(QStringLiteral(":desde"), isoDate(from))
        .bind(QStringLiteral(":hasta"), isoDate(to))
        .exec(QStringLiteral("Lecturas de las máquinas"));
    while (q.next())
        out[machineKey(q.value(0).toString())].push_back(
            {q.value(1).toDate(), q.value(2).toTime().hour(), Counters{q.value(3).toLongLong(), q.value(4).toLongLong()}});
    return out;
}

// The reading after `list[k]`: the next one of the range, or, when the range ends at a fall,
// the machine's first reading after the range's last day.
std::optional<Counters> readingNext(Database &server, const QString &codMaq, const std::vector<ChartReading> &list, size_t k,
                                    const Counters &from, const QDate &lastDay)
{
    if (k + 1 < list.size())
        return list[k + 1].counters;
    // A last reading that did not fall needs no decision.
    if (!counterFell(from, list[k].counters))
        return std::nullopt;
    // Passing no time means the first reading after the whole last day.
    return readingAfter(server, codMaq, lastDay);
}

} // namespace

RowFigures rowFigures(const ServerReading &r, const MachineRecord &m, const LastCollection &c, const QDateTime &now,
                      const std::optional<GeneralCounters> &sinceCollection)
{
    RowFigures f;
    // With no collection, the collection fields stay at their defaults and fUltRecauda stays
    // empty.
    if (c.found) {
        f.fechaRec = formatDate(c.fecha);
        f.horaRec = c.hora.isValid() ? c.hora.toString(QStringLiteral("HH:mm:ss")) : kNeverCollectedTime;
        f.entradaRec = qRound64(c.entrada);
        f.salidaRec = qRound64(c.salida);
        f.eurBrutoRec = cents(c.eurBruto);
        f.porcPremioRec = roundHalfEven(c.premios, 2);
    }
    f.fUltRecauda = f.fechaRec;

    // Money figures need both collection counters of the machine record; without them apostado,
    // pagado and bruto stay unset.
    const bool counters = m.entrada1 && m.salida1;
    const GeneralCounters latest{r.contEntrada, r.contSalida};
    // What the counters advanced since the machine's counters of the collection (a reset counts from 0).
    const GeneralCounters advance = sinceCollection ? *sinceCollection
                                    : counters ? counterIncrement(GeneralCounters{qRound64(*m.entrada1), qRound64(*m.salida1)}, latest)
                                               : GeneralCounters{};
    // Bruto and the prize share are only set when the server shows both counters above zero.
    if (r.contEntrada > 0 && r.contSalida > 0 && counters) {
        if (advance.entrada == 0) {
            // The entry counter has not moved since the collection: nothing to divide by.
            f.bruto = Money();
            f.porcPremio = 0.0;
        } else {
            // Entries and exits each at their own step: money in minus money out since the collection.
            f.bruto = cents(Money::fromInt(advance.entrada) * m.paso - Money::fromInt(advance.salida) * m.libN3);
            // The "%" of the same steps as "Apostado" and "Pagado".
            f.porcPremio = roundHalfEven(double(advance.salida) / double(advance.entrada) * 100.0, 2);
        }
    }
    if (counters) {
        f.apostado = cents(Money::fromInt(advance.entrada) * m.paso);
        f.pagado = cents(Money::fromInt(advance.salida) * m.libN3);
    }

    const Money bruto = f.bruto.value_or(Money());
    qint64 days = 0;
    // Whole days from midnight of the collection date to now, in either direction; an unparseable
    // date leaves 0.
    if (const auto d = parseDate(f.fUltRecauda); d && d->isValid())
        days = std::llabs(QDateTime(*d, QTime(0, 0)).secsTo(now)) / 86400;
    // 60.00 over 10 days gives 6.00 a day; with 0 days the whole bruto is shown.
    f.media = days > 0 ? centsOf(bruto.toDouble() / double(days)) : cents(bruto);
    return f;
}

int ledIndex(const QDateTime &boardNow, const QDateTime &ultConexion, const QDateTime &envioCont)
{
    // A board not heard from in the last 9 minutes of its own clock is off, whatever it sent.
    if (!ultConexion.isValid() || boardNow.addSecs(-9 * 60) > ultConexion)
        return LedOff;
    // A missing counter-sending time never marks the light late.
    if (envioCont.isValid() && boardNow.addSecs(-24 * 3600) > envioCont)
        return LedLateCounters;
    return LedOn;
}

int coverageIndex(const QString &cobertura, int previous)
{
    bool ok = false;
    const int v = cobertura.trimmed().toInt(&ok);
    // A blank, non-numeric or negative value keeps the bar as it was.
    if (!ok || v < 0)
        return previous;
    if (v == 0)
        return 0;
    // 1 to 9 gives 1, 10 to 19 gives 2, 20 to 29 gives 3, and 30 or more gives 4. For example, 25
    // gives 25/10 + 1 = 3.
    return v >= 30 ? 4 : v / 10 + 1;
}

QStringList chartKindCaptions()
{
    return {QStringLiteral("Jugadas"), QStringLiteral("Recaudación"), QStringLiteral("Premios"), QStringLiteral("Apostado y Pagado"),
            QStringLiteral("Apostado, Pagado y Recaudación")};
}

QDate chartStartFor(const QString &fUltRecauda, const QDate &today)
{
    // A never-collected machine starts its chart today.
    if (fUltRecauda == kNeverCollectedDate)
        return today;
    const auto d = parseDate(fUltRecauda);
    // A date that cannot be read falls back on the longest chart ending today.
    return d && d->isValid() ? *d : today.addDays(-(kMaxChartDays - 1));
}

QDate chartEndFor(const QDate &start, const QDate &today)
{
    // At most kMaxChartDays days, counting both ends, and never past today.
    return std::min(start.addDays(kMaxChartDays - 1), today);
}

bool chartTooLong(const QDate &start, const QDate &end)
{
    return std::abs(start.daysTo(end)) > kMaxChartDays;
}

std::vector<DaySlot> dailySlots(Database &server, const std::vector<ChartMachine> &machines, const QDate &start, const QDate &end,
                                bool euros)
{
    std::vector<DaySlot> cells;
    // One cell per day, both ends included; a start after the end gives no cells and no queries.
    for (QDate d = start; d <= end; d = d.addDays(1))
        cells.push_back(DaySlot{d, {}, {}, {}});
    if (cells.empty())
        return cells;
    const QStringList codes = codesOf(machines);
    const auto readings = readingsOfRange(server, codes, start, end);
    const auto before = lastBeforeEach(server, codes, start);
    for (const ChartMachine &m : machines) {
        const auto own = readings.find(machineKey(m.codMaq));
        // A machine with no reading in the range adds nothing.
        if (own == readings.end())
            continue;
        const auto last = before.find(machineKey(m.codMaq));
        // With no reading before the range, counting starts from zero counters, which the next
        // check turns into the first reading.
        Counters from = last == before.end() ? Counters{} : last->second;
        // A machine whose first reading lies in the range (nothing, or nothing but zeros,
        // before it) counts from that reading.
        bool started = from.entrada != 0 || from.salida != 0;
        // Each reading adds what the counters advanced since the one before (a reset counts
        // from 0; the reading after a fall decides it) to its own day.
        const std::vector<ChartReading> &list = own->second;
        for (size_t k = 0; k < list.size(); ++k) {
            const ChartReading &r = list[k];
            if (!started) {
                // The first reading becomes the baseline, so it adds nothing and its whole
                // lifetime count is not taken as one day's play.
                from = r.counters;
                started = true;
            }
            // Readings are stepped even outside the cells so that the level stays right.
            const std::optional<Counters> next = readingNext(server, m.codMaq, list, k, from, end);
            const Counters advance = counterIncrement(from, r.counters, next);
            from = countingFrom(from, r.counters, next);
            const qint64 i = start.daysTo(r.fecha);
            // Only readings on a day of the range are added to a cell.
            if (i < 0 || i >= qint64(cells.size()))
                continue;
            DaySlot &slot = cells[size_t(i)];
            const qlonglong in = advance.entrada, out = advance.salida;
            slot.bruto += Money::fromInt(in - out) * m.paso;
            // Without euros, the cells hold counts of plays and prizes in Money units rather than
            // amounts.
            slot.jugado += euros ? Money::fromInt(in) * m.paso : Money::fromInt(in);
            slot.pagado += euros ? Money::fromInt(out) * m.libN3 : Money::fromInt(out);
        }
    }
    return cells;
}

DailySeries dailySeries(const std::vector<DaySlot> &cells, bool establishment)
{
    DailySeries s;
    // An undrawn day is nullopt, leaving a gap in the chart.
    const auto when = [](bool drawn, Money v) { return drawn ? std::optional<Money>(v) : std::nullopt; };
    for (const DaySlot &d : cells) {
        s.labels << formatDate(d.day);
        s.bruto.push_back(d.bruto);
        s.jugado.push_back(when(d.jugado >= Money(), d.jugado));
        // For one machine pagado is always drawn; for the establishment, only when it is not
        // negative.
        s.pagado.push_back(when(!establishment || d.pagado >= Money(), d.pagado));
        s.lineJugado.push_back(when(d.jugado >= Money(), d.jugado));
        s.linePagado.push_back(when(d.pagado >= Money(), d.pagado));
    }
    return s;
}

// The mean of the drawn points only: {10, gap, 20} gives 15; with none drawn there is no mean.
std::optional<Money> meanOfDrawn(const std::vector<std::optional<Money>> &values)
{
    Money sum;
    int n = 0;
    for (const auto &v : values)
        if (v) {
            sum += *v;
            ++n;
        }
    if (n == 0)
        return std::nullopt;
    return sum / double(n);
}

const std::vector<std::optional<Money>> *meanSource(const DailySeries &s, ChartKind kind)
{
    switch (kind) {
    case ChartKind::Jugadas: return &s.jugado;
    case ChartKind::Recaudacion: return &s.bruto;
    case ChartKind::Premios:
    case ChartKind::Todo: return &s.pagado;
    // This kind has two series and no single mean.
    case ChartKind::ApostadoPagado: return nullptr;
    }
    return nullptr;
}

HourSlots hourlySlots(Database &server, const std::vector<ChartMachine> &machines, const QDate &day, ChartKind kind)
{
    HourSlots h;
    const QStringList codes = codesOf(machines);
    if (codes.isEmpty())
        return h;
    const auto readings = readingsOfRange(server, codes, day, day);
    // No machine read that day: every hour stays empty.
    if (readings.empty())
        return h;
    const auto before = lastBeforeEach(server, codes, day);
    for (const ChartMachine &m : machines) {
        const auto own = readings.find(machineKey(m.codMaq));
        if (own == readings.end())
            continue;
        // The list is not empty here, since a machine appears in the map only with a reading.
        const Counters &firstOfDay = own->second.front().counters;
        const auto last = before.find(machineKey(m.codMaq));
        Counters from = last == before.end() ? Counters{} : last->second;
        // Each kind starts from the first reading of the day when its counters read 0 before it.
        switch (kind) {
        case ChartKind::Premios:
            if (from.salida == 0)
                from.salida = firstOfDay.salida;
            break;
        case ChartKind::Jugadas:
            if (from.entrada == 0)
                from.entrada = firstOfDay.entrada;
            break;
        default:
            if (from.entrada == 0 && from.salida == 0)
                from = firstOfDay;
            break;
        }
        // Each reading adds what the counters advanced since the one before (a reset counts
        // from 0; the reading after a fall decides it) to its own hour.
        const std::vector<ChartReading> &list = own->second;
        for (size_t k = 0; k < list.size(); ++k) {
            const ChartReading &r = list[k];
            // The range is one day, so a fall at its end is decided by the first reading after
            // that day.
            const std::optional<Counters> next = readingNext(server, m.codMaq, list, k, from, day);
            const Counters advance = counterIncrement(from, r.counters, next);
            from = countingFrom(from, r.counters, next);
            const size_t i = size_t(r.hora);
            switch (kind) {
            case ChartKind::Premios: h.premios[i] += Money::fromInt(advance.salida) * m.libN3; break;
            case ChartKind::Jugadas: h.jugadas[i] += advance.entrada; break;
            // Every kind but Premios and Jugadas sums bruto, at the entry step for both counters.
            default: h.bruto[i] += Money::fromInt(advance.entrada - advance.salida) * m.paso; break;
            }
        }
    }
    return h;
}

QStringList hourLabels()
{
    QStringList l;
    // Two-digit hours, "00" to "23".
    for (int i = 0; i < 24; ++i)
        l << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return l;
}

std::vector<std::optional<double>> hourlyPoints(const HourSlots &cells, ChartKind kind)
{
    std::vector<std::optional<double>> out;
    for (size_t i = 0; i < 24; ++i) {
        switch (kind) {
        case ChartKind::Premios:
            // Premios and Jugadas draw only positive hours, while bruto draws any non-zero hour,
            // including a negative one.
            out.push_back(cells.premios[i] > Money() ? std::optional<double>(cells.premios[i].toDouble()) : std::nullopt);
            break;
        case ChartKind::Jugadas:
            out.push_back(cells.jugadas[i] >= 1 ? std::optional<double>(double(cells.jugadas[i])) : std::nullopt);
            break;
        default:
            out.push_back(cells.bruto[i] != Money() ? std::optional<double>(cells.bruto[i].toDouble()) : std::nullopt);
            break;
        }
    }
    return out;
}

EstablishmentTarget establishmentTarget(Session &s, const OpenRequest &r)
{
    EstablishmentTarget t;
    t.local = r.preset(preset::Client).toString();
    // Modes 1 and 2 take the name and initial machine from the request; mode 4 looks up the name
    // and has no initial machine; any other mode looks up the name and takes the machine from the
    // request.
    switch (r.mode) {
    case 1:
    case 2:
        t.nombre = r.preset(preset::ClientName).toString();
        t.maquinaInicial = r.preset(preset::Machine).toString();
        break;
    case 4:
        t.nombre = s.ConsultaCampo(QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), QStringLiteral("Local"),
                                   {{QStringLiteral(":c"), t.local}});
        break;
    default:
        t.nombre = s.ConsultaCampo(QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), QStringLiteral("Local"),
                                   {{QStringLiteral(":c"), t.local}});
        t.maquinaInicial = r.preset(preset::Machine).toString();
        break;
    }
    return t;
}

QString establishmentCaption(const QString &nombre)
{
    return QStringLiteral("Local: ") + nombre + QStringLiteral("   (importes desde la última recaudación)");
}

EstablishmentTelemetry::EstablishmentTelemetry(Session &s, TelemetryConnection &conexion) : s_(s), conexion_(conexion) {}

EstablishmentTelemetry::Outcome EstablishmentTelemetry::connect()
{
    // Below level 3 the user is warned and nothing is read.
    if (s_.nivel() < 3) {
        s_.msg().warning(QString::fromUtf8(NoAutorizado));
        return Outcome::Refused;
    }
    try {
        // The machine list from the main database scopes every server query and chart afterwards.
        machines_ = columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM MAQUINAS WHERE Local = :l ORDER BY Codigo"),
                                {{QStringLiteral(":l"), target_.local}});
        load();
    } catch (const Abort &) {
        // Given up by the user, or the server's outage told (by the window's reads).
        rows_.clear();
        return Outcome::Failed;
    } catch (const UserError &) {
        rows_.clear();
        // Other user errors close the connection and show the connection message.
        conexion_.close();
        s_.msg().warning(QString::fromUtf8(NoConecta));
        return Outcome::Failed;
    }
    return Outcome::Loaded;
}

void EstablishmentTelemetry::load()
{
    rows_.clear();
    const QStringList machines = machines_;
    // The list is copied into the closure so that the server read does not touch the object.
    const std::vector<ServerReading> readings = conexion_.read([machines](Database &db) {
        const SqlCondition any = anyOf(QStringLiteral("CODMAQ"), machines, QStringLiteral("m"));
        SqlQuery q(db, QStringLiteral("SELECT CODMAQ, CONTENTRADA, CONTSALIDA, FECHA, HORA, COBERTURA, FECHAULTCONEXION, "
                                      "HORAULTCONEXION, FENVIOCONT, HENVIOCONT FROM GPRS_ULTLECTURA WHERE ") +
                           any.text + QStringLiteral(" ORDER BY CODMAQ"));
        q.bindAll(any.binds).exec(QStringLiteral("Últimas lecturas del local"));
        std::vector<ServerReading> out;
        while (q.next()) {
            ServerReading r;
            r.codMaq = q.value(0).toString();
            r.contEntrada = q.value(1).toLongLong();
            r.contSalida = q.value(2).toLongLong();
            r.fecha = q.value(3).toDate();
            r.hora = q.value(4).toTime();
            r.cobertura = q.value(5).toString();
            r.ultConexion = moment(q.value(6), q.value(7));
            r.envioCont = moment(q.value(8), q.value(9));
            out.push_back(std::move(r));
        }
        return out;
    });
    // The machines' own figures from the main database, here.
    const QDateTime now = s_.clock().now();
    // Each machine costs two main-database queries and a server read for countedBetween.
    for (const ServerReading &r : readings) {
        TelemetryRow row;
        row.reading = r;
        row.machine = machineRecord(r.codMaq);
        const LastCollection c = lastCollection(r.codMaq);
        // What the board took since the collection, a reset between counted as every view counts it.
        std::optional<GeneralCounters> since;
        // The history is only counted when the machine record gives both collection counters, the
        // starting level.
        if (row.machine.entrada1 && row.machine.salida1) {
            const GeneralCounters from{qRound64(*row.machine.entrada1), qRound64(*row.machine.salida1)};
            const GeneralCounters to{r.contEntrada, r.contSalida};
            // With no collection, the whole history since FirstReadingDay is counted.
            const ReadingSpan span = c.found ? sinceCollection(c.fecha, c.hora) : sinceCollection({}, {});
            const QString codMaq = r.codMaq;
            since = conexion_.read([codMaq, span, from, to](Database &db) { return countedBetween(db, codMaq, span, from, to); });
        }
        row.figures = rowFigures(r, row.machine, c, now, since);
        rows_.push_back(std::move(row));
    }
}

MachineRecord EstablishmentTelemetry::machineRecord(const QString &codigo)
{
    MachineRecord m;
    m.codigo = codigo;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Modelo, Paso, LibN3, Entrada1, Salida1 FROM MAQUINAS WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), codigo).exec(QStringLiteral("Datos de la máquina"));
    // An unknown code keeps only its code, zero steps and no collection counters.
    if (q.next()) {
        m.modelo = q.value(0).toString();
        m.paso = Money::fromDb(q.value(1));
        m.libN3 = Money::fromDb(q.value(2));
        m.entrada1 = optionalDouble(q.value(3));
        m.salida1 = optionalDouble(q.value(4));
    }
    return m;
}

LastCollection EstablishmentTelemetry::lastCollection(const QString &codigo)
{
    LastCollection c;
    // Two collections of one day: the later hour is the last one.
    SqlQuery q(s_.db(), QStringLiteral("SELECT Entrada, Salida, Fecha, Hora, EurBruto, Premios FROM Recauda WHERE Maquina = :m "
                                       "ORDER BY Fecha DESC, Hora DESC") +
                            s_.db().dialect().limit(1));
    q.bind(QStringLiteral(":m"), codigo).exec(QStringLiteral("Última recaudación de la máquina"));
    if (q.next()) {
        c.found = true;
        c.entrada = q.value(0).toDouble();
        c.salida = q.value(1).toDouble();
        c.fecha = q.value(2).toDate();
        c.hora = q.value(3).toTime();
        c.eurBruto = Money::fromDb(q.value(4));
        c.premios = q.value(5).toDouble();
    }
    return c;
}

int EstablishmentTelemetry::initialRow() const
{
    if (rows_.empty())
        return -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].reading.codMaq == target_.maquinaInicial)
            return int(i);
    return 0;
}

QDateTime EstablishmentTelemetry::boardNow(const QString &codMaq)
{
    try {
        // No server clock for the machine also falls back on the local clock.
        if (const auto clock = conexion_.read([codMaq](Database &db) { return RemoteTelemetry(db).serverClockOfMachine(codMaq); }))
            return *clock;
    } catch (const UserError &) {
        // The board's clock is only for the light; the local clock will do. (An outage is
        // Abort, told by the window's reads: it goes on up.)
    }
    return s_.clock().now();
}

std::map<QString, ChartMachine> EstablishmentTelemetry::machineSteps(const QString &codMaq) const
{
    // An empty code means every machine of the establishment.
    const QStringList codes = codMaq.isEmpty() ? machines_ : QStringList{codMaq};
    std::map<QString, ChartMachine> steps;
    if (codes.isEmpty())
        return steps;
    // Every machine's steps in one statement.
    const SqlCondition own = anyOf(QStringLiteral("Codigo"), codes, QStringLiteral("c"));
    SqlQuery q(s_.db(), QStringLiteral("SELECT Codigo, Paso, LibN3 FROM MAQUINAS WHERE ") + own.text);
    q.bindAll(own.binds).exec(QStringLiteral("Pasos de las máquinas"));
    while (q.next())
        steps[machineKey(q.value(0).toString())] = ChartMachine{q.value(0).toString(), Money::fromDb(q.value(1)), Money::fromDb(q.value(2))};
    return steps;
}

namespace {

// The machines a chart covers, on the server's side: one machine, or every machine of the
// establishment the server has a row for; each with its steps.
std::vector<ChartMachine> chartMachinesOn(Database &server, const QString &codMaq, const QStringList &machines,
                                          const std::map<QString, ChartMachine> &steps)
{
    QStringList codes;
    // A single machine is charted even if the server has no latest-reading row for it.
    if (!codMaq.isEmpty()) {
        codes << codMaq;
    } else {
        const SqlCondition any = anyOf(QStringLiteral("CODMAQ"), machines, QStringLiteral("m"));
        codes = columnTexts(server,
                            QStringLiteral("SELECT CODMAQ FROM GPRS_ULTLECTURA WHERE ") + any.text + QStringLiteral(" ORDER BY CODMAQ"),
                            any.binds);
    }
    std::vector<ChartMachine> out;
    for (const QString &c : codes) {
        const auto it = steps.find(machineKey(c));
        // A machine missing from the main database is charted with zero steps.
        out.push_back(it == steps.end() ? ChartMachine{c, {}, {}} : ChartMachine{c, it->second.paso, it->second.libN3});
    }
    return out;
}

} // namespace

std::vector<ChartMachine> EstablishmentTelemetry::chartMachines(const QString &codMaq)
{
    // Steps come from the main database before the server read, then go in by value.
    const auto steps = machineSteps(codMaq);
    const QStringList machines = machines_;
    return conexion_.read([codMaq, machines, steps](Database &db) { return chartMachinesOn(db, codMaq, machines, steps); });
}

std::vector<DaySlot> EstablishmentTelemetry::daily(const QString &codMaq, const QDate &start, const QDate &end, bool euros)
{
    // The machines and their days in one read of the server.
    const auto steps = machineSteps(codMaq);
    const QStringList machines = machines_;
    return conexion_.read([codMaq, machines, steps, start, end, euros](Database &db) {
        return dailySlots(db, chartMachinesOn(db, codMaq, machines, steps), start, end, euros);
    });
}

HourSlots EstablishmentTelemetry::hourly(const QString &codMaq, const QDate &day, ChartKind kind)
{
    const auto steps = machineSteps(codMaq);
    const QStringList machines = machines_;
    return conexion_.read([codMaq, machines, steps, day, kind](Database &db) {
        return hourlySlots(db, chartMachinesOn(db, codMaq, machines, steps), day, kind);
    });
}

} // namespace ravelmon::telemetry
