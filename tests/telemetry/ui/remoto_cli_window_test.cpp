/*
 * Tests the establishment telemetry window TFRemotoCli and the web-user window against the test
 * telemetry server, with the clock fixed at 13/12/2026 10:00. WindowTest seeds one client with two
 * machines, both locally and on the server, and registers the program's windows. openRemoto opens
 * TFRemotoCli through the registry, presses connect inside the intercepted modal run and hands the
 * window to a callback, capturing any by-hour day window opened from it. Several tests put a
 * SilentRelay between the windows and the server to stall or cut it. They check that an outage is
 * told in one message, leaves no figures of the machine shown before, and clears once the server
 * answers. The last fixture routes the main database through a relay, to test a first load that
 * falls due during a slow statement.
 */
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

#include "app/all_tables.h"
#include "platform/dates.h"
#include "platform/open_request.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/shared_database.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/telemetry_world.h"
#include "telemetry/silent_relay.h"
#include "telemetry/ui/collection_data_tab.h"
#include "telemetry/ui/remoto_cli_window.h"
#include "telemetry/ui/sel_remotas_window.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/telemetry_windows.h"
#include "telemetry/ui/web_user_window.h"
#include "telemetry/web_users_fixture.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// The fixed clock of every WindowTest; kToday anchors the collection and reading dates and the
// expected date fields.
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0));
const QDate kToday = kNow.date();

// One seeding over either server fixture, so the telemetry tests and the web-user test share the
// same client and machines.
template <typename Base>
class WindowTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        // If there is no server or the base setup failed, nothing is seeded.
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        this->env_.clock().set(kNow);
        this->env_.addUser(QStringLiteral("ANA"), 3);
        this->env_.login(QStringLiteral("ANA"));
        test::TelemetryWorld w{this->env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("111"), QStringLiteral("CIRSA"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("222"), QStringLiteral("FRANCO"));
        // Both machines get a step value of 0.2 and local counters of 1000/400; the server
        // readings below are measured against these.
        execute(this->env_.db(), QStringLiteral("UPDATE MAQUINAS SET Paso = 0.2, LibN3 = 0.2, Entrada1 = 1000, Salida1 = 400"));
        // 0002 collected 3 days ago; its board connected a minute ago, coverage 25.
        w.collection(QStringLiteral("0002"), QStringLiteral("00001"), kToday.addDays(-3), QTime(12, 0));
        // 0002's collection stores the same 1000/400, so its figures count from those counters.
        execute(this->env_.db(), QStringLiteral("UPDATE Recauda SET Entrada = 1000, Salida = 400"));
        // Taken from the wall clock, not from kNow, one minute back; with it the test expects
        // 0002's light to be on.
        const QDateTime connected = QDateTime::currentDateTime().addSecs(-60);
        // 0001 has zero counters and no connection times; 0002 has 1500/500, coverage 25 and both
        // pairs of times set to the moment above.
        this->serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, CONTENTRADA, CONTSALIDA, COBERTURA, "
                                        "FECHAULTCONEXION, HORAULTCONEXION, FENVIOCONT, HENVIOCONT) VALUES "
                                        "('111', '0001', 0, 0, 0, NULL, NULL, NULL, NULL), "
                                        "('222', '0002', 1500, 500, 25, :f, :h, :f2, :h2)"),
                         {{QStringLiteral(":f"), isoDate(connected.date())},
                          {QStringLiteral(":h"), connected.time().toString(QStringLiteral("HH:mm:ss"))},
                          {QStringLiteral(":f2"), isoDate(connected.date())},
                          {QStringLiteral(":h2"), connected.time().toString(QStringLiteral("HH:mm:ss"))}});
        // 0002 played 50 steps and paid 10 the day after its collection.
        for (const auto &[day, ce, cs] : {std::tuple{kToday.addDays(-4), 900, 380}, std::tuple{kToday.addDays(-2), 950, 390}})
            this->serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) "
                                            "VALUES ('222', '0002', :f, '18:00:00', :e, :s)"),
                             {{QStringLiteral(":f"), isoDate(day)}, {QStringLiteral(":e"), ce}, {QStringLiteral(":s"), cs}});
        // Registers the program's windows, so that openRemoto and the web-user test can open them
        // by name.
        registerWindows(windows_, this->env_.session());
    }

    // Opens the window as `request` asks and runs `look` on it as it would show, connected.
    void openRemoto(const OpenRequest &request, const std::function<void(TFRemotoCli &)> &look)
    {
        // The override lasts only for this call. Every modal dialog shown meanwhile, including
        // those opened from look, is routed here and answered with 0 instead of being run.
        ModalRunnerOverride run([&](QDialog &d) {
            if (auto *w = qobject_cast<TFRemotoCli *>(&d)) {
                // Connect first, so look sees the window loaded as a user would after pressing
                // connect.
                w->BotonConectarClick();
                look(*w);
            } else if (auto *dia = qobject_cast<TFGraficoDia *>(&d)) {
                dayTitle_ = dia->lblTitulo->text();
                dayChartTitle_ = dia->DbChart1->chart()->title();
                daySeries_ = dia->drawn().series;
                dayPoints_.clear();
                // Only the hours that hold a value are kept, as hour=value, e.g. 18=50.
                for (int i = 0; i < int(dia->points().size()); ++i)
                    if (dia->points()[size_t(i)])
                        dayPoints_ << QStringLiteral("%1=%2").arg(i).arg(*dia->points()[size_t(i)]);
            }
            return 0;
        });
        // open returns false when the window is not opened, which fails the test here.
        ASSERT_TRUE(windows_.open(QStringLiteral("TFRemotoCli"), request));
    }

    WindowRegistry windows_;
    QString dayTitle_, dayChartTitle_;
    QStringList daySeries_, dayPoints_;
};

