/*
 * Tests TelemetryListings, which turns a listing choice into the data and headings handed to a
 * report. The local cases check which period controls each listing type enables, what each type
 * clears, and how a machine's check day and its collections fill the period. The server cases
 * check the exact-second bounds of readings and events, the client and machine filters, and the
 * message and outcome for each refusal. They also check the headings passed to each report. The
 * usual path is: build a listing-style TelemetryConnection, call ConectarTelemetria, construct the
 * hub with the report table, call RTipoClick, edit choice(), then call PreparaQueryLecturas or
 * run.
 */
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_listings.h"
#include "telemetry_server_fixture.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;
using ravelmon::test::TelemetryWorld;
using ravelmon::test::TestEnv;

namespace {

// Two consecutive days that bound every period used below.
const QDate kDay1(2026, 12, 1);
const QDate kDay2(2026, 12, 2);

// A listing table where every type has a report that records what it was handed.
struct Recorder {
    ListingReports reports;
    int runs = 0;
    ListingHeadings headings;
    ListingData data;
    // When set to false, the builder reports finding nothing, which makes run end with NoData.
    bool answer = true;
    Recorder()
    {
        for (auto &b : reports.builders)
            b = [this](ListingJob &job) {
                ++runs;
                headings = job.headings;
                data = job.data;
                return answer;
            };
    }
};

// Each row gives, for one listing type, the expected enabled state of the period, last-collection
// box, Desde, Hasta and alarms-only controls. It also says whether clicking the type keeps the
// client and the dates.
TEST(ListingSelection, EnablingByType)
{
    struct Case {
        int tipo;
        bool periodo, ultRec, desde, hasta, alarmas;
        bool keepsClient, keepsDates;
    } cases[] = {
        {EstadoRecaudacion, false, false, false, false, false, true, false},
        {EstadoMaquina, true, true, false, true, false, false, true},   // "Desde" comes from the last check
        {EventosMaquina, true, false, true, true, false, false, true},
        {HopperConf, false, false, false, false, true, false, false},
        {EstadoActividad, false, false, false, false, false, false, false},
        {ArqueoActual, true, false, false, false, false, false, true},
    };
    TestEnv env;
    TelemetryConnection conexion(env.session(), QStringLiteral("ConexionMySQL"), true);
    ListingReports none;
    for (const Case &c : cases) {
        TelemetryListings hub(env.session(), conexion, none);
        ListingChoice &ch = hub.choice();
        ch.cliente = QStringLiteral("00001");
        ch.desdeFecha = kDay1;
        ch.hastaFecha = kDay2;
        // The times are cleared before the click so the test can see which types reset them.
        ch.desdeHora = ch.hastaHora = QTime();
        hub.RTipoClick(c.tipo);
        const PeriodControls &k = hub.controls();
        EXPECT_EQ(k.periodo, c.periodo) << c.tipo;
        EXPECT_EQ(k.ultRecaudacion, c.ultRec) << c.tipo;
        EXPECT_EQ(k.desde, c.desde) << c.tipo;
        EXPECT_EQ(k.hasta, c.hasta) << c.tipo;
        EXPECT_EQ(k.soloAlarmasVisible, c.alarmas) << c.tipo;
        EXPECT_EQ(ch.cliente.isEmpty(), !c.keepsClient) << c.tipo;
        EXPECT_EQ(ch.desdeFecha.isValid(), c.keepsDates) << c.tipo;
        // Types that drop the dates also reset the times to the full day, 00:00:00 to 23:59:59.
        if (!c.keepsDates) {
            EXPECT_EQ(ch.desdeHora, QTime(0, 0, 0)) << c.tipo;
            EXPECT_EQ(ch.hastaHora, QTime(23, 59, 59)) << c.tipo;
        }
        // No type is available here because the empty report table has no builder for any type.
        EXPECT_FALSE(hub.typeAvailable(c.tipo)) << c.tipo;
    }

    // Type 1 with the box cleared: "Desde" is typed.
    TelemetryListings hub(env.session(), conexion, none);
    // For EstadoMaquina, clearing the last-collection box lets Desde be typed, and ticking it
    // hands Desde back to the chosen collection.
    hub.RTipoClick(EstadoMaquina);
    hub.cbUltRecaudacionClick(false);
    EXPECT_TRUE(hub.controls().desde);
    hub.cbUltRecaudacionClick(true);
    EXPECT_FALSE(hub.controls().desde);
}

TEST(ListingSelection, PeriodFromTheLastCheckAndTheLastCollections)
{
    // TestEnv runs on a fixed clock, so "now" in the expected Hasta is predictable.
    TestEnv env;   // now: 13/12/2026 10:00
    TelemetryWorld w{env.db()};
    w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("123"), QStringLiteral("CIRSA"), kDay1);
    w.collection(QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 11, 20), QTime(9, 0));
    // This collection belongs to another client on the check day. Its later time shows that the
    // earliest collection of that day wins, whatever the client.
    w.collection(QStringLiteral("0001"), QStringLiteral("00002"), kDay1, QTime(10, 0));
    w.collection(QStringLiteral("0001"), QStringLiteral("00001"), kDay1, QTime(8, 30));
    w.collection(QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 12, 5), QTime(12, 0));
    w.collection(QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 12, 10), QTime(7, 15, 5));
    TelemetryConnection conexion(env.session(), QStringLiteral("ConexionMySQL"), true);
    ListingReports none;
    TelemetryListings hub(env.session(), conexion, none);

    // Not type 1: the machine leaves the period alone.
    hub.RTipoClick(EventosMaquina);
    hub.setMaquina(QStringLiteral("0001"));
    EXPECT_FALSE(hub.choice().desdeFecha.isValid());

    // Type 1: the earliest collection of the check day, up to now.
    hub.RTipoClick(EstadoMaquina);
    EXPECT_EQ(hub.choice().desdeFecha, kDay1);
    EXPECT_EQ(hub.choice().desdeHora, QTime(8, 30));
    EXPECT_EQ(hub.choice().hastaFecha, QDate(2026, 12, 13));
    EXPECT_EQ(hub.choice().hastaHora, QTime(10, 0));

    // The list runs newest first, formatted day/month/year with seconds. It includes the other
    // client's collection but not the one dated before the check day.
    const QStringList last = hub.lastCollections();
    EXPECT_EQ(last, (QStringList{QStringLiteral("10/12/2026 07:15:05"), QStringLiteral("05/12/2026 12:00:00"),
                                 QStringLiteral("01/12/2026 10:00:00"), QStringLiteral("01/12/2026 08:30:00")}));
    // The chosen text is parsed back into the Desde date and time.
    hub.chooseLastCollection(last.at(1));
    EXPECT_EQ(hub.choice().desdeFecha, QDate(2026, 12, 5));
    EXPECT_EQ(hub.choice().desdeHora, QTime(12, 0));

    // A machine without collections on its check day keeps what was there.
    w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("124"), QStringLiteral("CIRSA"), kDay2);
    hub.setMaquina(QStringLiteral("0002"));
    EXPECT_EQ(hub.choice().desdeFecha, QDate(2026, 12, 5));
}

