#include "telemetry_aggregates.h"

#include <QHash>
#include <vector>

#include "platform/database.h"
#include "platform/session.h"
#include "route_tables.h"
#include "telemetry_connection.h"
#include "telemetry_work_tables.h"

namespace ravelmon::telemetry {

namespace {

struct AggCounters {
    qint64 entrada = 0, salida = 0;
};

// One grouped row of the readings: a machine's day (or hour of a day).
struct AggReading {
    QString codMaq;
    QDate fecha;
    int hora = 0;
    qint64 entradaAct = 0, salidaAct = 0;   // the highest counters of the group
    qint64 entradaIni = 0, salidaIni = 0;   // the lowest: counters only grow, so its first reading's
    Money pasoEnt, pasoSal;
    QString modelo, imei;
};

// The client and machine filters, on the readings' machine code. Readings of a released board
// (no machine) belong to nobody and are left out.
QString aggFilterSql(const CollectionFilter &f, QVariantMap &binds, const QString &codmaq)
{
    QString sql = QStringLiteral(" AND %1 <> ''").arg(codmaq);
    if (!f.cliente.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND %1 IN (SELECT CODIGO FROM MAQUINAS WHERE LOCAL = :cliente)").arg(codmaq);
        binds.insert(QStringLiteral(":cliente"), f.cliente.trimmed());
    }
    if (!f.maquina.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND %1 = :maquina").arg(codmaq);
        binds.insert(QStringLiteral(":maquina"), f.maquina.trimmed());
    }
    return sql;
}

// The server copy of a machine: its steps, model and board.
struct AggMachine {
    Money pasoEnt, pasoSal;
    QString modelo, imei;
};

QHash<QString, AggMachine> aggMachines(Database &db, const CollectionFilter &f)
{
    const ServerStatement st = aggregateMachinesStatement(f);
    SqlQuery q(db, st.sql);
    q.bindAll(st.binds).exec(QStringLiteral("Máquinas del servidor"));
    QHash<QString, AggMachine> machines;
    while (q.next())
        machines.insert(q.value(0).toString(), {Money::fromDb(q.value(1)), Money::fromDb(q.value(2)), q.value(3).toString(), q.value(4).toString()});
    return machines;
}

QHash<QString, AggCounters> aggCountersBefore(Database &db, const CollectionFilter &f)
{
    const ServerStatement st = countersBeforeStatement(f);
    SqlQuery q(db, st.sql);
    q.bindAll(st.binds).exec(QStringLiteral("Contadores anteriores al periodo"));
    QHash<QString, AggCounters> before;
    while (q.next())
        before.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toLongLong()});
    return before;
}

// Reads the view's grouped readings and hands each row with the steps it adds to `add`.
void aggStepReadings(Database &db, AggregateView v, const CollectionFilter &f,
                     const std::function<void(int, int)> &progress,
                     const std::function<void(const AggReading &, qint64 diffIn, qint64 diffOut)> &add)
{
    const QHash<QString, AggCounters> before = aggCountersBefore(db, f);
    const QHash<QString, AggMachine> machines = aggMachines(db, f);
    const ServerStatement st = aggregateReadingsStatement(v, f);
    SqlQuery q(db, st.sql);
    q.bindAll(st.binds).exec(QStringLiteral("Lecturas del periodo"));
    const int total = std::max(0, q.qt().size());
    // The gauge moves in about 200 steps: letting events in after every row of a year's
    // readings would cost more than the rows themselves.
    const int stride = std::max(1, total / 200);
    QString previousMaq;
    AggCounters previous;
    AggReading r;
    int done = 0;
    while (q.next()) {
        r.codMaq = q.value(0).toString();
        r.fecha = q.value(1).toDate();
        r.entradaAct = q.value(2).toLongLong();
        r.salidaAct = q.value(3).toLongLong();
        r.entradaIni = q.value(4).toLongLong();
        r.salidaIni = q.value(5).toLongLong();
        r.hora = v == AggregateView::SemanaHora ? q.value(6).toInt() : 0;
        if (r.codMaq != previousMaq) {
            // A machine the server does not know has no steps: its readings add nothing.
            const AggMachine m = machines.value(r.codMaq);
            r.pasoEnt = m.pasoEnt;
            r.pasoSal = m.pasoSal;
            r.modelo = m.modelo;
            r.imei = m.imei;
            const auto it = before.constFind(r.codMaq);
            previous = it != before.cend() ? *it : AggCounters{r.entradaIni, r.salidaIni};
        }
        add(r, r.entradaAct - previous.entrada, r.salidaAct - previous.salida);
        previous = {r.entradaAct, r.salidaAct};
        previousMaq = r.codMaq;
        ++done;
        if (progress && (done % stride == 0 || done == total))
            progress(done, std::max(total, done));
    }
}

QVariant aggMoney(Money m)
{
    return QVariant::fromValue(m);
}

const std::array<QString, 7> kAggWeekdayColumns = {QStringLiteral("Lunes"),   QStringLiteral("Martes"), QStringLiteral("Miercoles"),
                                                   QStringLiteral("Jueves"),  QStringLiteral("Viernes"), QStringLiteral("Sabado"),
                                                   QStringLiteral("Domingo")};