using RemotoCliWindowTest = WindowTest<test::TelemetryServerTest>;

// The values of every bar set drawn.
int barsDrawn(QChart *chart)
{
    int n = 0;
    // Only bar series are counted, so a chart without bars gives 0; the row-change test relies on
    // this to show that the previous machine's bars are gone.
    for (QAbstractSeries *s : chart->series())
        if (auto *bars = qobject_cast<QBarSeries *>(s))
            for (QBarSet *set : bars->barSets())
                n += set->count();
    return n;
}
using WebUserWindowTest = WindowTest<test::WebUsersServerTest>;

TEST_F(RemotoCliWindowTest, FromTheActivityGridItShowsTheMachineWithFiguresLightCoverageAndCharts)
{
    QStringList captions, grid;
    QString bruto, porc, desde, hasta, machineTitle, localTitle;
    int led = -1, coverage = -1, ledLocal = -1, coverageLocal = -1;
    DrawnChart recaudacion, jugadas, conMedia;
    QStringList labels;
    // Mode 1 with client, name and machine 0002: the window lands on 0002's row, row 1.
    openRemoto(OpenRequest{1, presets({{preset::Client, QStringLiteral("00001")}, {preset::ClientName, QStringLiteral("BAR UNO")},
                                       {preset::Machine, QStringLiteral("0002")}})},
               [&](TFRemotoCli &w) {
                   captions << w.windowTitle() << w.GrupoMaquinas->title();
                   for (int r = 0; r < w.gridModel().rowCount(); ++r) {
                       QStringList cells;
                       for (int c = 0; c < RemotoCliModel::ColumnCount; ++c)
                           cells << w.gridModel().index(r, c).data().toString();
                       grid << cells.join('|');
                   }
                   EXPECT_EQ(w.currentRow(), 1);
                   bruto = w.EdBrutoNew->text();
                   porc = w.lblPorcPremio->text();
                   desde = w.eDesde2->text();
                   hasta = w.eHasta2->text();
                   led = w.Led->property("indice").toInt();
                   coverage = w.Cobertura->property("indice").toInt();
                   machineTitle = w.chart()->title();
                   recaudacion = w.drawn();
                   labels = w.series().labels;
                   // Switching the chart kind redraws played amounts; checking chkVerMedia then
                   // adds the mean series.
                   w.rgTipoGrafico->button(int(ChartKind::Jugadas))->click();
                   jugadas = w.drawn();
                   w.chkVerMedia->click();
                   conMedia = w.drawn();
                   // The day after the collection, by hours.
                   w.openDay(1);
                   // btnLocalMaquina switches to the client's view, which has no light or coverage
                   // of its own.
                   w.btnLocalMaquina->click();
                   ledLocal = w.Led->property("indice").toInt();
                   coverageLocal = w.Cobertura->property("indice").toInt();
                   localTitle = w.chart()->title();
                   w.NavFirst->click();
                   EXPECT_EQ(w.currentRow(), 0);
               });
    EXPECT_EQ(captions, (QStringList{"Telemetría Ravelmon Máquinas", "Local: BAR UNO   (importes desde la última recaudación)"}));
    // 0001 never collected and its board at 0, below the machine's counters: a reset board,
    // nothing counted since; 0002: (1500 - 500 - 600) x 0.20 since its collection 3 days ago.
    EXPECT_EQ(grid, (QStringList{"0001|CIRSA|0,00|0,00|||0,00||", "0002|FRANCO|100,00|20,00|80,00|20,00|26,67||"}));
    // 0002 has 500 entry and 100 exit steps since its collection; at 0.2 that is 100,00 played,
    // 20,00 paid, 80,00 net and 20,00 %. Its 26,67 matches 80,00 over the 3 days.
    EXPECT_EQ(bruto, QStringLiteral("80,00 €"));
    EXPECT_EQ(porc, QStringLiteral("20,00 %"));
    EXPECT_EQ(desde, formatDate(kToday.addDays(-3)));
    EXPECT_EQ(hasta, formatDate(kToday));
    EXPECT_EQ(led, int(LedOn));
    EXPECT_EQ(coverage, 3);
    EXPECT_EQ(machineTitle, QStringLiteral("GRÁFICO DE LA MÁQUINA: 0002 FRANCO"));
    // The chart runs from the collection day to today, four days, hence four labels.
    EXPECT_EQ(labels.size(), 4);
    EXPECT_EQ(recaudacion.series, QStringList{"BRUTO"});
    EXPECT_EQ(recaudacion.leftTitle, QStringLiteral("RECAUDACIÓN"));
    EXPECT_EQ(jugadas.series, QStringList{"JUGADO"});
    // 50 steps on the second day, nothing on the other three.
    EXPECT_EQ(conMedia.series, (QStringList{"JUGADO", "MEDIA"}));
    // 12,50 is the 50 played spread over the four days shown.
    EXPECT_EQ(conMedia.media.value_or(Money()).toString(), QStringLiteral("12,50"));
    // Day index 1 is the day after the collection, kToday minus 2, whose 18:00 reading added the
    // 50.
    EXPECT_EQ(dayTitle_, QStringLiteral("LECTURA POR HORAS DEL DÍA ") + kToday.addDays(-2).toString(QStringLiteral("dd-MM-yyyy")));
    EXPECT_EQ(dayChartTitle_, QStringLiteral("GRÁFICO DE LA MÁQUINA: 0002 FRANCO"));
    EXPECT_EQ(daySeries_, QStringList{"JUGADAS HORA"});
    EXPECT_EQ(dayPoints_, QStringList{"18=50"});
    EXPECT_EQ(ledLocal, int(LedNone));
    EXPECT_EQ(coverageLocal, kCoverageNone);
    EXPECT_EQ(localTitle, QStringLiteral("GRÁFICO DEL CLIENTE: BAR UNO"));
    EXPECT_TRUE(env_.msg().texts().isEmpty()) << env_.msg().texts().join('\n').toStdString();
}

