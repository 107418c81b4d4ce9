/*
 * Keeps the telemetry listings tab's selection and the enabled state of its period controls, and
 * runs the chosen listing. RTipoClick, cbUltRecaudacionClick and setMaquina change choice_ and
 * controls_; PonFechasMaquina can fill the period from the machine's last check. run checks the
 * type and the user's level, then PreparaQueryLecturas reads the board machines locally and the
 * readings remotely through the connection. run then builds the headings and hands everything to
 * the type's registered builder. The connection is closed whenever run returns or throws.
 */
#include "telemetry_listings.h"

#include <QScopeGuard>
#include <QSqlField>
#include <QSqlRecord>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "counter_increments.h"
#include "remote_telemetry.h"
#include "telemetry_connection.h"

namespace ravelmon::telemetry {

namespace {

// Fallback bounds for an emptied time field: a period starts at the first second of its day and
// ends at its last.
const QTime kDayStart(0, 0, 0);
const QTime kDayEnd(23, 59, 59);

// Copies the query's current row into a map keyed by column name; if two columns share a name, the
// later one replaces the earlier.
QVariantMap rowOf(SqlQuery &q)
{
    const QSqlRecord r = q.record();
    QVariantMap row;
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

// Consumes every remaining row of an executed query; a statement with no rows gives an empty
// vector.
std::vector<QVariantMap> rowsOf(SqlQuery &q)
{
    std::vector<QVariantMap> rows;
    while (q.next())
        rows.push_back(rowOf(q));
    return rows;
}

// Day text bound against the FECHA columns for the index-narrowing date tests in readRemoteRows.
QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Only types 1 and 2 require a machine and both dates before a listing runs.
bool needsPeriod(int tipo)
{
    return tipo == EstadoMaquina || tipo == EventosMaquina;
}

} // namespace

// Filters are trimmed first, and a filter that is blank after trimming adds no condition. For
// example, cliente " 12 " adds "AND Maq.Local = :cli" bound to "12", while maquina "  " adds
// nothing.
BoardMachinesFrom boardMachinesFrom(const QString &cliente, const QString &maquina)
{
    BoardMachinesFrom f;
    f.sql = QStringLiteral(" FROM MAQUINAS Maq LEFT JOIN Clientes Cli ON Maq.Local = Cli.Codigo "
                           "WHERE Maq.IMEI IS NOT NULL AND TRIM(Maq.IMEI) <> ''");
    if (!cliente.trimmed().isEmpty()) {
        f.sql += QStringLiteral(" AND Maq.Local = :cli");
        f.binds.insert(QStringLiteral(":cli"), cliente.trimmed());
    }
    if (!maquina.trimmed().isEmpty()) {
        f.sql += QStringLiteral(" AND Maq.Codigo = :maq");
        f.binds.insert(QStringLiteral(":maq"), maquina.trimmed());
    }
    return f;
}

// Index i is the caption of ListingType value i.
QStringList listingTypeCaptions()
{
    return {QStringLiteral(" Estado de recaudación actual"), QStringLiteral(" Estado de la máquina "),
            QStringLiteral(" Eventos de la máquina"),        QStringLiteral(" Hop. conf."),
            QStringLiteral(" Estado de actividad"),          QStringLiteral(" Arqueo de recaudación actual")};
}

TelemetryListings::TelemetryListings(Session &s, TelemetryConnection &conexion, const ListingReports &reports)
    : s_(s), conexion_(conexion), reports_(reports)
{
}

// Resets only the times; the dates are left as they are.
void TelemetryListings::Inicializar()
{
    choice_.desdeHora = kDayStart;
    choice_.hastaHora = kDayEnd;
}

// Worked cases: type 1 enables the period, its check box and Hasta, and enables Desde only when
// the box is cleared. Type 2 enables Desde and Hasta. Type 3 clears both dates and shows "Solo con
// alarmas". Types 0 and 4 clear both dates and disable the period. Type 5 enables the group but
// neither date. Every type except 0 clears the client filter.
void TelemetryListings::RTipoClick(int tipo)
{
    choice_.tipo = tipo;
    // Starts with every control disabled, so anything not set below stays disabled.
    PeriodControls c;
    if (needsPeriod(tipo)) {
        c.ultRecaudacion = tipo == EstadoMaquina;
        // With the box ticked, Desde is filled automatically and cannot be edited.
        c.desde = !(c.ultRecaudacion && choice_.ultRecaudacion);
        c.hasta = true;
    }
    if (tipo != EstadoRecaudacion) {
        c.periodo = true;
        choice_.cliente.clear();
        // PonFechasMaquina itself does nothing unless the type is 1 with the box ticked.
        if (!choice_.maquina.isEmpty())
            PonFechasMaquina();
        if (tipo == HopperConf) {
            choice_.desdeFecha = choice_.hastaFecha = QDate();
            c.periodo = false;
            Inicializar();
            c.soloAlarmasVisible = true;
        }
    }
    if (tipo == EstadoRecaudacion || tipo == EstadoActividad) {
        choice_.desdeFecha = choice_.hastaFecha = QDate();
        c.periodo = false;
        Inicializar();
    }
    // The controls are replaced as a whole, never merged with the previous state.
    controls_ = c;
}

void TelemetryListings::cbUltRecaudacionClick(bool checked)
{
    choice_.ultRecaudacion = checked;
    // controls_.ultRecaudacion is only set for type 1, so Desde only toggles there.
    if (controls_.ultRecaudacion)
        controls_.desde = !checked;
    if (checked)
        PonFechasMaquina();
}

void TelemetryListings::setMaquina(const QString &maquina)
{
    choice_.maquina = maquina.trimmed();
    PonFechasMaquina();
}

// Picks the earliest collection of the machine on the day stored as its FechaRevisado; the
// ordering makes the first row that collection. If no collection exists, the dates are left
// untouched and false is returned.
bool TelemetryListings::PonFechasMaquina()
{
    if (!choice_.ultRecaudacion || choice_.maquina.isEmpty() || choice_.tipo != EstadoMaquina)
        return false;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Fecha, Hora FROM Recauda WHERE Maquina = :maq "
                                       "AND Fecha IN (SELECT FechaRevisado FROM MAQUINAS WHERE Codigo = :maq2) "
                                       "ORDER BY Fecha, Hora"));
    q.bind(QStringLiteral(":maq"), choice_.maquina).bind(QStringLiteral(":maq2"), choice_.maquina);
    q.exec(QStringLiteral("Recaudaciones del día de la última revisión de la máquina %1").arg(choice_.maquina));
    if (!q.next())
        return false;
    choice_.desdeFecha = q.value(0).toDate();
    // A collection with no valid hour starts at 00:00:00.
    choice_.desdeHora = q.value(1).toTime().isValid() ? q.value(1).toTime() : kDayStart;
    const QDateTime now = s_.clock().now();
    choice_.hastaFecha = now.date();
    const QTime t = now.time();
    // Drops milliseconds from the current time so the bound matches the seconds-only time fields.
    choice_.hastaHora = QTime(t.hour(), t.minute(), t.second());
    return true;
}

