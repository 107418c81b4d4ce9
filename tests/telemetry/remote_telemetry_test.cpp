/*
 * Runs the telemetry code against a live test server provided by TelemetryServerTest. It covers
 * RemoteTelemetry's reads and writes of board, machine, client and collection rows, and the ways
 * TelemetryConnection opens, retries and recovers. It also covers the wording of its failures and
 * whether the shipped schema accepts the listing statements. Rows are put straight on the server
 * with serverExec and read back with serverScalar, so each check sees what the program left there.
 * setControl changes the session's control settings to give a wrong password, a missing database
 * or a relay that stops answering.
 */
#include <QElapsedTimer>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "silent_relay.h"
#include "telemetry_server_fixture.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;
using ravelmon::test::TelemetryServerTest;

namespace {

// Turns a server value into a std::string so EXPECT_EQ can print it when a check fails.
std::string text(const QVariant &v) { return v.toString().toStdString(); }

// Adds to the fixture a way to write history readings with counters that tell them apart, and a
// way to count one board's rows in a table.
class RemoteTelemetryTest : public TelemetryServerTest {
protected:
    // A history reading whose counters tell it apart: entry = n, exit = n / 2, ENTd = n + i.
    void addReading(const QString &imei, const QString &machine, const QString &fecha, const QString &hora, qlonglong n)
    {
        // Placeholders are :c0, :c1… in column order: the first six are fixed here and the rest
        // follow the denomination pairs.
        QStringList cols{QStringLiteral("IMEI"), QStringLiteral("CODMAQ"), QStringLiteral("FECHA"), QStringLiteral("HORA"),
                         QStringLiteral("CONTENTRADA"), QStringLiteral("CONTSALIDA")};
        QVariantMap b{{QStringLiteral(":c0"), imei}, {QStringLiteral(":c1"), machine}, {QStringLiteral(":c2"), fecha},
                      {QStringLiteral(":c3"), hora}, {QStringLiteral(":c4"), n}, {QStringLiteral(":c5"), n / 2}};
        for (int i = 0; i < 9; ++i) {
            cols << QStringLiteral("ENT") + QLatin1String(kDenominations[i]) << QStringLiteral("PAGADAS") + QLatin1String(kDenominations[i]);
            // After a pair is appended, cols.size() − 2 and − 1 are the ENT and PAGADAS positions,
            // so placeholder numbers stay aligned with the columns. For i = 0 the list holds eight
            // names and the pair binds :c6 and :c7.
            b.insert(QStringLiteral(":c%1").arg(cols.size() - 2), n + i);
            b.insert(QStringLiteral(":c%1").arg(cols.size() - 1), n - i);
        }
        QStringList names;
        for (int i = 0; i < cols.size(); ++i)
            names << QStringLiteral(":c%1").arg(i);
        // Only the table and column names are joined into the text; every value still goes through
        // a bound placeholder.
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (%1) VALUES (%2)").arg(cols.join(','), names.join(',')), b);
    }
    // The table name is pasted into the text and only the IMEI is bound, so callers here pass
    // fixed table names.
    int count(const QString &table, const QString &imei)
    {
        return serverScalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IMEI = :i").arg(table), {{QStringLiteral(":i"), imei}}).toInt();
    }
};

TEST_F(RemoteTelemetryTest, LastReadingAtOrBeforeACollectionMoment)
{
    // The readings of 0001 lie one second either side of 10:00:00 on 13/12, with one late on the
    // day before and one the day after. Each case can then tell an inclusive bound from a strict
    // one and cross a day boundary.
    addReading(QStringLiteral("123"), QStringLiteral("0001"), QStringLiteral("2026-12-12"), QStringLiteral("23:59:59"), 100);
    addReading(QStringLiteral("123"), QStringLiteral("0001"), QStringLiteral("2026-12-13"), QStringLiteral("09:05:00"), 200);
    addReading(QStringLiteral("123"), QStringLiteral("0001"), QStringLiteral("2026-12-13"), QStringLiteral("10:00:00"), 300);
    addReading(QStringLiteral("123"), QStringLiteral("0001"), QStringLiteral("2026-12-13"), QStringLiteral("10:00:01"), 400);
    addReading(QStringLiteral("123"), QStringLiteral("0001"), QStringLiteral("2026-12-14"), QStringLiteral("08:00:00"), 500);
    // Another machine's readings are never taken, however close.
    addReading(QStringLiteral("456"), QStringLiteral("0002"), QStringLiteral("2026-12-13"), QStringLiteral("09:59:00"), 999);

    auto conn = TelemetryConnection::transient(env_.session());
    RemoteTelemetry remote(conn->db());

    struct Case {
        QDate date;
        QTime time;
        qlonglong expected;   // 0: no reading
    } cases[] = {
        {QDate(2026, 12, 13), QTime(10, 0, 0), 300},    // a reading exactly at the moment counts
        {QDate(2026, 12, 13), QTime(9, 59, 59), 200},   // 09:05 before 09:59 (a 9:59 unpadded would take 10:00)
        {QDate(2026, 12, 13), QTime(9, 4, 59), 100},    // the day before
        {QDate(2026, 12, 13), QTime(), 100},            // no hour: the start of the day
        {QDate(2026, 12, 20), QTime(0, 0, 0), 500},     // a later day: the last one there is
        {QDate(2026, 12, 12), QTime(23, 59, 58), 0},    // before the first reading: none
    };
    // Each moment is labelled through momentText, so a failing case names its date and hour.
    for (const auto &c : cases) {
        const auto r = remote.lastReadingAtOrBefore(QStringLiteral("0001"), c.date, c.time);
        const std::string label = momentText(c.date, c.time).toStdString();
        if (c.expected == 0) {
            EXPECT_FALSE(r.has_value()) << label;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << label;
        EXPECT_EQ(r->contEntrada, c.expected) << label;
    }

    // At 09:30 the 09:05 reading (n = 200) is taken, and every field is checked against what
    // addReading wrote: exit 200 / 2 = 100, ENTd 200 + i and PAGADASd 200 − i.
    const auto r = remote.lastReadingAtOrBefore(QStringLiteral("0001"), QDate(2026, 12, 13), QTime(9, 30));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->imei.toStdString(), "123");
    EXPECT_EQ(r->codMaq.toStdString(), "0001");
    EXPECT_EQ(r->fecha, QDate(2026, 12, 13));
    EXPECT_EQ(r->hora, QTime(9, 5, 0));
    EXPECT_EQ(r->contSalida, 100);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(r->ent[i], 200 + i) << kDenominations[i];
        EXPECT_EQ(r->pagadas[i], 200 - i) << kDenominations[i];
    }
}

