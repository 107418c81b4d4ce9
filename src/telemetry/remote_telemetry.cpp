/*
 * Reads and writes the telemetry server's tables. It reads board readings from the history and
 * last-reading tables, and the server's clock shifted by a board's offset. It registers, assigns
 * and releases boards, and keeps the server's clients, machines, collections and notifications.
 * Every statement binds its values: texts go through text(), so a null string reaches the server
 * as an empty one, and board identifiers go through NormalizaImei, so the same board matches
 * however it was typed. RemoteTelemetry methods run on its db_ connection, while the free
 * functions split the schema script into statements, create the tables, and check the history
 * index or offer to build it on a connection of their own.
 */
#include "remote_telemetry.h"

#include <QSqlError>
#include <QSqlQuery>

#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/off_thread.h"
#include "counter_increments.h"
#include "telemetry_connection.h"

namespace ravelmon::telemetry {

extern const char *const kTelemetryServerSql;

namespace {

// Six fixed columns, then ENT and PAGADAS for each denomination. readingFrom reads them by
// position, ENT from 6 and PAGADAS from 15, so it needs this order and nine denominations.
QString readingColumns()
{
    QStringList cols{QStringLiteral("IMEI"), QStringLiteral("CODMAQ"), QStringLiteral("FECHA"), QStringLiteral("HORA"),
                     QStringLiteral("CONTENTRADA"), QStringLiteral("CONTSALIDA")};
    for (const char *d : kDenominations)
        cols << QStringLiteral("ENT") + QLatin1String(d);
    for (const char *d : kDenominations)
        cols << QStringLiteral("PAGADAS") + QLatin1String(d);
    return cols.join(QStringLiteral(", "));
}

BoardReading readingFrom(SqlQuery &q)
{
    BoardReading r;
    r.imei = q.value(0).toString();
    r.codMaq = q.value(1).toString();
    r.fecha = q.value(2).toDate();
    r.hora = q.value(3).toTime();
    r.contEntrada = q.value(4).toLongLong();
    r.contSalida = q.value(5).toLongLong();
    for (int i = 0; i < 9; ++i) {
        r.ent[i] = q.value(6 + i).toLongLong();
        r.pagadas[i] = q.value(15 + i).toLongLong();
    }
    return r;
}

// Texts go to the server as texts: an empty one is '' there, never NULL.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// A board as the server names it.
QString board(const QString &imei)
{
    return text(NormalizaImei(imei));
}

// An absent number is bound as a null QVariant, which goes to the server as NULL.
QVariant optionalValue(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

// An invalid time counts as midnight. The fixed-width, zero-padded fields make text order follow
// time order, which lastReadingAtOrBefore relies on when comparing with CONCAT(FECHA,' ',HORA).
QString momentText(const QDate &date, const QTime &time)
{
    const QTime t = time.isValid() ? time : QTime(0, 0);
    return date.toString(QStringLiteral("yyyy-MM-dd")) + ' ' + t.toString(QStringLiteral("HH:mm:ss"));
}

// Starts from the always-false 1=2, so an empty list matches no row, and each value adds one OR
// test. Names are the prefix plus the position: column IMEI, prefix b and two values give "(1=2 OR
// IMEI = :b0 OR IMEI = :b1)". Distinct prefixes let two such conditions share one statement.
SqlCondition anyOf(const QString &column, const QStringList &values, const QString &prefix)
{
    SqlCondition c;
    c.text = QStringLiteral("(1=2");
    for (int i = 0; i < values.size(); ++i) {
        const QString name = QStringLiteral(":%1%2").arg(prefix).arg(i);
        c.text += QStringLiteral(" OR %1 = %2").arg(column, name);
        c.binds.insert(name, text(values.at(i)));
    }
    c.text += ')';
    return c;
}

SqlCondition boardCondition(const QStringList &imeis, const QString &column, const QString &prefix)
{
    QStringList normal;
    normal.reserve(imeis.size());
    for (const QString &i : imeis)
        normal << board(i);
    return anyOf(column, normal, prefix);
}

// Only the first row is taken; no row gives nullopt rather than an empty reading.
std::optional<BoardReading> RemoteTelemetry::readOne(const QString &sql, const QVariantMap &binds, const QString &what)
{
    SqlQuery q(db_, sql);
    q.bindAll(binds).exec(what);
    if (!q.next())
        return std::nullopt;
    return readingFrom(q);
}

std::optional<BoardReading> RemoteTelemetry::lastReadingAtOrBefore(const QString &machine, const QDate &date, const QTime &time)
{
    // An invalid QDate formats as an empty string, which would turn both bounds into empty text,
    // so it is refused before any statement runs.
    if (!date.isValid())
        throw UserError(QStringLiteral("Falta la fecha de la lectura de telemetría que se busca."));
    // FECHA <= day narrows by the index; the moment test decides within the day.
    return readOne(QStringLiteral("SELECT %1 FROM GPRS_HISTOLECTURAS WHERE CODMAQ = :maq AND FECHA <= :dia "
                                  "AND CONCAT(FECHA,' ',HORA) <= :momento ORDER BY %2 LIMIT 1")
                       .arg(readingColumns(), readingOrder(db_, {}, true)),
                   {{QStringLiteral(":maq"), text(machine)},
                    {QStringLiteral(":dia"), date.toString(QStringLiteral("yyyy-MM-dd"))},
                    {QStringLiteral(":momento"), momentText(date, time)}},
                   QStringLiteral("Lectura de telemetría de la máquina %1").arg(machine));
}

std::optional<BoardReading> RemoteTelemetry::latestReading(const QString &imei)
{
    return readOne(QStringLiteral("SELECT %1 FROM GPRS_ULTLECTURA WHERE IMEI = :imei").arg(readingColumns()),
                   {{QStringLiteral(":imei"), board(imei)}},
                   QStringLiteral("Última lectura de la placa %1").arg(NormalizaImei(imei)));
}

// Several boards can name the same machine; ordering by IMEI makes every call pick the same one.
std::optional<BoardReading> RemoteTelemetry::latestReadingOfMachine(const QString &machine)
{
    return readOne(QStringLiteral("SELECT %1 FROM GPRS_ULTLECTURA WHERE CODMAQ = :maq ORDER BY IMEI LIMIT 1").arg(readingColumns()),
                   {{QStringLiteral(":maq"), text(machine)}},
                   QStringLiteral("Última lectura de la máquina %1").arg(machine));
}

// nullopt means the board has no row on the server; a row whose CODMAQ is NULL comes back as an
// empty string.
std::optional<QString> RemoteTelemetry::boardMachine(const QString &imei)
{
    SqlQuery q(db_, QStringLiteral("SELECT CODMAQ FROM GPRS_ULTLECTURA WHERE IMEI = :imei"));
    q.bind(QStringLiteral(":imei"), board(imei)).exec(QStringLiteral("Placa %1 en el servidor").arg(NormalizaImei(imei)));
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

namespace {
// The server's current date and time less the board's Restar minutes: with Restar 60 the clock
// moves an hour back. When no row comes back, the result is nullopt.
std::optional<QDateTime> clockFrom(SqlQuery &q)
{
    if (!q.next())
        return std::nullopt;
    const QDateTime server(q.value(0).toDate(), q.value(1).toTime());
    return server.addSecs(-60 * q.value(2).toLongLong());
}
} // namespace

std::optional<QDateTime> RemoteTelemetry::HoraServidorTelemetria(const QString &imei)
{
    SqlQuery q(db_, QStringLiteral("SELECT CURDATE(), CURTIME(), Restar FROM GPRS_ULTLECTURA WHERE IMEI = :imei"));
    q.bind(QStringLiteral(":imei"), board(imei)).exec(QStringLiteral("Hora del servidor de telemetría"));
    return clockFrom(q);
}

// Takes the offset of whichever board row the server returns first.
std::optional<QDateTime> RemoteTelemetry::serverClockOfAnyBoard()
{
    SqlQuery q(db_, QStringLiteral("SELECT CURDATE(), CURTIME(), Restar FROM GPRS_ULTLECTURA LIMIT 1"));
    q.exec(QStringLiteral("Hora del servidor de telemetría"));
    return clockFrom(q);
}

std::optional<QDateTime> RemoteTelemetry::serverClockOfMachine(const QString &machine)
{
    SqlQuery q(db_, QStringLiteral("SELECT CURDATE(), CURTIME(), Restar FROM GPRS_ULTLECTURA WHERE CODMAQ = :maq LIMIT 1"));
    q.bind(QStringLiteral(":maq"), text(machine)).exec(QStringLiteral("Hora del servidor de telemetría"));
    return clockFrom(q);
}

// Both date columns get kEmptyBoardDate and the hour is midnight, the same values emptyBoard
// writes, so a new board and an emptied one look alike.
void RemoteTelemetry::registerBoard(const QString &imei, const QString &machine, const QString &protocolo)
{
    execute(db_, QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHA, HORA, FECHAULTCONEXION, PROTOCOLO) "
                                "VALUES (:imei, :maq, :fecha, '00:00:00', :fecha2, :protocolo)"),
            {{QStringLiteral(":imei"), board(imei)},
             {QStringLiteral(":maq"), text(machine)},
             {QStringLiteral(":fecha"), kEmptyBoardDate},
             {QStringLiteral(":fecha2"), kEmptyBoardDate},
             {QStringLiteral(":protocolo"), text(protocolo)}});
}

// The board's errors, events and readings history are removed; its last-reading row stays.
void RemoteTelemetry::wipeBoardHistory(const QString &imei)
{
    const QVariantMap b{{QStringLiteral(":imei"), board(imei)}};
    execute(db_, QStringLiteral("DELETE FROM GPRS_CONTERRORES WHERE IMEI = :imei"), b);
    execute(db_, QStringLiteral("DELETE FROM GPRS_EVENTOS WHERE IMEI = :imei"), b);
    execute(db_, QStringLiteral("DELETE FROM GPRS_HISTOLECTURAS WHERE IMEI = :imei"), b);
}

void RemoteTelemetry::emptyBoard(const QString &imei, const QString &machine, const QString &protocolo, const QString &what)
{
    // All general and per-denomination counters are set to 0, together with the CAJON columns of
    // the five smallest denominations.
    QStringList zero{QStringLiteral("CONTENTRADA"), QStringLiteral("CONTSALIDA"), QStringLiteral("CONTENTRADAINI"),
                     QStringLiteral("CONTSALIDAINI"), QStringLiteral("TOTCAJON"), QStringLiteral("COBERTURA"),
                     QStringLiteral("PMANUAL"), QStringLiteral("CONTAPOSTADO")};
    for (const char *d : kDenominations) {
        zero << QStringLiteral("ENT") + QLatin1String(d) << QStringLiteral("PAGADAS") + QLatin1String(d);
    }
    for (const char *d : {"010", "020", "050", "1", "2"})
        zero << QStringLiteral("CAJON") + QLatin1String(d);
    QStringList sets;
    for (const QString &c : zero)
        sets << c + QStringLiteral(" = 0");
    sets << QStringLiteral("FECHA = :fecha") << QStringLiteral("FECHAULTCONEXION = :fecha2")
         << QStringLiteral("HORA = '00:00:00'") << QStringLiteral("HORAULTCONEXION = '00:00:00'")
         << QStringLiteral("VERSION = ''") << QStringLiteral("NUMSIM = ''")
         << QStringLiteral("CODMAQ = :maq") << QStringLiteral("PROTOCOLO = :protocolo");
    // One UPDATE on the board's row; an IMEI without a row changes nothing.
    SqlQuery q(db_, QStringLiteral("UPDATE GPRS_ULTLECTURA SET %1 WHERE IMEI = :imei").arg(sets.join(QStringLiteral(", "))));
    q.bind(QStringLiteral(":fecha"), kEmptyBoardDate)
        .bind(QStringLiteral(":fecha2"), kEmptyBoardDate)
        .bind(QStringLiteral(":maq"), text(machine))
        .bind(QStringLiteral(":protocolo"), text(protocolo))
        .bind(QStringLiteral(":imei"), board(imei))
        .exec(what);
}

// The identifier is normalized once and passed on. Machine and protocol are null strings, written
// as ''. The machine on this board is deleted first, then any machine no board names, then any
// client no machine is placed at; clients come last so those emptied by the machine deletes go
// too.
void RemoteTelemetry::releaseBoard(const QString &imei)
{
    const QString id = board(imei);
    wipeBoardHistory(id);
    emptyBoard(id, QString(), QString(), QStringLiteral("Liberar la placa %1").arg(id));
    execute(db_, QStringLiteral("DELETE FROM MAQUINAS WHERE IMEI = :imei"), {{QStringLiteral(":imei"), id}});
    execute(db_, QStringLiteral("DELETE FROM MAQUINAS WHERE CODIGO NOT IN (SELECT CODMAQ FROM GPRS_ULTLECTURA)"));
    execute(db_, QStringLiteral("DELETE FROM CLIENTES WHERE CODIGO NOT IN (SELECT LOCAL FROM MAQUINAS)"));
}

// Unlike releaseBoard, machines and clients are kept: the board's history is wiped and its row
// emptied under the new machine and protocol.
void RemoteTelemetry::assignBoard(const QString &imei, const QString &machine, const QString &protocolo)
{
    wipeBoardHistory(imei);
    emptyBoard(imei, machine, protocolo, QStringLiteral("Instalar la placa %1 en la máquina %2").arg(NormalizaImei(imei), machine));
}

// A board whose normalized identifier does not start with "RF" gets 'T' appended to a non-empty
// id, so "X" becomes "XT". RF boards, and any board with an empty id, keep the id as given.
QString RemoteTelemetry::protocoloOfKnownBoard(const QString &imei, const QString &id)
{
    if (!NormalizaImei(imei).startsWith(QLatin1String("RF")) && !id.isEmpty())
        return id + 'T';
    return id;
}

void RemoteTelemetry::updateBoard(const QString &imei, const QString &machine, const QString &protocolo)
{
    execute(db_, QStringLiteral("UPDATE GPRS_ULTLECTURA SET PROTOCOLO = :protocolo, CODMAQ = :maq WHERE IMEI = :imei"),
            {{QStringLiteral(":protocolo"), text(protocolo)},
             {QStringLiteral(":maq"), text(machine)},
             {QStringLiteral(":imei"), board(imei)}});
}

// Only the general, manual and bet counters are reset; the per-denomination counters keep their
// values.
void RemoteTelemetry::resetCounters(const QString &imei)
{
    execute(db_, QStringLiteral("UPDATE GPRS_ULTLECTURA SET CONTENTRADA = 0, CONTSALIDA = 0, PMANUAL = 0, CONTAPOSTADO = 0 "
                                "WHERE IMEI = :imei"),
            {{QStringLiteral(":imei"), board(imei)}});
}

// Returns true when the client was inserted, and false when an existing client got the new name.
bool RemoteTelemetry::writeClient(const QString &code, const QString &name)
{
    const bool exists = !scalar(db_, QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE CODIGO = :c"),
                                {{QStringLiteral(":c"), text(code)}}).isNull();
    if (exists) {
        execute(db_, QStringLiteral("UPDATE CLIENTES SET LOCAL = :n WHERE CODIGO = :c"),
                {{QStringLiteral(":n"), text(name)}, {QStringLiteral(":c"), text(code)}});
        return false;
    }
    execute(db_, QStringLiteral("INSERT INTO CLIENTES (CODIGO, LOCAL) VALUES (:c, :n)"),
            {{QStringLiteral(":c"), text(code)}, {QStringLiteral(":n"), text(name)}});
    return true;
}

bool RemoteTelemetry::machineExists(const QString &code)
{
    return !scalar(db_, QStringLiteral("SELECT CODIGO FROM MAQUINAS WHERE CODIGO = :c"), {{QStringLiteral(":c"), text(code)}}).isNull();
}

// Updates or inserts by code with the same binds, returning true only on insert; absent step and
// counter values are written as NULL.
bool RemoteTelemetry::writeMachine(const ServerMachine &m)
{
    const QVariantMap binds{{QStringLiteral(":codigo"), text(m.codigo)},
                            {QStringLiteral(":modelo"), text(m.modelo)},
                            {QStringLiteral(":pe"), optionalValue(m.pasoEnt1)},
                            {QStringLiteral(":ps"), optionalValue(m.pasoSal1)},
                            {QStringLiteral(":e1"), optionalValue(m.entrada1)},
                            {QStringLiteral(":s1"), optionalValue(m.salida1)},
                            {QStringLiteral(":local"), text(m.local)},
                            {QStringLiteral(":imei"), board(m.imei)},
                            {QStringLiteral(":sas"), text(m.tipoSas)}};
    const QString what = QStringLiteral("Máquina %1 en el servidor de telemetría").arg(m.codigo);
    if (machineExists(m.codigo)) {
        SqlQuery q(db_, QStringLiteral("UPDATE MAQUINAS SET MODELO = :modelo, PASOENT1 = :pe, PASOSAL1 = :ps, ENTRADA1 = :e1, "
                                       "SALIDA1 = :s1, LOCAL = :local, IMEI = :imei, TIPO_SAS = :sas WHERE CODIGO = :codigo"));
        q.bindAll(binds).exec(what);
        return false;
    }
    SqlQuery q(db_, QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI, TIPO_SAS) "
                                   "VALUES (:codigo, :modelo, :pe, :ps, :e1, :s1, :local, :imei, :sas)"));
    q.bindAll(binds).exec(what);
    return true;
}