// ------------------------------------------------------------------ on the test server

class TelemetryListingsTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        // The base class skips the test when no test server is reachable, so nothing is seeded
        // then.
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.addUser(QStringLiteral("ana"), 3);
        env_.login(QStringLiteral("ana"));
        TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.client(QStringLiteral("00002"), QStringLiteral("BAR DOS"));
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("000123"), QStringLiteral("CIRSA"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("RF0456"), QStringLiteral("FRANCO"));
        w.machine(QStringLiteral("0003"), QStringLiteral("00002"), QStringLiteral("789"), QStringLiteral("CIRSA"));
        // The empty board makes 0004 a machine without a board, which the filters must leave out.
        w.machine(QStringLiteral("0004"), QStringLiteral("00002"), QStringLiteral(""), QStringLiteral("CIRSA"));
        // Readings and events of board 123 around the period 01/12 08:00:00 - 02/12 18:00:00.
        const struct {
            QDate d;
            QTime t;
            int entrada;
        } moments[] = {{kDay1, QTime(7, 59, 59), 1}, {kDay1, QTime(8, 0, 0), 2}, {kDay1, QTime(8, 0, 1), 3},
                       {kDay2, QTime(18, 0, 0), 4},  {kDay2, QTime(18, 0, 1), 5}};
        for (const auto &m : moments) {
            const QVariantMap b{{QStringLiteral(":d"), m.d.toString(Qt::ISODate)},
                                {QStringLiteral(":t"), m.t.toString(QStringLiteral("HH:mm:ss"))},
                                {QStringLiteral(":e"), m.entrada}};
            serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA) VALUES ('123', '0001', :d, :t, :e)"), b);
            // Each moment gets both a reading and an event, "E" followed by the moment's number,
            // so a single index identifies both.
            serverExec(QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, CodMaq, Fecha, Hora, Evento) VALUES ('123', '0001', :d, :t, CONCAT('E', :e))"), b);
        }
        // Latest-reading rows exist only for boards 123 and RF0456. Board 789 has none.
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA) VALUES "
                                  "('123', '0001', '2026-12-02', '18:00:01', 5), ('RF0456', '0002', '2026-12-02', '10:00:00', 7)"));
    }

    // Builds one listing connection lazily and configures it as a window does on showing. It is
    // then shared by every hub within a test.
    TelemetryConnection &conexion()
    {
        if (!conexion_) {
            conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"), true);
            conexion_->ConectarTelemetria();   // as the window does when shown
        }
        return *conexion_;
    }

    std::unique_ptr<TelemetryConnection> conexion_;
};

