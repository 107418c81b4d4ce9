/*
 * Fills the collection check listing. For each machine with a board collected in the period, it
 * sets what the counters and hopper records say should have been collected beside what the
 * collection and its cash count recorded. PreparaListado selects the machines. CheckReader reads,
 * for each one, its last collection of the period (C), the one before it (P), the last hopper
 * check (K), the loads, the coin changes and the count. The remote telemetry then supplies the
 * counter advance between P and C when a connection is configured. CalculaMaquinaComprobacion
 * turns each machine into a CheckRow, which is written to the AuxComprobacion work table and read
 * back ordered by establishment and machine.
 */
#include "collection_check.h"

#include <algorithm>

#include "collectable_cash.h"
#include "counter_increments.h"
#include "platform/database.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "route_tables.h"
#include "telemetry_connection.h"

namespace ravelmon::telemetry {

namespace {

// Joins one column per denomination, each made of prefix, suffix and after. For example,
// checkColumns("SUM(E", ")") yields "SUM(E010)" and so on up to the last suffix.
QString checkColumns(const char *prefix, const char *after = "")
{
    QStringList cols;
    for (size_t d = 0; d < kDenominationTable.size(); ++d)
        cols << QLatin1String(prefix) + suffixOf(d) + QLatin1String(after);
    return cols.join(QStringLiteral(", "));
}

// The collection columns read for C and P, then the eighteen counters of their day.
const QString kCollectionSelect = QStringLiteral("SELECT rec.Fecha, rec.Hora, rec.Entrada, rec.Salida, rec.EurBruto, rec.Play10, "
                                                 "rec.Diferencia, %1, %2 FROM Recauda rec LEFT JOIN ContadoresGPRS g "
                                                 "ON g.Fecha = rec.Fecha AND g.CodMaq = rec.Maquina WHERE rec.Maquina = :m ")
                                      .arg(checkColumns("g.ContEnt"), checkColumns("g.ContSal"));

// The offsets follow kCollectionSelect: seven collection columns, then entries from 7 and exits
// from 16. This holds only while the table has nine denominations.
void readCounters(const SqlQuery &q, CountPerDenomination &ent, CountPerDenomination &sal)
{
    for (size_t d = 0; d < kDenominationTable.size(); ++d) {
        ent[d] = q.value(7 + int(d)).toLongLong();
        sal[d] = q.value(16 + int(d)).toLongLong();
    }
}

// Reads one money column per denomination, starting at from. The count statement uses 2, after
// Ajuste and Hopper.
PerDenomination moneyColumns(const SqlQuery &q, int from)
{
    PerDenomination out{};
    for (size_t d = 0; d < out.size(); ++d)
        out[d] = Money::fromDb(q.value(from + int(d)));
    return out;
}

// The statements of one machine, prepared once for the run.
class CheckReader {
public:
    // last_ takes the latest collection of the period outside the warehouse and the scrapyard.
    // previous_ takes the one right before C's moment, for any client. check_ takes the latest
    // nonzero hopper check strictly before C's day, and hopper_ takes that day's hopper counters.
    // loads_ sums the loads from K's day to C's day, both included. changes_ takes the changes
    // from P's day to C's day, and count_ takes the cash count on C's day.
    explicit CheckReader(Database &db)
        : last_(db, kCollectionSelect + QStringLiteral("AND rec.Fecha >= :desde AND rec.Fecha <= :hasta AND rec.CodLocal <> :almacen "
                                                       "AND rec.CodLocal <> :desguace ORDER BY rec.Fecha DESC, rec.Hora DESC")
                        + db.dialect().limit(1)),
          previous_(db, kCollectionSelect + QStringLiteral("AND (rec.Fecha < :f OR (rec.Fecha = :f AND rec.Hora < :h)) "
                                                           "ORDER BY rec.Fecha DESC, rec.Hora DESC")
                            + db.dialect().limit(1)),
          check_(db, QStringLiteral("SELECT Fecha, Hopper FROM Arqueos WHERE CodMaquina = :m AND Fecha < :f AND Hopper <> 0 ORDER BY Fecha DESC")
                         + db.dialect().limit(1)),
          hopper_(db, QStringLiteral("SELECT %1 FROM ContadoresGPRS WHERE CodMaq = :m AND Fecha = :k").arg(checkColumns("Hopper"))),
          loads_(db, QStringLiteral("SELECT %1 FROM CargasMaq WHERE Maquina = :m AND Fecha >= :k AND Fecha <= :f").arg(checkColumns("SUM(E", ")"))),
          changes_(db, QStringLiteral("SELECT Fecha, Hora, %1, %2 FROM Cambios WHERE CODMAQ = :m AND Fecha >= :p AND Fecha <= :f")
                           .arg(checkColumns("IMP", "C"), checkColumns("IMP", "R"))),
          count_(db, QStringLiteral("SELECT Ajuste, Hopper, %1 FROM Arqueos WHERE CodMaquina = :m AND Fecha = :f")
                         .arg(QStringList{db.dialect().quoteName(QStringLiteral("10cts")), db.dialect().quoteName(QStringLiteral("20cts")),
                                          db.dialect().quoteName(QStringLiteral("50cts")), db.dialect().quoteName(QStringLiteral("1Euro")),
                                          db.dialect().quoteName(QStringLiteral("2Euros")), db.dialect().quoteName(QStringLiteral("5Euros")),
                                          db.dialect().quoteName(QStringLiteral("10Euros")), db.dialect().quoteName(QStringLiteral("20Euros")),
                                          db.dialect().quoteName(QStringLiteral("50Euros"))}
                                  .join(QStringLiteral(", "))))
    {
    }

