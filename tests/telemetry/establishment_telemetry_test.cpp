/*
 * Tests the establishment telemetry logic at two levels. Table-driven cases check the pure helpers
 * that turn a board's counters and its last collection into row figures, light and coverage icon
 * indices, chart date ranges, daily series and their means, streaming each case's name into
 * failure messages. The server tests share a SetUp that fixes the clock, logs in a level-3 user
 * and seeds one client with three machines plus server rows. There, hub() must run before
 * selectsRun(), because selectsRun queries through the connection that hub() creates.
 */
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/open_request.h"
#include "support/qt_print.h"
#include "telemetry/establishment_telemetry.h"
#include "telemetry_server_fixture.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// A fixed clock keeps day counts deterministic: a collection 10 days before 13/12/2026 falls on
// 03/12/2026, as the row test expects.
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0));
const QDate kToday = kNow.date();

// Only literals that Money::parse accepts may be passed, since the parsed optional is dereferenced
// directly.
Money eur(const char *text) { return *Money::parse(QString::fromLatin1(text)); }
// Renders an empty optional as "<vacío>", so the tables can express a blank figure as an ordinary
// expected string.
QString shown(const std::optional<Money> &m) { return m ? m->toString() : QStringLiteral("<vacío>"); }

TEST(EstablishmentTelemetry, RowFiguresSinceTheLastCollection)
{
    // Each row of the table below is one scenario, and the name field labels failures.
    struct Case {
        const char *name;
        qlonglong ce, cs;                   // the board's counters now
        std::optional<double> e1, s1;       // the machine's counters at its last collection
        // When false, LastCollection keeps its defaults, which exercises the never-collected path
        // with its 1901 date.
        bool collected;
        double recEntrada, recSalida;       // the collection's counters
        const char *paso, *libN3;
        const char *bruto, *porc, *apostado, *pagado, *media;
    } cases[] = {
        // Never collected: 1901 as its date, counters 0, a media over the days since 1901; the
        // "%" of the steps "Apostado" and "Pagado" count (100 of 500).
        {"never collected", 1500, 500, 1000.0, 400.0, false, 0, 0, "0.20", "0.20", "80,00", "20,00", "100,00", "20,00", "0,00"},
        // 10 days ago: (1500 - 500) x 0.20 - (1000 - 400) x 0.20 = 80; 80 / 10 days.
        {"collected 10 days ago", 1500, 500, 1000.0, 400.0, true, 1000, 400, "0.20", "0.20", "80,00", "20,00", "100,00", "20,00",
         "8,00"},
        // Entries and exits at their own steps: (1500 - 1000) x 0.20 - (150 - 100) x 0.50 = 75.
        {"entry and exit steps differ", 1500, 150, 1000.0, 100.0, true, 1000, 100, "0.20", "0.50", "75,00", "10,00", "100,00",
         "25,00", "7,50"},
        // The entry counter has not moved since the collection: nothing to divide by.
        {"entry counter unmoved", 1000, 450, 1000.0, 400.0, true, 1000, 400, "0.20", "0.20", "0,00", "0,00", "0,00", "10,00", "0,00"},
        // Halves go to the even cent: 1 x 0.025 = 0.025 -> 0.02; 3 x 0.025 = 0.075 -> 0.08.
        {"halves to even", 1001, 403, 1000.0, 400.0, true, 1000, 400, "0.025", "0.025", "-0,05", "300,00", "0,02", "0,08", "0,00"},
        // No counters of the last collection: played and paid stay blank, and so does the gross.
        {"no collection counters", 1500, 500, std::nullopt, std::nullopt, true, 1000, 400, "0.20", "0.20", "<vacío>", "<vacío>",
         "<vacío>", "<vacío>", "0,00"},
        // A board that has not counted yet: gross and % blank, played and paid from the counters.
        {"counters at 0", 0, 0, 0.0, 0.0, true, 0, 0, "0.20", "0.20", "<vacío>", "<vacío>", "0,00", "0,00", "0,00"},
    };
    // Each case builds a fresh reading, machine record and last collection, so no state carries
    // over between cases.
    for (const Case &c : cases) {
        ServerReading r;
        r.codMaq = QStringLiteral("0001");
        r.contEntrada = c.ce;
        r.contSalida = c.cs;
        MachineRecord m;
        m.paso = eur(c.paso);
        m.libN3 = eur(c.libN3);
        m.entrada1 = c.e1;
        m.salida1 = c.s1;
        LastCollection last;
        // The collection's euro amounts are fixed, so rounding can be checked: 123.455 shows as
        // 123,46 and 70.125 becomes 70.12.
        if (c.collected) {
            last.found = true;
            last.entrada = c.recEntrada;
            last.salida = c.recSalida;
            last.fecha = kToday.addDays(-10);
            last.hora = QTime(18, 30);
            last.eurBruto = eur("123.455");
            last.premios = 70.125;
        }
        // The figures are computed from the live counters, the machine's counters and steps, the
        // last collection, and the clock.
        const RowFigures f = rowFigures(r, m, last, kNow);
        // Without a collection, the date and hour fall back to 01/01/1901 and 00:00:00 rather than
        // staying blank.
        EXPECT_EQ(f.fechaRec, c.collected ? QStringLiteral("03/12/2026") : QStringLiteral("01/01/1901")) << c.name;
        EXPECT_EQ(f.horaRec, c.collected ? QStringLiteral("18:30:00") : QStringLiteral("00:00:00")) << c.name;
        EXPECT_EQ(f.fUltRecauda, f.fechaRec) << c.name;
        EXPECT_EQ(f.entradaRec, c.collected ? qlonglong(c.recEntrada) : 0) << c.name;
        EXPECT_EQ(f.eurBrutoRec.toString(), c.collected ? QStringLiteral("123,46") : QStringLiteral("0,00")) << c.name;
        EXPECT_EQ(f.porcPremioRec, c.collected ? 70.12 : 0.0) << c.name;
        EXPECT_EQ(shown(f.bruto), QString::fromUtf8(c.bruto)) << c.name;
        // The percentage is a double, so it is formatted with two decimals and a comma to match
        // the table's strings.
        EXPECT_EQ(f.porcPremio ? QString::number(*f.porcPremio, 'f', 2).replace('.', ',') : QStringLiteral("<vacío>"),
                  QString::fromUtf8(c.porc))
            << c.name;
        EXPECT_EQ(shown(f.apostado), QString::fromUtf8(c.apostado)) << c.name;
        EXPECT_EQ(shown(f.pagado), QString::fromUtf8(c.pagado)) << c.name;
        // Unlike the other figures, the mean is a plain Money, so it is never blank.
        EXPECT_EQ(f.media.toString(), QString::fromUtf8(c.media)) << c.name;
    }
}