TEST_F(TelemetryListingsTest, PeriodBoundsAtTheExactSecond)
{
    struct Case {
        QTime desde, hasta;    // invalid: the time field was emptied
        int start;             // CONTENTRADA of the start reading, 0 for none
        int last;              // CONTENTRADA of the period's last reading
        QStringList events;
    } cases[] = {
        // At "Desde" is the start, outside the period; at "Hasta" is inside.
        {QTime(8, 0, 0), QTime(18, 0, 0), 2, 4, {QStringLiteral("E4"), QStringLiteral("E3")}},
        // Emptied times read 00:00:00 and 23:59:59.
        {QTime(), QTime(), 0, 5, {QStringLiteral("E5"), QStringLiteral("E4"), QStringLiteral("E3"), QStringLiteral("E2"), QStringLiteral("E1")}},
    };
    // Both types run with the last-collection box cleared, so the typed Desde is used instead of a
    // collection.
    for (const Case &c : cases) {
        for (int tipo : {EstadoMaquina, EventosMaquina}) {
            Recorder rec;
            TelemetryListings hub(env_.session(), conexion(), rec.reports);
            hub.RTipoClick(tipo);
            hub.cbUltRecaudacionClick(false);
            ListingChoice &ch = hub.choice();
            ch.maquina = QStringLiteral("0001");
            ch.desdeFecha = kDay1;
            ch.hastaFecha = kDay2;
            ch.desdeHora = c.desde;
            ch.hastaHora = c.hasta;
            ListingData data;
            ASSERT_TRUE(hub.PreparaQueryLecturas(data));
            // Returns the entry counter of the first row, or 0 when the query found nothing.
            const auto entrada = [](const std::vector<QVariantMap> &rows) {
                return rows.empty() ? 0 : rows.front().value(QStringLiteral("CONTENTRADA")).toInt();
            };
            // The start reading is the latest at or before Desde. At 08:00:00 that is reading 2,
            // not reading 1 at 07:59:59. At midnight no reading precedes it, giving 0. The last
            // reading is the latest at or before Hasta, which is 4 at 18:00:00 and 5 at 23:59:59.
            EXPECT_EQ(entrada(data.lecturas), c.start) << tipo;
            EXPECT_EQ(entrada(data.ultLecturaDesde), c.start) << tipo;
            EXPECT_EQ(entrada(data.ultLectura), c.last) << tipo;
            QStringList events;
            for (const QVariantMap &e : data.eventos)
                events << e.value(QStringLiteral("Evento")).toString();
            // Events are fetched only for EventosMaquina and run newest first, after Desde up to
            // and including Hasta. With Desde at 08:00:00, E2 falls out and E4 and E3 remain.
            EXPECT_EQ(events, tipo == EventosMaquina ? c.events : QStringList()) << tipo;
        }
    }
}