// Returns an empty list when no machine is chosen. The dialect's LIMIT and the loop's size check
// both cap the list at four items.
QStringList TelemetryListings::lastCollections() const
{
    QStringList items;
    if (choice_.maquina.isEmpty())
        return items;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Fecha, Hora FROM Recauda WHERE Maquina = :maq ORDER BY Fecha DESC, Hora DESC")
                            + s_.db().dialect().limit(4));
    q.bind(QStringLiteral(":maq"), choice_.maquina).exec(QStringLiteral("Últimas recaudaciones de la máquina %1").arg(choice_.maquina));
    while (q.next() && items.size() < 4)
        items << formatDate(q.value(0).toDate()) + ' ' + formatTime(q.value(1).toTime().isValid() ? q.value(1).toTime() : kDayStart);
    return items;
}

// Reads the first ten characters as the date and the eight after the separator as the time, the
// layout lastCollections builds. A part that fails to parse leaves the current value in place.
void TelemetryListings::chooseLastCollection(const QString &item)
{
    const auto d = parseDate(item.mid(0, 10));
    const auto t = parseTime(item.mid(11, 8));
    if (d && d->isValid())
        choice_.desdeFecha = *d;
    if (t && t->isValid())
        choice_.desdeHora = *t;
}

QString TelemetryListings::desdeMoment() const
{
    // An emptied time field counts as 00:00:00 at the start and 23:59:59 at the end.
    return momentText(choice_.desdeFecha, choice_.desdeHora.isValid() ? choice_.desdeHora : kDayStart);
}