// A connection counts as fresh up to exactly 9 minutes, and one more second turns the light off.
// Counters turn the light to late only when strictly over 24 hours old. A counter time that was
// never sent does not count as late, and a board that never connected is off.
TEST(EstablishmentTelemetry, LightByTheBoardsClock)
{
    const QDateTime now = kNow;
    struct Case {
        const char *name;
        QDateTime ultConexion, envioCont;
        int led;
    } cases[] = {
        {"connected exactly 9 minutes ago", now.addSecs(-9 * 60), now.addSecs(-3600), LedOn},
        {"connected 9 minutes and a second ago", now.addSecs(-9 * 60 - 1), now.addSecs(-3600), LedOff},
        {"counters 25 hours old", now.addSecs(-60), now.addSecs(-25 * 3600), LedLateCounters},
        {"counters exactly 24 hours old", now.addSecs(-60), now.addSecs(-24 * 3600), LedOn},
        {"counters never sent", now.addSecs(-60), QDateTime(), LedOn},
        {"never connected", QDateTime(), now, LedOff},
    };
    // Argument order is the board's now, then the last connection, then the counter send time.
    for (const Case &c : cases)
        EXPECT_EQ(ledIndex(now, c.ultConexion, c.envioCont), c.led) << c.name;
}

// The bands are 0 to icon 0, 5 and 9 to icon 1, 10 and 15 to icon 2, 25 and 29 to icon 3, and 30
// and over to icon 4. Negative, empty and non-numeric text give 3, the same value passed as the
// second argument.
TEST(EstablishmentTelemetry, CoverageIcons)
{
    const std::pair<const char *, int> cases[] = {{"0", 0},  {"5", 1},  {"9", 1},  {"10", 2}, {"15", 2}, {"25", 3},
                                                  {"29", 3}, {"30", 4}, {"99", 4}, {"-1", 3}, {"", 3},   {"x", 3}};
    for (const auto &[cobertura, icon] : cases)
        EXPECT_EQ(coverageIndex(QString::fromLatin1(cobertura), 3), icon) << cobertura;
}

