/*
 * Fills the Telemetria work table in the session's listings database with what each machine with a
 * board took, either since its last collection (ActualizarGridActual) or over a chosen period
 * (ActualizarGridPeriodo). Each run rebuilds the table, reads the machines and their last
 * collections from the main database through localMachines, then reads the boards on the server
 * inside conexion_.read. There, countedBetween turns each board's start and end counters into the
 * general counters' advance. machineAmounts values that advance at the board's steps, and write
 * either stores one row per machine or folds machines into one row per establishment, inserting
 * everything in one transaction and returning the summed totals. rows reads the table back in the
 * same column order the insert uses.
 */
#include "collection_data.h"

#include <QHash>
#include <cstdlib>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/session.h"
#include "counter_increments.h"
#include "establishment_telemetry.h"
#include "remote_telemetry.h"
#include "route_tables.h"
#include "telemetry_connection.h"
#include "telemetry_work_tables.h"

namespace ravelmon::telemetry {

namespace {

// a / b rounded to a whole number, halves to the even one.
qint64 collectionQuotientHalfEven(__int128 a, __int128 b)
{
    // The divisor is made positive first so the remainder correction below only has to handle a
    // negative dividend.
    if (b < 0) {
        a = -a;
        b = -b;
    }
    // C++ division truncates toward zero, so for a negative a the remainder is negative; the
    // correction turns q into the floor with 0 <= r < b, e.g. a = -7, b = 2: q = -3, r = -1
    // becomes q = -4, r = 1.
    __int128 q = a / b, r = a % b;
    if (r < 0) {
        q -= 1;
        r += b;
    }
    // Rounds up past the half, and at exactly the half only when q is odd: 5/2 gives q = 2, r = 1,
    // stays 2; 7/2 gives 3 then 4; -7/2 gives -4, already even.
    if (2 * r > b || (2 * r == b && (q % 2 != 0)))
        q += 1;
    return qint64(q);
}

// Two decimals, halves to the even cent, the rounding every amount in this file goes through.
Money collectionCent(Money m) { return m.roundedHalfEven(2); }

// An empty optional binds as NULL, so the Telemetria columns of a machine without a board stay
// NULL rather than 0.
QVariant collectionOrNull(const std::optional<qlonglong> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant collectionOrNull(const std::optional<Money> &v) { return v ? QVariant::fromValue(*v) : QVariant(); }

// The reverse of collectionOrNull: a NULL column comes back as an empty optional, so rows() gives
// back what write stored.
std::optional<qlonglong> collectionOptionalInteger(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<qlonglong>(v.toLongLong());
}
std::optional<Money> collectionOptionalMoney(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<Money>(Money::fromDb(v));
}

// "dd/MM/yyyy hh:mm:ss", empty when the board never connected.
QString collectionMomentText(const QVariant &date, const QVariant &time)
{
    const QDate d = date.toDate();
    if (!d.isValid())
        return {};
    // A missing or unreadable hour shows as midnight; only an invalid date makes the text empty.
    return formatDate(d) + QLatin1Char(' ') + formatTime(time.toTime().isValid() ? time.toTime() : QTime(0, 0));
}

QString collectionDateText(const QVariant &date)
{
    const QDate d = date.toDate();
    return d.isValid() ? formatDate(d) : QString();
}

QString collectionTimeText(const QVariant &time)
{
    const QTime t = time.toTime();
    return t.isValid() ? formatTime(t) : QString();
}

// What the server tells of one board for these two views.
struct CollectionDataBoard {
    // ultConex, fecha and hora are already formatted text; the Ant and Prim counters are only
    // filled by the period view.
    QString ultConex, fecha, hora;
    Money pasoEnt, pasoSal;
    qlonglong contEntrada = 0, contSalida = 0;
    qlonglong entradaAnt = 0, salidaAnt = 0, entradaPrim = 0, salidaPrim = 0;
    GeneralCounters advance;   // what the counters advanced over the measured span
};

// Columns are looked up by name; in the period view contEntrada and contSalida are set again from
// the aliased columns right after this call.
CollectionDataBoard collectionBoardOf(const SqlQuery &q)
{
    CollectionDataBoard b;
    b.ultConex = collectionMomentText(q.value(QStringLiteral("FECHAULTCONEXION")), q.value(QStringLiteral("HORAULTCONEXION")));
    b.fecha = collectionDateText(q.value(QStringLiteral("FECHA")));
    b.hora = collectionTimeText(q.value(QStringLiteral("HORA")));
    b.pasoEnt = Money::fromDb(q.value(QStringLiteral("PASOENT1")));
    b.pasoSal = Money::fromDb(q.value(QStringLiteral("PASOSAL1")));
    b.contEntrada = q.value(QStringLiteral("CONTENTRADA")).toLongLong();
    b.contSalida = q.value(QStringLiteral("CONTSALIDA")).toLongLong();
    return b;
}

// jugadas and the money come from the advance, while EntradaAct/SalidaAct show the board's latest
// counters as read, not what they advanced.
void collectionSetAmounts(TelemetriaRow &r, const MachineAmounts &a, qlonglong contEntrada, qlonglong contSalida)
{
    r.jugadas = a.jugadas;
    r.entradaAct = contEntrada;
    r.salidaAct = contSalida;
    r.apostado = a.apostado;
    r.pagado = a.pagado;
    r.bruto = a.bruto;
    r.porcen = a.porcen;
    r.media = a.media;
}

// Money columns always bind a value (zero when nothing was taken); every optional column binds
// NULL when empty.
QVariantMap telemetriaInsertBinds(const TelemetriaRow &r)
{
    return {{QStringLiteral(":Codigo"), r.codigo},
            {QStringLiteral(":Modelo"), r.modelo},
            {QStringLiteral(":PasoEnt1"), collectionOrNull(r.pasoEnt1)},
            {QStringLiteral(":PasoSal1"), collectionOrNull(r.pasoSal1)},
            {QStringLiteral(":Entrada1"), collectionOrNull(r.entrada1)},
            {QStringLiteral(":Salida1"), collectionOrNull(r.salida1)},
            {QStringLiteral(":FechaUltRecauda"), r.fechaUltRecauda},
            {QStringLiteral(":HoraUltRecauda"), r.horaUltRecauda},
            {QStringLiteral(":FHUltConexion"), r.fhUltConexion},
            {QStringLiteral(":Jugadas"), collectionOrNull(r.jugadas)},
            {QStringLiteral(":Apostado"), QVariant::fromValue(r.apostado)},
            {QStringLiteral(":Pagado"), QVariant::fromValue(r.pagado)},
            {QStringLiteral(":Bruto"), QVariant::fromValue(r.bruto)},
            {QStringLiteral(":Porcen"), collectionOrNull(r.porcen)},
            {QStringLiteral(":Media"), collectionOrNull(r.media)},
            {QStringLiteral(":EntradaAct"), collectionOrNull(r.entradaAct)},
            {QStringLiteral(":SalidaAct"), collectionOrNull(r.salidaAct)},
            {QStringLiteral(":IMEI"), r.imei},
            {QStringLiteral(":UltConex"), r.ultConex},
            {QStringLiteral(":FUltRecauda"), r.fUltRecauda},
            {QStringLiteral(":CodCli"), r.codCli},
            {QStringLiteral(":CodMaq"), r.codMaq},
            {QStringLiteral(":NLocal"), r.nLocal},
            {QStringLiteral(":Fecha"), r.fecha},
            {QStringLiteral(":Hora"), r.hora},
            {QStringLiteral(":MediaLocal"), collectionOrNull(r.mediaLocal)},
            {QStringLiteral(":NumMaquinas"), collectionOrNull(r.numMaquinas)}};
}

// An establishment's row: the amounts summed, the machine columns empty. Media is its gross
// per day (the machines' means summed), MediaLocal the mean per machine; the connection and
// reading shown are those of its last machine in list order.
TelemetriaRow telemetriaEstablishmentRow(const std::vector<const TelemetriaRow *> &machines)
{
    // The text fields are overwritten on each pass, so the last machine of the group decides them.
    TelemetriaRow e;
    std::vector<Money> medias;
    Money mediaSum;
    for (const TelemetriaRow *m : machines) {
        e.codCli = m->codCli;
        e.nLocal = m->nLocal;
        e.fhUltConexion = m->fhUltConexion;
        e.ultConex = m->ultConex;
        e.fecha = m->fecha;
        e.hora = m->hora;
        e.apostado += m->apostado;
        e.pagado += m->pagado;
        e.bruto += m->bruto;
        // A machine without a board has no Media and counts as 0 in both the sum and the mean's
        // divisor, e.g. medias 10.00, 15.01 and none give a mean of 25.01 / 3 = 8.34.
        medias.push_back(m->media.value_or(Money()));
        mediaSum += m->media.value_or(Money());
    }
    e.media = mediaSum;
    e.mediaLocal = establishmentMean(medias);
    // Counts every machine of the group, whether or not its board answered.
    e.numMaquinas = qlonglong(machines.size());
    return e;
}

} // namespace

QString mostrarDateWarning(CollectionView v, const QDate &desde, const QDate &hasta)
{
    // The view since the last collection takes no dates.
    if (v == CollectionView::Actual)
        return {};
    if (!desde.isValid() || !hasta.isValid())
        return QStringLiteral("Debe introducir un periodo de fechas.");
    // llabs makes reversed dates limited as well; daysTo at most 6 allows seven days counting both
    // ends, e.g. the 1st to the 7th passes and the 1st to the 8th is refused.
    if ((v == CollectionView::SemanaMaquina || v == CollectionView::SemanaHora) && std::llabs(desde.daysTo(hasta)) > 6)
        return QStringLiteral("El periodo no puede ser superior a 7 días.");
    return {};
}

// Example: 10.00 is 100000 units; divided by 3 cents of 100 units gives 333.33, rounded to 333
// cents, 3.33.
Money centsOfQuotient(Money a, qint64 b)
{
    // Units are ten-thousandths: a cent is 100 of them.
    return Money::fromCents(collectionQuotientHalfEven(__int128(a.units()), __int128(b) * 100));
}

MachineAmounts machineAmounts(qlonglong entrada1, qlonglong salida1, qlonglong contEntrada, qlonglong contSalida, Money pasoEnt,
                              Money pasoSal, qint64 days)
{
    // The increment between the two pairs follows the reset rule of counter_increments.h before it
    // is valued.
    return machineAmounts(counterIncrement(GeneralCounters{entrada1, salida1}, GeneralCounters{contEntrada, contSalida}), pasoEnt, pasoSal,
                          days);
}

MachineAmounts machineAmounts(const GeneralCounters &advance, Money pasoEnt, Money pasoSal, qint64 days)
{
    MachineAmounts a;
    // Plays are the entries counted, not money.
    a.jugadas = advance.entrada;
    // Each amount is rounded to the cent before bruto is taken, so bruto is exact to the cent of
    // the two rounded amounts.
    a.apostado = collectionCent(Money::fromInt(advance.entrada) * pasoEnt);
    a.pagado = collectionCent(Money::fromInt(advance.salida) * pasoSal);
    a.bruto = a.apostado - a.pagado;
    // out / in x 100, to the cent of a percentage.
    a.porcen = a.apostado.isZero()
                   ? Money()
                   : Money::fromCents(collectionQuotientHalfEven(__int128(a.pagado.units()) * 10000, __int128(a.apostado.units())));
    // Example: a gross of 100.00 over 3 days gives 33.33.
    a.media = days > 0 ? centsOfQuotient(a.bruto, days) : a.bruto;
    return a;
}

Money establishmentMean(const std::vector<Money> &medias)
{
    // No machines: a zero mean, not a division by zero.
    if (medias.empty())
        return {};
    Money sum;
    for (const Money &m : medias)
        sum += m;
    return centsOfQuotient(sum, qint64(medias.size()));
}

int collectionStatus(const QString &ultConex, const QString &fecha, const QString &hora, const QDateTime &now)
{
    const QDateTime conex = QDateTime::fromString(ultConex, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // Off when there is no connection text, it does not parse, or it is older than 540 seconds at
    // `now`.
    if (ultConex.isEmpty() || !conex.isValid() || now > conex.addSecs(9 * 60))
        return StatusOff;
    // Without a readable reading the 1900 moment makes the reading old, so a connected board shows
    // 1, never 4.
    QDateTime reading = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    if (!fecha.isEmpty() && !hora.isEmpty()) {
        const QDateTime r = QDateTime::fromString(fecha + QLatin1Char(' ') + hora, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (r.isValid())
            reading = r;
    }
    // A reading up to 40 seconds before `now` shows 4.
    return now > reading.addSecs(40) ? StatusConnected : StatusReading;
}

// ------------------------------------------------------------------ the hub

struct CollectionData::LocalMachine {
    // paso and libN3 become PasoEnt1 and PasoSal1; entrada1 and salida1 stay 0 unless
    // localMachines is asked for counters.
    QString codigo, modelo, imei, codCli, nLocal;
    Money paso, libN3;
    qlonglong entrada1 = 0, salida1 = 0;
    QDate ultRecauda;   // invalid: never collected
    QTime ultRecaudaHora;
    QString fechaUltRecauda, horaUltRecauda;
};

// Both are held by reference, so the session and the connection must outlive this object.
CollectionData::CollectionData(Session &s, TelemetryConnection &conexion) : s_(s), conexion_(conexion) {}

std::vector<CollectionData::LocalMachine> CollectionData::localMachines(const CollectionFilter &f, bool counters)
{
    // Only machines with a non-empty IMEI; the LEFT JOIN keeps a machine whose establishment is
    // missing, its CodCli and NLocal then empty.
    QString sql = QStringLiteral("SELECT m.Codigo, m.Modelo, m.Paso, m.LibN3, m.Entrada1, m.Salida1, m.IMEI, c.Codigo AS CodCli, "
                                 "c.Local AS NLocal FROM MAQUINAS m LEFT JOIN Clientes c ON m.Local = c.Codigo "
                                 "WHERE m.IMEI IS NOT NULL AND m.IMEI <> ''");
    // A filter adds both its condition and its bind; an empty filter value means any.
    QVariantMap binds;
    if (!f.cliente.isEmpty()) {
        sql += QStringLiteral(" AND m.Local = :cliente");
        binds.insert(QStringLiteral(":cliente"), f.cliente);
    }
    if (!f.maquina.isEmpty()) {
        sql += QStringLiteral(" AND m.Codigo = :maquina");
        binds.insert(QStringLiteral(":maquina"), f.maquina);
    }
    // By the establishment's name; its machines together, in code order.
    sql += QStringLiteral(" ORDER BY c.Local, c.Codigo, m.Codigo");
    SqlQuery q(s_.db(), sql);
    q.bindAll(binds).exec(QStringLiteral("Máquinas con placa"));

    // The last collection of each machine: by date, then hour.
    SqlQuery last(s_.db(), QStringLiteral("SELECT Fecha, Hora FROM Recauda WHERE Maquina = :m ORDER BY Fecha DESC, Hora DESC") +
                               s_.db().dialect().limit(1));
    std::vector<LocalMachine> out;
    while (q.next()) {
        LocalMachine m;
        m.codigo = q.value(0).toString();
        m.modelo = q.value(1).toString();
        m.paso = Money::fromDb(q.value(2));
        m.libN3 = Money::fromDb(q.value(3));
        if (counters) {
            // The counters are read as floating numbers and rounded to the nearest whole count.
            m.entrada1 = qRound64(q.value(4).toDouble());
            m.salida1 = qRound64(q.value(5).toDouble());
        }
        m.imei = q.value(6).toString();
        m.codCli = q.value(7).toString();
        m.nLocal = q.value(8).toString();
        last.bind(QStringLiteral(":m"), m.codigo).exec(QStringLiteral("Última recaudación de la máquina"));
        if (last.next()) {
            // An unreadable hour leaves the time invalid, which still becomes the since-collection
            // span, while its text shows the never-collected hour.
            m.ultRecauda = last.value(0).toDate();
            m.fechaUltRecauda = formatDate(m.ultRecauda);
            const QTime h = last.value(1).toTime();
            m.ultRecaudaHora = h;
            m.horaUltRecauda = h.isValid() ? formatTime(h) : kNeverCollectedTime;
        } else {
            // ultRecauda stays invalid, which the view since the last collection counts from
            // FirstReadingDay.
            m.fechaUltRecauda = kNeverCollectedDate;
            m.horaUltRecauda = kNeverCollectedTime;
        }
        out.push_back(std::move(m));
    }
    return out;
}

namespace {

// counters false leaves Entrada1/Salida1 NULL; the period view then fills them from the board's
// start counters.
TelemetriaRow telemetriaMachineRow(const auto &m, bool counters)
{
    TelemetriaRow r;
    r.codigo = m.codigo;
    r.codMaq = m.codigo;
    r.modelo = m.modelo;
    r.pasoEnt1 = m.paso;
    r.pasoSal1 = m.libN3;
    if (counters) {
        r.entrada1 = m.entrada1;
        r.salida1 = m.salida1;
    }
    r.fechaUltRecauda = m.fechaUltRecauda;
    r.horaUltRecauda = m.horaUltRecauda;
    r.imei = m.imei;
    r.codCli = m.codCli;
    r.nLocal = m.nLocal;
    return r;
}

} // namespace

QString CollectionData::latestReadingsSql(const QString &condition)
{
    // Boards and the server's machine copies meet by the machine code, as in the period view and
    // the activity grid: an IMEI the board writes with zeros in front is still the machine's.
    return QStringLiteral("SELECT u.CODMAQ, u.FECHAULTCONEXION, u.HORAULTCONEXION, u.FECHA, u.HORA, u.CONTENTRADA, u.CONTSALIDA, "
                          "m.PASOENT1, m.PASOSAL1 FROM GPRS_ULTLECTURA u LEFT JOIN MAQUINAS m ON m.CODIGO = u.CODMAQ") +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
}

QString CollectionData::periodCountersSql(const QString &condition, bool numbered)
{
    // Each counter is one reading of the board found through its (IMEI, FECHA, HORA) index;
    // of two readings of one second, the one written last (first).
    const auto counter = [numbered](const char *column, const QString &when, const char *order, const char *as) {
        // IFNULL gives 0 when the board has no reading in the range; with `numbered` the reading
        // number breaks ties in the same direction as the date and hour.
        return QStringLiteral("IFNULL((SELECT h.%1 FROM GPRS_HISTOLECTURAS h WHERE h.IMEI = u.IMEI AND %2 "
                              "ORDER BY h.FECHA %3, h.HORA %3%5 LIMIT 1), 0) AS %4")
            .arg(QLatin1String(column), when, QLatin1String(order), QLatin1String(as),
                 numbered ? QStringLiteral(", h.%1 %2").arg(QLatin1String(kReadingNumber), QLatin1String(order)) : QString());
    };
    // Ant is the last reading before the period, ContEntrada/ContSalida the last before the day
    // after its end, Prim the first inside it; each placeholder name appears once, hence the
    // numbered copies.
    const QStringList columns{
        counter("CONTENTRADA", QStringLiteral("h.FECHA < :desde1"), "DESC", "EntradaAnt"),
        counter("CONTSALIDA", QStringLiteral("h.FECHA < :desde2"), "DESC", "SalidaAnt"),
        counter("CONTENTRADA", QStringLiteral("h.FECHA < :despues1"), "DESC", "ContEntrada"),
        counter("CONTSALIDA", QStringLiteral("h.FECHA < :despues2"), "DESC", "ContSalida"),
        counter("CONTENTRADA", QStringLiteral("h.FECHA >= :desde3 AND h.FECHA < :despues3"), "ASC", "EntradaPrim"),
        counter("CONTSALIDA", QStringLiteral("h.FECHA >= :desde4 AND h.FECHA < :despues4"), "ASC", "SalidaPrim"),
    };
    return QStringLiteral("SELECT u.CODMAQ, u.IMEI, u.FECHAULTCONEXION, u.HORAULTCONEXION, u.FECHA, u.HORA, m.PASOENT1, m.PASOSAL1, ") +
           columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM GPRS_ULTLECTURA u LEFT JOIN MAQUINAS m ON m.CODIGO = u.CODMAQ") +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
}

CollectionTotals CollectionData::ActualizarGridActual(const CollectionFilter &f, bool verMaquinas)
{
    // Rebuilt before anything is read, so a failure later leaves at most this run's rows in the
    // table.
    rebuildWorkTable(s_, WorkTable::Telemetria);
    const std::vector<LocalMachine> machines = localMachines(f, true);

    // Where each machine's counters stood at its last collection, to step through its readings
    // since then when its board's counters are lower now (a reset).
    struct Collected {
        GeneralCounters counters;
        ReadingSpan since;
    };
    // Keyed by machine code and captured by value into the server lambda, which cannot reach
    // localMachines' results otherwise.
    QHash<QString, Collected> collected;
    for (const LocalMachine &m : machines)
        collected.insert(m.codigo, {{m.entrada1, m.salida1}, sinceCollection(m.ultRecauda, m.ultRecaudaHora)});

    // Every board at once, found by the machine that holds it; with a filter only the listed
    // machines' boards.
    SqlCondition cond;
    // Only a filtered run restricts the statement to the listed codes; unfiltered, every board is
    // read and only those matching a machine are used below.
    if (!f.cliente.isEmpty() || !f.maquina.isEmpty()) {
        QStringList codes;
        for (const LocalMachine &m : machines)
            codes << m.codigo;
        cond = anyOf(QStringLiteral("u.CODMAQ"), codes, QStringLiteral("maq"));
    }
    const QHash<QString, CollectionDataBoard> boards = conexion_.read([cond, collected](Database &db) {
        SqlQuery q(db, latestReadingsSql(cond.text));
        q.bindAll(cond.binds).exec(QStringLiteral("Últimas lecturas de las placas"));
        QHash<QString, CollectionDataBoard> out;
        while (q.next()) {
            const QString codMaq = q.value(0).toString();
            // Of several rows for one machine code only the first is kept.
            if (!out.contains(codMaq))
                out.insert(codMaq, collectionBoardOf(q));
        }
        // Only boards of listed machines get an advance; the others are never read below.
        for (auto it = out.begin(); it != out.end(); ++it) {
            const auto c = collected.constFind(it.key());
            if (c != collected.cend())
                it->advance = countedBetween(db, it.key(), c->since, c->counters, {it->contEntrada, it->contSalida});
        }
        return out;
    });

    const QDate today = s_.today();
    std::vector<TelemetriaRow> rows;
    rows.reserve(machines.size());
    for (const LocalMachine &m : machines) {
        TelemetriaRow r = telemetriaMachineRow(m, true);
        const auto it = boards.constFind(m.codigo);
        // A machine whose board has no row on the server keeps zero amounts and its NULL columns.
        if (it != boards.constEnd()) {
            const CollectionDataBoard &b = *it;
            r.fhUltConexion = b.ultConex;
            r.ultConex = b.ultConex;
            r.fUltRecauda = m.fechaUltRecauda;
            // Example: last collected 10 days before today, Media is the gross divided by 10.
            const QDate since = m.ultRecauda.isValid() ? m.ultRecauda : FirstReadingDay;
            collectionSetAmounts(r, machineAmounts(b.advance, b.pasoEnt, b.pasoSal, std::llabs(since.daysTo(today))), b.contEntrada,
                                 b.contSalida);
            r.fecha = b.fecha;
            r.hora = b.hora;
        }
        rows.push_back(std::move(r));
    }
    return write(std::move(rows), verMaquinas);
}

CollectionTotals CollectionData::ActualizarGridPeriodo(const CollectionFilter &f, bool verMaquinas)
{
    rebuildWorkTable(s_, WorkTable::Telemetria);
    // The machine table's counters are not used here; the period's counters come from the board.
    const std::vector<LocalMachine> machines = localMachines(f, false);

    SqlCondition cond;
    if (!f.cliente.isEmpty() || !f.maquina.isEmpty()) {
        QStringList codes;
        for (const LocalMachine &m : machines)
            codes << m.codigo;
        cond = anyOf(QStringLiteral("u.CODMAQ"), codes, QStringLiteral("maq"));
    }
    // despues is the day after hasta, so `FECHA < despues` takes in the whole end date.
    const QString desde = isoDate(f.desde), despues = isoDate(f.hasta.addDays(1));
    const QDate desdeDia = f.desde, hastaDia = f.hasta;
    const QHash<QString, CollectionDataBoard> boards = conexion_.read([cond, desde, despues, desdeDia, hastaDia](Database &db) {
        SqlQuery q(db, periodCountersSql(cond.text, readingsNumbered(db)));
        q.bindAll(cond.binds);
        // The same value goes to each numbered copy of the placeholder.
        for (const char *name : {":desde1", ":desde2", ":desde3", ":desde4"})
            q.bind(QLatin1String(name), desde);
        for (const char *name : {":despues1", ":despues2", ":despues3", ":despues4"})
            q.bind(QLatin1String(name), despues);
        q.exec(QStringLiteral("Contadores del periodo"));
        QHash<QString, CollectionDataBoard> out;
        while (q.next()) {
            const QString codMaq = q.value(0).toString();
            if (out.contains(codMaq))
                continue;
            CollectionDataBoard b = collectionBoardOf(q);
            b.contEntrada = q.value(QStringLiteral("ContEntrada")).toLongLong();
            b.contSalida = q.value(QStringLiteral("ContSalida")).toLongLong();
            b.entradaAnt = q.value(QStringLiteral("EntradaAnt")).toLongLong();
            b.salidaAnt = q.value(QStringLiteral("SalidaAnt")).toLongLong();
            b.entradaPrim = q.value(QStringLiteral("EntradaPrim")).toLongLong();
            b.salidaPrim = q.value(QStringLiteral("SalidaPrim")).toLongLong();
            out.insert(codMaq, b);
        }
        // Without a reading before the period the board counts from its first one in it.
        for (auto it = out.begin(); it != out.end(); ++it) {
            CollectionDataBoard &b = *it;
            // Both counters at 0 is taken as no reading before the period, and the first reading
            // inside it becomes the start.
            const bool before = b.entradaAnt != 0 || b.salidaAnt != 0;
            if (!before) {
                b.entradaAnt = b.entradaPrim;
                b.salidaAnt = b.salidaPrim;
            }
            // The span runs from the first to the last day of the period, with no times.
            b.advance = countedBetween(db, it.key(), {desdeDia, {}, hastaDia, {}}, {b.entradaAnt, b.salidaAnt}, {b.contEntrada, b.contSalida});
        }
        return out;
    });

    // Counts both ends: the 1st to the 7th is 7 days; a start after the end gives 0 or less, and
    // Media is then the gross.
    const qint64 days = f.desde.daysTo(f.hasta) + 1;
    std::vector<TelemetriaRow> rows;
    rows.reserve(machines.size());
    for (const LocalMachine &m : machines) {
        TelemetriaRow r = telemetriaMachineRow(m, false);
        const auto it = boards.constFind(m.codigo);
        if (it != boards.constEnd()) {
            const CollectionDataBoard &b = *it;
            // Entrada1/Salida1 show the counters the period is counted from.
            r.entrada1 = b.entradaAnt;
            r.salida1 = b.salidaAnt;
            r.ultConex = b.ultConex;
            r.fUltRecauda = m.fechaUltRecauda;
            collectionSetAmounts(r, machineAmounts(b.advance, b.pasoEnt, b.pasoSal, days), b.contEntrada, b.contSalida);
            r.fecha = b.fecha;
            r.hora = b.hora;
        }
        rows.push_back(std::move(r));
    }
    return write(std::move(rows), verMaquinas);
}

CollectionTotals CollectionData::write(std::vector<TelemetriaRow> machines, bool verMaquinas)
{
    std::vector<TelemetriaRow> rows;
    if (verMaquinas) {
        rows = std::move(machines);
    } else {
        // One row per establishment, in the order its first machine came.
        std::vector<std::vector<const TelemetriaRow *>> groups;
        // Group index by CodCli; machines with no establishment share one group under the empty
        // code.
        QHash<QString, size_t> at;
        for (const TelemetriaRow &m : machines) {
            const auto it = at.constFind(m.codCli);
            if (it == at.constEnd()) {
                at.insert(m.codCli, groups.size());
                groups.push_back({&m});
            } else {
                groups[*it].push_back(&m);
            }
        }
        for (const auto &g : groups)
            rows.push_back(telemetriaEstablishmentRow(g));
    }

    CollectionTotals totals;
    Database &temp = s_.tempDb();
    // Every row is inserted under one transaction on the listings database, committed after the
    // last.
    Transaction tx(temp);
    SqlQuery ins(temp, workTableInsert(workTableDef(s_, WorkTable::Telemetria)));
    for (const TelemetriaRow &r : rows) {
        ins.bindAll(telemetriaInsertBinds(r)).exec(QStringLiteral("Fila de la tabla de telemetría"));
        // The totals are summed over the rows written; establishment rows carry their machines'
        // sums, so both modes give the same totals.
        totals.apostado += r.apostado;
        totals.pagado += r.pagado;
        totals.bruto += r.bruto;
    }
    tx.commit();
    return totals;
}

std::vector<TelemetriaRow> CollectionData::rows(Session &s)
{
    std::vector<TelemetriaRow> out;
    Database &temp = s.tempDb();
    // Before any run there is no table, and the result is empty.
    if (!temp.tableExists(workTableName(WorkTable::Telemetria)))
        return out;
    SqlQuery q(temp, QStringLiteral("SELECT Codigo, Modelo, PasoEnt1, PasoSal1, Entrada1, Salida1, FechaUltRecauda, HoraUltRecauda, "
                                    "FHUltConexion, Jugadas, Apostado, Pagado, Bruto, Porcen, Media, EntradaAct, SalidaAct, IMEI, "
                                    "UltConex, FUltRecauda, CodCli, CodMaq, NLocal, Fecha, Hora, MediaLocal, NumMaquinas FROM Telemetria"));
    q.exec(QStringLiteral("Tabla de telemetría"));
    while (q.next()) {
        TelemetriaRow r;
        // Each lambda reads the next column, so the calls below must keep the SELECT's column
        // order.
        int i = 0;
        const auto text = [&] { return q.value(i++).toString(); };
        const auto money = [&] { return collectionOptionalMoney(q.value(i++)); };
        const auto integer = [&] { return collectionOptionalInteger(q.value(i++)); };
        r.codigo = text();
        r.modelo = text();
        r.pasoEnt1 = money();
        r.pasoSal1 = money();
        r.entrada1 = integer();
        r.salida1 = integer();
        r.fechaUltRecauda = text();
        r.horaUltRecauda = text();
        r.fhUltConexion = text();
        r.jugadas = integer();
        // A NULL amount reads back as zero, matching the always-bound money columns.
        r.apostado = money().value_or(Money());
        r.pagado = money().value_or(Money());
        r.bruto = money().value_or(Money());
        r.porcen = money();
        r.media = money();
        r.entradaAct = integer();
        r.salidaAct = integer();
        r.imei = text();
        r.ultConex = text();
        r.fUltRecauda = text();
        r.codCli = text();
        r.codMaq = text();
        r.nLocal = text();
        r.fecha = text();
        r.hora = text();
        r.mediaLocal = money();
        r.numMaquinas = integer();
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace ravelmon::telemetry