// The prize percentage's "##0.00" has no grouping: 12.345 times the entries paid out since the
// collection read "1234,50 %".
TEST_F(RemotoCliWindowTest, ThePrizePercentageIsNotGrouped)
{
    // Since the collection, 1200 - 1000 = 200 entry steps and 2869 - 400 = 2469 exit steps; 2469 /
    // 200 = 12.345.
    serverExec(QStringLiteral("UPDATE GPRS_ULTLECTURA SET CONTENTRADA = 1200, CONTSALIDA = 2869 WHERE CODMAQ = '0002'"));
    QString porc;
    openRemoto(OpenRequest{1, presets({{preset::Client, QStringLiteral("00001")}, {preset::ClientName, QStringLiteral("BAR UNO")},
                                       {preset::Machine, QStringLiteral("0002")}})},
               [&](TFRemotoCli &w) { porc = w.lblPorcPremio->text(); });
    EXPECT_EQ(porc, QStringLiteral("1234,50 %"));
}

TEST_F(RemotoCliWindowTest, RefusalsAndTheThirtyDayRule)
{
    QString caption;
    int rows = -1;
    // Mode 4 with a client unknown locally: the caption has an empty name and the grid has no
    // rows.
    openRemoto(OpenRequest{4, presets({{preset::Client, QStringLiteral("77777")}})}, [&](TFRemotoCli &w) {
        caption = w.GrupoMaquinas->title();
        rows = w.gridModel().rowCount();
    });
    EXPECT_EQ(caption, QStringLiteral("Local:    (importes desde la última recaudación)"));
    EXPECT_EQ(rows, 0);

    QString start;
    openRemoto(OpenRequest{4, presets({{preset::Client, QStringLiteral("00001")}})}, [&](TFRemotoCli &w) {
        w.eDesde2->setFocus();
        w.eDesde2->selectAll();
        // A start date 40 days ahead, typed over the whole field and confirmed with Return.
        QTest::keyClicks(w.eDesde2, kToday.addDays(40).toString(QStringLiteral("ddMMyyyy")));
        QTest::keyClick(w.eDesde2, Qt::Key_Return);
        start = w.eDesde2->text();
    });
    // The start goes back to 29 days before today, a 30-day span counting today, and a single
    // message explains why.
    EXPECT_EQ(start, formatDate(kToday.addDays(-29)));
    EXPECT_EQ(env_.msg().texts(), QStringList{"Modifique la fecha inicial.\rImposible visualizar más de 30 días en el gráfico."});

    // EVA is added with 2 instead of ANA's 3; she is refused, and the window loads no rows.
    env_.addUser(QStringLiteral("EVA"), 2);
    env_.login(QStringLiteral("EVA"));
    openRemoto(OpenRequest{0, presets({{preset::Client, QStringLiteral("00001")}, {preset::Machine, QStringLiteral("0001")}})},
               [&](TFRemotoCli &w) { rows = w.gridModel().rowCount(); });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(env_.msg().texts().last(), QStringLiteral("Usuario no autorizado para este proceso"));
}