// The chart starts on the last collection date and spans at most 30 days inclusive. For a
// collection 40 days ago, it ends at today minus 11. A 1901 date pins both ends to today, while an
// unreadable date gives today minus 29 to today.
TEST(EstablishmentTelemetry, ChartRangeFromTheLastCollection)
{
    struct Case {
        const char *name;
        QString fUltRecauda;
        QDate start, end;
        bool tooLong;
    } cases[] = {
        // The 30 days from the last collection on, not the latest 30 days.
        {"collected 40 days ago", formatDate(kToday.addDays(-40)), kToday.addDays(-40), kToday.addDays(-11), false},
        {"collected 5 days ago", formatDate(kToday.addDays(-5)), kToday.addDays(-5), kToday, false},
        {"never collected", QStringLiteral("01/01/1901"), kToday, kToday, false},
        {"unreadable date", QString(), kToday.addDays(-29), kToday, false},
        // A start after today: the end is today and the range is empty.
        {"start after today", formatDate(kToday.addDays(3)), kToday.addDays(3), kToday, false},
        {"start far after today", formatDate(kToday.addDays(40)), kToday.addDays(40), kToday, true},
    };
    for (const Case &c : cases) {
        // The end and the too-long check are both derived from the computed start, so a wrong
        // start would show up in all three expectations.
        const QDate start = chartStartFor(c.fUltRecauda, kToday);
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(chartEndFor(start, kToday), c.end) << c.name;
        EXPECT_EQ(chartTooLong(start, chartEndFor(start, kToday)), c.tooLong) << c.name;
    }
    // A span of 31 days is too long, while 30 days is still allowed.
    EXPECT_TRUE(chartTooLong(kToday.addDays(-31), kToday));
    EXPECT_FALSE(chartTooLong(kToday.addDays(-30), kToday));
}

TEST(EstablishmentTelemetry, SeriesLeaveGapsAndTheMeanCountsWhatIsDrawn)
{
    // DaySlot is built as day, gross, played, paid. The second day uses default Money, and the
    // third day has negative amounts, as when a counter fell.
    const QDate d(2026, 12, 1);
    const std::vector<DaySlot> days{{d, eur("10"), eur("30"), eur("20")},
                                    {d.addDays(1), Money(), Money(), Money()},
                                    {d.addDays(2), eur("-5"), eur("-2"), eur("-3")}};
    // Blank entries print as "-", so the position of each gap is visible in the joined string.
    const auto text = [](const std::vector<std::optional<Money>> &v) {
        QStringList out;
        for (const auto &m : v)
            out << (m ? m->toString() : QStringLiteral("-"));
        return out.join(' ');
    };
    // Both chart kinds must agree on everything except the paid bars.
    for (const bool establishment : {false, true}) {
        const DailySeries s = dailySeries(days, establishment);
        EXPECT_EQ(s.labels, (QStringList{"01/12/2026", "02/12/2026", "03/12/2026"}));
        // A day without play is drawn as 0; a counter that fell leaves played gaps.
        EXPECT_EQ(text(s.bruto), QStringLiteral("10,00 0,00 -5,00"));
        EXPECT_EQ(text(s.jugado), QStringLiteral("30,00 0,00 -"));
        EXPECT_EQ(text(s.lineJugado), QStringLiteral("30,00 0,00 -"));
        EXPECT_EQ(text(s.linePagado), QStringLiteral("20,00 0,00 -"));
        // Only the machine chart draws negative paid bars.
        EXPECT_EQ(text(s.pagado), establishment ? QStringLiteral("20,00 0,00 -") : QStringLiteral("20,00 0,00 -3,00"));
        // The mean counts only drawn points: played is 30 and 0, giving 15, with the blank third
        // day left out. Gross is (10 + 0 − 5) / 3, giving 1,67.
        EXPECT_EQ(meanOfDrawn(*meanSource(s, ChartKind::Jugadas))->toString(), QStringLiteral("15,00"));
        EXPECT_EQ(meanOfDrawn(*meanSource(s, ChartKind::Recaudacion))->toString(), QStringLiteral("1,67"));
        // The combined played/paid chart has no mean series.
        EXPECT_EQ(meanSource(s, ChartKind::ApostadoPagado), nullptr);
    }
    // When every point is a gap, there is no mean at all, rather than a zero.
    EXPECT_FALSE(meanOfDrawn({std::nullopt, std::nullopt}));
}

