#include "counter_increments.h"

#include "platform/database.h"
#include "platform/dates.h"

namespace ravelmon::telemetry {

bool counterReset(qint64 before, qint64 after)
{
    return after < before && after < before - after;
}

qint64 counterIncrement(qint64 before, qint64 after)
{
    if (after >= before)
        return after - before;
    return counterReset(before, after) ? after : 0;
}

qint64 countingFrom(qint64 before, qint64 after)
{
    return after < before && !counterReset(before, after) ? before : after;
}

GeneralCounters countingFrom(const GeneralCounters &before, const GeneralCounters &after)
{
    return {countingFrom(before.entrada, after.entrada), countingFrom(before.salida, after.salida)};
}

bool readingsNumbered(Database &server)
{
    return server.columnExists(QStringLiteral("GPRS_HISTOLECTURAS"), QString::fromLatin1(kReadingNumber));
}

QString readingOrder(Database &server, const QString &alias, bool latestFirst)
{
    QStringList columns{QStringLiteral("FECHA"), QStringLiteral("HORA")};
    if (readingsNumbered(server))
        columns << QString::fromLatin1(kReadingNumber);
    else
        columns << QStringLiteral("CONTENTRADA") << QStringLiteral("CONTSALIDA");
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    for (QString &c : columns)
        c = prefix + c + (latestFirst ? QStringLiteral(" DESC") : QString());
    return columns.join(QStringLiteral(", "));
}

GeneralCounters counterIncrement(const GeneralCounters &before, const GeneralCounters &after)
{
    return {counterIncrement(before.entrada, after.entrada), counterIncrement(before.salida, after.salida)};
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

GeneralCounters stepReadings(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                             const std::function<void(const CounterStep &)> &each, GeneralCounters *last)
{
    // The day range rides on the (CODMAQ, FECHA, HORA) index; the times only trim its two ends.
    QString sql = QStringLiteral("SELECT FECHA, HORA, CONTENTRADA, CONTSALIDA FROM GPRS_HISTOLECTURAS WHERE CODMAQ = :maq AND FECHA >= :desde");
    QVariantMap binds{{QStringLiteral(":maq"), codMaq}, {QStringLiteral(":desde"), isoDate(span.from)}};
    if (span.after.isValid()) {
        sql += QStringLiteral(" AND (FECHA > :desdeDia OR HORA > :despues)");
        binds.insert(QStringLiteral(":desdeDia"), isoDate(span.from));
        binds.insert(QStringLiteral(":despues"), span.after.toString(QStringLiteral("HH:mm:ss")));
    }
    if (span.to.isValid()) {
        sql += QStringLiteral(" AND FECHA <= :hasta");
        binds.insert(QStringLiteral(":hasta"), isoDate(span.to));
        if (span.upTo.isValid()) {
            sql += QStringLiteral(" AND (FECHA < :hastaDia OR HORA <= :hastaHora)");
            binds.insert(QStringLiteral(":hastaDia"), isoDate(span.to));
            binds.insert(QStringLiteral(":hastaHora"), span.upTo.toString(QStringLiteral("HH:mm:ss")));
        }
    }
    sql += QStringLiteral(" ORDER BY ") + readingOrder(server);
    SqlQuery q(server, sql);
    q.bindAll(binds).exec(QStringLiteral("Lecturas de la máquina %1").arg(codMaq));
    GeneralCounters previous = from, total;
    CounterStep step;
    while (q.next()) {
        step.fecha = q.value(0).toDate();
        step.hora = q.value(1).toTime();
        step.counters = {q.value(2).toLongLong(), q.value(3).toLongLong()};
        step.advance = counterIncrement(previous, step.counters);
        total += step.advance;
        previous = countingFrom(previous, step.counters);
        if (each)
            each(step);
    }
    if (last)
        *last = previous;
    return total;
}

ReadingSpan sinceCollection(const QDate &fecha, const QTime &hora)
{
    if (!fecha.isValid())
        return {FirstReadingDay, {}, {}, {}};
    return {fecha, hora, {}, {}};
}

GeneralCounters countedBetween(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                               const GeneralCounters &to)
{
    if (!counterFell(from, to))
        return counterIncrement(from, to);
    GeneralCounters last;
    GeneralCounters total = stepReadings(server, codMaq, span, from, {}, &last);
    total += counterIncrement(last, to);
    return total;
}

} // namespace ravelmon::telemetry