TEST_F(RemoteTelemetryTest, CodesAndNamesWithQuotesAndBackslashesStayValues)
{
    // The code holds a single quote and a backslash, the characters that break a statement made by
    // joining text.
    const QString odd = QStringLiteral("0'\\1");
    addReading(QStringLiteral("777"), odd, QStringLiteral("2026-12-13"), QStringLiteral("08:00:00"), 70);
    addReading(QStringLiteral("778"), QStringLiteral("0001"), QStringLiteral("2026-12-13"), QStringLiteral("08:00:00"), 80);

    auto conn = TelemetryConnection::transient(env_.session());
    RemoteTelemetry remote(conn->db());
    // The odd code finds its own reading (70), not 0001's reading (80) at the same moment.
    const auto r = remote.lastReadingAtOrBefore(odd, QDate(2026, 12, 13), QTime(9, 0));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->contEntrada, 70);
    // A code that would widen a joined-up statement finds nothing.
    EXPECT_FALSE(remote.lastReadingAtOrBefore(QStringLiteral("x' OR '1'='1"), QDate(2026, 12, 13), QTime(9, 0)).has_value());

    const QString name = QStringLiteral("BAR O'NEIL \\ \"EL RINCÓN\"");
    // The first write of a client returns true. The second returns false but still replaces LOCAL,
    // and the table keeps one row.
    EXPECT_TRUE(remote.writeClient(odd, name));
    EXPECT_FALSE(remote.writeClient(odd, name + QStringLiteral(" II")));
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT LOCAL FROM CLIENTES WHERE CODIGO = :c"), {{QStringLiteral(":c"), odd}})),
              (name + QStringLiteral(" II")).toStdString());
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);

    // The notification text, with the same quotes and backslash, must come back exactly as it was
    // given.
    remote.insertNotification(QStringLiteral("007"), QDate(2026, 12, 13), QTime(10, 0), QStringLiteral("RAVELMON - AVERÍA"),
                              QStringLiteral("LOCAL: ") + name);
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT Texto FROM notificaciones WHERE Dispositivo = '007'"))),
              (QStringLiteral("LOCAL: ") + name).toStdString());
}

