/*
 * Renders the telemetry listings and compares each one with its expected text file. Against the
 * test server it also checks the keep-alive query and the collection-state rows. The keep-alive
 * query judges each board as on or off using the server's own clock, corrected by the board's
 * Restar offset. The collection-state rows compare a machine's latest reading with its last
 * collection, using the step values from the machine table. The printed collection-state document
 * is also checked for touching texts and for figures stored as text in its workbook.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/xlsx_dump.h"
#include "support/report_texts.h"
#include "support/test_env.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_reports.h"
#include "telemetry_server_fixture.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

TEST(ListingReports, ActivityListingPages)
{
    test::TestEnv env;
    ListingHeadings h;
    h.tit[0] = QStringLiteral("Máquina: 0001 CIRSA");
    h.tit[3] = QStringLiteral("Local: BAR UNO");
    h.tit[4] = QStringLiteral("Cliente: 00001 BAR UNO");
    // The second row has no connection date, type or coverage, so the expected page shows the
    // blanks.
    const std::vector<KeepRow> rows{
        {"0001", "123", "00001", "CIRSA", "BAR UNO", "13/12/2026 09:52:00", "ENCENDIDA", "G", "23"},
        {"0002", "RF0456", "00001", "FRANCO", "BAR UNO", "", "APAGADA", "", ""},
    };
    TFLisKeep listing(env.session(), rows, h);
    const auto doc = listing.render();
    test::expectMatchesFile(RAVELMON_EXPECTED("telemetry_activity_listing.txt"), doc->dump());
}

TEST(ListingReports, EventsListingPages)
{
    test::TestEnv env;
    ListingHeadings h;
    h.tit[0] = QStringLiteral("Máquina: 0001 CIRSA");
    h.tit[1] = QStringLiteral("Desde: 01/12/2026 08:00:00");
    h.tit[2] = QStringLiteral("Hasta: 02/12/2026 18:00:00");
    ListingData data;
    const struct {
        const char *fecha, *hora, *evento;
    } events[] = {{"2026-12-02", "18:00:00", "APAGADO"}, {"2026-12-02", "09:00:00", "ENCENDIDO"}, {"2026-12-01", "13:00:00", "APERTURA DEL PROGRAMA"}};
    // The events are given newest first as QDate and QTime values, as they come from the server.
    for (const auto &e : events)
        data.eventos.push_back({{QStringLiteral("CodMaq"), QStringLiteral("0001")},
                                {QStringLiteral("IMEI"), QStringLiteral("123")},
                                {QStringLiteral("Fecha"), QDate::fromString(QString::fromLatin1(e.fecha), Qt::ISODate)},
                                {QStringLiteral("Hora"), QTime::fromString(QString::fromLatin1(e.hora))},
                                {QStringLiteral("Evento"), QString::fromLatin1(e.evento)}});
    TFLisRemotoEventos listing(env.session(), data, h);
    const auto doc = listing.render();
    test::expectMatchesFile(RAVELMON_EXPECTED("telemetry_events_listing.txt"), doc->dump());
}

class TelemetryReportsTest : public test::TelemetryServerTest {};

TEST_F(TelemetryReportsTest, ActivityJudgedAgainstTheBoardsServerClock)
{
    test::TelemetryWorld w{env_.db()};
    w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
    w.client(QStringLiteral("00002"), QStringLiteral("ARCO"));
    struct Case {
        const char *machine;
        const char *client;
        const char *imei;
        // On and off are decided by minutes since the last connection minus Restar. 68 minutes ago
        // with Restar 60 counts as 8 and is on. 70 minus 60 is 10, which is off, like the plain
        // 10-minute case.
        int minutesAgo;     // by the server's own clock; < 0: no board row
        int restar;
        const char *estado;
    } cases[] = {
        {"0001", "00001", "000101", 8, 0, "ENCENDIDA"},
        {"0002", "00001", "102", 10, 0, "APAGADA"},
        {"0003", "00001", "103", 68, 60, "ENCENDIDA"},   // the board's clock runs an hour behind
        {"0004", "00001", "104", 70, 60, "APAGADA"},
        {"0005", "00002", "105", -1, 0, "APAGADA"},
    };
    for (const Case &c : cases) {
        w.machine(QString::fromLatin1(c.machine), QString::fromLatin1(c.client), QString::fromLatin1(c.imei));
        if (c.minutesAgo < 0)
            continue;
        // The server's NOW() produces the connection time, so the test does not depend on the
        // local clock. The board id is stored without leading zeros, so "000101" becomes 101.
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHAULTCONEXION, HORAULTCONEXION, TipoUltConexion, COBERTURA, Restar) "
                                  "SELECT :i, :m, DATE(t), TIME(t), 'GPRS', 23, :r FROM (SELECT NOW() - INTERVAL :ago MINUTE AS t) x"),
                   {{QStringLiteral(":i"), QString::number(QString::fromLatin1(c.imei).toInt())},
                    {QStringLiteral(":m"), QString::fromLatin1(c.machine)},
                    {QStringLiteral(":r"), c.restar},
                    {QStringLiteral(":ago"), c.minutesAgo}});
    }
    // Empty client and machine filters list every machine, including 0005, which has no board row.
    const auto rows = PreparaQueryKeepAlive(env_.session(), *server_, QString(), QString());
    ASSERT_EQ(rows.size(), std::size(cases));
    // By client name: ARCO first.
    EXPECT_EQ(rows[0].codigo, QStringLiteral("0005"));
    EXPECT_EQ(rows[0].fechaUltConexion, QString());
    EXPECT_EQ(rows[0].tipo, QString());
    for (const KeepRow &r : rows) {
        const Case &c = *std::find_if(std::begin(cases), std::end(cases), [&](const Case &k) { return r.codigo == QLatin1String(k.machine); });
        EXPECT_EQ(r.estado, QString::fromLatin1(c.estado)) << c.machine;
        if (c.minutesAgo >= 0) {
            // The stored connection type 'GPRS' is shown as "G".
            EXPECT_EQ(r.tipo, QStringLiteral("G")) << c.machine;
            EXPECT_EQ(r.cobertura, QStringLiteral("23")) << c.machine;
            // A length of 19 is a date and time with seconds.
            EXPECT_EQ(r.fechaUltConexion.size(), 19) << c.machine;
        }
    }
    // The filters narrow the machines.
    EXPECT_EQ(PreparaQueryKeepAlive(env_.session(), *server_, QStringLiteral("00001"), QStringLiteral("0003")).size(), 1u);
    EXPECT_EQ(PreparaQueryKeepAlive(env_.session(), *server_, QStringLiteral("00002"), QStringLiteral("0003")).size(), 0u);
}

} // namespace

namespace {

// Two clients, three machines: 0001 in alarm on 1 €, 0002 without alarm, 0003 in alarm on 50 €.
std::vector<HopperRow> hopperRows()
{
    auto row = [](const char *codigo, const char *local, const char *nLocal, double aviso1, double held1, double aviso50, double held50) {
        HopperRow r;
        r.codigo = QString::fromLatin1(codigo);
        r.local = QString::fromLatin1(local);
        r.nLocal = QString::fromLatin1(nLocal);
        r.modelo = QStringLiteral("CIRSA");
        r.impAviso[3] = Money::fromDouble(aviso1);
        r.hopAct[3] = Money::fromDouble(held1);
        r.impAviso[8] = Money::fromDouble(aviso50);
        r.hopAct[8] = Money::fromDouble(held50);
        // The same amount is set on the first slot of every machine.
        r.hopAct[0] = Money::fromDouble(1.5);
        return r;
    };
    return {row("0001", "00001", "BAR UNO", 150, 143, 0, 0), row("0002", "00001", "BAR UNO", 100, 143, 0, 0),
            row("0003", "00002", "CAFE DOS", 0, 0, 500, 450)};
}

TEST(ListingReports, HopperListingsPages)
{
    const struct {
        TFLisHoppers::Kind kind;
        const char *expected;
        int printed;
    } cases[] = {
        {TFLisHoppers::Hoppers, "telemetry_hoppers_listing.txt", 3},
        {TFLisHoppers::Alarmas, "telemetry_alarms_listing.txt", 2},
        {TFLisHoppers::Arqueo, "telemetry_cash_count_listing.txt", 3},
    };
    for (const auto &c : cases) {
        test::TestEnv env;
        const auto rows = hopperRows();
        // Client and machine filters are empty, and the alarm flag is set only for the alarm
        // listing.
        const ListingHeadings h = hopperHeadings(rows, QString(), QString(), c.kind == TFLisHoppers::Alarmas);
        TFLisHoppers listing(env.session(), c.kind, rows, h);
        // The alarm listing prints only 0001 and 0003. The other two kinds print all three
        // machines.
        EXPECT_EQ(listing.printed(), c.printed) << c.expected;
        test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QString::fromLatin1(c.expected),
                                listing.render()->dump());
    }
}

} // namespace

namespace {

class TelemetryCollectionStateTest : public test::TelemetryServerTest {};

TEST_F(TelemetryCollectionStateTest, LatestReadingBesideTheLastCollection)
{
    test::TelemetryWorld w{env_.db()};
    w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
    w.client(QStringLiteral("00002"), QStringLiteral("CAFE DOS"));
    w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("101"));
    w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("102"));
    w.machine(QStringLiteral("0003"), QStringLiteral("00002"), QStringLiteral("103"));
    // Step and exit step are 0.2 for every machine, and every machine's collection counters are
    // set to 1000 in and 400 out.
    execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Paso = 0.2, LibN3 = 0.2, Entrada1 = 1000, Salida1 = 400"));
    // 0001 collected at 1000/400; another collection of it at other counters is not the last.
    execute(env_.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, Entrada, Salida, EurBruto, Premios) VALUES "
                                      "('2026-12-01', '00001', '0001', '10:00:00', 1000, 400, 25, 60), "
                                      "('2026-11-01', '00001', '0001', '10:00:00', 900, 380, 99, 10)"));
    // 0001 moved 100 in and 50 out since; 0002's entry counter did not move; 0003 never read.
    serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) VALUES "
                              "('101', '0001', '2026-12-13', '09:30:00', 1100, 450), ('102', '0002', '2026-12-13', '09:31:00', 1000, 410)"));
    env_.addUser(QStringLiteral("ana"), 3);
    env_.login(QStringLiteral("ana"));
    TelemetryConnection conexion(env_.session(), QStringLiteral("ConexionMySQL"), true);
    conexion.ConectarTelemetria();
    ListingReports none;
    TelemetryListings hub(env_.session(), conexion, none);
    ListingData data;
    ASSERT_TRUE(hub.PreparaQueryLecturas(data));
    const auto rows = collectionStateRows(env_.session(), data);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].bruto, QStringLiteral("10,00"));   // 0,20 × 650 − 0,20 × 600
    EXPECT_EQ(rows[0].porc, QStringLiteral("50,00"));
    EXPECT_EQ(rows[0].rBruto, QStringLiteral("25,00"));
    // The entry counter of 0002 did not move, which gives 0,00.
    EXPECT_EQ(rows[1].porc, QStringLiteral("0,00"));
    EXPECT_EQ(rows[1].rBruto, QString());                 // no collection at its counters
    EXPECT_EQ(rows[2].bruto, QString());
    // Both filters are empty strings, as in the unfiltered keep-alive query.
    TFLisRemoto listing(env_.session(), rows, QString(), QString());
    const auto printed = listing.render();
    test::expectMatchesFile(RAVELMON_EXPECTED("telemetry_collection_state_listing.txt"), printed->dump());
    // Where the two blocks meet, "%" and "Fecha" (and their values) stay apart.
    EXPECT_EQ(test::touchingTexts(*printed), QStringList()) << test::touchingTexts(*printed).join(QStringLiteral(", ")).toStdString();
    // Its workbook holds the counters, amounts, dates and times as such, like every listing's;
    // only the codes and names are text.
    EXPECT_EQ(test::figuresAsText(*printed), QStringList());
    QStringList texts;
    // Text cells show up in the workbook dump as lines containing " str ". section keeps the
    // quoted value between the type and the last field.
    for (const QString &line : test::workbookDump(*printed).split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral(" str ")))
            texts << line.section(QLatin1Char(' '), 2, -2);
    // A counter (no leading zero, unlike a code), an amount, a date or a time left as text.
    const QRegularExpression figure(QStringLiteral("^'([1-9][0-9]*|[0-9.]*[,:/][0-9.,:/]*)'$"));
    EXPECT_EQ(texts.filter(figure), QStringList()) << texts.join(QLatin1Char('|')).toStdString();

    // Exits at a step of their own: 0,20 × (1100 − 1000) − 0,50 × (450 − 400).
    execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET LibN3 = 0.5 WHERE Codigo = '0001'"));
    ListingData again;
    // A fresh ListingData from the same hub picks up the new exit step: 0,20 × 100 − 0,50 × 50 =
    // 20 − 25.
    ASSERT_TRUE(hub.PreparaQueryLecturas(again));
    EXPECT_EQ(collectionStateRows(env_.session(), again)[0].bruto, QStringLiteral("-5,00"));
}

} // namespace