// A row of a weekly table: its key columns and its amount per weekday.
struct AggWeekRow {
    QVariantMap keys;
    std::array<Money, 7> dia{};
    Money total;
};

void aggWriteWeekRows(Session &s, WorkTable t, const std::vector<AggWeekRow> &rows)
{
    rebuildWorkTable(s, t);
    Database &temp = s.tempDb();
    const TableDef &def = workTableDef(s, t);
    Transaction tx(temp);
    SqlQuery ins(temp, workTableInsert(def));
    for (const AggWeekRow &row : rows) {
        ins.bindAll(row.keys);
        for (size_t d = 0; d < 7; ++d)
            ins.bind(QLatin1Char(':') + kAggWeekdayColumns[d], aggMoney(row.dia[d]));
        ins.bind(QStringLiteral(":Total"), aggMoney(row.total));
        ins.exec(QStringLiteral("Grabando ") + def.name());
    }
    tx.commit();
}

} // namespace

ServerStatement countersBeforeStatement(const CollectionFilter &f)
{
    // Counters only grow, so the highest before the period are those of the machine's last day
    // with readings before it: the last day comes from the machine index alone (a seek per
    // machine), and only that day's readings are read, not the whole history.
    ServerStatement st;
    st.binds.insert(QStringLiteral(":desde"), f.desde);
    st.sql = QStringLiteral("SELECT histo.CODMAQ AS CodMaq, MAX(histo.CONTENTRADA) AS EntradaAnt, MAX(histo.CONTSALIDA) AS SalidaAnt "
                            "FROM (SELECT CODMAQ, MAX(FECHA) AS Ultima FROM GPRS_HISTOLECTURAS WHERE FECHA < :desde GROUP BY CODMAQ) AS ult "
                            "JOIN GPRS_HISTOLECTURAS AS histo ON histo.CODMAQ = ult.CODMAQ AND histo.FECHA = ult.Ultima WHERE 1=1")
             + aggFilterSql(f, st.binds, QStringLiteral("histo.CODMAQ")) + QStringLiteral(" GROUP BY histo.CODMAQ");
    return st;
}

ServerStatement aggregateMachinesStatement(const CollectionFilter &f)
{
    ServerStatement st;
    st.sql = QStringLiteral("SELECT CODIGO, PASOENT1, PASOSAL1, MODELO, IMEI FROM MAQUINAS WHERE 1=1")
             + aggFilterSql(f, st.binds, QStringLiteral("CODIGO"));
    return st;
}

ServerStatement aggregateReadingsStatement(AggregateView v, const CollectionFilter &f)
{
    ServerStatement st;
    st.binds.insert(QStringLiteral(":desde"), f.desde);
    st.binds.insert(QStringLiteral(":hasta"), f.hasta);
    const bool porHora = v == AggregateView::SemanaHora;
    // Only the readings' own columns, all in the machine index, so the server groups a year of
    // readings from the index alone; the machines' steps come apart (aggregateMachinesStatement).
    st.sql = QStringLiteral("SELECT histo.CODMAQ AS CodMaq, histo.FECHA AS Fecha, "
                            "MAX(histo.CONTENTRADA) AS EntradaAct, MAX(histo.CONTSALIDA) AS SalidaAct, "
                            "MIN(histo.CONTENTRADA) AS EntradaIni, MIN(histo.CONTSALIDA) AS SalidaIni")
             + (porHora ? QStringLiteral(", HOUR(histo.HORA) AS HoraDia") : QString())
             + QStringLiteral(" FROM GPRS_HISTOLECTURAS AS histo WHERE histo.FECHA >= :desde AND histo.FECHA <= :hasta")
             + aggFilterSql(f, st.binds, QStringLiteral("histo.CODMAQ"))
             + (porHora ? QStringLiteral(" GROUP BY histo.CODMAQ, histo.FECHA, HoraDia ORDER BY histo.CODMAQ, histo.FECHA, HoraDia")
                        : QStringLiteral(" GROUP BY histo.CODMAQ, histo.FECHA ORDER BY histo.CODMAQ, histo.FECHA"));
    return st;
}

Money stepsMoney(qint64 steps, Money paso)
{
    return Money::fromUnits(paso.units() * steps);
}

Money aggregateAmount(AggregateAmount a, qint64 diffIn, qint64 diffOut, Money pasoEnt, Money pasoSal)
{
    switch (a) {
    case AggregateAmount::Apostado: return stepsMoney(diffIn, pasoEnt);
    case AggregateAmount::Pagado: return stepsMoney(diffOut, pasoSal);
    case AggregateAmount::Bruto: return stepsMoney(diffIn, pasoEnt) - stepsMoney(diffOut, pasoSal);
    }
    return {};
}

int weekdayColumn(const QDate &d)
{
    return d.dayOfWeek() - 1;
}

Money WeekdayTotals::total() const
{
    Money t;
    for (const Money &m : dia)
        t += m;
    return t;
}