TEST_F(RemoteTelemetryTest, RefusedLoginEndsWithASpanishMessageWithoutThePassword)
{
    const QString wrong = QStringLiteral("clave-equivocada-123");
    // The control record's password is replaced with a wrong one before connecting.
    setControl({{QStringLiteral("PassBDTelemetria"), wrong}});
    try {
        TelemetryConnection::transient(env_.session());
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const DbError &e) {
        const std::string m = e.message().toStdString();
        // The message must give the reason in Spanish and contain neither the wrong password nor
        // the fixture's real one.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se ha podido conectar con el servidor de telemetría"))) << m;
        EXPECT_TRUE(e.message().contains(QStringLiteral("El servidor no ha aceptado el usuario o la contraseña."))) << m;
        EXPECT_FALSE(e.message().contains(wrong)) << m;
        EXPECT_FALSE(e.message().contains(password_)) << m;
    }

    // The machine window's style: three attempts, then its own words.
    TelemetryConnection c(env_.session());
    c.ConectarTelemetria();
    std::vector<int> pauses;
    // The pause is replaced, so the retries record their waits instead of sleeping.
    c.setPause([&](int ms) { pauses.push_back(ms); });
    EXPECT_FALSE(c.ConectarConReintentos());
    // Three attempts are made before giving up, and the last error also leaves the password out.
    EXPECT_EQ(c.attempts(), 3);
    EXPECT_FALSE(c.lastError().contains(wrong));

    // Mended settings are read when the next operation configures.
    pointControlRecordAtServer();
    c.ConectarTelemetria();
    EXPECT_TRUE(c.ConectarConReintentos());
}

TEST_F(RemoteTelemetryTest, UnknownDatabaseIsAConnectionFailure)
{
    // The name is the fixture's database name with a prefix added, so it names a database the
    // server does not have.
    setControl({{QStringLiteral("BDTelemetria"), QStringLiteral("no_existe_%1").arg(dbName_)}});
    try {
        TelemetryConnection::transient(env_.session());
        ADD_FAILURE() << "connected to a database that is not there";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("No existe la base de datos indicada en el servidor."))) << e.message().toStdString();
    }
}

// A server that stops answering in the middle of the work: the statement fails after the
// read timeout, in Spanish, instead of holding the window for minutes.
TEST_F(RemoteTelemetryTest, ServerThatStopsAnsweringFailsTheStatement)
{
    // The relay forwards traffic to the fixture's server until it is silenced. The control record
    // sends the telemetry connection through it by host and port.
    test::SilentRelay relay(port_);
    setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("DirIntBDTelemetria"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("PuertoBDTelemetria"), relay.port()}});
    auto c = TelemetryConnection::transient(env_.session());
    // A first statement shows that the relay passes traffic, so the later failure comes only from
    // the silence.
    EXPECT_EQ(scalar(c->db(), QStringLiteral("SELECT 1")).toInt(), 1);
    relay.silence();
    QElapsedTimer t;
    t.start();
    try {
        scalar(c->db(), QStringLiteral("SELECT COUNT(*) FROM GPRS_EVENTOS"));
        ADD_FAILURE() << "a statement to a silent server came back";
    } catch (const ServerUnreachable &e) {
        // The failure is a ServerUnreachable whose Spanish timeout message does not repeat the
        // statement's text.
        EXPECT_TRUE(e.message().contains(QStringLiteral("El servidor de base de datos no ha respondido a tiempo")))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("SELECT"))) << e.message().toStdString();
    }
    EXPECT_LT(t.elapsed(), 60000);
}

TEST_F(RemoteTelemetryTest, StylesThatConnect)
{
    // A user is added and logged in, so the connection is opened under that session.
    env_.addUser(QStringLiteral("ana"), 3);
    env_.login(QStringLiteral("ana"));

    TelemetryConnection listing(env_.session(), QStringLiteral("ConexionMySQL"), true);
    // quietOpen and listingOpen both succeed on the listing connection, and no message box is
    // shown.
    EXPECT_TRUE(listing.quietOpen());
    EXPECT_TRUE(listing.listingOpen());
    EXPECT_TRUE(listing.isOpen());
    EXPECT_TRUE(env_.msg().shown().empty());
    // A listing connection only reads.
    EXPECT_THROW(execute(listing.db(), QStringLiteral("DELETE FROM GPRS_EVENTOS")), DbError);

    // A closed connection opens itself for the next statement.
    listing.close();
    // GPRS_ULTLECTURA is empty in this test, so 0 is the count that proves the reopened connection
    // answered.
    EXPECT_EQ(scalar(listing.db(), QStringLiteral("SELECT COUNT(*) FROM GPRS_ULTLECTURA")).toInt(), 0);

    // The pause callback does nothing, so any retries run without waiting.
    auto notice = TelemetryConnection::transientWithRetries(env_.session(), [](int) {});
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isOpen());
}