QString TelemetryListings::hastaMoment() const
{
    return momentText(choice_.hastaFecha, choice_.hastaHora.isValid() ? choice_.hastaHora : kDayEnd);
}

// Rows are ordered by the client's code and then the machine's code; the binds come from the same
// boardMachinesFrom call as the SQL text.
void TelemetryListings::readMachines(ListingData &data) const
{
    const BoardMachinesFrom from = boardMachinesFrom(choice_.cliente, choice_.maquina);
    SqlQuery q(s_.db(), QStringLiteral("SELECT Maq.*, Cli.Local AS NombreCliente, Cli.Codigo AS CodCli") + from.sql
                            + QStringLiteral(" ORDER BY Maq.Local, Maq.Codigo"));
    q.bindAll(from.binds).exec(QStringLiteral("Máquinas con placa de telemetría"));
    data.maquinas = rowsOf(q);
}

namespace {

// What a listing reads on the server, read on whatever thread the connection runs it.
struct RemoteListingRows {
    std::vector<QVariantMap> lecturas, ultLectura, eventos;
};

// The boards are found by the machine that holds them, as the activity grid and the collection
// data tab find them: a board whose IMEI the server writes with zeros in front is still there.
RemoteListingRows readRemoteRows(Database &db, int tipo, const QStringList &codes, const QDate &desdeFecha, const QDate &hastaFecha,
                                 const QString &desde, const QString &hasta)
{
    // Each statement's own binds are merged with the board condition's binds inside run, which
    // receives its map by value so no statement's binds leak into another's.
    RemoteListingRows out;
    const SqlCondition boards = anyOf(QStringLiteral("Lec.CODMAQ"), codes, QStringLiteral("maq"));
    auto run = [&](const QString &sql, QVariantMap binds, const QString &what) {
        for (auto it = boards.binds.begin(); it != boards.binds.end(); ++it)
            binds.insert(it.key(), it.value());
        SqlQuery q(db, sql);
        q.bindAll(binds).exec(what);
        return rowsOf(q);
    };

    // Type 0 has no period: it takes the current reading of every listed board.
    if (tipo == EstadoRecaudacion) {
        out.lecturas = run(QStringLiteral("SELECT * FROM GPRS_ULTLECTURA AS Lec WHERE %1 ORDER BY CODMAQ").arg(boards.text), {},
                           QStringLiteral("Últimas lecturas de telemetría"));
        return out;
    }

    const QString moment = QStringLiteral("CONCAT(Lec.FECHA,' ',Lec.HORA)");
    const QVariantMap period{{QStringLiteral(":dDesde"), dayText(desdeFecha)},
                             {QStringLiteral(":desde"), desde},
                             {QStringLiteral(":dHasta"), dayText(hastaFecha)},
                             {QStringLiteral(":hasta"), hasta}};
    // Builds a map holding only the named period binds, so each statement binds just the
    // placeholders it contains.
    auto only = [&](std::initializer_list<const char *> keys) {
        QVariantMap m;
        for (const char *k : keys)
            m.insert(QString::fromLatin1(k), period.value(QString::fromLatin1(k)));
        return m;
    };
    const QString base = QStringLiteral("SELECT * FROM GPRS_HISTOLECTURAS AS Lec WHERE %1").arg(boards.text);
    const QString latestFirst = readingOrder(db, QStringLiteral("Lec"), true);
    // A reading exactly at "Desde" is the start reading, outside the period; one exactly at
    // "Hasta" belongs to it. The plain date tests only narrow the search by the index.
    out.lecturas = run(base + QStringLiteral(" AND Lec.FECHA <= :dDesde AND %1 <= :desde ORDER BY %2 LIMIT 1").arg(moment, latestFirst),
                       only({":dDesde", ":desde"}), QStringLiteral("Lectura de telemetría al comienzo del periodo"));
    // The latest reading strictly after Desde and at or before Hasta. For example, with Desde
    // 10:00, Hasta 12:00 and readings at 10:00 and 12:00, the 10:00 reading is the start reading
    // and the 12:00 reading is this one.
    out.ultLectura = run(base + QStringLiteral(" AND Lec.FECHA >= :dDesde AND %1 > :desde AND Lec.FECHA <= :dHasta AND %1 <= :hasta "
                                               "ORDER BY %2 LIMIT 1").arg(moment, latestFirst),
                         period, QStringLiteral("Última lectura de telemetría del periodo"));

    // Only type 2 reads events; they are ordered latest first, then by machine.
    if (tipo == EventosMaquina) {
        const SqlCondition ev = anyOf(QStringLiteral("Eventos.CodMaq"), codes, QStringLiteral("maq"));
        QVariantMap binds = period;
        for (auto it = ev.binds.begin(); it != ev.binds.end(); ++it)
            binds.insert(it.key(), it.value());
        const QString evMoment = QStringLiteral("CONCAT(Eventos.Fecha,' ',Eventos.Hora)");
        SqlQuery q(db, QStringLiteral("SELECT * FROM GPRS_EVENTOS AS Eventos WHERE %1 AND Eventos.Fecha >= :dDesde AND %2 > :desde "
                                      "AND Eventos.Fecha <= :dHasta AND %2 <= :hasta "
                                      "ORDER BY Eventos.Fecha DESC, Eventos.Hora DESC, Eventos.CodMaq")
                               .arg(ev.text, evMoment));
        q.bindAll(binds).exec(QStringLiteral("Eventos de la máquina"));
        out.eventos = rowsOf(q);
    }
    return out;
}

} // namespace