// --- On the telemetry server ---

class EstablishmentServerTest : public test::TelemetryServerTest {
protected:
    // Returns early when the base fixture skipped, for example with no server, or failed fatally,
    // so no seeding is attempted.
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.clock().set(kNow);
        // The user has level 3, which is the level the refusal test shows is needed to connect.
        env_.addUser(QStringLiteral("ANA"), 3);
        env_.login(QStringLiteral("ANA"));
        test::TelemetryWorld w{env_.db()};
        // The third machine argument matches the IMEI of the server rows inserted below; 0003 has
        // none, so it never gets a server row.
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("111"), QStringLiteral("CIRSA"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("222"), QStringLiteral("FRANCO"));
        w.machine(QStringLiteral("0003"), QStringLiteral("00001"), QString(), QStringLiteral("SIN PLACA"));
        // 0001: a step of 0.20 in and 0.50 out, to tell entry from exit valuations apart.
        execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Paso = 0.2, LibN3 = 0.5, Entrada1 = 1000, Salida1 = 400"));
        // 0001 is live with counters 1500/500, coverage 15, a connection at 09:59 and counters
        // sent at 09:00. 0002 has only nulls. 9999 belongs to no machine of this establishment, so
        // it must never be listed.
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, CONTENTRADA, CONTSALIDA, FECHA, HORA, COBERTURA, "
                                  "FECHAULTCONEXION, HORAULTCONEXION, FENVIOCONT, HENVIOCONT) VALUES "
                                  "('111', '0001', 1500, 500, '2026-12-13', '09:59:00', 15, '2026-12-13', '09:59:00', "
                                  "'2026-12-13', '09:00:00'), "
                                  "('222', '0002', 0, 0, NULL, NULL, 0, NULL, NULL, NULL, NULL), "
                                  "('999', '9999', 5, 5, NULL, NULL, 0, NULL, NULL, NULL, NULL)"));
    }

    // Adds one historical reading under a fixed IMEI, with the date bound in ISO form and the
    // counters bound as values.
    void reading(const char *maq, const QDate &d, const char *hora, qlonglong ce, qlonglong cs)
    {
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) "
                                  "VALUES ('x', :m, :f, :h, :e, :s)"),
                   {{QStringLiteral(":m"), QString::fromLatin1(maq)},
                    {QStringLiteral(":f"), isoDate(d)},
                    {QStringLiteral(":h"), QString::fromLatin1(hora)},
                    {QStringLiteral(":e"), ce},
                    {QStringLiteral(":s"), cs}});
    }

    // Replaces conexion_ with a new connection on each call, then builds a hub targeted at client
    // 00001 and the given machine. The default 0002 makes the second row the initial one.
    EstablishmentTelemetry hub(int mode, const char *machine = "0002")
    {
        conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"));
        conexion_->ConectarTelemetria();
        EstablishmentTelemetry h(env_.session(), *conexion_);
        OpenRequest r;
        r.mode = mode;
        r.presets = presets({{preset::Client, QStringLiteral("00001")}, {preset::Machine, QString::fromLatin1(machine)}});
        h.setTarget(establishmentTarget(env_.session(), r));
        return h;
    }

    // SELECTs the window's connection has run on the server.
    qlonglong selectsRun()
    {
        // Reads the server's per-session Com_select counter, or -1 when no row comes back. Tests
        // compare two readings to count the queries one call issues.
        QSqlQuery q(conexion_->db().qt());
        q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'"));
        return q.next() ? q.value(1).toLongLong() : -1;
    }

    // Held by the fixture so that selectsRun can reach the same connection that was handed to the
    // hub.
    std::unique_ptr<TelemetryConnection> conexion_;
};