TelemetryAggregates::TelemetryAggregates(Session &s, TelemetryConnection &conexion) : s_(s), conexion_(conexion) {}

void TelemetryAggregates::porDia(const CollectionFilter &f)
{
    apostado_ = pagado_ = bruto_ = Money();
    struct Day {
        Money entradas, salidas;
    };
    struct Sums {
        std::vector<Day> days;
        Money apostado, pagado, bruto;
    };
    // The readings are summed where they are read (off the interface thread in the window).
    const Sums sums = conexion_.readWithProgress(
        [f](Database &db, const ReadProgress &progress) {
            Sums out;
            const qint64 span = f.desde.daysTo(f.hasta);
            out.days.resize(span >= 0 ? size_t(span + 1) : 0);
            aggStepReadings(db, AggregateView::PorDia, f, progress, [&](const AggReading &r, qint64 diffIn, qint64 diffOut) {
                const qint64 i = f.desde.daysTo(r.fecha);
                if (i < 0 || i >= qint64(out.days.size()))
                    return;
                const Money in = stepsMoney(diffIn, r.pasoEnt);
                const Money outMoney = stepsMoney(diffOut, r.pasoSal);
                out.days[size_t(i)].entradas += in;
                out.days[size_t(i)].salidas += outMoney;
                out.apostado += in;
                out.pagado += outMoney;
                out.bruto += in - outMoney;
            });
            return out;
        },
        progress);
    apostado_ = sums.apostado;
    pagado_ = sums.pagado;
    bruto_ = sums.bruto;

    rebuildWorkTable(s_, WorkTable::TelemetriaDia);
    Database &temp = s_.tempDb();
    Transaction tx(temp);
    SqlQuery ins(temp, workTableInsert(workTableDef(s_, WorkTable::TelemetriaDia)));
    for (size_t i = 0; i < sums.days.size(); ++i) {
        ins.bind(QStringLiteral(":Fecha"), f.desde.addDays(qint64(i)))
            .bind(QStringLiteral(":Entradas"), aggMoney(sums.days[i].entradas))
            .bind(QStringLiteral(":Salidas"), aggMoney(sums.days[i].salidas))
            .bind(QStringLiteral(":Bruto"), aggMoney(sums.days[i].entradas - sums.days[i].salidas))
            .exec(QStringLiteral("Grabando TelemetriaDia"));
    }
    tx.commit();
}

namespace {

struct AggWeek {
    std::vector<AggWeekRow> rows;
    WeekdayTotals semana;
};

} // namespace

void TelemetryAggregates::semanaMaquina(const CollectionFilter &f, AggregateAmount a)
{
    semana_ = {};
    const AggWeek week = conexion_.readWithProgress(
        [f, a](Database &db, const ReadProgress &progress) {
            AggWeek out;
            aggStepReadings(db, AggregateView::SemanaMaquina, f, progress, [&](const AggReading &r, qint64 diffIn, qint64 diffOut) {
                // Rows come by machine: a new code opens the machine's row.
                if (out.rows.empty() || out.rows.back().keys.value(QStringLiteral(":Codigo")).toString() != r.codMaq)
                    out.rows.push_back(
                        {{{QStringLiteral(":Codigo"), r.codMaq}, {QStringLiteral(":Modelo"), r.modelo}, {QStringLiteral(":Imei"), r.imei}}});
                const Money amount = aggregateAmount(a, diffIn, diffOut, r.pasoEnt, r.pasoSal);
                const int d = weekdayColumn(r.fecha);
                out.rows.back().dia[size_t(d)] += amount;
                out.rows.back().total += amount;
                out.semana.dia[size_t(d)] += amount;
            });
            return out;
        },
        progress);
    semana_ = week.semana;
    aggWriteWeekRows(s_, WorkTable::TelemetriaSemMaq, week.rows);
}

void TelemetryAggregates::semanaHora(const CollectionFilter &f, AggregateAmount a)
{
    semana_ = {};
    const AggWeek week = conexion_.readWithProgress(
        [f, a](Database &db, const ReadProgress &progress) {
            AggWeek out;
            out.rows.resize(24);
            for (int h = 0; h < 24; ++h)
                out.rows[size_t(h)].keys.insert(QStringLiteral(":Hora"), QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
            aggStepReadings(db, AggregateView::SemanaHora, f, progress, [&](const AggReading &r, qint64 diffIn, qint64 diffOut) {
                if (r.hora < 0 || r.hora > 23)
                    return;
                const Money amount = aggregateAmount(a, diffIn, diffOut, r.pasoEnt, r.pasoSal);
                const int d = weekdayColumn(r.fecha);
                AggWeekRow &row = out.rows[size_t(r.hora)];
                row.dia[size_t(d)] += amount;
                row.total += amount;
                out.semana.dia[size_t(d)] += amount;
            });
            return out;
        },
        progress);
    semana_ = week.semana;
    aggWriteWeekRows(s_, WorkTable::TelemetriaSemHora, week.rows);
}

} // namespace ravelmon::telemetry