void TelemetryListings::readRemote(ListingData &data)
{
    const int tipo = choice_.tipo;
    // Types 3 and 4 read nothing from the telemetry server here.
    if (tipo == HopperConf || tipo == EstadoActividad)
        return;
    // Type 5 has no period; its estimate reads the latest state instead.
    if (tipo != EstadoRecaudacion && (!choice_.desdeFecha.isValid() || !choice_.hastaFecha.isValid()))
        return;
    // The board codes come from data.maquinas, so readMachines must run before this.
    QStringList codes;
    for (const QVariantMap &m : data.maquinas)
        codes << m.value(QStringLiteral("Codigo")).toString();
    // Plain copies are captured so the read does not reach into choice_ while it runs.
    const QDate desdeFecha = choice_.desdeFecha, hastaFecha = choice_.hastaFecha;
    const QString desde = desdeMoment(), hasta = hastaMoment();
    RemoteListingRows rows = conexion_.read([tipo, codes, desdeFecha, hastaFecha, desde, hasta](Database &db) {
        return readRemoteRows(db, tipo, codes, desdeFecha, hastaFecha, desde, hasta);
    });
    data.lecturas = std::move(rows.lecturas);
    data.ultLectura = std::move(rows.ultLectura);
    // "Before the start date, or at or before the start" is the start reading again.
    if (tipo != EstadoRecaudacion)
        data.ultLecturaDesde = data.lecturas;
    data.eventos = std::move(rows.eventos);
}

// Local machines are read before the remote rows because readRemote takes the board codes from
// them.
bool TelemetryListings::PreparaQueryLecturas(ListingData &data)
{
    if (needsPeriod(choice_.tipo)) {
        if (choice_.maquina.isEmpty()) {
            s_.msg().warning(QStringLiteral("Debe seleccionar la máquina."));
            // refreshGrid is optional and is only called when it has been set.
            if (refreshGrid)
                refreshGrid();
            return false;
        }
        if (!choice_.desdeFecha.isValid() || !choice_.hastaFecha.isValid()) {
            s_.msg().warning(QStringLiteral("Debe seleccionar la fecha \"Desde\" y \"Hasta\"."));
            return false;
        }
    }
    readMachines(data);
    readRemote(data);
    return true;
}