// "Desde" typed over key by key acts once the date is whole, as the box is left or on Return:
// never on the date half typed (11/12/20, a year the chart cannot show), so nothing is said and
// the chart covers the days from the date typed.
TEST_F(RemotoCliWindowTest, TheChartStartActsOnTheWholeDateTyped)
{
    const QDate start = kToday.addDays(-5);
    QString typed, desde, hasta;
    openRemoto(OpenRequest{4, presets({{preset::Client, QStringLiteral("00001")}})}, [&](TFRemotoCli &w) {
        const QString before = w.eHasta2->text();
        w.eDesde2->setFocus();
        // Ctrl+A selects the field, so the keys typed replace its text from the start.
        QTest::keyClick(w.eDesde2, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : start.toString(QStringLiteral("ddMMyyyy"))) {
            // One character at a time; after each one, eHasta2 has to read as before.
            QTest::keyClicks(w.eDesde2, QString(c));
            // Nothing acted on meanwhile: the chart's range stays.
            EXPECT_EQ(w.eHasta2->text(), before) << w.eDesde2->text().toStdString();
        }
        typed = w.eDesde2->text();
        // Return applies the whole date: no message, and the range runs from it to today.
        QTest::keyClick(w.eDesde2, Qt::Key_Return);
        desde = w.eDesde2->text();
        hasta = w.eHasta2->text();
    });
    EXPECT_EQ(typed, formatDate(start));
    EXPECT_EQ(desde, formatDate(start));
    EXPECT_EQ(hasta, formatDate(kToday));
    EXPECT_EQ(env_.msg().texts(), QStringList{});
}

