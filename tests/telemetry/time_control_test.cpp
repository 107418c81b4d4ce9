/*
 * Tests the time-control listing in two layers. Pure cases feed day events and counter readings to
 * the powered-time, program-open-time and played-time functions and compare "HH:mm" results,
 * measured against a fixed "now". The server tests seed machines, board events and readings into a
 * private database, run ActualizarGridFunc over a client and period, and read back the filled rows
 * and play minutes. A last test runs EXPLAIN on each statement to check it reaches its tables
 * through an index.
 */
#include <QSqlRecord>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "telemetry/counter_increments.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/time_control.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

using E = BoardEvent;

// Events are given to the minute; a string not in "HH:mm" form gives an invalid QTime.
DayEvent at(const char *hora, BoardEvent e)
{
    return {QTime::fromString(QString::fromLatin1(hora), QStringLiteral("HH:mm")), e};
}

// Readings carry seconds because played time is measured between readings seconds apart.
DayReading reading(const char *hora, qlonglong contEntrada)
{
    return {QTime::fromString(QString::fromLatin1(hora), QStringLiteral("HH:mm:ss")), contEntrada};
}

// Now is 22:30 of the "today" cases; the others are the day before.
const QDateTime kNow(QDate(2026, 3, 2), QTime(22, 30, 0, 400));

// For today the span ends at now, 22:30; for a past day it ends at the day's end, which the cases
// show as 23:59 (a start at 20:00 counts 03:59).
QTime endFor(bool today)
{
    return endOfDay(today ? kNow.date() : kNow.date().addDays(-1), kNow);
}

// `expected` is the "HH:mm" text hoursMinutes gives for the counted seconds.
struct SpanCase {
    const char *name;
    std::vector<DayEvent> events;
    bool today;
    const char *expected;
};

TEST(TimeControl, PoweredTime)
{
    const SpanCase cases[] = {
        {"a repeated start or stop adds nothing",
         {at("10:00", E::Encendido), at("11:00", E::Encendido), at("12:00", E::Apagado), at("13:00", E::Apagado)}, false, "02:00"},
        {"a day opening with a stop was on since midnight", {at("02:00", E::Apagado)}, false, "02:00"},
        {"a last start runs to the end of a past day", {at("20:00", E::Encendido)}, false, "03:59"},
        {"a last start runs until now today", {at("20:00", E::Encendido)}, true, "02:30"},
        {"a start later than now counts nothing", {at("23:00", E::Encendido)}, true, "00:00"},
        {"a closing of the program alone counts nothing", {at("10:00", E::CierrePrograma)}, false, "00:00"},
        {"a closing of the program after a start stops it", {at("10:00", E::Encendido), at("12:30", E::CierrePrograma)}, false, "02:30"},
        {"off, on again and off", {at("01:00", E::Apagado), at("08:00", E::Encendido), at("09:15", E::Apagado)}, false, "02:15"},
        {"no events", {}, false, "00:00"},
    };
    // Each case's name is streamed on failure, so one failing case does not hide which rule broke.
    for (const SpanCase &c : cases)
        EXPECT_EQ(hoursMinutes(poweredSeconds(c.events, endFor(c.today))), QString::fromLatin1(c.expected)) << c.name;
}

TEST(TimeControl, ProgramOpenTime)
{
    const SpanCase cases[] = {
        {"opened and closed", {at("09:00", E::AperturaPrograma), at("13:30", E::CierrePrograma)}, false, "04:30"},
        {"a day opening with a closing was open since midnight", {at("02:00", E::CierrePrograma)}, false, "02:00"},
        {"a second opening while open adds nothing",
         {at("09:00", E::AperturaPrograma), at("10:00", E::AperturaPrograma), at("12:00", E::CierrePrograma)}, false, "03:00"},
        {"a last opening runs to the end of a past day", {at("22:00", E::AperturaPrograma)}, false, "01:59"},
        {"a last opening runs until now today", {at("09:00", E::AperturaPrograma)}, true, "13:30"},
        {"power events are not the program's", {at("09:00", E::Encendido), at("10:00", E::Apagado)}, false, "00:00"},
    };
    for (const SpanCase &c : cases)
        EXPECT_EQ(hoursMinutes(programOpenSeconds(c.events, endFor(c.today))), QString::fromLatin1(c.expected)) << c.name;
}