TEST_F(EstablishmentServerTest, ConnectLoadsTheEstablishmentsBoardsWithTheirLastCollection)
{
    // The later collection (09/12) is written first, to show that the newest one is chosen
    // regardless of insertion order.
    test::TelemetryWorld w{env_.db()};
    // The latest collection counts, whatever the order the rows were written in.
    w.collection(QStringLiteral("0001"), QStringLiteral("00001"), kToday.addDays(-4), QTime(19, 0));
    w.collection(QStringLiteral("0001"), QStringLiteral("00001"), kToday.addDays(-10), QTime(21, 0));
    // Only the 19:00 collection gets counters and amounts, so the figures reveal which collection
    // was used.
    execute(env_.db(), QStringLiteral("UPDATE Recauda SET Entrada = 1100, Salida = 420, EurBruto = 12.5, Premios = 40 "
                                      "WHERE Hora = '19:00:00'"));
    EstablishmentTelemetry h = hub(0);
    ASSERT_EQ(h.connect(), EstablishmentTelemetry::Outcome::Loaded);
    EXPECT_EQ(h.target().nombre, QStringLiteral("BAR UNO"));
    EXPECT_EQ(h.machines(), (QStringList{"0001", "0002", "0003"}));
    // 0003 has no server row and 9999 is another establishment's, which leaves two rows.
    ASSERT_EQ(h.rows().size(), 2u) << "machines without a server row are not listed, other establishments' boards neither";
    // Row 1 is 0002, the machine preset in hub().
    EXPECT_EQ(h.initialRow(), 1);
    const TelemetryRow &r = h.rows()[0];
    EXPECT_EQ(r.machine.modelo, QStringLiteral("CIRSA"));
    EXPECT_EQ(r.figures.fechaRec, QStringLiteral("09/12/2026"));
    EXPECT_EQ(r.figures.horaRec, QStringLiteral("19:00:00"));
    EXPECT_EQ(r.figures.entradaRec, 1100);
    EXPECT_EQ(r.figures.eurBrutoRec.toString(), QStringLiteral("12,50"));
    // (1500 - 1000) x 0.20 - (500 - 400) x 0.50 = 50; prizes (500 - 420) / (1500 - 1100).
    EXPECT_EQ(shown(r.figures.bruto), QStringLiteral("50,00"));
    // Prizes are (500 − 420) / (1500 − 1100) = 80 / 400 = 20%.
    EXPECT_EQ(r.figures.porcPremio.value_or(-1), 20.0);
    EXPECT_EQ(r.reading.cobertura, QStringLiteral("15"));
    EXPECT_EQ(r.reading.ultConexion, QDateTime(kToday, QTime(9, 59)));
    // Null connection columns on the server give an invalid QDateTime.
    EXPECT_FALSE(h.rows()[1].reading.ultConexion.isValid());
    // The light runs on the board's clock: the server's, less its Restar.
    serverExec(QStringLiteral("UPDATE GPRS_ULTLECTURA SET Restar = 90 WHERE CODMAQ = '0001'"));
    const QDateTime server = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(h.boardNow(QStringLiteral("0001")).secsTo(server.addSecs(-90 * 60))), 120);
    // A machine with no board row falls back to the session clock, which is fixed at kNow.
    EXPECT_EQ(h.boardNow(QStringLiteral("0003")), kNow) << "no board row: the local clock";
    // A successful load shows no messages.
    EXPECT_TRUE(env_.msg().texts().isEmpty());
}

TEST_F(EstablishmentServerTest, RefusedBelowLevelThreeAndEmptyWhenTheServerIsDown)
{
    // A level-2 user is refused before any connection attempt, so the connection stays closed.
    env_.addUser(QStringLiteral("EVA"), 2);
    env_.login(QStringLiteral("EVA"));
    EstablishmentTelemetry refused = hub(0);
    EXPECT_EQ(refused.connect(), EstablishmentTelemetry::Outcome::Refused);
    EXPECT_TRUE(refused.rows().empty());
    EXPECT_FALSE(conexion_->isOpen()) << "nothing is tried";

    env_.login(QStringLiteral("ANA"));
    // Port 1 makes the connection attempt fail. The message list then holds the refusal text and
    // the connection failure text, in that order.
    setControl({{QStringLiteral("PuertoBDTelemetria"), 1}});
    EstablishmentTelemetry down = hub(0);
    EXPECT_EQ(down.connect(), EstablishmentTelemetry::Outcome::Failed);
    EXPECT_TRUE(down.rows().empty());
    EXPECT_EQ(down.initialRow(), -1);
    EXPECT_EQ(env_.msg().texts(), (QStringList{"Usuario no autorizado para este proceso", "NO SE HA PODIDO CONECTAR CON EL SERVIDOR"}));
}