// Delete then insert keeps one row per machine. Without a collection the row holds zeros and the
// moment `now`, with the time as HH:mm:ss text.
void RemoteTelemetry::replaceCollection(const QString &machine, const std::optional<ServerCollection> &c, const QDateTime &now)
{
    const QString what = QStringLiteral("Recaudación de la máquina %1 en el servidor de telemetría").arg(machine);
    execute(db_, QStringLiteral("DELETE FROM RECAUDA WHERE MAQUINA = :m"), {{QStringLiteral(":m"), text(machine)}});
    SqlQuery q(db_, QStringLiteral("INSERT INTO RECAUDA (MAQUINA, ENTRADA1, SALIDA1, FECHA, HORA, EURBRUTO, PREMIOS) "
                                   "VALUES (:m, :e, :s, :f, :h, :b, :p)"));
    q.bind(QStringLiteral(":m"), text(machine));
    if (c) {
        q.bind(QStringLiteral(":e"), optionalValue(c->entrada))
            .bind(QStringLiteral(":s"), optionalValue(c->salida))
            .bind(QStringLiteral(":f"), c->fecha.isValid() ? QVariant(c->fecha) : QVariant())
            .bind(QStringLiteral(":h"), c->hora.isValid() ? QVariant(c->hora) : QVariant())
            .bind(QStringLiteral(":b"), optionalValue(c->eurBruto))
            .bind(QStringLiteral(":p"), optionalValue(c->premios));
    } else {
        q.bind(QStringLiteral(":e"), 0).bind(QStringLiteral(":s"), 0)
            .bind(QStringLiteral(":f"), now.date())
            .bind(QStringLiteral(":h"), now.time().toString(QStringLiteral("HH:mm:ss")))
            .bind(QStringLiteral(":b"), 0).bind(QStringLiteral(":p"), 0);
    }
    q.exec(what);
}

