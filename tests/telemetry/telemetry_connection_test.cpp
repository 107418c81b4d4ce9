/*
 * Checks the telemetry connection layer from the bottom up: board identifier normalisation, the
 * SQL helpers that build moments, board conditions and the server schema, the settings read from
 * the control record, and connection attempts in each style. The fixture writes the control record
 * with setControl or configure. Then readTelemetrySettings or
 * TelemetryConnection::ConectarTelemetria reads those settings back without opening anything. The
 * refused cases point at port 1 on loopback, where nothing listens, so each attempt fails at once.
 * Retry pauses go through an injected callback that only records the requested milliseconds, so
 * those tests never really wait.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/test_env.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"
#include "silent_relay.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;
using ravelmon::test::TestEnv;

namespace {

// Only a purely numeric string that fits a signed 32-bit int is reparsed, which drops leading
// zeros and keeps the sign; anything else comes back as it was. For example, "002147483647"
// becomes 2147483647, the int maximum, while "2147483648" overflows and is returned unchanged.
TEST(NormalizaImei, FormOfBoardIdentifiers)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"000123", "123"},                       // short numeric: leading zeros go
        {"123", "123"},
        {"0", "0"},
        {"RF000123", "RF000123"},                // RF boards keep theirs
        {"RF", "RF"},
        {"rf0012", "rf0012"},                    // not RF (case matters) and not a number
        {"356938035643809", "356938035643809"},  // 15 digits: beyond 32 bits, unchanged
        {"002147483647", "2147483647"},          // the largest that still counts as a number
        {"2147483648", "2147483648"},            // one more: unchanged
        {"-0042", "-42"},
        {"12A4", "12A4"},
        {"", ""},
    };
    // The input is streamed after the check so that a failing row names its own case.
    for (const auto &c : cases)
        EXPECT_EQ(NormalizaImei(QString::fromLatin1(c.in)).toStdString(), std::string(c.out)) << c.in;
}

TEST(TelemetrySql, MomentsArePaddedAndBoardListsAreBound)
{
    // Every field is zero-padded to two digits, and a null QTime prints as midnight rather than as
    // an empty time.
    EXPECT_EQ(momentText(QDate(2026, 3, 4), QTime(9, 5, 7)).toStdString(), "2026-03-04 09:05:07");
    EXPECT_EQ(momentText(QDate(2026, 3, 4), QTime()).toStdString(), "2026-03-04 00:00:00");

    // With no boards the condition is always false, so a query filtered by it returns no rows
    // instead of every row.
    const SqlCondition none = boardCondition({});
    EXPECT_EQ(none.text.toStdString(), "(1=2)");
    EXPECT_TRUE(none.binds.isEmpty());

    // Each board becomes its own OR'd named parameter. The values are normalised ("000123" binds
    // as "123"), and the quote stays inside a bound value instead of entering the SQL text.
    const SqlCondition two = boardCondition({QStringLiteral("000123"), QStringLiteral("RF0'1")}, QStringLiteral("Lec.IMEI"));
    EXPECT_EQ(two.text.toStdString(), "(1=2 OR Lec.IMEI = :imei0 OR Lec.IMEI = :imei1)");
    EXPECT_EQ(two.binds.value(QStringLiteral(":imei0")).toString().toStdString(), "123");
    EXPECT_EQ(two.binds.value(QStringLiteral(":imei1")).toString().toStdString(), "RF0'1");
}

TEST(TelemetrySql, ProtocolOfABoardThatStaysOnItsMachine)
{
    // Non-RF boards get "T" appended to the machine's protocol, RF boards keep it as given, and an
    // empty protocol gives an empty result.
    EXPECT_EQ(RemoteTelemetry::protocoloOfKnownBoard(QStringLiteral("000123"), QStringLiteral("82")).toStdString(), "82T");
    EXPECT_EQ(RemoteTelemetry::protocoloOfKnownBoard(QStringLiteral("RF000123"), QStringLiteral("82")).toStdString(), "82");
    EXPECT_EQ(RemoteTelemetry::protocoloOfKnownBoard(QStringLiteral("000123"), QString()).toStdString(), "");
}

// Every statement must arrive with its comments stripped and without its terminating semicolon,
// ready to run one at a time.
TEST(TelemetrySql, SchemaScriptSplitsIntoItsStatements)
{
    const QStringList statements = telemetryServerStatements();
    QStringList tables;
    for (const QString &s : statements) {
        EXPECT_FALSE(s.contains(QLatin1String("--"))) << s.toStdString();
        EXPECT_FALSE(s.endsWith(';')) << s.toStdString();
        // The sixth space-separated word of "CREATE TABLE IF NOT EXISTS name ..." is the table
        // name, so section(' ', 5, 5) collects the tables in script order.
        if (s.startsWith(QLatin1String("CREATE TABLE IF NOT EXISTS ")))
            tables << s.section(' ', 5, 5);
    }
    EXPECT_EQ(tables.join(',').toStdString(),
              "GPRS_ULTLECTURA,GPRS_HISTOLECTURAS,GPRS_EVENTOS,GPRS_CONTERRORES,JUGADAS,MAQUINAS,CLIENTES,RECAUDA,notificaciones");
}

// Settings come from the control record when a connection is configured; nothing is opened.
class TelemetrySettingsTest : public ::testing::Test {
protected:
    // Sends one UPDATE per field, with no WHERE clause, so every row of the control table changes.
    // The field name is spliced into the SQL text, and only the value is bound.
    void setControl(const QVariantMap &fields)
    {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            execute(env_.db(), QStringLiteral("UPDATE Perundal SET %1 = :v").arg(it.key()), {{QStringLiteral(":v"), it.value()}});
    }
    // The local and the remote host get the same address, so the connection reaches it whichever
    // host the settings choose.
    void configure(const QString &host, int port, const QString &password = QStringLiteral("s3creto-Ñ"))
    {
        setControl({{QStringLiteral("BDTelemetria"), QStringLiteral("telemetria")},
                    {QStringLiteral("DirBDTelemetria"), host},
                    {QStringLiteral("DirIntBDTelemetria"), host},
                    {QStringLiteral("UserBDTelemetria"), QStringLiteral("ravelmon")},
                    {QStringLiteral("PassBDTelemetria"), password},
                    {QStringLiteral("PuertoBDTelemetria"), port}});
    }
    // Creates an empty database file in the session's data folder. Its presence alone makes
    // ByDataFolder choose the local host.
    void makeDataLocal()
    {
        ASSERT_TRUE(QDir().mkpath(env_.session().paths().dataDir()));
        QFile f(env_.session().paths().dataDir() + QStringLiteral("/Ravelmon.sqlite"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    TestEnv env_;
    // Collects the milliseconds that each retry pause asks for, in call order.
    std::vector<int> pauses_;
};

TEST_F(TelemetrySettingsTest, HostFollowsWhereTheDataLive)
{
    // The database name is written with surrounding spaces so the read can be seen to trim them.
    setControl({{QStringLiteral("BDTelemetria"), QStringLiteral(" telemetria ")},
                {QStringLiteral("DirBDTelemetria"), QStringLiteral("192.168.1.10")},
                {QStringLiteral("DirIntBDTelemetria"), QStringLiteral("telemetria.example.net")},
                {QStringLiteral("UserBDTelemetria"), QStringLiteral("ravelmon")},
                {QStringLiteral("PassBDTelemetria"), QStringLiteral("x")},
                {QStringLiteral("PuertoBDTelemetria"), 3307}});
    Session &s = env_.session();

    // With no local data file, ByDataFolder takes the remote host field, while Local always takes
    // the local one.
    TelemetrySettings remote = readTelemetrySettings(s, TelemetryHost::ByDataFolder);
    EXPECT_EQ(remote.host.toStdString(), "telemetria.example.net");
    EXPECT_EQ(remote.database.toStdString(), "telemetria");
    EXPECT_EQ(remote.port, 3307);
    EXPECT_EQ(readTelemetrySettings(s, TelemetryHost::Local).host.toStdString(), "192.168.1.10");

    makeDataLocal();
    EXPECT_EQ(readTelemetrySettings(s, TelemetryHost::ByDataFolder).host.toStdString(), "192.168.1.10");
    EXPECT_EQ(readTelemetrySettings(s, TelemetryHost::Local).host.toStdString(), "192.168.1.10");

    // A window configures again when shown and sees what was saved meanwhile.
    TelemetryConnection c(s);
    c.ConectarTelemetria();
    setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("10.0.0.5")}});
    c.ConectarTelemetria();
    EXPECT_EQ(c.settings().host.toStdString(), "10.0.0.5");
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.attempts(), 0);
}

TEST_F(TelemetrySettingsTest, EmptyPortMeansDefaultButTransientReadsRefuseIt)
{
    configure(QStringLiteral("127.0.0.1"), 3306);
    // A null port reads as 0 with portEmpty set. transient refuses it with a UserError instead of
    // connecting to the driver's default port.
    setControl({{QStringLiteral("PuertoBDTelemetria"), QVariant()}});
    const TelemetrySettings s = readTelemetrySettings(env_.session());
    EXPECT_EQ(s.port, 0);
    EXPECT_TRUE(s.portEmpty);
    EXPECT_THROW(TelemetryConnection::transient(env_.session()), UserError);
}

// Without a database name the connection is unconfigured. Every style then gives up before trying:
// no attempts and no pauses. The throwing calls raise DbError, and the retrying factory returns
// nullptr.
TEST_F(TelemetrySettingsTest, WithoutADatabaseNameNothingConnects)
{
    configure(QStringLiteral("127.0.0.1"), 1);
    setControl({{QStringLiteral("BDTelemetria"), QString()}});
    TelemetryConnection c(env_.session());
    c.ConectarTelemetria();
    c.setPause([this](int ms) { pauses_.push_back(ms); });
    EXPECT_FALSE(c.configured());
    EXPECT_FALSE(c.ConectarConReintentos());
    EXPECT_EQ(c.attempts(), 0);
    EXPECT_TRUE(pauses_.empty());
    EXPECT_THROW(c.open(), DbError);
    EXPECT_EQ(TelemetryConnection::transientWithRetries(env_.session(), [](int) {}), nullptr);
    EXPECT_THROW(TelemetryConnection::transient(env_.session()), DbError);
}

// The third constructor argument makes this a listing connection. A level-2 user is refused with a
// message before any attempt is made.
TEST_F(TelemetrySettingsTest, ListingsNeedLevelThreeBeforeAnyConnection)
{
    configure(QStringLiteral("127.0.0.1"), 1);
    env_.addUser(QStringLiteral("ana"), 2);
    env_.login(QStringLiteral("ana"));
    TelemetryConnection c(env_.session(), QStringLiteral("ConexionMySQL"), true);
    c.ConectarTelemetria();
    EXPECT_FALSE(c.listingOpen());
    EXPECT_EQ(c.attempts(), 0);
    EXPECT_EQ(env_.msg().texts().join('|').toStdString(), "Usuario no autorizado para este proceso");
}

// Port 1 on loopback: nobody listens, the attempt is refused at once.
TEST_F(TelemetrySettingsTest, RefusedConnectionsInEachStyle)
{
    // The password carries a non-ASCII character, so it can be checked that it does not leak into
    // the error text in any encoding.
    const QString password = QStringLiteral("s3creto-Ñ");
    configure(QStringLiteral("127.0.0.1"), 1, password);
    env_.addUser(QStringLiteral("ana"), 3);
    env_.login(QStringLiteral("ana"));

    {   // listing: two attempts, then the warning; the connection ends closed
        // A listing connection tries twice, then shows the uppercase warning and stays closed.
        TelemetryConnection c(env_.session(), QStringLiteral("ConexionMySQL"), true);
        c.ConectarTelemetria();
        EXPECT_FALSE(c.listingOpen());
        EXPECT_EQ(c.attempts(), 2);
        EXPECT_FALSE(c.isOpen());
        EXPECT_EQ(env_.msg().last().toStdString(), "NO SE HA PODIDO CONECTAR CON EL SERVIDOR");
    }
    {   // retried: three attempts, a pause between them
        // A plain connection tries three times, with one pause of 2000 ms between each pair of
        // attempts.
        TelemetryConnection c(env_.session());
        c.ConectarTelemetria();
        c.setPause([this](int ms) { pauses_.push_back(ms); });
        EXPECT_FALSE(c.ConectarConReintentos());
        EXPECT_EQ(c.attempts(), 3);
        EXPECT_EQ(pauses_, (std::vector<int>{2000, 2000}));
    }
    {   // refresh and quiet open ignore the failure
        // quietOpen reports failure by its return value, and refresh swallows it; neither throws.
        TelemetryConnection c(env_.session());
        EXPECT_FALSE(c.quietOpen());
        c.refresh();
        EXPECT_FALSE(c.isOpen());
    }
    pauses_.clear();
    // The factory variant pauses 1000 ms between its attempts and returns nullptr when every
    // attempt is refused.
    EXPECT_EQ(TelemetryConnection::transientWithRetries(env_.session(), [this](int ms) { pauses_.push_back(ms); }), nullptr);
    EXPECT_EQ(pauses_, (std::vector<int>{1000, 1000}));

    // transient: the failure is the caller's error, in Spanish, without the password
    try {
        TelemetryConnection::transient(env_.session());
        ADD_FAILURE() << "connected to a closed port";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se ha podido conectar con el servidor de telemetría")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:1"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(password)) << e.message().toStdString();
    }
}

// A window's keep-alive timer with the server gone: every tick shows the failure and the
// timer goes on.
TEST_F(TelemetrySettingsTest, KeepAliveTimerShowsAFailedReconnection)
{
    configure(QStringLiteral("127.0.0.1"), 1);
    TelemetryConnection c(env_.session(), QStringLiteral("ConexionMySQL"), true);
    c.ConectarTelemetria();
    {
        QObject window;
        QTimer *timer = c.startKeepAlive(&window, 0);
        EXPECT_EQ(timer->parent(), &window);
        for (int i = 0; i < 200 && env_.msg().shown().size() < 2; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(timer->isActive());
    }
    ASSERT_GE(env_.msg().shown().size(), 2u);
    EXPECT_EQ(env_.msg().shown()[0].kind, MsgKind::Error);
    EXPECT_TRUE(env_.msg().shown()[0].text.startsWith(QStringLiteral("No se ha podido conectar con el servidor de telemetría")))
        << env_.msg().shown()[0].text.toStdString();
    EXPECT_FALSE(c.isOpen());
}

// A server that accepts the connection and never answers: the connect timeout ends the
// attempt instead of the operating system's much longer one. The bound only tells a hang
// from a failure.
TEST_F(TelemetrySettingsTest, SilentServerFailsInsteadOfHanging)
{
    // The relay accepts the TCP connection but never answers, so only the driver's timeout can end
    // the attempt.
    test::SilentRelay silent;
    configure(QStringLiteral("127.0.0.1"), silent.port());
    TelemetryConnection c(env_.session());
    c.ConectarTelemetria();
    // The timeouts travel as the driver's connect, read and write option strings inside the
    // database configuration.
    const QString options = c.settings().dbConfig().options;
    EXPECT_TRUE(options.contains(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(kConnectTimeoutSeconds))) << options.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(kReadWriteTimeoutSeconds))) << options.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(kReadWriteTimeoutSeconds))) << options.toStdString();
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(c.open(), DbError);
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_FALSE(c.isOpen());
}

// The pause between attempts keeps the window's events going.
TEST_F(TelemetrySettingsTest, RetriesKeepTheWindowAnswering)
{
    configure(QStringLiteral("127.0.0.1"), 1);
    TelemetryConnection c(env_.session());
    c.ConectarTelemetria();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    EXPECT_FALSE(c.ConectarConReintentos(2, 300));
    EXPECT_GE(ticks, 5) << "the window's timers stood still while waiting to retry";
}

} // namespace