TEST_F(TelemetryListingsTest, MachineListByClientAndMachine)
{
    struct Case {
        const char *cliente;
        const char *maquina;
        QStringList machines;
        QStringList boards;      // as the server names them
    } cases[] = {
        {"", "", {"0001", "0002", "0003"}, {"123", "RF0456", "789"}},   // 0004 has no board
        {"00001", "", {"0001", "0002"}, {"123", "RF0456"}},
        {"00001", "0002", {"0002"}, {"RF0456"}},
        {"00002", "0001", {}, {}},                // the machine is not that client's
        {"", "0001' OR '1'='1", {}, {}},          // a quote is part of the code
    };
    // A quoted machine code matches nothing because the code is bound as a value, not spliced into
    // the condition.
    for (const Case &c : cases) {
        Recorder rec;
        TelemetryListings hub(env_.session(), conexion(), rec.reports);
        hub.choice().cliente = QString::fromUtf8(c.cliente);
        hub.choice().maquina = QString::fromUtf8(c.maquina);
        ListingData data;
        ASSERT_TRUE(hub.PreparaQueryLecturas(data));
        QStringList machines, boards;
        for (const QVariantMap &m : data.maquinas)
            machines << m.value(QStringLiteral("Codigo")).toString();
        for (const QVariantMap &l : data.lecturas)
            boards << l.value(QStringLiteral("IMEI")).toString();
        EXPECT_EQ(machines, c.machines) << c.cliente << "/" << c.maquina;
        // Type 0 reads the latest reading of each listed board; 789 has none.
        QStringList withReading = c.boards;
        // Board 789 is listed as a machine but has no latest-reading row, so the latest-reading
        // query returns nothing for it.
        withReading.removeAll(QStringLiteral("789"));
        EXPECT_EQ(boards, withReading) << c.cliente << "/" << c.maquina;
    }
}