ListingHeadings TelemetryListings::headings() const
{
    ListingHeadings h;
    const int tipo = choice_.tipo;
    // Types 0 and 3 print no heading lines.
    if (tipo == EstadoRecaudacion || tipo == HopperConf)
        return h;
    if (tipo == ArqueoActual)
        h.title = QStringLiteral("Arqueo actual");
    // Type 1 prints no client line. When the client has no name row, only its code is printed.
    if (tipo != EstadoMaquina && !choice_.cliente.isEmpty()) {
        const QVariant name = scalar(s_.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                     {{QStringLiteral(":c"), choice_.cliente}});
        h.tit[4] = QStringLiteral("Cliente: ") + choice_.cliente + (name.isNull() ? QString() : ' ' + name.toString());
    }
    if (!choice_.maquina.isEmpty()) {
        SqlQuery q(s_.db(), QStringLiteral("SELECT Maq.Modelo, Cli.Local FROM MAQUINAS Maq LEFT JOIN Clientes Cli "
                                           "ON Maq.Local = Cli.Codigo WHERE Maq.Codigo = :m"));
        q.bind(QStringLiteral(":m"), choice_.maquina).exec(QStringLiteral("Modelo y local de la máquina %1").arg(choice_.maquina));
        const bool found = q.next();
        // A machine missing from MAQUINAS still gets its code printed, but without a model and
        // without the "Local:" line.
        h.tit[0] = QStringLiteral("Máquina: ") + choice_.maquina + (found ? ' ' + q.value(0).toString() : QString());
        if (found)
            h.tit[3] = QStringLiteral("Local: ") + q.value(1).toString();
    }
    if (needsPeriod(tipo)) {
        if (choice_.desdeFecha.isValid())
            h.tit[1] = QStringLiteral("Desde: ") + formatDate(choice_.desdeFecha) + ' ' + desdeMoment().mid(11);
        if (choice_.hastaFecha.isValid())
            h.tit[2] = QStringLiteral("Hasta: ") + formatDate(choice_.hastaFecha) + ' ' + hastaMoment().mid(11);
    }
    return h;
}

// Steps run in this order: type check, then user level (3 or higher), then the data reads, then
// the headings, then the builder. Each early return happens before any report is built.
TelemetryListings::Outcome TelemetryListings::run(int tag, QWidget *parent)
{
    const int tipo = choice_.tipo;
    if (!typeAvailable(tipo))
        return Outcome::Invalid;
    if (s_.nivel() < 3) {
        s_.msg().warning(QStringLiteral("Usuario no autorizado para este proceso"));
        return Outcome::Refused;
    }
    // Each read connects for itself (off the interface thread in the window), and the
    // connection is not kept between listings.
    const auto closed = qScopeGuard([this] { conexion_.close(); });
    try {
        ListingData data;
        // Type 4 skips the checks and reads; its builder gets empty data.
        if (tipo != EstadoActividad && !PreparaQueryLecturas(data))
            return Outcome::Invalid;
        bool empty = false;
        switch (tipo) {
        case EstadoRecaudacion:
        case EstadoMaquina: empty = data.lecturas.empty(); break;
        case EventosMaquina: empty = data.eventos.empty(); break;
        case HopperConf:
        case ArqueoActual: empty = data.maquinas.empty(); break;
        // Type 4 is never treated as empty here; its builder alone decides.
        default: break;
        }
        // Type 5 always lists every machine, regardless of the "Solo con alarmas" box.
        if (tipo == ArqueoActual)
            choice_.soloAlarmas = false;
        const ListingHeadings h = headings();
        ListingJob job{s_, conexion_, choice_, data, h, tag, parent};
        // The builder is not called when the data is already empty; either way the user sees the
        // same no-data message.
        if (empty || !reports_.builders[size_t(tipo)](job)) {
            report::showNoDataForListing(s_);
            return Outcome::NoData;
        }
    } catch (const ServerUnreachable &) {
        // A window's reads tell the telemetry server's outage themselves and stop with Abort:
        // what comes here then is the main database's.
        if (conexion_.reader())
            throw;
        s_.msg().warning(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR"));
        return Outcome::Refused;
    }
    // Only a listed run refreshes the grid at this point.
    if (refreshGrid)
        refreshGrid();
    return Outcome::Listed;
}

} // namespace ravelmon::telemetry
