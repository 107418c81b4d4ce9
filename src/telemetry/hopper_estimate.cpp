/*
 * Estimates how much money each telemetry machine's hopper holds now, per denomination, for the
 * hopper-alarm and hopper listings. PreparaQueryAlertas first lists the board-equipped machines
 * and their warning amounts from the local database. For those machines only, it then reads the
 * hopper contents and board counters at each machine's last check, plus the cash counts, loads and
 * coin changes since that check. It also reads each board's current counters through the remote
 * server. These are gathered per machine into HeldInputs and passed to moneyHeld one denomination
 * at a time; rows that lack a check record or a board get no estimate.
 */
#include "hopper_estimate.h"

#include <QHash>
#include <algorithm>

#include "counter_increments.h"
#include "platform/database.h"
#include "platform/session.h"
#include "remote_telemetry.h"
#include "telemetry_connection.h"
#include "telemetry_listings.h"

namespace ravelmon::telemetry {

namespace {

// Builds the per-denomination column names the statements below depend on: the prefix, the
// denomination's suffix and an optional trailing suffix, joined with no separator.
QString col(const char *prefix, const Denomination &d, const char *suffix = "")
{
    return QLatin1String(prefix) + QLatin1String(d.suffix) + QLatin1String(suffix);
}

// Values a coin count at the denomination's cents; for example, 30 coins of a 200-cent
// denomination give 60.00.
Money times(const Denomination &d, qlonglong count)
{
    return Money::fromCents(d.cents * count);
}

// Sums of one local source per machine (its first column), N money columns after it.
template <size_t N = 9>
QHash<QString, std::array<Money, N>> sumsByMachine(Session &s, const QString &sql, const QVariantMap &binds, const QString &what)
{
    // A machine key returned on several rows has its columns added together. A key never returned
    // stays absent, so a caller's value() gives a default-constructed array.
    QHash<QString, std::array<Money, N>> sums;
    SqlQuery q(s.db(), sql);
    q.bindAll(binds).exec(what);
    while (q.next()) {
        std::array<Money, N> &p = sums[q.value(0).toString()];
        for (size_t d = 0; d < N; ++d)
            p[d] += Money::fromDb(q.value(int(d) + 1));
    }
    return sums;
}

} // namespace

Money moneyHeld(const HeldInputs &in, size_t d)
{
    // Worked example with a 200-cent coin: hopper 50.00, entry counter 100 at the check and 130
    // now, exit counter 40 then and 45 now. That gives 50.00 + 60.00 - 10.00 = 100.00, before cash
    // counts, loads and changes are applied.
    const Denomination &den = kDenominationTable[d];
    // A coin counter below its earlier reading was reset: it counts from 0.
    return in.hopper[d] + times(den, counterIncrement(in.contEnt[d], in.ent[d])) - times(den, counterIncrement(in.contSal[d], in.pagadas[d]))
           - in.arqueos[d]
           + in.cargas[d] + in.cambiosIn[d] - in.cambiosOut[d];
}

bool HopperRow::inAlarm() const
{
    // Returns true as soon as any denomination is in alarm, checking the denominations in table
    // order.
    for (size_t d = 0; d < kDenominationTable.size(); ++d)
        if (alarm(d))
            return true;
    return false;
}

std::vector<HopperRow> PreparaQueryAlertas(Session &s, const ServerAccess &remote, const QString &cliente, const QString &maquina,
                                           bool soloAlarmas, bool allDenominations, const QDate &today)
{
    QStringList avisos;
    for (const Denomination &d : kDenominationTable)
        avisos << QStringLiteral("Maq.") + col("ImpAviso", d);
    const BoardMachinesFrom from = boardMachinesFrom(cliente, maquina);
    QString sql = QStringLiteral("SELECT Maq.Codigo, Maq.Local, Maq.Modelo, Maq.FechaRevisado, Cli.Local AS NLocal, Maq.IMEI, "
                                 "Maq.DesactivarAlarmas, %1")
                      .arg(avisos.join(QStringLiteral(", ")))
                  + from.sql;
    // Alarms by client code; the hopper listing by client name, so each client is one group.
    sql += soloAlarmas ? QStringLiteral(" AND COALESCE(Maq.DesactivarAlarmas, 0) = 0 ORDER BY Maq.Local, Maq.Codigo")
                       : QStringLiteral(" ORDER BY NLocal, Maq.Codigo");
    // With soloAlarmas, machines whose DesactivarAlarmas is set are left out, and COALESCE counts
    // a null flag as alarms enabled.
    SqlQuery q(s.db(), sql);
    q.bindAll(from.binds).exec(QStringLiteral("Máquinas con placa de telemetría y sus avisos de hopper"));
    std::vector<HopperRow> rows;
    QStringList codes;
    while (q.next()) {
        HopperRow r;
        r.codigo = q.value(0).toString();
        r.local = q.value(1).toString();
        r.modelo = q.value(2).toString();
        r.fechaChequeado = q.value(3).toDate();
        r.nLocal = q.value(4).toString();
        r.imei = q.value(5).toString();
        r.desactivarAlarmas = q.value(6).toInt() != 0;
        for (size_t d = 0; d < kDenominationTable.size(); ++d)
            r.impAviso[d] = Money::fromDb(q.value(7 + int(d)));
        codes << r.codigo;
        rows.push_back(std::move(r));
    }
    // With no machines there is nothing more to read, and the anyOf condition below is never built
    // from an empty code list.
    if (rows.empty())
        return rows;

    const SqlDialect &dialect = s.db().dialect();
    // One condition limits every local statement below to the listed machines. Its binds are
    // reused, with :hoy added for the date-bounded statements.
    const SqlCondition machines = anyOf(QStringLiteral("m.Codigo"), codes, QStringLiteral("m"));
    QVariantMap upTo = machines.binds;
    upTo.insert(QStringLiteral(":hoy"), today.toString(Qt::ISODate));

    // The check records: hopper contents and board counters at each machine's last check.
    QStringList checkCols;
    for (const Denomination &d : kDenominationTable)
        checkCols << QStringLiteral("c.") + col("Hopper", d) << QStringLiteral("c.") + col("ContEnt", d) << QStringLiteral("c.") + col("ContSal", d);
    QHash<QString, HeldInputs> inputs;
    QHash<QString, bool> checked;
    {
        // Only the check record dated exactly on the machine's FechaRevisado is taken. Each
        // denomination has three columns, so denomination d's hopper, entry and exit counters sit
        // at 1+3d, 2+3d and 3+3d; if several records share that date, the last row read wins.
        SqlQuery c(s.db(), QStringLiteral("SELECT c.CodMaq, %1 FROM ContadoresGPRS c JOIN MAQUINAS m ON m.Codigo = c.CodMaq "
                                          "AND c.Fecha = m.FechaRevisado WHERE %2")
                               .arg(checkCols.join(QStringLiteral(", ")), machines.text));
        c.bindAll(machines.binds).exec(QStringLiteral("Revisiones de hopper de las máquinas"));
        while (c.next()) {
            HeldInputs &in = inputs[c.value(0).toString()];
            for (size_t d = 0; d < kDenominationTable.size(); ++d) {
                in.hopper[d] = Money::fromDb(c.value(1 + 3 * int(d)));
                in.contEnt[d] = c.value(2 + 3 * int(d)).toLongLong();
                in.contSal[d] = c.value(3 + 3 * int(d)).toLongLong();
            }
            checked.insert(c.value(0).toString(), true);
        }
    }
    // Cash counts after the check day; loads and coin changes from it.
    QStringList arqueo, cargas, cambiosIn, cambiosOut;
    for (const Denomination &d : kDenominationTable) {
        arqueo << QStringLiteral("SUM(a.%1)").arg(dialect.quoteName(QLatin1String(d.arqueo)));
        cargas << QStringLiteral("SUM(l.%1)").arg(col("E", d));
        cambiosIn << QStringLiteral("SUM(x.%1)").arg(col("IMP", d, "C"));
        cambiosOut << QStringLiteral("SUM(x.%1)").arg(col("IMP", d, "R"));
    }
    // Cash counts on the check day itself are excluded (Fecha > FechaRevisado), while loads and
    // changes include it (>=). All three stop at today.
    const auto arqueos = sumsByMachine(s,
                                       QStringLiteral("SELECT a.CodMaquina, %1 FROM Arqueos a JOIN MAQUINAS m ON m.Codigo = a.CodMaquina "
                                                      "WHERE a.Fecha > m.FechaRevisado AND a.Fecha <= :hoy AND %2 GROUP BY a.CodMaquina")
                                           .arg(arqueo.join(QStringLiteral(", ")), machines.text),
                                       upTo, QStringLiteral("Arqueos desde la revisión de hopper"));
    const auto loads = sumsByMachine(s,
                                     QStringLiteral("SELECT l.Maquina, %1 FROM CargasMaq l JOIN MAQUINAS m ON m.Codigo = l.Maquina "
                                                    "WHERE l.Fecha >= m.FechaRevisado AND l.Fecha <= :hoy AND %2 GROUP BY l.Maquina")
                                         .arg(cargas.join(QStringLiteral(", ")), machines.text),
                                     upTo, QStringLiteral("Cargas de hopper desde la revisión"));
    // Put in and taken out in one statement: the first nine sums are the coins put in.
    const auto changes = sumsByMachine<18>(s,
                                           QStringLiteral("SELECT x.CODMAQ, %1, %2 FROM Cambios x JOIN MAQUINAS m ON m.Codigo = x.CODMAQ "
                                                          "WHERE x.Fecha >= m.FechaRevisado AND x.Fecha <= :hoy AND %3 GROUP BY x.CODMAQ")
                                               .arg(cambiosIn.join(QStringLiteral(", ")), cambiosOut.join(QStringLiteral(", ")), machines.text),
                                           upTo, QStringLiteral("Cambios de monedas desde la revisión"));

    // Every board's counters now, by the machine that holds it.
    QStringList boardCols;
    for (const Denomination &d : kDenominationTable)
        boardCols << col("ENT", d);
    for (const Denomination &d : kDenominationTable)
        boardCols << col("PAGADAS", d);
    struct BoardCounters {
        CountPerDenomination ent{}, pagadas{};
    };
    // The lambda copies the code list and column names and builds its own condition for the
    // server's database. Machines the server has no row for are absent from the result.
    const QHash<QString, BoardCounters> boards = remote.read([codes, boardCols](Database &db) {
        QHash<QString, BoardCounters> out;
        const SqlCondition held = anyOf(QStringLiteral("CODMAQ"), codes, QStringLiteral("maq"));
        SqlQuery b(db, QStringLiteral("SELECT CODMAQ, %1 FROM GPRS_ULTLECTURA WHERE %2").arg(boardCols.join(QStringLiteral(", ")), held.text));
        b.bindAll(held.binds).exec(QStringLiteral("Contadores de las placas"));
        while (b.next()) {
            BoardCounters &in = out[b.value(0).toString()];
            for (size_t d = 0; d < kDenominationTable.size(); ++d) {
                in.ent[d] = b.value(1 + int(d)).toLongLong();
                // The PAGADAS columns follow CODMAQ and the ENT columns, so they start at index
                // 10.
                in.pagadas[d] = b.value(10 + int(d)).toLongLong();
            }
        }
        return out;
    });
    QHash<QString, bool> boarded;
    for (auto it = boards.cbegin(); it != boards.cend(); ++it) {
        // This can create inputs for machines without a check record; the hasCheck test below
        // keeps those out of the estimate.
        HeldInputs &in = inputs[it.key()];
        in.ent = it->ent;
        in.pagadas = it->pagadas;
        boarded.insert(it.key(), true);
    }

    for (HopperRow &r : rows) {
        r.hasCheck = checked.contains(r.codigo);
        r.hasBoard = boarded.contains(r.codigo);
        // A machine lacking either its check or its board keeps its hopAct values untouched.
        if (!r.hasCheck || !r.hasBoard)
            continue;
        HeldInputs in = inputs.value(r.codigo);
        // A machine with no cash counts, loads or changes since its check gets default-constructed
        // arrays from value().
        in.arqueos = arqueos.value(r.codigo);
        in.cargas = loads.value(r.codigo);
        const std::array<Money, 18> ch = changes.value(r.codigo);
        // The 18 change sums split into the nine coins put in and the nine taken out, matching the
        // column order of the changes statement.
        std::copy_n(ch.begin(), 9, in.cambiosIn.begin());
        std::copy_n(ch.begin() + 9, 9, in.cambiosOut.begin());
        // Unless allDenominations is set, only denominations with a non-zero warning amount are
        // estimated; the rest keep their default hopAct.
        for (size_t d = 0; d < kDenominationTable.size(); ++d)
            if (allDenominations || !r.impAviso[d].isZero())
                r.hopAct[d] = moneyHeld(in, d);
    }
    return rows;
}

} // namespace ravelmon::telemetry