// The expected seconds follow the cases: a minute between readings counts 60 even with no
// increase; over ten minutes, 100 to 140 is 40 steps at three seconds, 120; a reset 500 to 100
// counts 100 steps, 300; in the last case 450 counts nothing and 510 counts from 500, 10 steps,
// 30.
TEST(TimeControl, PlayedTime)
{
    const struct {
        const char *name;
        std::vector<DayReading> readings;
        int seconds;
    } cases[] = {
        {"readings a minute apart count a minute each",
         {reading("10:00:00", 100), reading("10:01:00", 101), reading("10:02:00", 101)}, 120},
        {"ten minutes apart count three seconds a step", {reading("10:00:00", 100), reading("10:10:00", 140)}, 120},
        {"a gap of exactly two minutes counts whole", {reading("10:00:00", 100), reading("10:02:00", 100)}, 120},
        {"the first reading of the day counts nothing", {reading("00:01:00", 500)}, 0},
        {"a previous counter of 0 counts nothing",
         {reading("10:00:00", 0), reading("10:01:00", 50), reading("10:02:00", 51)}, 60},
        // A counter that went back counts as every view counts it: from 0 after a reset, nothing
        // for a late report a little lower, and the next counts from the higher one before it.
        {"a reset counts from 0", {reading("10:00:00", 500), reading("10:10:00", 100)}, 300},
        {"a late report counts nothing", {reading("10:00:00", 500), reading("10:10:00", 450), reading("10:20:00", 510)}, 30},
        {"no readings", {}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(playedSeconds(c.readings), c.seconds) << c.name;
}

// The client is checked before the dates, so a filter missing both gets the client warning; a
// complete filter expects an empty warning.
TEST(TimeControl, MostrarNeedsAClientAndBothDates)
{
    const QDate d(2026, 3, 1);
    const struct {
        CollectionFilter f;
        const char *warning;
    } cases[] = {
        {{QString(), QString(), d, d}, "Filtro de cliente obligatorio."},
        {{QStringLiteral("00001"), QString(), QDate(), d}, "Debe introducir un periodo de fechas."},
        {{QStringLiteral("00001"), QString(), d, QDate()}, "Debe introducir un periodo de fechas."},
        {{QStringLiteral("00001"), QString(), d, d}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(timeControlProblem(c.f), QString::fromUtf8(c.warning)) << c.warning;
}

// ------------------------------------------------------------------ against the server

class TimeControlServerTest : public test::TelemetryServerTest {
protected:
    // Seeding is skipped when the base fixture skipped or failed, since there is then no server
    // database to write to.
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Client 00001 has two machines with a board and one without; 0003 is another client's.
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) VALUES "
                                  "('0001', 'CIRSA', 0.2, 0.2, 0, 0, '00001', '111'), "
                                  "('0002', 'FRANCO', 0.2, 0.2, 0, 0, '00001', '222'), "
                                  "('0003', 'CIRSA', 0.2, 0.2, 0, 0, '00002', '333'), "
                                  "('0004', 'SIN PLACA', 0.2, 0.2, 0, 0, '00001', '')"));
        // 'ALARMA PUERTA' is neither a power nor a program event, so it must not change 0001's
        // powered time on 2026-03-01.
        serverExec(QStringLiteral(
            "INSERT INTO GPRS_EVENTOS (IMEI, Fecha, Hora, Evento) VALUES "
            // Outside the period.
            "('111', '2026-02-28', '08:00:00', 'ENCENDIDO'), ('111', '2026-03-03', '08:00:00', 'APAGADO'), "
            "('111', '2026-03-01', '10:00:00', 'ENCENDIDO'), ('111', '2026-03-01', '11:00:00', 'ALARMA PUERTA'), "
            "('111', '2026-03-01', '12:00:00', 'APAGADO'), ('111', '2026-03-02', '02:00:00', 'APAGADO'), "
            "('222', '2026-03-02', '20:00:00', 'ENCENDIDO'), "
            // The program: both boards report the opening; the other client's opening is not ours;
            // a closing and an opening in the same second keep it open.
            "('111', '2026-03-01', '09:00:00', 'APERTURA DEL PROGRAMA'), ('222', '2026-03-01', '09:00:00', 'APERTURA DEL PROGRAMA'), "
            "('333', '2026-03-01', '07:00:00', 'APERTURA DEL PROGRAMA'), ('111', '2026-03-01', '13:00:00', 'CIERRE DEL PROGRAMA'), "
            "('222', '2026-03-02', '01:00:00', 'CIERRE DEL PROGRAMA'), ('111', '2026-03-02', '01:00:00', 'APERTURA DEL PROGRAMA')"));
        // The 2026-02-28 reading lies before the period and must not serve as the previous reading
        // of 2026-03-01.
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, FECHA, HORA, CONTENTRADA) VALUES "
                                  "('111', '2026-02-28', '23:59:00', 90), "
                                  "('111', '2026-03-01', '10:00:00', 100), ('111', '2026-03-01', '10:01:00', 101), "
                                  "('111', '2026-03-01', '10:02:00', 102), "
                                  "('111', '2026-03-02', '10:00:00', 100), ('111', '2026-03-02', '10:10:00', 140), "
                                  "('222', '2026-03-01', '09:00:00', 10), ('222', '2026-03-01', '09:01:00', 11)"));
        // Fills CodMaq only for rows already inserted, so tests that add events later call it
        // again.
        boardsNameTheirMachines();
        // Connects through the control record the base fixture pointed at this test's database.
        conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"), true);
        conexion_->ConectarTelemetria();
    }

    // A board writes the code of the machine that holds it with every event and reading.
    void boardsNameTheirMachines()
    {
        serverExec(QStringLiteral("UPDATE GPRS_EVENTOS e JOIN MAQUINAS m ON m.IMEI = e.IMEI SET e.CodMaq = m.CODIGO"));
        serverExec(QStringLiteral("UPDATE GPRS_HISTOLECTURAS h JOIN MAQUINAS m ON m.IMEI = h.IMEI SET h.CODMAQ = m.CODIGO"));
    }

    // Statements the connection has run so far.
    int statementsRun()
    {
        return scalar(conexion_->db(), QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                                      "WHERE VARIABLE_NAME = 'COM_STMT_EXECUTE'"))
            .toInt();
    }

    static QStringList rowsText(const std::vector<TimeControlRow> &rows)
    {
        QStringList out;
        for (const TimeControlRow &r : rows)
            out << QStringList{r.fecha.toString(Qt::ISODate), r.rfSalon, r.codigo, r.modelo, r.horas, r.horasJuego}.join(QLatin1Char(' '));
        return out;
    }

    std::unique_ptr<TelemetryConnection> conexion_;
};