// Matches the row by machine and leaves HORA as it is; a machine with no row changes nothing.
void RemoteTelemetry::updateCollection(const ServerCollection &c)
{
    SqlQuery q(db_, QStringLiteral("UPDATE RECAUDA SET ENTRADA1 = :e, SALIDA1 = :s, FECHA = :f, EURBRUTO = :b, PREMIOS = :p "
                                   "WHERE MAQUINA = :m"));
    q.bind(QStringLiteral(":e"), optionalValue(c.entrada))
        .bind(QStringLiteral(":s"), optionalValue(c.salida))
        .bind(QStringLiteral(":f"), c.fecha.isValid() ? QVariant(c.fecha) : QVariant())
        .bind(QStringLiteral(":b"), optionalValue(c.eurBruto))
        .bind(QStringLiteral(":p"), optionalValue(c.premios))
        .bind(QStringLiteral(":m"), text(c.maquina))
        .exec(QStringLiteral("Recaudación de la máquina %1 en el servidor de telemetría").arg(c.maquina));
}

void RemoteTelemetry::setTipoSas(const QString &imei, const QString &tipoSas)
{
    execute(db_, QStringLiteral("UPDATE MAQUINAS SET TIPO_SAS = :sas WHERE IMEI = :imei"),
            {{QStringLiteral(":sas"), text(tipoSas)}, {QStringLiteral(":imei"), board(imei)}});
}