// Modes 1 and 2 take the name from the ClientName preset, while modes 0 and 4 look it up. Mode 4
// has no initial machine, and an unknown client keeps its code with an empty name.
TEST_F(EstablishmentServerTest, OpeningModesNameTheEstablishment)
{
    struct Case {
        int mode;
        QVariantMap presets;
        QString local, nombre, maquina;
    } cases[] = {
        {0, presets({{preset::Client, QStringLiteral("00001")}, {preset::Machine, QStringLiteral("0002")}}), "00001", "BAR UNO", "0002"},
        {1, presets({{preset::Client, QStringLiteral("00001")}, {preset::ClientName, QStringLiteral("BAR")}, {preset::Machine, QStringLiteral("0001")}}),
         "00001", "BAR", "0001"},
        {2, presets({{preset::Client, QStringLiteral("00001")}, {preset::ClientName, QStringLiteral("BAR")}, {preset::Machine, QStringLiteral("0001")}}),
         "00001", "BAR", "0001"},
        {4, presets({{preset::Client, QStringLiteral("00001")}}), "00001", "BAR UNO", ""},
        {4, presets({{preset::Client, QStringLiteral("77777")}}), "77777", "", ""},
    };
    for (const Case &c : cases) {
        OpenRequest r;
        r.mode = c.mode;
        r.presets = c.presets;
        const EstablishmentTarget t = establishmentTarget(env_.session(), r);
        EXPECT_EQ(t.local, c.local) << c.mode;
        EXPECT_EQ(t.nombre, c.nombre) << c.mode;
        EXPECT_EQ(t.maquinaInicial, c.maquina) << c.mode;
    }
    // With an empty establishment code, the caption still carries its fixed wording.
    EXPECT_EQ(establishmentCaption(QString()), QStringLiteral("Local:    (importes desde la última recaudación)"));
}

// Daily amounts count from the latest reading before each day. For 01/12 that is 1000/500 from
// three days earlier, and the day ends at 1100/520, giving 100 in and 20 out. Gross is (100 − 20)
// × 0.20 = 16, even where paid is valued at 0.50. On 03/12, 1100/520 to 1150/530 gives 50 in and
// 10 out. On 04/12, the reset to 50/10 counts from 0.
TEST_F(EstablishmentServerTest, DailyAmountsCountFromTheReadingBeforeEachDay)
{
    const QDate start(2026, 12, 1);
    // 0001: a reading before the range; 02/12 without readings; a counter reset on 04/12.
    reading("0001", start.addDays(-3), "20:00:00", 1000, 500);
    reading("0001", start, "10:00:00", 1040, 510);
    reading("0001", start, "22:00:00", 1100, 520);
    reading("0001", start.addDays(2), "12:00:00", 1150, 530);
    reading("0001", start.addDays(3), "12:00:00", 50, 10);
    // 0002: its first reading ever lies inside the range, on 02/12.
    reading("0002", start.addDays(1), "09:00:00", 300, 100);
    reading("0002", start.addDays(1), "23:00:00", 320, 104);
    // Formats each day as day-of-month followed by gross/played/paid.
    const auto dump = [](const std::vector<DaySlot> &days) {
        QStringList out;
        for (const DaySlot &d : days)
            out << QStringLiteral("%1 %2/%3/%4").arg(d.day.toString(QStringLiteral("dd")), d.bruto.toString(), d.jugado.toString(),
                                                      d.pagado.toString());
        return out;
    };
    EstablishmentTelemetry h = hub(0);
    ASSERT_EQ(h.connect(), EstablishmentTelemetry::Outcome::Loaded);
    // Machine chart in steps: gross is in euros at the entry step (0.20). The reset board of
    // 04/12 counts from 0: 50 in, 10 out.
    EXPECT_EQ(dump(h.daily(QStringLiteral("0001"), start, start.addDays(4), false)),
              (QStringList{"01 16,00/100,00/20,00", "02 0,00/0,00/0,00", "03 8,00/50,00/10,00", "04 8,00/50,00/10,00",
                           "05 0,00/0,00/0,00"}));
    // In euros, paid at the exit step (0.50).
    EXPECT_EQ(dump(h.daily(QStringLiteral("0001"), start, start.addDays(1), true)),
              (QStringList{"01 16,00/20,00/10,00", "02 0,00/0,00/0,00"}));
    // The establishment adds its machines (0002 from its first reading, 300/100): its boards,
    // then the range and the readings before it, whatever the number of machines.
    const qlonglong before = selectsRun();
    // 02/12 comes only from 0002, whose first reading 300/100 serves as its base: 320 − 300 = 20
    // in and 104 − 100 = 4 out, with a gross of (20 − 4) × 0.20 = 3,20.
    EXPECT_EQ(dump(h.daily(QString(), start, start.addDays(2), false)),
              (QStringList{"01 16,00/100,00/20,00", "02 3,20/20,00/4,00", "03 8,00/50,00/10,00"}));
    // Three queries are issued no matter how many machines there are.
    EXPECT_EQ(selectsRun() - before, 3);
    // A start after today gives no days.
    EXPECT_TRUE(h.daily(QStringLiteral("0001"), kToday.addDays(2), kToday, false).empty());
}