// With two board machines of client 00001 and two days, the expected rows trace as: 0001 on 03-01
// powered 10:00 to 12:00, 02:00; on 03-02 a stop at 02:00 counts since midnight, 02:00; 0002 on
// 03-02 starts at 20:00 and runs to 23:59, 03:59. The program opened at 09:00 and closed at 13:00
// on 03-01, so the establishment shows 04:00.
TEST_F(TimeControlServerTest, FillsEachMachineAndDayFromOneStatementPerMachine)
{
    // Grouping statements must hold on a server that asks for full grouping.
    execute(conexion_->db(), QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')"));
    const CollectionFilter f{QStringLiteral("00001"), QString(), QDate(2026, 3, 1), QDate(2026, 3, 2)};
    std::vector<std::pair<int, int>> steps;
    const int before = statementsRun();
    ActualizarGridFunc(env_.session(), *conexion_, f, [&](int done, int total) { steps.emplace_back(done, total); });
    // The machines, the program events, the history's columns once per connection (whether
    // it numbers its readings), then two per machine, whatever the days; the last is the count
    // itself.
    EXPECT_EQ(statementsRun() - before, 1 + 1 + 1 + 2 * 2 + 1);
    EXPECT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps.back(), std::make_pair(4, 4));

    // Played time: 0001 on 03-01 counts two one-minute steps after its first reading, 00:02; on
    // 03-02, 100 to 140 in ten minutes counts 40 steps of three seconds, 00:02; 0002 counts one
    // step, 00:01.
    EXPECT_EQ(rowsText(timeControlRows(env_.session(), false)),
              QStringList({"2026-03-01 04:00 0001 CIRSA 02:00 00:02", "2026-03-01 04:00 0002 FRANCO 00:00 00:01",
                           "2026-03-02 22:59 0001 CIRSA 02:00 00:02", "2026-03-02 22:59 0002 FRANCO 03:59 00:00"}));
    // With true the same rows come back in an order that puts both 0001 rows first.
    EXPECT_EQ(rowsText(timeControlRows(env_.session(), true)).first(), QStringLiteral("2026-03-01 04:00 0001 CIRSA 02:00 00:02"));
    EXPECT_EQ(rowsText(timeControlRows(env_.session(), true)).at(1), QStringLiteral("2026-03-02 22:59 0001 CIRSA 02:00 00:02"));

    // Minutes per machine sum its played time over the period: 0001 has 2 + 2 = 4, 0002 has 1;
    // machine 0004, without a board, gets no entry.
    const std::vector<PlayMinutes> minutes = playMinutes(env_.session());
    ASSERT_EQ(minutes.size(), 2u);
    EXPECT_EQ(minutes[0].codigo, QStringLiteral("0001"));
    EXPECT_EQ(minutes[0].maquina, QStringLiteral("CIRSA"));
    EXPECT_EQ(minutes[0].minutos, 4.0);
    EXPECT_EQ(minutes[1].codigo, QStringLiteral("0002"));
    EXPECT_EQ(minutes[1].minutos, 1.0);

    // One machine: its rows only, the establishment's open time unchanged; a second run
    // starts from empty tables.
    ActualizarGridFunc(env_.session(), *conexion_, {QStringLiteral("00001"), QStringLiteral("0002"), f.desde, f.hasta});
    EXPECT_EQ(rowsText(timeControlRows(env_.session(), false)),
              QStringList({"2026-03-01 04:00 0002 FRANCO 00:00 00:01", "2026-03-02 22:59 0002 FRANCO 03:59 00:00"}));
    EXPECT_EQ(playMinutes(env_.session()).size(), 1u);
}