// Returns false, and writes nothing, when the machine is not on the server.
bool RemoteTelemetry::moveMachine(const QString &machine, const QString &clientCode)
{
    if (!machineExists(machine))
        return false;
    execute(db_, QStringLiteral("UPDATE MAQUINAS SET LOCAL = :local WHERE CODIGO = :m"),
            {{QStringLiteral(":local"), text(clientCode)}, {QStringLiteral(":m"), text(machine)}});
    return true;
}

void RemoteTelemetry::insertNotification(const QString &dispositivo, const QDate &fecha, const QTime &hora,
                                         const QString &titulo, const QString &texto)
{
    execute(db_, QStringLiteral("INSERT INTO notificaciones (Dispositivo, Fecha, Hora, Titulo, Texto) VALUES (:d, :f, :h, :t, :x)"),
            {{QStringLiteral(":d"), text(dispositivo)},
             {QStringLiteral(":f"), fecha},
             {QStringLiteral(":h"), hora.toString(QStringLiteral("HH:mm:ss"))},
             {QStringLiteral(":t"), text(titulo)},
             {QStringLiteral(":x"), text(texto)}});
}

QString telemetryServerSchema()
{
    return QString::fromUtf8(kTelemetryServerSql);
}

// Lines are trimmed, and blank lines or lines starting with "--" are skipped. A statement ends at
// a line whose last character is ';', which is dropped, so a ';' inside a line does not split.
// "CREATE TABLE a (", "  x INT", ");" give "CREATE TABLE a (\nx INT\n)", and text after the last
// ';' is kept as a final statement.
QStringList sqlScriptStatements(const QString &script)
{
    QStringList out;
    QString current;
    const QStringList lines = script.split('\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        current += (current.isEmpty() ? QString() : QStringLiteral("\n")) + line;
        if (line.endsWith(';')) {
            current.chop(1);
            out << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out << current;
    return out;
}

QStringList telemetryServerStatements()
{
    return sqlScriptStatements(telemetryServerSchema());
}

// Statements run in script order and the first failure stops the run; the error carries the
// driver's text and the failing statement's first line.
void createTelemetryTables(Database &db)
{
    for (const QString &sql : telemetryServerStatements()) {
        QSqlQuery q(db.qt());
        if (!q.exec(sql))
            throw DbError(QStringLiteral("No se pudieron crear las tablas de telemetría: %1\n%2")
                              .arg(q.lastError().text(), sql.section('\n', 0, 0)));
    }
}

namespace {

// The expected columns in index order; historyIndexStatement compares the lists exactly, so the
// same columns in another order count as a different index.
const QStringList &historyIndexColumns()
{
    static const QStringList c{QStringLiteral("CODMAQ"), QStringLiteral("FECHA"), QStringLiteral("HORA"),
                               QStringLiteral("CONTENTRADA"), QStringLiteral("CONTSALIDA")};
    return c;
}

} // namespace

// Returns the ALTER TABLE that leaves kHistoryIndex on these columns, or an empty string when
// nothing is to be done. The first count finds any index on the table, and the answer is empty
// only when there is none and the table itself is absent. Otherwise a matching index gives an
// empty string, a missing one an ADD KEY, and one on other columns DROP KEY plus ADD KEY in a
// single statement.
QString historyIndexStatement(Database &server)
{
    // The server may store table names in lower case (lower_case_table_names).
    const QString where = QStringLiteral("FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                         "AND LOWER(TABLE_NAME) = 'gprs_histolecturas'");
    if (scalar(server, QStringLiteral("SELECT COUNT(*) ") + where).toInt() == 0
        && scalar(server, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                         "AND LOWER(TABLE_NAME) = 'gprs_histolecturas'")).toInt() == 0)
        return {};
    SqlQuery q(server, QStringLiteral("SELECT UPPER(COLUMN_NAME) ") + where + QStringLiteral(" AND INDEX_NAME = :i ORDER BY SEQ_IN_INDEX"));
    q.bind(QStringLiteral(":i"), QString::fromLatin1(kHistoryIndex)).exec(QStringLiteral("leyendo los índices del servidor de telemetría"));
    QStringList columns;
    // Column names come upper-cased and in SEQ_IN_INDEX order, matching historyIndexColumns.
    while (q.next())
        columns << q.value(0).toString();
    if (columns == historyIndexColumns())
        return {};
    const QString add = QStringLiteral("ADD KEY %1 (%2)").arg(QString::fromLatin1(kHistoryIndex), historyIndexColumns().join(QStringLiteral(", ")));
    return QStringLiteral("ALTER TABLE GPRS_HISTOLECTURAS ")
           + (columns.isEmpty() ? add : QStringLiteral("DROP KEY %1, ").arg(QString::fromLatin1(kHistoryIndex)) + add);
}

// Nothing is shown when the index is already right or the table is absent. After the user agrees,
// the statement runs off the UI thread while the caller waits, and a UserError is reported
// together with the statement for the administrator to run.
void offerHistoryIndex(const ServerAccess &server, const TelemetrySettings &settings, MessageBox &msg)
{
    const QString statement = server.read([](Database &db) { return historyIndexStatement(db); });
    if (statement.isEmpty())
        return;
    const QString told = QStringLiteral("El servidor de telemetría no tiene el índice %1 con los contadores: los listados por "
                                        "días y semanas pueden tardar más de lo permitido y fallar.\n\n"
                                        "La orden que lo pone es:\n%2;\n\n")
                             .arg(QString::fromLatin1(kHistoryIndex), statement);
    if (!msg.confirm(told + QStringLiteral("¿Desea que el programa la ejecute ahora? Con muchas lecturas tarda unos minutos.")))
        return;
    // A connection of its own, without the statements' read limit: the index is built on the
    // whole history.
    DbConfig config = settings.dbConfig();
    // The options are replaced as a whole, leaving only the connect timeout.
    config.options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(kConnectTimeoutSeconds);
    try {
        waitOffThread([&] {
            Database admin(QStringLiteral("ConexionIndiceTelemetria"), config);
            admin.open();
            execute(admin, statement);
        });
        msg.information(QStringLiteral("Se ha creado el índice %1 en el servidor de telemetría.").arg(QString::fromLatin1(kHistoryIndex)));
    } catch (const UserError &e) {
        QString why = e.message();
        // Any occurrence of the configured password in the error text is masked before it is
        // shown.
        if (!settings.password.isEmpty())
            why.replace(settings.password, QStringLiteral("****"));
        msg.warning(QStringLiteral("No se ha podido crear el índice: %1\n\nPida al administrador del servidor que ejecute:\n%2;")
                        .arg(why, statement));
    }
}

} // namespace ravelmon::telemetry
