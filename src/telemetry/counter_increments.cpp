/*
 * Counts what a board's entry and exit counters advanced between readings, deciding each fall as a
 * reset or a late report. The per-counter functions hold the rule and the GeneralCounters forms
 * apply it to both counters. readingOrder and spanCondition shape the SQL that reads the history
 * table. stepReadings runs one ordered query, buffers the rows, then walks them with
 * counterIncrement and countingFrom, each given the reading after. countedBetween only steps like
 * this when a fall, or a reading below the start, shows up. Otherwise it returns the plain
 * increment.
 */
#include "counter_increments.h"

#include "platform/database.h"
#include "platform/dates.h"

namespace ravelmon::telemetry {

bool counterReset(qint64 before, qint64 after, std::optional<qint64> next)
{
    // No fall, so there is nothing to decide. Equal readings also land here.
    if (after >= before)
        return false;
    // A late report is of an earlier moment: the reading after it is back at the level.
    if (next)
        return *next < before;
    // Half rule: before 100, after 30 gives 30 < 70, a reset; after 60 gives 60 < 40 false, a late
    // report.
    return after < before - after;
}

qint64 counterIncrement(qint64 before, qint64 after, std::optional<qint64> next)
{
    // A climb counts its difference: 100 to 130 advances 30.
    if (after >= before)
        return after - before;
    // A reset counts the reading from 0 (100 to 30 advances 30); a late report advances 0, so the
    // result is never negative.
    return counterReset(before, after, next) ? after : 0;
}

qint64 countingFrom(qint64 before, qint64 after, std::optional<qint64> next)
{
    // Only a late report keeps the old level. With 100 then 30 then 110, the 30 is late, the 110
    // counts from 100 and advances 10.
    return after < before && !counterReset(before, after, next) ? before : after;
}

namespace {

// Lets the per-counter rule see the next reading's entry counter, or none when there is no next
// reading.
std::optional<qint64> entradaOf(const std::optional<GeneralCounters> &c)
{
    return c ? std::optional<qint64>(c->entrada) : std::nullopt;
}

std::optional<qint64> salidaOf(const std::optional<GeneralCounters> &c)
{
    return c ? std::optional<qint64>(c->salida) : std::nullopt;
}

} // namespace

GeneralCounters countingFrom(const GeneralCounters &before, const GeneralCounters &after, const std::optional<GeneralCounters> &next)
{
    return {countingFrom(before.entrada, after.entrada, entradaOf(next)), countingFrom(before.salida, after.salida, salidaOf(next))};
}

bool readingsNumbered(Database &server)
{
    return server.columnExists(QStringLiteral("GPRS_HISTOLECTURAS"), QString::fromLatin1(kReadingNumber));
}

// The ordering depends on readingsNumbered, so it costs a column check on the server each time it
// is built.
QString readingOrder(Database &server, const QString &alias, bool latestFirst)
{
    // Each column and whether it runs the other way from time.
    std::vector<std::pair<QString, bool>> columns{{QStringLiteral("FECHA"), false}, {QStringLiteral("HORA"), false}};
    // With the writing number, ties within a second follow the order the rows were written.
    if (readingsNumbered(server)) {
        columns.push_back({QString::fromLatin1(kReadingNumber), false});
    } else {
        // The highest of one second first: what falls below it is then a fall the rule decides.
        columns.push_back({QStringLiteral("CONTENTRADA"), true});
        columns.push_back({QStringLiteral("CONTSALIDA"), true});
    }
    // An empty alias leaves the columns unqualified, for single-table queries.
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    QStringList terms;
    for (const auto &[column, reversed] : columns)
        terms << prefix + column + (latestFirst != reversed ? QStringLiteral(" DESC") : QString());
    return terms.join(QStringLiteral(", "));
}

GeneralCounters counterIncrement(const GeneralCounters &before, const GeneralCounters &after, const std::optional<GeneralCounters> &next)
{
    return {counterIncrement(before.entrada, after.entrada, entradaOf(next)), counterIncrement(before.salida, after.salida, salidaOf(next))};
}

bool counterFell(const GeneralCounters &before, const GeneralCounters &after)
{
    return after.entrada < before.entrada || after.salida < before.salida;
}

GeneralCounters &operator+=(GeneralCounters &a, const GeneralCounters &b)
{
    a.entrada += b.entrada;
    a.salida += b.salida;
    return a;
}

namespace {

// The span's conditions on a machine's readings: the day range rides on the (CODMAQ, FECHA,
// HORA) index; the times only trim its two ends.
QString spanCondition(const ReadingSpan &span, QVariantMap &binds)
{
    QString sql = QStringLiteral("CODMAQ = :maq AND FECHA >= :desde");
    binds.insert(QStringLiteral(":desde"), isoDate(span.from));
    // Combined with FECHA >= from, this keeps only readings after `after` on the first day and all
    // of the following days.
    if (span.after.isValid()) {
        sql += QStringLiteral(" AND (FECHA > :desdeDia OR HORA > :despues)");
        binds.insert(QStringLiteral(":desdeDia"), isoDate(span.from));
        binds.insert(QStringLiteral(":despues"), span.after.toString(QStringLiteral("HH:mm:ss")));
    }
    if (span.to.isValid()) {
        sql += QStringLiteral(" AND FECHA <= :hasta");
        binds.insert(QStringLiteral(":hasta"), isoDate(span.to));
        // The end time is only applied when there is an end day; `upTo` alone is ignored.
        if (span.upTo.isValid()) {
            sql += QStringLiteral(" AND (FECHA < :hastaDia OR HORA <= :hastaHora)");
            binds.insert(QStringLiteral(":hastaDia"), isoDate(span.to));
            binds.insert(QStringLiteral(":hastaHora"), span.upTo.toString(QStringLiteral("HH:mm:ss")));
        }
    }
    return sql;
}

} // namespace

std::optional<GeneralCounters> readingAfter(Database &server, const QString &codMaq, const QDate &day, const QTime &time)
{
    QString sql = QStringLiteral("SELECT CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE CODMAQ = :maq AND FECHA >= :dia");
    QVariantMap binds{{QStringLiteral(":maq"), codMaq}, {QStringLiteral(":dia"), isoDate(day)}};
    // The same day is included only past `time`; with no time, the strict date test skips the
    // whole day.
    if (time.isValid()) {
        sql += QStringLiteral(" AND (FECHA > :mismoDia OR HORA > :hora)");
        binds.insert(QStringLiteral(":mismoDia"), isoDate(day));
        binds.insert(QStringLiteral(":hora"), time.toString(QStringLiteral("HH:mm:ss")));
    } else {
        sql.replace(QStringLiteral("FECHA >= :dia"), QStringLiteral("FECHA > :dia"));
    }
    // Ascending order with LIMIT 1 picks the earliest qualifying reading.
    SqlQuery q(server, sql + QStringLiteral(" ORDER BY ") + readingOrder(server) + QStringLiteral(" LIMIT 1"));
    q.bindAll(binds).exec(QStringLiteral("Lectura siguiente de la máquina %1").arg(codMaq));
    if (!q.next())
        return std::nullopt;
    return GeneralCounters{q.value(0).toLongLong(), q.value(1).toLongLong()};
}

GeneralCounters stepReadings(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                             const std::function<void(const CounterStep &)> &each, GeneralCounters *last)
{
    QVariantMap binds{{QStringLiteral(":maq"), codMaq}};
    const QString sql = QStringLiteral("SELECT FECHA, HORA, CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE ") + spanCondition(span, binds)
                        + QStringLiteral(" ORDER BY ") + readingOrder(server);
    SqlQuery q(server, sql);
    q.bindAll(binds).exec(QStringLiteral("Lecturas de la máquina %1").arg(codMaq));
    // A fall is decided by the reading after it, so the readings are held before they are counted.
    std::vector<CounterStep> steps;
    while (q.next()) {
        CounterStep &step = steps.emplace_back();
        step.fecha = q.value(0).toDate();
        step.hora = q.value(1).toTime();
        step.counters = {q.value(2).toLongLong(), q.value(3).toLongLong()};
    }
    // `previous` carries the level each reading counts from, starting at the caller's counters.
    GeneralCounters previous = from, total;
    for (size_t i = 0; i < steps.size(); ++i) {
        CounterStep &step = steps[i];
        std::optional<GeneralCounters> next;
        // An open span, with no end, has no later reading to ask for, so its last fall falls back
        // on the half rule.
        if (i + 1 < steps.size())
            next = steps[i + 1].counters;
        else if (span.to.isValid() && counterFell(previous, step.counters))
            // The span ends at a fall: the reading after it decides, as in a view that goes on.
            next = readingAfter(server, codMaq, span.to, span.upTo);
        // The increment and the new level are computed from the same `previous` and `next`, so
        // their order matters: `previous` is updated only afterwards.
        step.advance = counterIncrement(previous, step.counters, next);
        total += step.advance;
        previous = countingFrom(previous, step.counters, next);
        if (each)
            each(step);
    }
    // With no readings, `last` stays `from` and the total is zero.
    if (last)
        *last = previous;
    return total;
}

ReadingSpan sinceCollection(const QDate &fecha, const QTime &hora)
{
    // The collection time is dropped for a never-collected machine, so every reading of the first
    // day counts.
    if (!fecha.isValid())
        return {FirstReadingDay, {}, {}, {}};
    return {fecha, hora, {}, {}};
}

bool readingBelowBetween(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from)
{
    QVariantMap binds{{QStringLiteral(":maq"), codMaq}, {QStringLiteral(":ent"), from.entrada}, {QStringLiteral(":sal"), from.salida}};
    const QString sql = QStringLiteral("SELECT 1 FROM GPRS_HISTOLECTURAS WHERE ") + spanCondition(span, binds)
                        + QStringLiteral(" AND (CONTENTRADA < :ent OR CONTSALIDA < :sal) LIMIT 1");
    SqlQuery q(server, sql);
    q.bindAll(binds).exec(QStringLiteral("Lecturas de la máquina %1").arg(codMaq));
    // One row is enough: the query only asks whether any such reading exists.
    return q.next();
}

GeneralCounters countedBetween(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                               const GeneralCounters &to)
{
    // A machine never collected has its whole history in the span, readings from before its
    // counters were kept on it among them: there only a fall at the end is looked into.
    const bool collected = span.from != FirstReadingDay;
    // The fast path needs no stepping. For example, from {100,50} to {130,60} with nothing lower
    // between advances {30,10}; to {20,10} fell and is stepped.
    if (!counterFell(from, to) && (!collected || !readingBelowBetween(server, codMaq, span, from)))
        return counterIncrement(from, to);
    GeneralCounters level;
    std::optional<GeneralCounters> lastRead;
    // `level` receives what a reading after the span would count from, needed when `to` is not
    // itself the span's last reading.
    GeneralCounters total = stepReadings(server, codMaq, span, from, [&](const CounterStep &step) { lastRead = step.counters; }, &level);
    // `to` is mostly the last reading of the span itself, already counted.
    if (lastRead != to)
        total += counterIncrement(level, to);
    return total;
}

} // namespace ravelmon::telemetry