// 0002 powered from 08:00 until the session's 10:00 gives 02:00; the program opened at 07:30 on
// board 111 gives the establishment 02:30, though only 0002 is listed, because program time covers
// all of the client's boards.
TEST_F(TimeControlServerTest, TodayRunsUntilNow)
{
    // The session's clock says 13/12/2026 10:00.
    serverExec(QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, Fecha, Hora, Evento) VALUES ('222', '2026-12-13', '08:00:00', 'ENCENDIDO'), "
                              "('111', '2026-12-13', '07:30:00', 'APERTURA DEL PROGRAMA')"));
    boardsNameTheirMachines();
    ActualizarGridFunc(env_.session(), *conexion_, {QStringLiteral("00001"), QStringLiteral("0002"), QDate(2026, 12, 13), QDate(2026, 12, 13)});
    EXPECT_EQ(rowsText(timeControlRows(env_.session(), false)), QStringList({"2026-12-13 02:30 0002 FRANCO 02:00 00:00"}));
}

// Forty boards times a hundred days give 4,000 readings and 4,000 events, and ANALYZE refreshes
// the statistics the planner uses to choose between scan and index.
TEST_F(TimeControlServerTest, StatementsUseAnIndex)
{
    // Enough rows that a scan would cost more than the index.
    serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, FECHA, HORA, CONTENTRADA) "
                              "SELECT b.seq, '2026-01-01' + INTERVAL s.seq DAY, '10:00:00', s.seq FROM seq_1_to_40 b JOIN seq_0_to_99 s"));
    serverExec(QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, Fecha, Hora, Evento) "
                              "SELECT b.seq, '2026-01-01' + INTERVAL s.seq DAY, '10:00:00', 'ENCENDIDO' FROM seq_1_to_40 b JOIN seq_0_to_99 s"));
    serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                              "SELECT LPAD(seq, 5, 'X'), 'M', 0, 0, 0, 0, LPAD(seq, 5, '9'), seq FROM seq_1_to_40"));
    serverExec(QStringLiteral("ANALYZE TABLE GPRS_HISTOLECTURAS, GPRS_EVENTOS, MAQUINAS"));
    const QVariantMap binds{{QStringLiteral(":codmaq"), QStringLiteral("0001")},
                            {QStringLiteral(":local"), QStringLiteral("00001")},
                            {QStringLiteral(":maquina"), QStringLiteral("0001")},
                            {QStringLiteral(":desde"), QDate(2026, 3, 1)},
                            {QStringLiteral(":hasta"), QDate(2026, 3, 31)},
                            {QStringLiteral(":encendido"), QStringLiteral("ENCENDIDO")},
                            {QStringLiteral(":apagado"), QStringLiteral("APAGADO")},
                            {QStringLiteral(":apertura"), QStringLiteral("APERTURA DEL PROGRAMA")},
                            {QStringLiteral(":cierre"), QStringLiteral("CIERRE DEL PROGRAMA")}};
    // The readings statement depends on readingOrder for this connection, so it is explained in
    // the form the grid fill would run.
    for (const QString &sql : {timeControlMachinesSql(true), machineEventsSql(), machineReadingsSql(readingOrder(conexion_->db())), programEventsSql()}) {
        SqlQuery q(conexion_->db(), QStringLiteral("EXPLAIN ") + sql);
        // Each statement is given only the placeholders its text contains, taken from the shared
        // map.
        for (const QString &name : binds.keys())
            if (sql.contains(name))
                q.bind(name, binds.value(name));
        q.exec();
        int tables = 0;
        // EXPLAIN returns one row per table access; a NULL `key` means that access uses no index.
        while (q.next()) {
            ++tables;
            EXPECT_FALSE(q.value(QStringLiteral("key")).isNull()) << q.value(QStringLiteral("table")).toString().toStdString() << " in "
                                                                   << sql.toStdString();
        }
        // Requiring at least one row keeps an empty EXPLAIN result from passing the index check.
        EXPECT_GT(tables, 0) << sql.toStdString();
    }
}

} // namespace