TEST_F(RemoteTelemetryTest, KeepAliveReconnectsADroppedConnection)
{
    TelemetryConnection c(env_.session(), QStringLiteral("ConexionMySQL"), true);
    c.ConectarTelemetria();
    // The server's id for this session is read so the admin connection can KILL it and drop the
    // connection under the client.
    const qlonglong id = scalar(c.db(), QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
    adminExec(QStringLiteral("KILL %1").arg(id));

    // keepAlive finds the session gone and opens a new one, which gets a different id.
    c.keepAlive();
    EXPECT_TRUE(c.isOpen());
    EXPECT_NE(scalar(c.db(), QStringLiteral("SELECT CONNECTION_ID()")).toLongLong(), id);
    // The new session is set up like the first: still read-only.
    EXPECT_THROW(execute(c.db(), QStringLiteral("DELETE FROM GPRS_EVENTOS")), DbError);

    // A server that cannot be reached: the tick throws and leaves the connection closed.
    TelemetrySettings s = c.settings();
    s.port = 1;
    c.configure(s);
    EXPECT_THROW(c.keepAlive(), DbError);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(RemoteTelemetryTest, ServerClockAsTheBoardSeesIt)
{
    // Restar 90 on board 123's row sets the offset that HoraServidorTelemetria applies to the
    // server's clock.
    serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, Restar) VALUES ('123', '0001', 90)"));
    auto conn = TelemetryConnection::transient(env_.session());
    RemoteTelemetry remote(conn->db());

    // Date and time are read in two statements. Those reads and the clock query may fall a few
    // seconds apart, hence the 5-second slack below.
    const QDateTime now(serverScalar(QStringLiteral("SELECT CURDATE()")).toDate(), serverScalar(QStringLiteral("SELECT CURTIME()")).toTime());
    // The board is named 000123 and still finds the row stored as 123.
    const auto clock = remote.HoraServidorTelemetria(QStringLiteral("000123"));
    ASSERT_TRUE(clock.has_value());
    // 90 minutes behind the server; the seconds between the two reads are all the slack.
    EXPECT_LE(std::abs(clock->secsTo(now.addSecs(-90 * 60))), 5) << clock->toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(remote.serverClockOfAnyBoard().has_value());
    // A board with no row gives no clock.
    EXPECT_FALSE(remote.HoraServidorTelemetria(QStringLiteral("999")).has_value());
}

// The machine save's board statements, in the order the save runs them.
TEST_F(RemoteTelemetryTest, BoardsRegisteredMovedReleasedAndReset)
{
    auto conn = TelemetryConnection::transient(env_.session());
    RemoteTelemetry remote(conn->db());

    // Before registering, the board has no machine. Afterwards 123, 0123 and 000123 all reach the
    // same row, stored without the leading zeros.
    EXPECT_FALSE(remote.boardMachine(QStringLiteral("000123")).has_value());
    remote.registerBoard(QStringLiteral("000123"), QStringLiteral("0001"), QStringLiteral("82"));
    ASSERT_TRUE(remote.boardMachine(QStringLiteral("123")).has_value());
    EXPECT_EQ(remote.boardMachine(QStringLiteral("0123"))->toStdString(), "0001");
    // A new row gets the fixed start date 2013-01-31 and the protocol it was given.
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT CONCAT(FECHA,' ',HORA,' ',FECHAULTCONEXION,' ',PROTOCOLO) FROM GPRS_ULTLECTURA"))),
              "2013-01-31 00:00:00 2013-01-31 82");

    // The board reports; another board reports too.
    serverExec(QStringLiteral("UPDATE GPRS_ULTLECTURA SET CONTENTRADA = 50, CONTSALIDA = 20, ENT1 = 7, PAGADAS2 = 3, PMANUAL = 4, "
                              "CONTAPOSTADO = 9, VERSION = 'v2', NUMSIM = '600', COBERTURA = 21, CAJON1 = 5, TOTCAJON = 5"));
    // Board 456 gets the same event, error row and history as 123, so the later clean-up of 123
    // can be seen to spare it.
    for (const QString &imei : {QStringLiteral("123"), QStringLiteral("456")}) {
        serverExec(QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, CodMaq, Fecha, Hora, Evento) VALUES (:i, '0001', '2026-12-13', '08:00:00', 'ENCENDIDO')"),
                   {{QStringLiteral(":i"), imei}});
        serverExec(QStringLiteral("INSERT INTO GPRS_CONTERRORES (IMEI) VALUES (:i)"), {{QStringLiteral(":i"), imei}});
        addReading(imei, QStringLiteral("0001"), QStringLiteral("2026-12-13"), QStringLiteral("08:00:00"), 50);
    }

    // latestReading reads GPRS_ULTLECTURA, not the history. ENT1 there is 7, while the history row
    // written with n = 50 holds 53 for ENT1.
    const auto latest = remote.latestReading(QStringLiteral("000123"));
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->contEntrada, 50);
    EXPECT_EQ(latest->ent[3], 7);        // ENT1
    EXPECT_EQ(latest->pagadas[4], 3);    // PAGADAS2
    ASSERT_TRUE(remote.latestReadingOfMachine(QStringLiteral("0001")).has_value());

    // resetCounters zeroes CONTENTRADA, CONTSALIDA, PMANUAL and CONTAPOSTADO but leaves per-coin
    // counters such as ENT1 at 7.
    remote.resetCounters(QStringLiteral("000123"));
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT CONCAT_WS(',', CONTENTRADA, CONTSALIDA, PMANUAL, CONTAPOSTADO, ENT1) FROM GPRS_ULTLECTURA"))),
              "0,0,0,0,7");

    // For this board protocoloOfKnownBoard turns 82 into 82T, and updateBoard stores that.
    remote.updateBoard(QStringLiteral("000123"), QStringLiteral("0001"),
                       RemoteTelemetry::protocoloOfKnownBoard(QStringLiteral("000123"), QStringLiteral("82")));
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT PROTOCOLO FROM GPRS_ULTLECTURA WHERE IMEI = '123'"))), "82T");

    // Moved to machine 0002: its history goes, its row starts again on the new machine.
    remote.assignBoard(QStringLiteral("000123"), QStringLiteral("0002"), QStringLiteral("82"));
    // Only board 123's rows are deleted: 456 keeps its history and its event.
    EXPECT_EQ(count(QStringLiteral("GPRS_EVENTOS"), QStringLiteral("123")), 0);
    EXPECT_EQ(count(QStringLiteral("GPRS_CONTERRORES"), QStringLiteral("123")), 0);
    EXPECT_EQ(count(QStringLiteral("GPRS_HISTOLECTURAS"), QStringLiteral("123")), 0);
    EXPECT_EQ(count(QStringLiteral("GPRS_HISTOLECTURAS"), QStringLiteral("456")), 1);
    EXPECT_EQ(count(QStringLiteral("GPRS_EVENTOS"), QStringLiteral("456")), 1);
    // The row starts again with the new machine and protocol, dates back to 2013-01-31 at
    // 00:00:00, every counter 0, and VERSION and NUMSIM empty.
    EXPECT_EQ(text(serverScalar(QStringLiteral(
                  "SELECT CONCAT_WS(',', CODMAQ, PROTOCOLO, FECHA, HORA, FECHAULTCONEXION, HORAULTCONEXION, CONTENTRADA, "
                  "ENT1, PAGADAS2, CAJON1, TOTCAJON, PMANUAL, CONTAPOSTADO, COBERTURA, VERSION, NUMSIM) FROM GPRS_ULTLECTURA WHERE IMEI = '123'"))),
              "0002,82,2013-01-31,00:00:00,2013-01-31,00:00:00,0,0,0,0,0,0,0,0,,");

    // Server copies for machine 0002 at client 00010, and a machine of another client.
    ServerMachine m{QStringLiteral("0002"), QStringLiteral("CIRSA MEGA"), 0.2, 0.2, 1000, 800, QStringLiteral("00010"),
                    QStringLiteral("000123"), QStringLiteral("3")};
    // Both first writes return true, and the machine row takes the board code without its leading
    // zeros.
    EXPECT_TRUE(remote.writeClient(QStringLiteral("00010"), QStringLiteral("BAR PEPE")));
    EXPECT_TRUE(remote.writeMachine(m));
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT IMEI FROM MAQUINAS WHERE CODIGO = '0002'"))), "123");
    // Machine 0003 with board 456 is the one the release must leave in place, together with its
    // client 00020.
    remote.registerBoard(QStringLiteral("456"), QStringLiteral("0003"), QStringLiteral("5"));
    remote.writeClient(QStringLiteral("00020"), QStringLiteral("CAFE LUZ"));
    remote.writeMachine({QStringLiteral("0003"), QStringLiteral("X"), 0.1, 0.1, 1, 1, QStringLiteral("00020"), QStringLiteral("456")});

    // Released: the row is emptied, the machine and its now machine-less client go.
    remote.releaseBoard(QStringLiteral("000123"));
    // The brackets show CODMAQ and PROTOCOLO as empty strings rather than NULL, since MySQL's
    // CONCAT of a NULL gives NULL.
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT CONCAT('[', CODMAQ, '][', PROTOCOLO, ']') FROM GPRS_ULTLECTURA WHERE IMEI = '123'"))),
              "[][]");
    EXPECT_FALSE(remote.machineExists(QStringLiteral("0002")));
    EXPECT_TRUE(remote.machineExists(QStringLiteral("0003")));
    // Client 00020 stays because machine 0003 still points at it.
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT GROUP_CONCAT(CODIGO) FROM CLIENTES"))), "00020");
}