// A server that stops answering: the connect is told once, in the outage's wording, the
// keep-alive says nothing more, and the window loads once the server answers again.
TEST_F(RemotoCliWindowTest, ASilentServerIsToldOnceAndTheWindowLoadsWhenItAnswers)
{
    // The relay forwards to the test server until it is silenced; the control settings point both
    // telemetry addresses and the port at it.
    test::SilentRelay relay(port_);
    setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("DirIntBDTelemetria"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("PuertoBDTelemetria"), relay.port()}});
    relay.silence();
    // Built directly rather than through the registry, so the test drives connect and the
    // keep-alive by hand.
    TFRemotoCli w(env_.session());
    w.prepare(OpenRequest{1, presets({{preset::Client, QStringLiteral("00001")}, {preset::ClientName, QStringLiteral("BAR UNO")},
                                      {preset::Machine, QStringLiteral("0002")}})});
    w.act([&] { w.BotonConectarClick(); });
    EXPECT_EQ(w.gridModel().rowCount(), 0);
    ASSERT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(env_.msg().last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR\n\nServidor de telemetría: "
                                                            "servidor 127.0.0.1:%1").arg(relay.port())))
        << env_.msg().last().toStdString();
    // The outage stays active after the failed connect.
    EXPECT_TRUE(w.outage().active());
    // A keep-alive during the outage adds no message once its wait ends.
    w.keepAliveTick();
    ASSERT_TRUE(test::waitFor([&] { return !w.keepAlive().waiting(); }));
    EXPECT_EQ(env_.msg().shown().size(), 1u);

    // After the resume, the test waits for the keep-alive already in flight before sending a fresh
    // one, whose answer ends the outage.
    relay.resume();
    ASSERT_TRUE(test::waitFor([&] { return !w.keepAlive().waiting(); }));
    w.keepAliveTick();
    ASSERT_TRUE(test::waitFor([&] { return !w.outage().active(); }));
    // Connect now loads both machines and selects 0002; the message count stays at the single
    // outage message.
    w.act([&] { w.BotonConectarClick(); });
    EXPECT_EQ(w.gridModel().rowCount(), 2);
    EXPECT_EQ(w.currentRow(), 1);
    EXPECT_EQ(env_.msg().shown().size(), 1u) << env_.msg().last().toStdString();
}