// The reading at 23:50 the day before is the base. Hour 8 gets 1020 − 1000 = 20 in and 4 out, for
// a gross of (20 − 4) × 0.20 = 3.2. Hours 9 and 10 have no readings and are left as gaps. The
// 11:30 reading adds 30 in and 6 out, for a gross of 24 × 0.20 = 4.8.
TEST_F(EstablishmentServerTest, HourlyAmountsLeaveGapsAndValuePrizesAtTheExitStep)
{
    const QDate day(2026, 12, 5);
    reading("0001", day.addDays(-1), "23:50:00", 1000, 500);
    reading("0001", day, "08:10:00", 1010, 502);
    reading("0001", day, "08:50:00", 1020, 504);
    reading("0001", day, "11:30:00", 1050, 510);
    // 0002 starts on the day: it counts from its first reading.
    reading("0002", day, "09:00:00", 200, 50);
    reading("0002", day, "09:30:00", 205, 51);
    EstablishmentTelemetry h = hub(0);
    ASSERT_EQ(h.connect(), EstablishmentTelemetry::Outcome::Loaded);
    // Prints only the hours that hold a value, as hour=value, so gaps are simply absent.
    const auto points = [](const std::vector<std::optional<double>> &v) {
        QStringList out;
        for (int i = 0; i < int(v.size()); ++i)
            if (v[size_t(i)])
                out << QStringLiteral("%1=%2").arg(i).arg(*v[size_t(i)]);
        return out.join(' ');
    };
    EXPECT_EQ(points(hourlyPoints(h.hourly(QStringLiteral("0001"), day, ChartKind::Recaudacion), ChartKind::Recaudacion)),
              QStringLiteral("8=3.2 11=4.8"));
    // Prizes at the exit step 0.50: 4 x 0.50, then 6 x 0.50 after the gap.
    EXPECT_EQ(points(hourlyPoints(h.hourly(QStringLiteral("0001"), day, ChartKind::Premios), ChartKind::Premios)),
              QStringLiteral("8=2 11=3"));
    const qlonglong before = selectsRun();
    // For the establishment, 0002's 09:00 reading is its base and 09:30 adds 5 in hour 9. 0001
    // contributes 20 in hour 8 and 30 in hour 11.
    EXPECT_EQ(points(hourlyPoints(h.hourly(QString(), day, ChartKind::Jugadas), ChartKind::Jugadas)), QStringLiteral("8=20 9=5 11=30"));
    EXPECT_EQ(selectsRun() - before, 3) << "the boards, the day and the readings before it";
    // The hour labels run from 00 to 23, one for each index of the hourly points.
    EXPECT_EQ(hourLabels().first(), QStringLiteral("00"));
    EXPECT_EQ(hourLabels().last(), QStringLiteral("23"));
}

} // namespace