TEST_F(RemoteTelemetryTest, ServerCopiesOfMachineAndLastCollection)
{
    auto conn = TelemetryConnection::transient(env_.session());
    RemoteTelemetry remote(conn->db());
    remote.registerBoard(QStringLiteral("123"), QStringLiteral("0001"), QStringLiteral("82"));

    // Steps or counters left empty are refused and nothing is written.
    ServerMachine m{QStringLiteral("0001"), QStringLiteral("MODELO"), std::nullopt, 0.2, 10, 5, QStringLiteral("00010"), QStringLiteral("123")};
    EXPECT_THROW(remote.writeMachine(m), DbError);
    EXPECT_FALSE(remote.machineExists(QStringLiteral("0001")));
    m.pasoEnt1 = 0.2;
    EXPECT_TRUE(remote.writeMachine(m));
    m.salida1.reset();
    EXPECT_THROW(remote.writeMachine(m), DbError);
    m.salida1 = 6;
    m.modelo = QStringLiteral("MODELO 2");
    // With the row already there, writeMachine returns false and updates it. The model and exit
    // counter change, and TIPO_SAS, not given in this ServerMachine, reads 2.
    EXPECT_FALSE(remote.writeMachine(m));
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT CONCAT_WS(',', MODELO, PASOENT1, SALIDA1, TIPO_SAS) FROM MAQUINAS"))),
              "MODELO 2,0.2000,6,2");

    // setTipoSas takes the board code, here with one leading zero, and reaches the row of board
    // 123.
    remote.setTipoSas(QStringLiteral("0123"), QStringLiteral("4"));
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT TIPO_SAS FROM MAQUINAS"))), "4");

    // No collection at this client: a zero collection dated now.
    const QDateTime now(QDate(2026, 12, 13), QTime(9, 7, 5));
    remote.replaceCollection(QStringLiteral("0001"), std::nullopt, now);
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT CONCAT_WS(',', ENTRADA1, SALIDA1, FECHA, HORA, EURBRUTO, PREMIOS) FROM RECAUDA"))),
              "0,0,2026-12-13,09:07:05,0.0000,0");
    ServerCollection c{QStringLiteral("0001"), 1500, 900, QDate(2026, 12, 1), QTime(18, 30), 123.45, 72};
    remote.replaceCollection(QStringLiteral("0001"), c, now);
    // Replacing the zero row with a real collection still leaves a single row in RECAUDA.
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT COUNT(*) FROM RECAUDA")).toInt(), 1);

    // An update leaves the hour; an empty gross is refused.
    c.fecha = QDate(2026, 12, 10);
    c.hora = QTime(7, 0);
    c.eurBruto = 200;
    remote.updateCollection(c);
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT CONCAT_WS(',', ENTRADA1, FECHA, HORA, EURBRUTO) FROM RECAUDA"))),
              "1500,2026-12-10,18:30:00,200.0000");
    c.eurBruto.reset();
    EXPECT_THROW(remote.updateCollection(c), DbError);

    // Installed elsewhere: the server machine follows, when the server has it.
    EXPECT_TRUE(remote.moveMachine(QStringLiteral("0001"), QStringLiteral("99999")));
    EXPECT_EQ(text(serverScalar(QStringLiteral("SELECT LOCAL FROM MAQUINAS"))), "99999");
    EXPECT_FALSE(remote.moveMachine(QStringLiteral("0009"), QStringLiteral("99999")));
}