// The listings window meets a stopped server and tells it; the establishment window opened
// from it meanwhile adds no box of its own, and loads by itself once the server answers.
TEST_F(RemotoCliWindowTest, OpenedDuringAnOutageItAddsNoBoxAndLoadsWhenTheServerAnswers)
{
    test::SilentRelay relay(port_);
    // The control record now names the relay, so both windows reach the server through it.
    pointControlRecordAtRelay(relay.port());
    relay.silence();
    ListingReports reports;
    registerListingReports(reports, env_.session());
    TFSelRemotas listings(env_.session(), &windows_, reports);
    listings.prepare();
    listings.conexionMySQL().setLimits(1, 1);
    // The listings tab's display meets the silence and reports the outage: one message.
    listings.findChild<CollectionDataTab *>()->mostrar();
    ASSERT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join('|').toStdString();

    int rowsInOutage = -1, rowsAfter = -1, row = -1;
    QString line;
    ModalRunnerOverride run([&](QDialog &d) {
        auto *w = qobject_cast<TFRemotoCli *>(&d);
        if (!w)
            return 0;
        w->conexionMySQL().setLimits(1, 1);
        w->show();   // the window connects once it shows
        // Waits until the start timer has fired and its reads have ended; with the relay silent,
        // the grid stays empty and the status line tells of the outage.
        EXPECT_TRUE(test::waitFor([&] { return !w->TimerInicio->isActive() && !w->reads().waiting(); }));
        rowsInOutage = w->gridModel().rowCount();
        line = w->EstadoServidor->Estado->text();
        relay.resume();
        // Resume, wait for the pending keep-alive, then send a fresh one; the rows then arrive
        // without pressing connect.
        EXPECT_TRUE(test::waitFor([&] { return !w->keepAlive().waiting(); }));
        w->keepAliveTick();
        EXPECT_TRUE(test::waitFor([&] { return w->gridModel().rowCount() == 2; }));
        rowsAfter = w->gridModel().rowCount();
        row = w->currentRow();
        return 0;
    });
    OpenRequest r{1, presets({{preset::Client, QStringLiteral("00001")}, {preset::ClientName, QStringLiteral("BAR UNO")},
                              {preset::Machine, QStringLiteral("0002")}})};
    // Opened with the listings window as parent, during the outage that window has already told.
    r.parent = &listings;
    ASSERT_TRUE(windows_.open(kRemotoCliWindow, r));
    EXPECT_EQ(rowsInOutage, 0);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Sin respuesta del servidor de telemetría desde las"))) << line.toStdString();
    EXPECT_EQ(rowsAfter, 2);
    EXPECT_EQ(row, 1);
    ASSERT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join('|').toStdString();
    EXPECT_EQ(env_.msg().shown()[0].kind, MsgKind::Warning);
    EXPECT_TRUE(env_.msg().last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR\n\n")));
    // The listings window's line went with the outage too.
    EXPECT_FALSE(telemetryOutage(env_.session()).active());
    EXPECT_TRUE(listings.EstadoServidor->isHidden());
}

// A row change the server does not answer (stopped or killed) shows that machine's own
// figures, and neither the light nor the chart of the machine before; the outage is told once,
// and the next row change after the server answers draws again.
TEST_F(RemotoCliWindowTest, AFailedRowChangeLeavesNothingOfTheMachineBefore)
{
    test::SilentRelay relay(port_);
    pointControlRecordAtRelay(relay.port());
    // The same flow runs twice: first with the relay silenced, then with it cut.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        // Messages are cleared on each pass, so the counts below belong to that pass alone.
        env_.msg().clear();
        openRemoto(OpenRequest{1, presets({{preset::Client, QStringLiteral("00001")}, {preset::ClientName, QStringLiteral("BAR UNO")},
                                           {preset::Machine, QStringLiteral("0002")}})},
                   [&](TFRemotoCli &w) {
                       w.conexionMySQL().setLimits(1, 1);
                       // Preconditions from a healthy load: row 1, four day labels, four bars and
                       // the light on.
                       ASSERT_EQ(w.currentRow(), 1);
                       ASSERT_EQ(w.series().labels.size(), 4);
                       ASSERT_EQ(barsDrawn(w.chart()), 4);
                       ASSERT_EQ(w.Led->property("indice").toInt(), int(LedOn));
                       // The server is stalled or cut before moving to 0001.
                       killed ? relay.cut() : relay.silence();
                       w.NavFirst->click();
                       EXPECT_EQ(w.currentRow(), 0);
                       // 0001's local data still shows, with kNeverCollectedDate since it was
                       // never collected. The chart takes 0001's title but keeps no labels or
                       // bars, and the light goes off.
                       EXPECT_EQ(w.FechaRec->text(), kNeverCollectedDate);
                       EXPECT_EQ(w.chart()->title(), QStringLiteral("GRÁFICO DE LA MÁQUINA: 0001 CIRSA"));
                       EXPECT_TRUE(w.series().labels.isEmpty());
                       EXPECT_EQ(barsDrawn(w.chart()), 0);
                       EXPECT_EQ(w.Led->property("indice").toInt(), int(LedNone));
                       ASSERT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join('|').toStdString();
                       EXPECT_EQ(env_.msg().shown()[0].kind, MsgKind::Warning);

                       // Once the relay resumes, moving to the last row redraws its four bars and
                       // turns the light on, with no new message and the outage over.
                       relay.resume();
                       w.NavLast->click();
                       EXPECT_EQ(barsDrawn(w.chart()), 4);
                       EXPECT_EQ(w.Led->property("indice").toInt(), int(LedOn));
                       EXPECT_EQ(env_.msg().shown().size(), 1u);
                       EXPECT_FALSE(w.outage().active());
                   });
    }
}

