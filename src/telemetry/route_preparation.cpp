/*
 * Builds the route-preparation listing. readRouteMachines gathers each in-scope machine with a
 * board, together with its local counters, last collection, hopper at the last check, loads and
 * coin changes, and then its board's current counters from the telemetry server.
 * CalculaMaquinaRuta turns each machine into a RouteRow with its amounts and alarms.
 * PreparacionRuta::run checks the choice, and PreparaListado writes the rows into the temporary
 * table AuxPreparacion and reads them back filtered and ordered. Machines are held in one vector
 * and found by code through a hash, so each later statement fills fields of machines the first
 * statement read. Every local statement of a run shares one MachineScope, so they all cover the
 * same machines.
 */
#include "route_preparation.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "collectable_cash.h"
#include "counter_increments.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "remote_telemetry.h"
#include "route_tables.h"
#include "telemetry_connection.h"

namespace ravelmon::telemetry {

namespace {

// The machine column names of the board counters saved at the last collection: M010 ... B50.
QString savedCounter(size_t d, bool exit)
{
    // A denomination of 500 cents or more takes the prefix B, a smaller one M, followed by its
    // suffix. The exit side appends SAL, so suffix s at 500 cents or more gives Bs and BsSAL.
    const QString name = (kDenominationTable[d].cents >= 500 ? QStringLiteral("B") : QStringLiteral("M")) + suffixOf(d);
    return exit ? name + QStringLiteral("SAL") : name;
}

// The machines with a board a run covers, joined to their client: Maq and Cli in the SQL.
struct MachineScope {
    // The WHERE text refers to the aliases Maq and Cli, so every statement that appends it must
    // join both; joinOn provides those joins.
    QString where;
    QVariantMap binds;
    // Joins a source whose machine column is `column` to its machine and client.
    static QString joinOn(const QString &column)
    {
        // The trailing space lets the caller's WHERE follow directly. The client join lets the
        // filters on Cli.Zona, Cli.Recaudador and Cli.Tecnico apply to sources that only name a
        // machine.
        return QStringLiteral(" JOIN MAQUINAS Maq ON Maq.Codigo = %1 JOIN Clientes Cli ON Cli.Codigo = Maq.Local ").arg(column);
    }
};

MachineScope machineScope(const RouteChoice &c, bool filtered)
{
    MachineScope s;
    // These conditions are kept even without filters: a non-empty IMEI, and a client other than
    // kClienteAlmacen and kClienteDesguace. COALESCE makes a NULL IMEI count as empty.
    s.where = QStringLiteral(" WHERE COALESCE(Maq.IMEI, '') <> '' AND Maq.Local <> :almacen AND Maq.Local <> :desguace");
    s.binds = {{QStringLiteral(":almacen"), kClienteAlmacen}, {QStringLiteral(":desguace"), kClienteDesguace}};
    // The unfiltered scope is used when alarms are checked, so the machines of every establishment
    // are read and judged.
    if (!filtered)
        return s;
    const std::pair<const QString *, const char *> filters[] = {
        {&c.empresa, "Maq.Empresa"}, {&c.zona, "Cli.Zona"}, {&c.recaudador, "Cli.Recaudador"}, {&c.tecnico, "Cli.Tecnico"}};
    // n counts only the filters in use, so bind names stay consecutive. With just zona and tecnico
    // set, the clause gains " AND Cli.Zona = :f0 AND Cli.Tecnico = :f1".
    int n = 0;
    for (const auto &[value, column] : filters) {
        if (value->isEmpty())
            continue;
        const QString bind = QStringLiteral(":f%1").arg(n++);
        s.where += QStringLiteral(" AND %1 = %2").arg(QLatin1String(column), bind);
        s.binds.insert(bind, *value);
    }
    return s;
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

} // namespace

bool RouteChoice::anyFilter() const
{
    return !empresa.isEmpty() || !zona.isEmpty() || !recaudador.isEmpty() || !tecnico.isEmpty();
}

bool RouteChoice::anyAlarm() const
{
    return alarmaDias || alarmaRecauda || alarmaHopper || alarmaEfectivo;
}

// ------------------------------------------------------------------ one machine

CalculaMaquinaRuta::CalculaMaquinaRuta(const RouteChoice &choice, std::optional<int> alarmDays, const QDate &today)
    : choice_(choice), alarmDays_(alarmDays), today_(today)
{
}

// Computes one listing row from a machine already read. It runs no statement, so every input has
// to be in RouteMachine already.
RouteRow CalculaMaquinaRuta::operator()(const RouteMachine &m) const
{
    RouteRow r;
    r.codLocal = m.codLocal;
    r.nomLocal = m.nomLocal;
    r.codMaq = m.codMaq;
    r.modelo = m.modelo;
    r.zona = m.zona;
    // Days from the last collection, and from the last check, up to the run's day; 0 when the
    // machine has no such date.
    r.diasRec = m.fechaRec.isValid() ? int(m.fechaRec.daysTo(today_)) : 0;
    r.diasCheck = m.fechaRevisado.isValid() ? int(m.fechaRevisado.daysTo(today_)) : 0;
    r.ultChequeo = m.hopperChequeado;
    // The previous prize percentage is taken only when a last collection was found; otherwise it
    // is 0.
    r.porcenAnt = m.fechaRec.isValid() ? m.premios : 0;

    // Without a board reading, the current general counters fall back to the ones saved at the
    // last collection (entrada1, salida1).
    const qlonglong contEntrada = m.board ? m.contEntrada : m.entrada1;
    const qlonglong contSalida = m.board ? m.contSalida : m.salida1;
    // The advance computed on the server, which counts a reset between the collection and now, is
    // preferred. Only machines without it get the plain increment from saved to current counters.
    const GeneralCounters advance = m.sinceCollection ? *m.sinceCollection
                                                      : counterIncrement(GeneralCounters{m.entrada1, m.salida1}, {contEntrada, contSalida});
    const qlonglong dEnt = advance.entrada;
    const qlonglong dSal = advance.salida;
    // Gross amount since the collection: entry steps times paso minus exit steps times libN3,
    // computed in Money units.
    r.contGen = Money::fromUnits(m.paso.units() * dEnt) - Money::fromUnits(m.libN3.units() * dSal);
    // Integer percentage paid out: dEnt 200 and dSal 150 give 75. A machine with no entries gets 0
    // instead of a division by zero.
    r.porcen = dEnt == 0 ? 0 : int(dSal * 100 / dEnt);

    // The saved counters always come from the last collection. The current per-denomination
    // counters come from the board, or repeat the saved ones when there is no board reading.
    HeldInputs in;
    in.contEnt = m.m;
    in.contSal = m.mSal;
    in.ent = m.board ? m.ent : m.m;
    in.pagadas = m.board ? m.pagadas : m.mSal;
    in.hopper = m.hopper;
    in.cargas = m.cargas;
    in.cambiosIn = m.cambiosIn;
    in.cambiosOut = m.cambiosOut;
    Money collectable, cash;
    for (size_t d = 0; d < kDenominationTable.size(); ++d) {
        const DenominationCash c = denominationCash(in, d);
        // totalEfectivo chooses whether each denomination column shows c.total or c.collectable.
        // The running totals collectable, cash and hopperAct are kept whatever the choice.
        r.rec[d] = choice_.totalEfectivo ? c.total : c.collectable;
        r.totalMonedas += r.rec[d];
        collectable += c.collectable;
        cash += c.total;
        r.hopperAct += c.hopperShare;
        // A hopper threshold counts only when it is above zero. One denomination below its own
        // threshold flags the whole machine.
        if (choice_.alarmaHopper && m.impAviso[d] > Money() && c.total < m.impAviso[d])
            r.alarmaHopper = true;
    }
    // play10 is collectable cash minus the counters' gross amount, so it can be negative.
    r.play10 = collectable - r.contGen;

    // The limit is strict: with a limit of 30, 30 days raise nothing and 31 days raise the alarm.
    // With no parsed limit, no machine gets this alarm.
    r.alarmaDias = choice_.alarmaDias && alarmDays_ && r.diasRec > *alarmDays_;
    r.alarmaRecauda = choice_.alarmaRecauda && m.recaudaAviso > Money() && r.contGen > m.recaudaAviso;
    r.alarmaEfectivo = choice_.alarmaEfectivo && m.totalAviso > Money() && cash > m.totalAviso;
    const std::pair<bool, const char *> alarms[] = {{r.alarmaDias, "DÍAS RECAUDACIÓN"},
                                                    {r.alarmaHopper, "HOPPER MÍNIMO"},
                                                    {r.alarmaRecauda, "RECAUDACIÓN"},
                                                    {r.alarmaEfectivo, "EFECTIVO"}};
    // The first raised alarm gives its own name. Any second one turns the text into VARIAS.
    for (const auto &[on, name] : alarms)
        if (on)
            r.alarmas = r.alarmas.isEmpty() ? QString::fromUtf8(name) : QStringLiteral("VARIAS");
    return r;
}

// ------------------------------------------------------------------ reading

std::vector<RouteMachine> readRouteMachines(Session &s, TelemetryConnection &conexion, const RouteChoice &choice, bool filtered,
                                            const QDate &today)
{
    // Local data is read first; the telemetry server is reached only once there are machines to
    // ask about.
    const MachineScope scope = machineScope(choice, filtered);
    QStringList cols{QStringLiteral("Cli.Codigo"), QStringLiteral("Cli.Local"), QStringLiteral("Cli.Zona"), QStringLiteral("Maq.Codigo"),
                     QStringLiteral("Maq.Modelo"), QStringLiteral("Maq.FechaRevisado"), QStringLiteral("Maq.HopperAut"),
                     QStringLiteral("Maq.Entrada1"), QStringLiteral("Maq.Salida1"), QStringLiteral("Maq.Paso"), QStringLiteral("Maq.LibN3"),
                     QStringLiteral("Maq.IMEI"), QStringLiteral("Maq.RecaudaAviso"), QStringLiteral("Maq.TotalAviso")};
    // kFixed counts the fixed columns listed above. Denomination d then takes three columns from
    // kFixed + 3d: saved entry, saved exit and warning amount. For example, d = 2 reads columns
    // 20, 21 and 22.
    constexpr int kFixed = 14;
    for (size_t d = 0; d < kDenominationTable.size(); ++d)
        cols << QStringLiteral("Maq.") + savedCounter(d, false) << QStringLiteral("Maq.") + savedCounter(d, true)
             << QStringLiteral("Maq.ImpAviso") + suffixOf(d);
    SqlQuery q(s.db(), QStringLiteral("SELECT %1 FROM MAQUINAS Maq JOIN Clientes Cli ON Cli.Codigo = Maq.Local%2 ORDER BY Cli.Codigo, Maq.Codigo")
                           .arg(joined(cols), scope.where));
    q.bindAll(scope.binds).exec(QStringLiteral("Máquinas con placa de la ruta"));
    std::vector<RouteMachine> machines;
    QHash<QString, size_t> byCode;
    while (q.next()) {
        RouteMachine m;
        m.codLocal = q.value(0).toString();
        m.nomLocal = q.value(1).toString();
        m.zona = q.value(2).toString();
        m.codMaq = q.value(3).toString();
        m.modelo = q.value(4).toString();
        m.fechaRevisado = q.value(5).toDate();
        m.hopperChequeado = Money::fromDb(q.value(6));
        m.entrada1 = qRound64(q.value(7).toDouble());
        m.salida1 = qRound64(q.value(8).toDouble());
        m.paso = Money::fromDb(q.value(9));
        m.libN3 = Money::fromDb(q.value(10));
        m.imei = q.value(11).toString();
        m.recaudaAviso = Money::fromDb(q.value(12));
        m.totalAviso = Money::fromDb(q.value(13));
        for (size_t d = 0; d < kDenominationTable.size(); ++d) {
            m.m[d] = q.value(kFixed + 3 * int(d)).toLongLong();
            m.mSal[d] = q.value(kFixed + 3 * int(d) + 1).toLongLong();
            m.impAviso[d] = Money::fromDb(q.value(kFixed + 3 * int(d) + 2));
        }
        // byCode maps a machine code to its index in machines. Pointers into the vector are taken
        // only after this loop, once it no longer grows.
        byCode.insert(m.codMaq, machines.size());
        machines.push_back(std::move(m));
    }
    // With no machines, the function returns before any further statement and before connecting to
    // the server.
    if (machines.empty())
        return machines;
    auto machine = [&](const QVariant &code) -> RouteMachine * {
        const auto it = byCode.constFind(code.toString());
        return it == byCode.constEnd() ? nullptr : &machines[*it];
    };
    // A derived table with each scoped machine's latest collection day, joined by the statement
    // below.
    const QString lastDay = QStringLiteral("(SELECT x.Maquina, MAX(x.Fecha) AS F FROM Recauda x%1%2 GROUP BY x.Maquina)")
                                .arg(MachineScope::joinOn(QStringLiteral("x.Maquina")), scope.where);

    // The last collection: the latest hour of the latest day.
    {
        // Reads every collection on that latest day, newest hour first within each machine, so the
        // first row per machine is its last collection. CodLocal only orders rows that tie on the
        // hour.
        SqlQuery r(s.db(), QStringLiteral("SELECT r.Maquina, r.Fecha, r.Hora, r.Premios FROM Recauda r JOIN %1 u "
                                          "ON u.Maquina = r.Maquina AND u.F = r.Fecha ORDER BY r.Maquina, r.Hora DESC, r.CodLocal")
                               .arg(lastDay));
        r.bindAll(scope.binds).exec(QStringLiteral("Última recaudación de las máquinas"));
        QSet<QString> seen;
        while (r.next()) {
            RouteMachine *m = machine(r.value(0));
            // Rows for unknown codes are skipped, as is every row after a machine's first.
            if (!m || seen.contains(m->codMaq))
                continue;
            seen.insert(m->codMaq);
            m->fechaRec = r.value(1).toDate();
            m->horaRec = r.value(2).toTime();
            m->premios = r.value(3).toDouble();
        }
    }
    // The hopper counted at each machine's last check.
    {
        QStringList h;
        for (size_t d = 0; d < kDenominationTable.size(); ++d)
            h << QStringLiteral("c.Hopper") + suffixOf(d);
        // Only counts taken on the machine's FechaRevisado day are read. If several rows share
        // that day, the last one returned overwrites the others.
        SqlQuery c(s.db(), QStringLiteral("SELECT c.CodMaq, %1 FROM ContadoresGPRS c%2%3 AND c.Fecha = Maq.FechaRevisado")
                               .arg(joined(h), MachineScope::joinOn(QStringLiteral("c.CodMaq")), scope.where));
        c.bindAll(scope.binds).exec(QStringLiteral("Hopper de la última revisión"));
        while (c.next())
            if (RouteMachine *m = machine(c.value(0)))
                for (size_t d = 0; d < kDenominationTable.size(); ++d)
                    m->hopper[d] = Money::fromDb(c.value(1 + int(d)));
    }
    // Loads from the check day up to today.
    {
        QStringList e;
        for (size_t d = 0; d < kDenominationTable.size(); ++d)
            e << QStringLiteral("SUM(l.E") + suffixOf(d) + QLatin1Char(')');
        // Sums loads per denomination from the check day through today inclusive. A machine
        // without FechaRevisado matches no rows, because a comparison with NULL is never true.
        SqlQuery l(s.db(), QStringLiteral("SELECT l.Maquina, %1 FROM CargasMaq l%2%3 AND l.Fecha >= Maq.FechaRevisado AND l.Fecha <= :hoy "
                                          "GROUP BY l.Maquina")
                               .arg(joined(e), MachineScope::joinOn(QStringLiteral("l.Maquina")), scope.where));
        l.bindAll(scope.binds).bind(QStringLiteral(":hoy"), today).exec(QStringLiteral("Cargas de hopper desde la revisión"));
        while (l.next())
            if (RouteMachine *m = machine(l.value(0)))
                for (size_t d = 0; d < kDenominationTable.size(); ++d)
                    m->cargas[d] = Money::fromDb(l.value(1 + int(d)));
    }
    // Coin changes after the last collection's moment: the statement narrows them to its day
    // and later, the moment is compared here.
    {
        // Eighteen columns: the nine C amounts, then the nine R amounts. They are read back at 3 +
        // d and 12 + d, after code, date and hour.
        QStringList x;
        for (size_t d = 0; d < kDenominationTable.size(); ++d)
            x << QStringLiteral("x.IMP") + suffixOf(d) + QStringLiteral("C");
        for (size_t d = 0; d < kDenominationTable.size(); ++d)
            x << QStringLiteral("x.IMP") + suffixOf(d) + QStringLiteral("R");
        // The statement keeps changes from the last collection's day onward, or all changes for a
        // machine never collected. The finer cut by hour is made in the loop below.
        SqlQuery c(s.db(), QStringLiteral("SELECT x.CODMAQ, x.Fecha, x.Hora, %1 FROM Cambios x%2"
                                          "LEFT JOIN (SELECT Maquina, MAX(Fecha) AS F FROM Recauda GROUP BY Maquina) u ON u.Maquina = x.CODMAQ"
                                          "%3 AND (u.F IS NULL OR x.Fecha >= u.F)")
                               .arg(joined(x), MachineScope::joinOn(QStringLiteral("x.CODMAQ")), scope.where));
        c.bindAll(scope.binds).exec(QStringLiteral("Cambios de monedas desde la última recaudación"));
        while (c.next()) {
            RouteMachine *m = machine(c.value(0));
            if (!m)
                continue;
            const QDate f = c.value(1).toDate();
            const QTime h = c.value(2).toTime();
            // On the collection day, a change counts only with a valid hour strictly after the
            // collection's hour, or after midnight when that hour is missing. A change on that day
            // without an hour is dropped.
            const QTime after = m->horaRec.isValid() ? m->horaRec : QTime(0, 0);
            if (m->fechaRec.isValid() && !(f > m->fechaRec || (f == m->fechaRec && h.isValid() && h > after)))
                continue;
            // Amounts accumulate, because a machine can have several changes after its collection.
            for (size_t d = 0; d < kDenominationTable.size(); ++d) {
                m->cambiosIn[d] += Money::fromDb(c.value(3 + int(d)));
                m->cambiosOut[d] += Money::fromDb(c.value(12 + int(d)));
            }
        }
    }
    // Every board's counters now, in one statement on a connection made once for the run: off
    // the interface thread when the connection has the window's reads (its statement owns
    // what it reads; the rows are put on the machines here).
    {
        // Opens the connection once; both server reads below use it, and it is closed at the end.
        conexion.ConectarTelemetria();
        // Each board by the machine that holds it, as the telemetry listings find it: an IMEI
        // the server writes with zeros in front is still the machine's.
        QStringList boards;
        // One code can map to several indexes, and each of those machines receives the board's
        // reading.
        QHash<QString, QList<size_t>> byBoard;
        for (size_t i = 0; i < machines.size(); ++i) {
            boards << machines[i].codMaq;
            byBoard[machines[i].codMaq] << i;
        }
        // The lambda captures the code list by value and builds its own result. It therefore
        // touches no machine, even when it runs off the interface thread.
        const std::vector<BoardReading> now = conexion.read([boards](Database &remote) {
            QStringList b;
            for (size_t d = 0; d < kDenominationTable.size(); ++d)
                b << QStringLiteral("ENT") + suffixOf(d);
            for (size_t d = 0; d < kDenominationTable.size(); ++d)
                b << QStringLiteral("PAGADAS") + suffixOf(d);
            const SqlCondition held = anyOf(QStringLiteral("CODMAQ"), boards, QStringLiteral("maq"));
            // Value columns: code at 0, counters at 1 and 2, ENT at 3 + d and PAGADAS at 12 + d.
            SqlQuery u(remote, QStringLiteral("SELECT CODMAQ, CONTENTRADA, CONTSALIDA, %1 FROM GPRS_ULTLECTURA WHERE %2").arg(joined(b), held.text));
            u.bindAll(held.binds).exec(QStringLiteral("Contadores de las placas"));
            std::vector<BoardReading> out;
            while (u.next()) {
                BoardReading r;
                r.codMaq = u.value(0).toString();
                r.contEntrada = u.value(1).toLongLong();
                r.contSalida = u.value(2).toLongLong();
                for (size_t d = 0; d < kDenominationTable.size(); ++d) {
                    r.ent[d] = u.value(3 + int(d)).toLongLong();
                    r.pagadas[d] = u.value(12 + int(d)).toLongLong();
                }
                out.push_back(std::move(r));
            }
            return out;
        });
        struct Since {
            size_t i;
            QString codMaq;
            ReadingSpan since;
            GeneralCounters from, to;
        };
        std::vector<Since> collected;
        // Only machines whose code has a GPRS_ULTLECTURA row get board = true; the rest keep their
        // saved counters as current ones.
        for (const BoardReading &r : now) {
            for (size_t i : byBoard.value(r.codMaq)) {
                RouteMachine &m = machines[i];
                m.board = true;
                m.contEntrada = r.contEntrada;
                m.contSalida = r.contSalida;
                m.ent = r.ent;
                m.pagadas = r.pagadas;
                const GeneralCounters from{m.entrada1, m.salida1}, to{m.contEntrada, m.contSalida};
                // Records what the second read needs for each machine: its index, its span since
                // the last collection, and its saved and current general counters.
                collected.push_back({i, m.codMaq, sinceCollection(m.fechaRec, m.horaRec), from, to});
            }
        }
        // What each board took since the collection, a reset between counted as every view counts it.
        if (!collected.empty()) {
            // collected is captured by value. Results come back in the same order, so advances[k]
            // belongs to collected[k].
            const std::vector<GeneralCounters> advances = conexion.read([collected](Database &remote) {
                std::vector<GeneralCounters> out;
                for (const Since &f : collected)
                    out.push_back(countedBetween(remote, f.codMaq, f.since, f.from, f.to));
                return out;
            });
            for (size_t k = 0; k < collected.size(); ++k)
                machines[collected[k].i].sinceCollection = advances[k];
        }
        conexion.close();
    }
    return machines;
}

// ------------------------------------------------------------------ the run

PreparacionRuta::PreparacionRuta(Session &s) : s_(s), conexion_(std::make_unique<TelemetryConnection>(s, QStringLiteral("ConexionTelemetria"), true)) {}

PreparacionRuta::~PreparacionRuta() = default;

std::optional<std::vector<QVariantMap>> PreparacionRuta::run(const Progress &progress)
{
    // A run with neither a filter nor an alarm is refused with the no-data notice.
    if (!choice_.anyFilter() && !choice_.anyAlarm()) {
        report::showNoDataForListing(s_);
        return std::nullopt;
    }
    std::optional<int> days;
    // The day limit is parsed only when the day alarm is checked and has text. Empty text leaves
    // days unset, so the alarm raises nothing and the listing ignores it.
    if (choice_.alarmaDias && !choice_.dias.trimmed().isEmpty()) {
        bool ok = false;
        const int n = choice_.dias.trimmed().toInt(&ok);
        if (!ok) {
            // Text that is not an integer, such as "30d", stops the run with a warning quoting the
            // text as typed.
            s_.msg().warning(QStringLiteral("Los días de \"Ult. recaudación hace mas de\" deben ser un número entero: \"%1\"").arg(choice_.dias));
            return std::nullopt;
        }
        days = n;
    }
    std::vector<QVariantMap> rows = PreparaListado(days, progress);
    // No rows after filtering gives the same notice as an empty choice, and nothing is returned to
    // print.
    if (rows.empty()) {
        report::showNoDataForListing(s_);
        return std::nullopt;
    }
    return rows;
}

// Fills AuxPreparacion in the temporary database and returns its listing rows. The table is
// emptied first, so it only ever holds this run's machines.
std::vector<QVariantMap> PreparacionRuta::PreparaListado(std::optional<int> alarmDays, const Progress &progress)
{
    const QDate today = s_.today();
    const bool alarms = choice_.anyAlarm();
    // With alarms checked, every machine is read unfiltered so alarms are found anywhere, and the
    // filters are applied later in the listing's WHERE. Without alarms, the read itself is
    // filtered.
    const std::vector<RouteMachine> machines = readRouteMachines(s_, *conexion_, choice_, !alarms, today);

    Database &temp = s_.tempDb();
    const TableDef &table = temp.schema().get(QStringLiteral("AuxPreparacion"));
    temp.ensureTable(table);
    {
        // The delete, the inserts and the per-establishment totals share one transaction, which is
        // committed before the listing reads the table.
        Transaction tx(temp);
        execute(temp, QStringLiteral("DELETE FROM AuxPreparacion"));
        SqlQuery ins(temp, workTableInsert(table));
        const CalculaMaquinaRuta calcula(choice_, alarmDays, today);
        int done = 0;
        for (const RouteMachine &m : machines) {
            const RouteRow r = calcula(m);
            // OrdenTotalLocal starts at 0 and stays 0 when the listing is ordered by establishment
            // name.
            QVariantMap b{{QStringLiteral(":CodLocal"), r.codLocal},
                          {QStringLiteral(":NomLocal"), r.nomLocal},
                          {QStringLiteral(":CodMaq"), r.codMaq},
                          {QStringLiteral(":Modelo"), r.modelo},
                          {QStringLiteral(":DiasRec"), r.diasRec},
                          {QStringLiteral(":DiasCheck"), r.diasCheck},
                          {QStringLiteral(":UltChequeo"), QVariant::fromValue(r.ultChequeo)},
                          {QStringLiteral(":HopperAct"), QVariant::fromValue(r.hopperAct)},
                          {QStringLiteral(":ContGen"), QVariant::fromValue(r.contGen)},
                          {QStringLiteral(":Play10"), QVariant::fromValue(r.play10)},
                          {QStringLiteral(":Porcen"), r.porcen},
                          {QStringLiteral(":TotalMonedas"), QVariant::fromValue(r.totalMonedas)},
                          {QStringLiteral(":Alarmas"), r.alarmas},
                          {QStringLiteral(":AlarmaDias"), r.alarmaDias},
                          {QStringLiteral(":AlarmaHopper"), r.alarmaHopper},
                          {QStringLiteral(":AlarmaRecauda"), r.alarmaRecauda},
                          {QStringLiteral(":AlarmaEfectivo"), r.alarmaEfectivo},
                          {QStringLiteral(":OrdenTotalLocal"), 0},
                          {QStringLiteral(":Zona"), r.zona},
                          {QStringLiteral(":PorcenAnt"), r.porcenAnt}};
            for (size_t d = 0; d < kDenominationTable.size(); ++d)
                b.insert(QStringLiteral(":Rec") + suffixOf(d), QVariant::fromValue(r.rec[d]));
            ins.bindAll(b).exec(QStringLiteral("Llenando la tabla de preparación de ruta"));
            // Progress reports the machines done against the total, e.g. (3, 40).
            if (progress)
                progress(++done, int(machines.size()));
        }
        // For the other orders, each establishment's rows get the sum of their ContGen, so
        // establishments can be sorted by total.
        if (choice_.orden != OrdenNombreLocal) {
            SqlQuery totals(temp, QStringLiteral("SELECT CodLocal, SUM(ContGen) FROM AuxPreparacion GROUP BY CodLocal"));
            totals.exec(QStringLiteral("Totales de cada local"));
            SqlQuery set(temp, QStringLiteral("UPDATE AuxPreparacion SET OrdenTotalLocal = :t WHERE CodLocal = :c"));
            while (totals.next())
                set.bind(QStringLiteral(":t"), QVariant::fromValue(Money::fromDb(totals.value(1))))
                    .bind(QStringLiteral(":c"), totals.value(0))
                    .exec(QStringLiteral("Total del local"));
        }
        tx.commit();
    }

    // The listing: the filters' establishments, those with a machine in a checked alarm, or both.
    QString where;
    QVariantMap binds;
    if (alarms) {
        // Starting from 1=2 lets each checked alarm be appended with OR. If only the day alarm is
        // checked and has no limit, nothing is appended and no establishment comes in through an
        // alarm.
        QString alarmLines = QStringLiteral("1=2");
        const std::pair<bool, const char *> lines[] = {{choice_.alarmaDias && alarmDays.has_value(), "AlarmaDias"},
                                                       {choice_.alarmaHopper, "AlarmaHopper"},
                                                       {choice_.alarmaRecauda, "AlarmaRecauda"},
                                                       {choice_.alarmaEfectivo, "AlarmaEfectivo"}};
        for (const auto &[on, column] : lines)
            if (on)
                alarmLines += QStringLiteral(" OR %1 = :si").arg(QLatin1String(column));
        // A single bind :si = true serves every alarm column. A whole establishment, with all its
        // machines, comes in when any one of its machines raises a checked alarm.
        binds.insert(QStringLiteral(":si"), true);
        where = QStringLiteral(" WHERE CodLocal IN (SELECT CodLocal FROM AuxPreparacion WHERE %1)").arg(alarmLines);
        // When filters are also set, the filtered establishments are looked up in the local
        // database, and either condition admits an establishment.
        if (choice_.anyFilter()) {
            const MachineScope filtered = machineScope(choice_, true);
            // The filtered scope keeps the IMEI, kClienteAlmacen and kClienteDesguace conditions,
            // so an establishment is named only if it has a machine with a board.
            const QStringList codes = columnTexts(
                s_.db(), QStringLiteral("SELECT DISTINCT Cli.Codigo FROM MAQUINAS Maq JOIN Clientes Cli ON Cli.Codigo = Maq.Local") + filtered.where,
                filtered.binds);
            const SqlCondition chosen = anyOf(QStringLiteral("CodLocal"), codes, QStringLiteral("c"));
            where = QStringLiteral(" WHERE %1 OR CodLocal IN (SELECT CodLocal FROM AuxPreparacion WHERE %2)").arg(chosen.text, alarmLines);
            binds.insert(chosen.binds);
        }
    }
    // Ties of a total keep each establishment's machines together.
    const QString order = choice_.orden == OrdenNombreLocal ? QStringLiteral(" ORDER BY NomLocal, CodLocal, CodMaq")
                          : choice_.orden == OrdenTotalDelLocal
                              ? QStringLiteral(" ORDER BY OrdenTotalLocal DESC, CodLocal, ContGen DESC, CodMaq")
                              : QStringLiteral(" ORDER BY Zona, OrdenTotalLocal DESC, CodLocal, ContGen DESC, NomLocal, CodMaq");
    // With no alarm checked, where stays empty, because the table already holds only the filtered
    // machines.
    SqlQuery listing(temp, QStringLiteral("SELECT * FROM AuxPreparacion") + where + order);
    listing.bindAll(binds).exec(QStringLiteral("Listado de preparación de ruta"));
    return workTableRows(listing);
}

// Each filter that is set gets a heading. Empresa is labelled EMPRESA when ordering by zone and
// CONTROL otherwise; an empty filter leaves its heading empty.
RouteHeadings PreparacionRuta::headings() const
{
    RouteHeadings h;
    if (!choice_.empresa.isEmpty())
        h.tit1 = (choice_.orden == OrdenZona ? QStringLiteral("EMPRESA : ") : QStringLiteral("CONTROL : ")) + choice_.empresa;
    if (!choice_.zona.isEmpty())
        h.tit2 = QStringLiteral("Zona: ") + choice_.zona;
    if (!choice_.recaudador.isEmpty())
        h.tit3 = QStringLiteral("Recaudador: ") + choice_.recaudador;
    return h;
}

} // namespace ravelmon::telemetry