// The statements the telemetry listings and windows run, as they write them (joins without
// every column qualified, table names in several spellings, grouping by day), must run on
// the shipped schema.
TEST_F(RemoteTelemetryTest, SchemaServesTheListingStatements)
{
    // One reading, one machine and one last-reading row give the joins something to match, though
    // only running without error is checked.
    addReading(QStringLiteral("123"), QStringLiteral("0001"), QStringLiteral("2026-12-13"), QStringLiteral("08:00:00"), 10);
    serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                              "VALUES ('0001', 'M', 0.2, 0.2, 0, 0, '00010', '123')"));
    serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ) VALUES ('123', '0001')"));

    // One value for each placeholder used anywhere below. Each statement binds only the keys its
    // text contains, since binding a name the statement lacks could fail.
    const QVariantMap b{{QStringLiteral(":imei"), QStringLiteral("123")},
                        {QStringLiteral(":maq"), QStringLiteral("0001")},
                        {QStringLiteral(":local"), QStringLiteral("00010")},
                        {QStringLiteral(":desde"), QStringLiteral("2026-12-01")},
                        {QStringLiteral(":hasta"), QStringLiteral("2026-12-31")},
                        {QStringLiteral(":momento"), QStringLiteral("2026-12-13 09:00:00")}};
    const char *statements[] = {
        "Select * From GPRS_ULTLECTURA As Lec Where 1=2 OR (IMEI = :imei) Order by CODMAQ",
        "Select * From GPRS_HISTOLECTURAS As Lec Where (1=2 OR (IMEI = :imei)) and CONCAT(Fecha,' ',Hora) <= :momento "
        "Order by Fecha Desc, Hora Desc limit 1",
        "Select * From GPRS_EVENTOS As Eventos Where (1=2 OR (IMEI = :imei)) and Fecha >= :desde and CONCAT(Fecha,' ',Hora) > :momento "
        "Order by Fecha DESC, Hora DESC, CodMaq ",
        "Select FechaUltConexion, HoraUltConexion, TipoUltConexion, Cobertura, CURDATE() AS FSistema, CURTIME() as HSistema, Restar "
        "from GPRS_ULTLECTURA where IMEI = :imei",
        "Select ENT010, ENT020, ENT050, ENT1, ENT2, ENT5, ENT10, ENT20, ENT50, PAGADAS010, PAGADAS020,PAGADAS050,PAGADAS1,PAGADAS2,"
        "PAGADAS5,PAGADAS10,PAGADAS20,PAGADAS50 from GPRS_ULTLECTURA where CODMAQ = :maq",
        "Select CODMAQ, IMEI, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, FEnvioCont, HEnvioCont from GPRS_ULTLECTURA "
        "WHERE 1=1 AND (1=2 OR CODMAQ = :maq ) order by CODMAQ",
        "select Codigo, Modelo, imei from maquinas where not maquinas.imei is null and maquinas.imei<>'' and Local = :local and Codigo = :maq",
        "SELECT Fecha, hora, Evento FROM gprs_eventos where IMEI = :imei and fecha = :desde and (evento='ENCENDIDO' or evento='APAGADO' "
        "or evento='CIERRE DEL PROGRAMA') order by fecha asc, hora asc",
        "SELECT Fecha, hora, ContEntrada FROM gprs_histolecturas where IMEI = :imei and fecha = :desde order by fecha asc, hora asc",
        "SELECT Fecha, hora, Evento FROM gprs_eventos LEFT JOIN  MAQUINAS on gprs_eventos.imei=Maquinas.imei WHERE fecha = :desde "
        "and (evento='APERTURA DEL PROGRAMA' or evento='CIERRE DEL PROGRAMA') and Maquinas.local = :local group by fecha, hora "
        "order by fecha asc, hora asc",
        "Select * from gprs_ultlectura where Imei = :imei",
        "select gprs_ultlectura.imei as imei, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, CONTENTRADA, CONTSALIDA, PASOENT1, PASOSAL1 "
        "from gprs_ultlectura left join maquinas on maquinas.imei=gprs_ultlectura.imei where 1=1 and maquinas.Codigo = :maq",
        "select codmaq, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, PASOENT1, PASOSAL1, "
        "ifNull((Select ContEntrada from gprs_histolecturas where IMEI=gprs_ultlectura.imei and Fecha < :hasta order by fecha desc, hora desc limit 1) ,0) as ContEntrada "
        "from gprs_ultlectura LEFT JOIN maquinas on maquinas.imei=gprs_ultlectura.imei where 1=1",
        "SELECT codmaq, max(contentrada) as EntradaAnt, max(contsalida) as SalidaAnt FROM gprs_histolecturas as histo "
        "left join maquinas as maq on histo.codmaq=maq.codigo WHERE fecha < :hasta and Maq.Local = :local group by codmaq",
        "select CodMaq, Fecha, MAX(CONTENTRADA) as EntradaAct, REPLACE(ifNull(maquinas.PASOENT1 ,0),'.',',') as PasoEnt, "
        "MAX(CONTSALIDA) as SalidaAct, REPLACE(ifNull(maquinas.PASOSAL1 ,0),'.',',') as PasoSal from gprs_histolecturas "
        "left join maquinas on gprs_histolecturas.IMEI=maquinas.IMEI where 1=1 and maquinas.Local = :local "
        "and gprs_histolecturas.fecha >= :desde and gprs_histolecturas.Fecha <= :hasta GROUP by CodMaq ,fecha order by CodMaq, fecha",
        "SELECT codmaq, max(contentrada) as EntradaAct, max(contsalida) as SalidaAct, fecha, Hour(hora) as Hora, PASOENT1, PASOSAL1, "
        "Maq.Modelo, MAQ.IMEI FROM gprs_histolecturas as histo left join maquinas as maq on histo.codmaq=maq.codigo "
        "WHERE fecha >= :desde and fecha <= :hasta group by codmaq, fecha ORDER BY CODMAQ, FECHA",
        "Select CODMAQ, CONTENTRADA, CONTSALIDA, FECHA, HORA, COBERTURA, FECHAULTCONEXION, HORAULTCONEXION, FENVIOCONT, HENVIOCONT "
        "from GPRS_ULTLECTURA where (1=0 or CODMAQ = :maq) ORDER BY CODMAQ",
        "Select CURDATE() as FSistema, CURTIME() as HSistema, restar from GPRS_ULTLECTURA",
        "Select CONTENTRADA, CONTSALIDA, HORA from GPRS_HISTOLECTURAS where CODMAQ = :maq and FECHA = :desde and Hora >= '08:00:00' "
        "and Hora <= '08:59:59' order by HORA DESC limit 1",
        "Select CODMAQ, FECHA, substring(HORA, 1, 2) as H, SUM(TOTJUGADAS) from JUGADAS where CODMAQ = :maq group by FECHA, substring(HORA, 1, 2)",
        " Select current_timestamp ",
    };
    auto conn = TelemetryConnection::transient(env_.session());
    // A failing statement is reported and the loop goes on, so one run lists every statement the
    // schema cannot serve.
    for (const char *sql : statements) {
        const QString s = QString::fromUtf8(sql);
        QVariantMap used;
        for (auto it = b.begin(); it != b.end(); ++it)
            if (s.contains(it.key()))
                used.insert(it.key(), it.value());
        try {
            // The listing statements run through a prepared SqlQuery, the way a listing reads.
            SqlQuery q(conn->db(), s);
            q.bindAll(used).exec();
        } catch (const DbError &e) {
            ADD_FAILURE() << sql << "\n" << e.message().toStdString();
        }
    }

    // And the statements that keep the server copies, spelt the other way round.
    const char *writes[] = {
        "Delete FROM maquinas WHERE codigo not in (select codmaq from gprs_ultlectura)",
        "Delete FROM clientes WHERE codigo not in (select local from maquinas)",
        "Update MAQUINAS set LOCAL = :local WHERE CODIGO = :maq",
        "update Maquinas set Tipo_SAS = 3 where IMEI = :imei",
    };
    // The writes go through execute, with the same rule of binding only the placeholders present.
    for (const char *sql : writes) {
        const QString s = QString::fromUtf8(sql);
        QVariantMap used;
        for (auto it = b.begin(); it != b.end(); ++it)
            if (s.contains(it.key()))
                used.insert(it.key(), it.value());
        try {
            execute(conn->db(), s, used);
        } catch (const DbError &e) {
            ADD_FAILURE() << sql << "\n" << e.message().toStdString();
        }
    }
}

} // namespace

