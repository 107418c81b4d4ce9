#include "telemetry_aggregates.h"

#include <QHash>
#include <map>
#include <vector>

#include "platform/database.h"
#include "platform/session.h"
#include "counter_increments.h"
#include "route_tables.h"
#include "telemetry_connection.h"
#include "telemetry_work_tables.h"

namespace ravelmon::telemetry {

namespace {

// One grouped row of the readings: a machine's day (or hour of a day).
struct AggReading {
    QString codMaq;
    QDate fecha;
    int hora = 0;
    qint64 entradaAct = 0, salidaAct = 0;   // the highest counters of the group
    qint64 entradaIni = 0, salidaIni = 0;   // the lowest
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

// Each machine's counters where its first group starts: its last reading before the period,
// else its first reading in it.
QHash<QString, GeneralCounters> aggStartCounters(Database &db, const CollectionFilter &f)
{
    QHash<QString, GeneralCounters> start;
    for (const ServerStatement &st : {firstReadingsStatement(f), countersBeforeStatement(f)}) {
        SqlQuery q(db, st.sql);
        q.bindAll(st.binds).exec(QStringLiteral("Contadores al empezar el periodo"));
        while (q.next())
            start.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toLongLong()});
    }
    return start;
}

// Reads the view's grouped readings and hands each row with the steps it adds to `add`.
//
// While a machine's counters only grow, a group adds its highest counters less those the
// group starts from (the highest of the group before). A group whose lowest counter is below
// what it starts from holds a reset, or follows one: that machine's readings of the period
// are then stepped through one by one instead (counterIncrement), each added to its own day
// and hour. Resets are rare, so the server still groups nearly every machine.
void aggStepReadings(Database &db, AggregateView v, const CollectionFilter &f,
                     const std::function<void(int, int)> &progress,
                     const std::function<void(const AggReading &, qint64 diffIn, qint64 diffOut)> &add)
{
    const QHash<QString, GeneralCounters> start = aggStartCounters(db, f);
    const QHash<QString, AggMachine> machines = aggMachines(db, f);
    const ServerStatement st = aggregateReadingsStatement(v, f);
    SqlQuery q(db, st.sql);
    q.bindAll(st.binds).exec(QStringLiteral("Lecturas del periodo"));
    const int total = std::max(0, q.qt().size());
    // The gauge moves in about 200 steps: letting events in after every row of a year's
    // readings would cost more than the rows themselves.
    const int stride = std::max(1, total / 200);

    // The groups of the machine at hand, added once the machine is known not to have fallen.
    struct Group {
        AggReading r;
        GeneralCounters advance;
    };
    std::vector<Group> groups;
    bool fell = false;
    QStringList fallen;
    const auto flush = [&] {
        if (fell) {
            // Nothing yet, but in its place: a view that lists machines keeps the server's order.
            add(groups.front().r, 0, 0);
            fallen << groups.front().r.codMaq;
        } else {
            for (const Group &g : groups)
                add(g.r, g.advance.entrada, g.advance.salida);
        }
        groups.clear();
        fell = false;
    };

    GeneralCounters previous;
    AggReading r;
    int done = 0;
    while (q.next()) {
        const QString codMaq = q.value(0).toString();
        r.fecha = q.value(1).toDate();
        r.entradaAct = q.value(2).toLongLong();
        r.salidaAct = q.value(3).toLongLong();
        r.entradaIni = q.value(4).toLongLong();
        r.salidaIni = q.value(5).toLongLong();
        r.hora = v == AggregateView::SemanaHora ? q.value(6).toInt() : 0;
        if (groups.empty() || codMaq != r.codMaq) {
            if (!groups.empty())
                flush();
            r.codMaq = codMaq;
            // A machine the server does not know has no steps: its readings add nothing.
            const AggMachine m = machines.value(r.codMaq);
            r.pasoEnt = m.pasoEnt;
            r.pasoSal = m.pasoSal;
            r.modelo = m.modelo;
            r.imei = m.imei;
            previous = start.value(r.codMaq, GeneralCounters{r.entradaIni, r.salidaIni});
        }
        const GeneralCounters highest{r.entradaAct, r.salidaAct};
        fell = fell || counterFell(previous, GeneralCounters{r.entradaIni, r.salidaIni});
        groups.push_back({r, counterIncrement(previous, highest)});
        previous = highest;
        ++done;
        if (progress && (done % stride == 0 || done == total))
            progress(done, std::max(total, done));
    }
    if (!groups.empty())
        flush();

    for (const QString &codMaq : fallen) {
        const AggMachine m = machines.value(codMaq);
        AggReading one;
        one.codMaq = codMaq;
        one.pasoEnt = m.pasoEnt;
        one.pasoSal = m.pasoSal;
        one.modelo = m.modelo;
        one.imei = m.imei;
        // Counting from the reading before the period; from the first one in it otherwise,
        // which then adds nothing itself.
        const auto from = start.constFind(codMaq);
        stepReadings(db, codMaq, {f.desde, {}, f.hasta, {}}, from != start.cend() ? *from : GeneralCounters{},
                     [&](const CounterStep &step) {
                         one.fecha = step.fecha;
                         one.hora = step.hora.hour();
                         add(one, step.advance.entrada, step.advance.salida);
                     });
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

namespace {

// Each machine's reading at its last (or first) moment among the readings `range` selects: the
// day from the machine index alone (a seek per machine), the moment within that day, then that
// moment's counters (the highest of two readings of one second when last, the lowest when first).
ServerStatement aggExtremeReadingStatement(bool last, const QString &range, QVariantMap binds, const CollectionFilter &f)
{
    const QString pick = last ? QStringLiteral("MAX") : QStringLiteral("MIN");
    ServerStatement st;
    st.sql = QStringLiteral("SELECT histo.CODMAQ AS CodMaq, %1(histo.CONTENTRADA) AS Entrada, %1(histo.CONTSALIDA) AS Salida "
                            "FROM (SELECT dia.CODMAQ, dia.Dia, %1(momento.HORA) AS Hora "
                            "FROM (SELECT CODMAQ, %1(FECHA) AS Dia FROM GPRS_HISTOLECTURAS WHERE %2")
                 .arg(pick, range)
             + aggFilterSql(f, binds, QStringLiteral("CODMAQ"))
             + QStringLiteral(" GROUP BY CODMAQ) AS dia "
                              "JOIN GPRS_HISTOLECTURAS AS momento ON momento.CODMAQ = dia.CODMAQ AND momento.FECHA = dia.Dia "
                              "GROUP BY dia.CODMAQ, dia.Dia) AS ult "
                              "JOIN GPRS_HISTOLECTURAS AS histo ON histo.CODMAQ = ult.CODMAQ AND histo.FECHA = ult.Dia AND histo.HORA = ult.Hora "
                              "GROUP BY histo.CODMAQ");
    st.binds = std::move(binds);
    return st;
}

} // namespace

ServerStatement countersBeforeStatement(const CollectionFilter &f)
{
    return aggExtremeReadingStatement(true, QStringLiteral("FECHA < :desde"), {{QStringLiteral(":desde"), f.desde}}, f);
}

ServerStatement firstReadingsStatement(const CollectionFilter &f)
{
    return aggExtremeReadingStatement(false, QStringLiteral("FECHA >= :desde AND FECHA <= :hasta"),
                                      {{QStringLiteral(":desde"), f.desde}, {QStringLiteral(":hasta"), f.hasta}}, f);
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
            std::map<QString, size_t> rowOf;
            aggStepReadings(db, AggregateView::SemanaMaquina, f, progress, [&](const AggReading &r, qint64 diffIn, qint64 diffOut) {
                // Rows come by machine, a new code opening the machine's row; a machine stepped
                // reading by reading comes back to its row after the others.
                auto [at, fresh] = rowOf.try_emplace(r.codMaq, out.rows.size());
                if (fresh)
                    out.rows.push_back(
                        {{{QStringLiteral(":Codigo"), r.codMaq}, {QStringLiteral(":Modelo"), r.modelo}, {QStringLiteral(":Imei"), r.imei}}});
                AggWeekRow &row = out.rows[at->second];
                const Money amount = aggregateAmount(a, diffIn, diffOut, r.pasoEnt, r.pasoSal);
                const int d = weekdayColumn(r.fecha);
                row.dia[size_t(d)] += amount;
                row.total += amount;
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