    // False when the machine has no collection in the period out of the warehouse and the scrapyard.
    bool read(CheckMachine &m, const CheckChoice &c)
    {
        // The statements are prepared once and reused for every machine, so each call binds all of
        // its values again.
        const QVariantMap code{{QStringLiteral(":m"), m.codMaq}};
        last_.bindAll(code)
            .bindAll({{QStringLiteral(":desde"), c.desde},
                      {QStringLiteral(":hasta"), c.hasta},
                      {QStringLiteral(":almacen"), kClienteAlmacen},
                      {QStringLiteral(":desguace"), kClienteDesguace}})
            .exec(QStringLiteral("Última recaudación del periodo de la máquina %1").arg(m.codMaq));
        if (!last_.next())
            return false;
        m.fechaC = last_.value(0).toDate();
        m.horaC = last_.value(1).toTime();
        // The counters arrive as doubles and are rounded to whole counts.
        m.entradaC = qRound64(last_.value(2).toDouble());
        m.salidaC = qRound64(last_.value(3).toDouble());
        m.eurBruto = Money::fromDb(last_.value(4));
        m.play10 = Money::fromDb(last_.value(5));
        m.diferencia = Money::fromDb(last_.value(6));
        readCounters(last_, m.contEntC, m.contSalC);
        // A null collection time counts as midnight, both when looking for P and when placing
        // changes at C.
        const QTime horaC = m.horaC.isValid() ? m.horaC : QTime(0, 0);

        // :f is used twice in previous_: once for earlier days, and once for the same day with an
        // earlier hour.
        previous_.bindAll(code)
            .bindAll({{QStringLiteral(":f"), m.fechaC}, {QStringLiteral(":h"), horaC}})
            .exec(QStringLiteral("Recaudación anterior de la máquina %1").arg(m.codMaq));
        if (previous_.next()) {
            m.fechaP = previous_.value(0).toDate();
            m.horaP = previous_.value(1).toTime();
            m.entradaP = qRound64(previous_.value(2).toDouble());
            m.salidaP = qRound64(previous_.value(3).toDouble());
            readCounters(previous_, m.contEntP, m.contSalP);
        }

        // Strictly before C's day, so a check made on the collection day itself is not taken as K.
        check_.bindAll(code).bind(QStringLiteral(":f"), m.fechaC).exec(QStringLiteral("Último chequeo de hopper de la máquina %1").arg(m.codMaq));
        if (check_.next()) {
            m.fechaK = check_.value(0).toDate();
            m.hopperK = Money::fromDb(check_.value(1));
        }
        // Without a check, loads count from 01/01/1900.
        const QDate k = m.fechaK.isValid() ? m.fechaK : QDate(1900, 1, 1);
        // The hopper is read only when a check exists; without one, m.hopper is left unchanged.
        if (m.fechaK.isValid()) {
            hopper_.bindAll(code).bind(QStringLiteral(":k"), k).exec(QStringLiteral("Hopper del chequeo de la máquina %1").arg(m.codMaq));
            if (hopper_.next())
                m.hopper = moneyColumns(hopper_, 0);
        }
        // Loads made on K's day and on C's day both count.
        loads_.bindAll(code).bindAll({{QStringLiteral(":k"), k}, {QStringLiteral(":f"), m.fechaC}})
            .exec(QStringLiteral("Cargas de hopper de la máquina %1").arg(m.codMaq));
        if (loads_.next())
            m.cargas = moneyColumns(loads_, 0);

        // Changes from P's day to C's day: after P's moment and before C's count for the
        // period, those at C's own moment were made at the collection.
        const QDate p = m.fechaP.isValid() ? m.fechaP : QDate(1900, 1, 1);
        const QTime horaP = m.horaP.isValid() ? m.horaP : QTime(0, 0);
        changes_.bindAll(code).bindAll({{QStringLiteral(":p"), p}, {QStringLiteral(":f"), m.fechaC}})
            .exec(QStringLiteral("Cambios de monedas de la máquina %1").arg(m.codMaq));
        while (changes_.next()) {
            const QDate f = changes_.value(0).toDate();
            const QTime h = changes_.value(1).toTime().isValid() ? changes_.value(1).toTime() : QTime(0, 0);
            // The statement only returns days from p to C's day. So when f is not after p, f
            // equals p and the hour decides, and the same holds for beforeC. Example with P on the
            // 3rd at 10:00 and C on the 10th at 12:00: the 3rd at 09:00 is skipped, the 3rd at
            // 11:00 counts, the 10th at 12:00 goes to the at-C sums, and the 10th at 13:00 is
            // skipped.
            const bool afterP = !m.fechaP.isValid() || f > p || h > horaP;
            const bool atC = f == m.fechaC && h == horaC;
            const bool beforeC = f < m.fechaC || h < horaC;
            PerDenomination *in = nullptr, *out = nullptr;
            if (atC) {
                in = &m.cambiosInC;
                out = &m.cambiosOutC;
            } else if (afterP && beforeC) {
                in = &m.cambiosIn;
                out = &m.cambiosOut;
            } else {
                continue;
            }
            for (size_t d = 0; d < kDenominationTable.size(); ++d) {
                (*in)[d] += Money::fromDb(changes_.value(2 + int(d)));
                (*out)[d] += Money::fromDb(changes_.value(11 + int(d)));
            }
        }

        count_.bindAll(code).bind(QStringLiteral(":f"), m.fechaC).exec(QStringLiteral("Arqueo de la recaudación de la máquina %1").arg(m.codMaq));
        // Only a count on C's day marks the machine as counted; otherwise the real cash columns
        // keep their defaults.
        if (count_.next()) {
            m.arqueo = true;
            m.ajuste = Money::fromDb(count_.value(0));
            m.hopperContado = Money::fromDb(count_.value(1));
            m.contado = moneyColumns(count_, 2);
        }
        // Returns true even without P, K, loads, changes or count; only a missing C drops the
        // machine.
        return true;
    }

private:
    SqlQuery last_, previous_, check_, hopper_, loads_, changes_, count_;
};

} // namespace

CheckRow CalculaMaquinaComprobacion::operator()(const CheckMachine &m) const
{
    CheckRow r;
    r.codLocal = m.codLocal;
    r.nomLocal = m.nomLocal;
    r.codMaq = m.codMaq;
    r.modelo = m.modelo;
    // Example: P on the 3rd and C on the 10th give 7 days; without P the value is 0.
    r.diasRecTeorico = m.fechaP.isValid() ? int(m.fechaP.daysTo(m.fechaC)) : 0;
    if (m.fechaK.isValid()) {
        r.diasCheck = int(m.fechaK.daysTo(m.fechaC));
        r.ultChequeoTeorico = m.hopperK;
    }
    // A counter left at 0 in the collection takes the previous one: nothing moved.
    const qlonglong entradaC = m.entradaC == 0 ? m.entradaP : m.entradaC;
    const qlonglong salidaC = m.salidaC == 0 ? m.salidaP : m.salidaC;
    // Between the two collections: the board's readings when read, else the two counters.
    const GeneralCounters advance = m.advance ? *m.advance : counterIncrement(GeneralCounters{m.entradaP, m.salidaP}, {entradaC, salidaC});
    const qlonglong dEnt = advance.entrada;
    const qlonglong dSal = advance.salida;
    // Example: with paso and libN3 both 20 units, 1000 entries and 700 exits give 20×1000 − 20×700
    // = 6000 units.
    r.contGenTeorico = Money::fromUnits(m.paso.units() * dEnt) - Money::fromUnits(m.libN3.units() * dSal);
    // Integer division truncates, so 333 exits out of 1000 entries give 33. With no entries the
    // percentage is 0.
    r.porcenTeorico = dEnt == 0 ? 0 : int(dSal * 100 / dEnt);

    // P's counters are the starting counts and C's are the end; hopper and loads come from K; the
    // changes are those strictly between P and C.
    HeldInputs in;
    in.contEnt = m.contEntP;
    in.contSal = m.contSalP;
    in.ent = m.contEntC;
    in.pagadas = m.contSalC;
    in.hopper = m.hopper;
    in.cargas = m.cargas;
    in.cambiosIn = m.cambiosIn;
    in.cambiosOut = m.cambiosOut;
    Money sharesAtCollection;
    for (size_t d = 0; d < kDenominationTable.size(); ++d) {
        const DenominationCash c = denominationCash(in, d);
        r.recTeorico[d] = c.collectable;
        r.totalMonedasTeorico += c.collectable;
        r.hopperActTeorico += c.hopperShare;
        // Only denominations held in the hopper at K count. The changes made at C move each share,
        // capped at what the hopper could hold: H + L.
        if (m.hopper[d] > Money())
            sharesAtCollection += std::min(c.hopperShare + m.cambiosInC[d] - m.cambiosOutC[d], m.hopper[d] + m.cargas[d]);
    }
    // What the coins should hold beyond the general counter's figure.
    r.play10Teorico = r.totalMonedasTeorico - r.contGenTeorico;

    if (m.arqueo) {
        r.recReal = m.contado;
        if (m.hopperContado > Money())
            r.chequeadoReal = QStringLiteral("S");
        // Only positive counted amounts add to the real total.
        for (const Money &v : m.contado)
            if (v > Money())
                r.totalMonedasReal += v;
        r.recupReal = m.ajuste;
    }
    r.contGenReal = m.eurBruto;
    r.play10Real = m.play10;
    r.diferReal = m.diferencia;
    // A positive counted hopper is taken as it stands; otherwise the shares worked out at the
    // collection are used.
    r.hopperActReal = m.hopperContado > Money() ? m.hopperContado : sharesAtCollection;
    return r;
}

// The telemetry connection belongs to this object and is opened once per run in PreparaListado.
ComprobacionRecaudaciones::ComprobacionRecaudaciones(Session &s)
    : s_(s), conexion_(std::make_unique<TelemetryConnection>(s, QStringLiteral("ConexionTelemetria"), true))
{
}

ComprobacionRecaudaciones::~ComprobacionRecaudaciones() = default;

std::optional<std::vector<QVariantMap>> ComprobacionRecaudaciones::run(const Progress &progress)
{
    // Both dates are required; without them the user is told and no listing is made.
    if (!choice_.desde.isValid() || !choice_.hasta.isValid()) {
        s_.msg().information(QStringLiteral("Debe rellenar la fecha desde y hasta"));
        return std::nullopt;
    }
    std::vector<QVariantMap> rows = PreparaListado(progress);
    // An empty listing shows the "no data" message and yields no rows.
    if (rows.empty()) {
        report::showNoDataForListing(s_);
        return std::nullopt;
    }
    return rows;
}

std::vector<QVariantMap> ComprobacionRecaudaciones::PreparaListado(const Progress &progress)
{
    // Every machine with a board and a collection in the period that meets the filters, the
    // zone and technician those of the collection's establishment; warehouse and scrapyard
    // collections never count.
    QString sql = QStringLiteral("SELECT DISTINCT Maq.Codigo, Maq.Local, Loc.Local, Maq.Modelo, Maq.Paso, Maq.LibN3 FROM Recauda rec "
                                 "JOIN MAQUINAS Maq ON Maq.Codigo = rec.Maquina LEFT JOIN Clientes Cli ON Cli.Codigo = rec.CodLocal "
                                 "LEFT JOIN Clientes Loc ON Loc.Codigo = Maq.Local WHERE COALESCE(Maq.IMEI, '') <> '' "
                                 "AND rec.Fecha >= :desde AND rec.Fecha <= :hasta AND rec.CodLocal <> :almacen AND rec.CodLocal <> :desguace");
    QVariantMap binds{{QStringLiteral(":desde"), choice_.desde},
                      {QStringLiteral(":hasta"), choice_.hasta},
                      {QStringLiteral(":almacen"), kClienteAlmacen},
                      {QStringLiteral(":desguace"), kClienteDesguace}};
    // Each non-empty filter adds a condition with its own numbered bind. For example, with only
    // empresa and tecnico set, the statement gets " AND Maq.Empresa = :f0 AND Cli.Tecnico = :f1".
    const std::pair<const QString *, const char *> filters[] = {{&choice_.empresa, "Maq.Empresa"},
                                                                {&choice_.zona, "Cli.Zona"},
                                                                {&choice_.recaudador, "rec.Recaudador"},
                                                                {&choice_.tecnico, "Cli.Tecnico"}};
    int n = 0;
    for (const auto &[value, column] : filters) {
        if (value->isEmpty())
            continue;
        const QString bind = QStringLiteral(":f%1").arg(n++);
        sql += QStringLiteral(" AND %1 = %2").arg(QLatin1String(column), bind);
        binds.insert(bind, *value);
    }
    SqlQuery q(s_.db(), sql + QStringLiteral(" ORDER BY Maq.Codigo"));
    q.bindAll(binds).exec(QStringLiteral("Máquinas con placa recaudadas en el periodo"));
    std::vector<CheckMachine> machines;
    while (q.next()) {
        CheckMachine m;
        m.codMaq = q.value(0).toString();
        m.codLocal = q.value(1).toString();
        m.nomLocal = q.value(2).toString();
        m.modelo = q.value(3).toString();
        m.paso = Money::fromDb(q.value(4));
        m.libN3 = Money::fromDb(q.value(5));
        machines.push_back(std::move(m));
    }

    {
        // The reader's statements live only in this block. Machines whose read() finds no C are
        // dropped here.
        CheckReader reader(s_.db());
        std::vector<CheckMachine> collected;
        for (CheckMachine &m : machines)
            if (reader.read(m, choice_))
                collected.push_back(std::move(m));
        machines = std::move(collected);
    }
    // The readings between the two collections, on a connection made once for the run.
    conexion_->ConectarTelemetria();
    // When the connection is not configured or no machine is left, advance stays empty and the
    // calculation falls back to the two collections' counters.
    if (conexion_->configured() && !machines.empty()) {
        struct Between {
            QString codMaq;
            ReadingSpan span;
            GeneralCounters from, to;
        };
        std::vector<Between> between;
        for (const CheckMachine &m : machines) {
            // The span runs from P's moment to C's date and time.
            const ReadingSpan since = sinceCollection(m.fechaP, m.horaP);
            // A counter left at 0 in the collection is the previous one, as the arithmetic takes it.
            between.push_back({m.codMaq,
                               {since.from, since.after, m.fechaC, m.horaC},
                               {m.entradaP, m.salidaP},
                               {m.entradaC == 0 ? m.entradaP : m.entradaC, m.salidaC == 0 ? m.salidaP : m.salidaC}});
        }
        // between is captured by copy, and one advance is pushed per entry in the order of
        // machines. The index i below relies on that match.
        const std::vector<GeneralCounters> advances = conexion_->read([between](Database &remote) {
            std::vector<GeneralCounters> out;
            for (const Between &b : between)
                out.push_back(countedBetween(remote, b.codMaq, b.span, b.from, b.to));
            return out;
        });
        for (size_t i = 0; i < machines.size(); ++i)
            machines[i].advance = advances[i];
        // Closed once every machine's advance has been read.
        conexion_->close();
    }

    Database &temp = s_.tempDb();
    const TableDef &table = temp.schema().get(QStringLiteral("AuxComprobacion"));
    temp.ensureTable(table);
    {
        Transaction tx(temp);
        // The work table is emptied on every run, and all inserts go in one transaction.
        execute(temp, QStringLiteral("DELETE FROM AuxComprobacion"));
        SqlQuery ins(temp, workTableInsert(table));
        const CalculaMaquinaComprobacion calcula;
        int done = 0;
        for (CheckMachine &m : machines) {
            {
                const CheckRow r = calcula(m);
                QVariantMap b{{QStringLiteral(":CodLocal"), r.codLocal},
                              {QStringLiteral(":NomLocal"), r.nomLocal},
                              {QStringLiteral(":CodMaq"), r.codMaq},
                              {QStringLiteral(":Modelo"), r.modelo},
                              {QStringLiteral(":DiasCheck"), r.diasCheck},
                              {QStringLiteral(":UltChequeoTeorico"), QVariant::fromValue(r.ultChequeoTeorico)},
                              {QStringLiteral(":HopperActTeorico"), QVariant::fromValue(r.hopperActTeorico)},
                              {QStringLiteral(":HopperActReal"), QVariant::fromValue(r.hopperActReal)},
                              {QStringLiteral(":ChequeadoReal"), r.chequeadoReal},
                              {QStringLiteral(":ContGenTeorico"), QVariant::fromValue(r.contGenTeorico)},
                              {QStringLiteral(":ContGenReal"), QVariant::fromValue(r.contGenReal)},
                              {QStringLiteral(":DiasRecTeorico"), r.diasRecTeorico},
                              {QStringLiteral(":PorcenTeorico"), r.porcenTeorico},
                              {QStringLiteral(":Play10Teorico"), QVariant::fromValue(r.play10Teorico)},
                              {QStringLiteral(":Play10Real"), QVariant::fromValue(r.play10Real)},
                              {QStringLiteral(":TotalMonedasTeorico"), QVariant::fromValue(r.totalMonedasTeorico)},
                              {QStringLiteral(":TotalMonedasReal"), QVariant::fromValue(r.totalMonedasReal)},
                              {QStringLiteral(":DiferReal"), QVariant::fromValue(r.diferReal)},
                              {QStringLiteral(":RecupReal"), QVariant::fromValue(r.recupReal)}};
                for (size_t d = 0; d < kDenominationTable.size(); ++d) {
                    b.insert(QStringLiteral(":Rec%1Teorico").arg(suffixOf(d)), QVariant::fromValue(r.recTeorico[d]));
                    b.insert(QStringLiteral(":Rec%1Real").arg(suffixOf(d)), QVariant::fromValue(r.recReal[d]));
                }
                ins.bindAll(b).exec(QStringLiteral("Llenando la tabla de comprobación"));
            }
            // Reports progress per machine as (done, total) when a callback is given.
            if (progress)
                progress(++done, int(machines.size()));
        }
        tx.commit();
    }
    SqlQuery listing(temp, QStringLiteral("SELECT * FROM AuxComprobacion ORDER BY CodLocal, CodMaq"));
    listing.exec(QStringLiteral("Listado de comprobación de recaudaciones"));
    return workTableRows(listing);
}

QStringList ComprobacionRecaudaciones::headings() const
{
    // Always three headings, each empty when its filter is empty, so their positions stay fixed.
    return {choice_.empresa.isEmpty() ? QString() : QStringLiteral("CONTROL : ") + choice_.empresa,
            choice_.zona.isEmpty() ? QString() : QStringLiteral("Zona: ") + choice_.zona,
            choice_.recaudador.isEmpty() ? QString() : QStringLiteral("Recaudador: ") + choice_.recaudador};
}

} // namespace ravelmon::telemetry