namespace {

// A server set up before the history index carried the counters: the program finds it when it
// connects, says which statement sets it and, when the user agrees, runs it.
TEST_F(RemoteTelemetryTest, AnOldHistoryIndexIsToldWithItsStatementAndSetOnConfirmation)
{
    // A newly made server already has the index with the counters, so no statement is offered.
    EXPECT_EQ(historyIndexStatement(*server_), QString());
    // Rebuilding the index on CODMAQ, FECHA and HORA alone sets up the older layout.
    serverExec(QStringLiteral("ALTER TABLE GPRS_HISTOLECTURAS DROP KEY ix_histo_codmaq, ADD KEY ix_histo_codmaq (CODMAQ, FECHA, HORA)"));
    const QString statement = historyIndexStatement(*server_);
    EXPECT_EQ(statement, QStringLiteral("ALTER TABLE GPRS_HISTOLECTURAS DROP KEY ix_histo_codmaq, "
                                        "ADD KEY ix_histo_codmaq (CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA)"));
    // With the index gone altogether, the statement only adds it, with no DROP KEY.
    serverExec(QStringLiteral("ALTER TABLE GPRS_HISTOLECTURAS DROP KEY ix_histo_codmaq"));
    EXPECT_EQ(historyIndexStatement(*server_),
              QStringLiteral("ALTER TABLE GPRS_HISTOLECTURAS ADD KEY ix_histo_codmaq (CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA)"));

    TelemetryConnection c(env_.session());
    c.ConectarTelemetria();
    // Declined: told with the statement, nothing changed.
    env_.msg().answer(MsgResult::No);
    offerHistoryIndex(c.db(), c.settings(), env_.msg());
    ASSERT_EQ(env_.msg().shown().size(), 1u);
    EXPECT_TRUE(env_.msg().last().contains(QStringLiteral("ADD KEY ix_histo_codmaq"))) << env_.msg().last().toStdString();
    EXPECT_NE(historyIndexStatement(*server_), QString());
    // Accepted: the program sets it.
    env_.msg().answer(MsgResult::Yes);
    offerHistoryIndex(c.db(), c.settings(), env_.msg());
    EXPECT_EQ(historyIndexStatement(*server_), QString()) << env_.msg().last().toStdString();
    // The message after the statement has run must not show the server password.
    EXPECT_FALSE(env_.msg().last().contains(password_));
    // Right now: nothing more is said.
    const auto told = env_.msg().shown().size();
    offerHistoryIndex(c.db(), c.settings(), env_.msg());
    EXPECT_EQ(env_.msg().shown().size(), told);
}

} // namespace