TEST_F(WebUserWindowTest, TheClientsWebUserIsTypedMaskedAndStored)
{
    // Checked inside the dialog: the password field is masked and, after posting, the user name is
    // read-only and posting is disabled.
    bool masked = false, nameLocked = false;
    ModalRunnerOverride run([&](QDialog &d) {
        if (auto *w = qobject_cast<TFUsuarioWebTelemetria *>(&d)) {
            masked = w->EditPass->echoMode() == QLineEdit::Password;
            QTest::keyClicks(w->EditUsuario, QStringLiteral("barUno"));
            QTest::keyClicks(w->EditPass, QStringLiteral("clave"));
            w->NavPost->click();
            nameLocked = w->EditUsuario->isReadOnly() && !w->NavPost->isEnabled();
        }
        return 0;
    });
    ASSERT_TRUE(windows_.open(QStringLiteral("TFUsuarioWebTelemetria"), OpenRequest{0, presets({{preset::Client, QStringLiteral("00001")}})}));
    EXPECT_TRUE(masked);
    EXPECT_TRUE(nameLocked);
    // The stored row keeps the password and the client code as LocalWeb.
    EXPECT_EQ(webRows({QStringLiteral("Pass"), QStringLiteral("LocalWeb")}), QStringList{"barUno: Pass=clave LocalWeb=00001"});

    // An unreachable web-users server: the standard error and no user.
    WebUsersSettings w = readWebUsersSettings(env_.session().paths());
    // Port 1 in the web-users settings leaves the server unreachable for the window built below.
    w.config.port = 1;
    writeWebUsersSettings(env_.session().paths(), w);
    TFUsuarioWebTelemetria window(env_.session());
    // prepare fails, leaves no user and keeps posting disabled, with exactly one message shown.
    EXPECT_FALSE(window.prepare(QStringLiteral("00001")));
    EXPECT_EQ(window.user(), nullptr);
    EXPECT_FALSE(window.NavPost->isEnabled());
    EXPECT_EQ(env_.msg().texts().size(), 1);
}

} // namespace

// A named inline namespace, so the TEST_F placed after it can name the fixture unqualified.
inline namespace remoto_cli_window_test {

// An establishment with two machines, its main database on the test server through a relay
// that can stall it.
class RemotoCliMainOnServerTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        test::TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every table is declared, so the shared server database is created with the full main
        // schema.
        declareAllTables(mainSchema_);
        main_.emplace(test::SharedDatabase::Kind::Server, mainSchema_);
        mainRelay_.emplace(port_);
        // The session's main connection goes through mainRelay_, which the test can silence.
        DbConfig c = mainRelay_->through(main_->config(), 2);
        env_.session().useMainDatabase(c);
        env_.session().openMain();
        pointControlRecordAtServer();
        env_.addUser(QStringLiteral("ANA"), 3);
        env_.login(QStringLiteral("ANA"));
        test::TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("111"), QStringLiteral("CIRSA"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("222"), QStringLiteral("FRANCO"));
        // Both machines get a last reading on the server, which the first load turns into two grid
        // rows.
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, CONTENTRADA, CONTSALIDA, COBERTURA) VALUES "
                                  "('111', '0001', 0, 0, 0), ('222', '0002', 1500, 500, 25)"));
        registerWindows(windows_, env_.session());
    }

    Schema mainSchema_;
    std::optional<test::SharedDatabase> main_;
    std::optional<test::SilentRelay> mainRelay_;
    WindowRegistry windows_;
};

} // namespace remoto_cli_window_test

// The window's first load falls due while another statement waits for the main database (a
// slow answer): it loads once that wait has ended, instead of being refused and staying empty.
TEST_F(RemotoCliMainOnServerTest, ItsFirstLoadDueDuringAWaitRunsOnceTheWaitEnds)
{
    int rows = -1;
    ModalRunnerOverride run([&](QDialog &d) {
        auto *w = qobject_cast<TFRemotoCli *>(&d);
        if (!w)
            return 0;
        // The main database is stalled, and it answers again after 500 ms.
        mainRelay_->silence();
        QTimer::singleShot(500, [&] { mainRelay_->resume(); });
        w->show();   // its start timer falls due during the wait below
        // This statement waits on the stalled main database until the resume, then has to return
        // both machines.
        EXPECT_EQ(scalar(env_.db(), QStringLiteral("SELECT count(*) FROM MAQUINAS")).toInt(), 2);
        QElapsedTimer took;
        took.start();
        // Events are processed for up to 5 s until the window's load has filled the grid.
        while (w->gridModel().rowCount() == 0 && took.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        rows = w->gridModel().rowCount();
        return 0;
    });
    ASSERT_TRUE(windows_.open(kRemotoCliWindow, OpenRequest{1, presets({{preset::Client, QStringLiteral("00001")},
                                                                         {preset::ClientName, QStringLiteral("BAR UNO")},
                                                                         {preset::Machine, QStringLiteral("0002")}})}));
    // Both rows are loaded and no message is shown: the load was not refused during the wait.
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(env_.msg().shown().empty()) << env_.msg().texts().join('|').toStdString();
}