TEST_F(TelemetryListingsTest, BadInputStopsWithItsMessage)
{
    struct Case {
        const char *name;
        int tipo;
        int nivel;
        const char *maquina;
        bool dates;
        bool serverUp;
        TelemetryListings::Outcome outcome;
        const char *message;
        bool gridRefreshed;
    } cases[] = {
        {"level 2", EstadoRecaudacion, 2, "", false, true, TelemetryListings::Outcome::Refused, "Usuario no autorizado para este proceso", false},
        {"no machine", EstadoMaquina, 3, "", true, true, TelemetryListings::Outcome::Invalid, "Debe seleccionar la máquina.", true},
        {"no dates", EventosMaquina, 3, "0001", false, true, TelemetryListings::Outcome::Invalid,
         "Debe seleccionar la fecha \"Desde\" y \"Hasta\".", false},
        {"server down", EstadoRecaudacion, 3, "", false, false, TelemetryListings::Outcome::Refused, "NO SE HA PODIDO CONECTAR CON EL SERVIDOR", false},
        {"no start reading", EstadoMaquina, 3, "0002", true, true, TelemetryListings::Outcome::NoData, "No existen datos para Listado", false},
        {"no machine with a board", HopperConf, 3, "0004", false, true, TelemetryListings::Outcome::NoData, "No existen datos para Listado", false},
    };
    // The users are named by level, so each case logs in as u followed by its level number.
    env_.addUser(QStringLiteral("u2"), 2);
    env_.addUser(QStringLiteral("u3"), 3);
    for (const Case &c : cases) {
        env_.msg().clear();
        env_.login(QStringLiteral("u%1").arg(c.nivel));
        if (!c.serverUp)
            setControl({{QStringLiteral("PuertoBDTelemetria"), 1}});
        Recorder rec;
        TelemetryConnection con(env_.session(), QStringLiteral("ConexionMySQL"), true);
        con.ConectarTelemetria();
        TelemetryListings hub(env_.session(), con, rec.reports);
        int refreshed = 0;
        // Of the failing cases, only the missing-machine one refreshes the grid. Every other
        // refusal leaves the grid untouched.
        hub.refreshGrid = [&] { ++refreshed; };
        hub.RTipoClick(c.tipo);
        hub.cbUltRecaudacionClick(false);
        hub.choice().maquina = QString::fromUtf8(c.maquina);
        if (c.dates) {
            hub.choice().desdeFecha = kDay1;
            hub.choice().hastaFecha = kDay2;
        }
        EXPECT_EQ(hub.run(0), c.outcome) << c.name;
        EXPECT_EQ(env_.msg().texts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
        // No failing case reaches a report builder.
        EXPECT_EQ(rec.runs, 0) << c.name;
        EXPECT_EQ(refreshed, c.gridRefreshed ? 1 : 0) << c.name;
        pointControlRecordAtServer();
    }
    // No report for a type: nothing happens.
    ListingReports none;
    TelemetryListings hub(env_.session(), conexion(), none);
    env_.msg().clear();
    EXPECT_EQ(hub.run(0), TelemetryListings::Outcome::Invalid);
    EXPECT_TRUE(env_.msg().texts().isEmpty());
}

TEST_F(TelemetryListingsTest, ListingHandsItsReportTheDataAndHeadings)
{
    struct Case {
        int tipo;
        const char *cliente;
        std::array<const char *, 5> tit;
        const char *title;
        bool closes;
    } cases[] = {
        {EstadoMaquina, "", {"Máquina: 0001 CIRSA", "Desde: 01/12/2026 08:00:00", "Hasta: 02/12/2026 18:00:00", "Local: BAR UNO", ""}, "", true},
        {EventosMaquina, "", {"Máquina: 0001 CIRSA", "Desde: 01/12/2026 08:00:00", "Hasta: 02/12/2026 18:00:00", "Local: BAR UNO", ""}, "", true},
        {ArqueoActual, "00001", {"Máquina: 0001 CIRSA", "", "", "Local: BAR UNO", "Cliente: 00001 BAR UNO"}, "Arqueo actual", true},
        {EstadoActividad, "00009", {"Máquina: 0001 CIRSA", "", "", "Local: BAR UNO", "Cliente: 00009"}, "", true},
        {HopperConf, "", {"", "", "", "", ""}, "", true},   // no listing keeps the connection
    };
    for (const Case &c : cases) {
        Recorder rec;
        TelemetryListings hub(env_.session(), conexion(), rec.reports);
        int refreshed = 0;
        hub.refreshGrid = [&] { ++refreshed; };
        hub.RTipoClick(c.tipo);
        hub.cbUltRecaudacionClick(false);
        ListingChoice &ch = hub.choice();
        ch.cliente = QString::fromUtf8(c.cliente);
        ch.maquina = QStringLiteral("0001");
        ch.desdeFecha = kDay1;
        ch.hastaFecha = kDay2;
        ch.desdeHora = QTime(8, 0);
        ch.hastaHora = QTime(18, 0);
        env_.msg().clear();
        // The messages are appended to the failure output so that an unexpected refusal shows its
        // reason.
        EXPECT_EQ(hub.run(1), TelemetryListings::Outcome::Listed) << c.tipo << env_.msg().texts().join('|').toStdString();
        EXPECT_EQ(rec.runs, 1) << c.tipo;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(rec.headings.tit[size_t(i)], QString::fromUtf8(c.tit[size_t(i)])) << c.tipo << " Tit" << i + 1;
        EXPECT_EQ(rec.headings.title, QString::fromUtf8(c.title)) << c.tipo;
        // After every listing the shared connection is closed. The next case still lists through
        // the same object, so run opens it again when needed.
        EXPECT_EQ(conexion().isOpen(), !c.closes) << c.tipo;
        EXPECT_EQ(refreshed, 1) << c.tipo;
    }
    // The report finding nothing says so.
    Recorder rec;
    rec.answer = false;
    TelemetryListings hub(env_.session(), conexion(), rec.reports);
    hub.RTipoClick(EstadoActividad);
    env_.msg().clear();
    EXPECT_EQ(hub.run(0), TelemetryListings::Outcome::NoData);
    EXPECT_EQ(env_.msg().texts(), QStringList{QStringLiteral("No existen datos para Listado")});
}

} // namespace
