/*
 * Tests AggregatePanels, the three grouped views of a tab (PorDia, SemanaMaquina and SemanaHora),
 * covering their chart buttons, report buttons, amount selectors and the run that fills each grid.
 * A panel is built from a session, an optional WindowRegistry, a map of report callbacks and a
 * parent widget. The tests show which buttons are enabled by filling or emptying the registry and
 * the map. The clienteTab, mostrar and setRunning hooks stand in for the tab around the panel, so
 * the tests can read or count their calls. The server tests seed one machine with three counter
 * readings and run the views through a TelemetryConnection, then check that each report callback
 * gets the heading stored by the last run of its view.
 */
#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/establishment_telemetry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/telemetry_world.h"
#include "telemetry/ui/aggregate_panels.h"
#include "telemetry/ui/remoto_cli_window.h"
#include "telemetry/ui/telemetry_windows.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// Reports that record the heading each was handed.
struct AggRecorder {
    // Maps each AggregateReport to the callback the panel calls when that report's button is
    // pressed; with an empty map every report button is disabled, as ReportButtonsAndSelectors
    // checks.
    AggregateReports reports;
    // One entry per callback call, in call order: which report ran and the heading it was handed,
    // so a test can compare it with the run that was shown.
    std::vector<std::pair<AggregateReport, AggregateHeading>> runs;
    AggRecorder()
    {
        // Only the three grouped reports are registered; each callback captures this, so the
        // recorder has to outlive any panel that holds these reports.
        for (AggregateReport r : {AggregateReport::PorDia, AggregateReport::SemanaMaquina, AggregateReport::SemanaHora})
            reports[r] = [this, r](const AggregateReportJob &job) { runs.emplace_back(r, job.heading); };
    }
};

// The three chart buttons of a panel, so one loop applies the same checks to each.
std::vector<QToolButton *> charts(AggregatePanels &p) { return {p.btnGraficoDia, p.btnGraficoSemMaq, p.btnGraficoSemHora}; }
// The three report buttons; the third, btnInformeSemDia, is the one that hands the SemanaHora
// report on, as the server test's clicks show.
std::vector<QToolButton *> informes(AggregatePanels &p) { return {p.btnInformePorDia, p.btnInformeSemMaq, p.btnInformeSemDia}; }

// The chart buttons open the establishment window of the tab's client through the program's
// own registration, or ask for a client.
TEST(AggregatePanels, ChartButtonsOpenTheEstablishmentOfTheTabsClient)
{
    // A logged-in user and one client in the local database; the client's record supplies the
    // establishment name that the chart buttons pass on.
    test::TestEnv env;
    env.addUser(QStringLiteral("ANA"), 3);
    env.login(QStringLiteral("ANA"));
    test::TelemetryWorld{env.db()}.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
    // No report callbacks: this test looks only at the chart buttons.
    AggregateReports none;
    QWidget tab;
    {
        // A registry with nothing registered leaves every chart button disabled; the scope
        // destroys that panel before the real one is built on the same tab.
        WindowRegistry empty;
        AggregatePanels p(env.session(), &empty, none, &tab);
        for (QToolButton *b : charts(p))
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    // registerWindows adds the program's windows, TFRemotoCli among them, which is what a chart
    // button opens.
    WindowRegistry windows;
    registerWindows(windows, env.session());
    AggregatePanels p(env.session(), &windows, none, &tab);
    QString cliente;
    // The tab's client is read through this hook at each click, so changing cliente between clicks
    // changes what the button sees.
    p.clienteTab = [&] { return cliente; };
    QStringList opened;
    // Modal dialogs are intercepted instead of run: for a TFRemotoCli the target it was handed is
    // recorded as local|name|first machine, and 0 is returned as the dialog's result.
    ModalRunnerOverride run([&](QDialog &d) {
        if (auto *w = qobject_cast<TFRemotoCli *>(&d))
            opened << w->hub().target().local + '|' + w->hub().target().nombre + '|' + w->hub().target().maquinaInicial;
        return 0;
    });
    for (QToolButton *b : charts(p)) {
        SCOPED_TRACE(b->objectName().toStdString());
        ASSERT_TRUE(b->isEnabled());
        // Each button starts with no client, no message and nothing opened, so the expectations
        // below belong to that button alone.
        cliente.clear();
        env.msg().clear();
        opened.clear();
        b->click();
        // An empty client gives exactly one message and opens no window.
        EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("Debe seleccionar un cliente.")});
        EXPECT_EQ(opened, QStringList());
        // The client code is padded with spaces, yet the expected target below is 00001, so the
        // code is trimmed before it is used.
        cliente = QStringLiteral(" 00001 ");
        b->click();
        // BAR UNO comes from the client record; no machine was chosen, so the third field is
        // empty.
        EXPECT_EQ(opened, QStringList{QStringLiteral("00001|BAR UNO|")});
    }
}

TEST(AggregatePanels, ReportButtonsAndSelectors)
{
    // No registry and no client: the report buttons and the group boxes need neither.
    test::TestEnv env;
    QWidget tab;
    {
        AggregateReports none;
        // With an empty report map every report button is disabled, and the three group boxes
        // start hidden.
        AggregatePanels p(env.session(), nullptr, none, &tab);
        for (QToolButton *b : informes(p))
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        for (QGroupBox *g : {p.gbAgrupadoDia, p.gbSemanaMaq, p.gbSemanaDia})
            EXPECT_TRUE(g->isHidden()) << g->objectName().toStdString();
    }
    // The same panel, now with the three recorder callbacks, which enables the report buttons.
    AggRecorder rec;
    AggregatePanels p(env.session(), nullptr, rec.reports, &tab);
    int mostrar = 0;
    // Counts calls of the hook that a selector uses to show its view again.
    p.mostrar = [&] { ++mostrar; };
    // Nothing shown yet: nothing to list.
    for (QToolButton *b : informes(p)) {
        env.msg().clear();
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        b->click();
        EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("No hay datos para listar")}) << b->objectName().toStdString();
    }
    // A report on a view that never ran reaches no callback; the button shows the message instead.
    EXPECT_TRUE(rec.runs.empty());
    // The week-by-hour amount shows at once; the week-by-machine one waits for "Mostrar".
    EXPECT_EQ(p.rbMostrar->checkedId(), int(AggregateAmount::Bruto));
    EXPECT_EQ(p.rbMostrar2->checkedId(), int(AggregateAmount::Bruto));
    p.rbMostrar->button(int(AggregateAmount::Pagado))->click();
    EXPECT_EQ(mostrar, 0);
    // Both groups use AggregateAmount values as button ids; a click on rbMostrar2 calls the
    // mostrar hook once, while the earlier click on rbMostrar did not.
    p.rbMostrar2->button(int(AggregateAmount::Apostado))->click();
    EXPECT_EQ(mostrar, 1);
}

// Server-backed fixture: one machine, with counter steps of 0.2 for entries and exits, and three
// readings on the server, read through a connected TelemetryConnection.
class AggregatePanelsServer : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        // If the base setup was skipped or failed, stop here so that no statement is sent to an
        // absent server.
        if (IsSkipped() || HasFatalFailure())
            return;
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES ('0001', 'CIRSA', 0.2, 0.2, 0, 0, '00001', '111')"));
        // Consecutive readings rise by 100 then 50 entry steps and by 50 then 50 exit steps; at
        // 0.2 a step that is 20,00 then 10,00 played and 10,00 then 10,00 paid, the figures the
        // run test expects.
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) VALUES "
                                  "('111', '0001', '2026-02-28', '23:00:00', 1000, 800), "
                                  "('111', '0001', '2026-03-01', '20:00:00', 1100, 850), "
                                  "('111', '0001', '2026-03-02', '12:00:00', 1150, 900)"));
        // Opened only after the seed data is in place; every run in the test is handed this
        // connection.
        conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"), true);
        conexion_->ConectarTelemetria();
    }
    std::unique_ptr<TelemetryConnection> conexion_;
};

// A run fills the grid and the totals, holds the window meanwhile, and its report prints the
// heading of that run with the amount it showed.
TEST_F(AggregatePanelsServer, RunShowsTheTableAndItsReportPrintsThatRun)
{
    AggRecorder rec;
    QWidget tab;
    AggregatePanels p(env_.session(), nullptr, rec.reports, &tab);
    std::vector<bool> running;
    // Records each call of the hook that holds the window, so the on/off order can be checked, a
    // failing run included.
    p.setRunning = [&](bool on) { running.push_back(on); };
    QProgressBar progreso;
    AggregateHeading heading;
    heading.desde = QStringLiteral("01/03/2026");
    heading.hasta = QStringLiteral("07/03/2026");
    heading.cliente = QStringLiteral("00001");
    const CollectionFilter f{QStringLiteral("00001"), QString(), QDate(2026, 3, 1), QDate(2026, 3, 2)};

    // By day, 1 March plays 20,00 (100 steps × 0.2) and 2 March plays 10,00. The totals are
    // therefore 30,00 played, 20,00 paid (10,00 each day) and 10,00 net.
    p.run(AggregatePanels::PorDia, f, *conexion_, &progreso, heading);
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
    EXPECT_EQ(p.dbGrid2Agru->model()->rowCount(), 2);
    EXPECT_EQ(p.dbGrid2Agru->model()->index(0, 0).data().toString(), QStringLiteral("01/03/2026"));
    EXPECT_EQ(p.dbGrid2Agru->model()->index(0, 1).data().toString(), QStringLiteral("20,00"));
    EXPECT_EQ(QStringList({p.lblTotApostadoAgru->text(), p.lblTotPagadoAgru->text(), p.lblTotBrutoAgru->text()}),
              QStringList({QStringLiteral("30,00"), QStringLiteral("20,00"), QStringLiteral("10,00")}));
    // The progress bar ends at 2, the number of day rows in this run.
    EXPECT_EQ(progreso.value(), 2);

    // setChecked picks Pagado on rbMostrar2 before the run, so the week-by-hour run below shows
    // paid amounts and its stored heading keeps that choice.
    p.rbMostrar2->button(int(AggregateAmount::Pagado))->setChecked(true);
    p.run(AggregatePanels::SemanaHora, {QString(), QString(), QDate(2026, 3, 1), QDate(2026, 3, 7)}, *conexion_, &progreso, heading);
    // 24 rows, one per hour. 1 March 2026 is a Sunday, and its 20:00 reading paid 50 exit steps ×
    // 0.2 = 10,00.
    EXPECT_EQ(p.Grid2SemanaHora->model()->rowCount(), 24);
    EXPECT_EQ(p.Grid2SemanaHora->model()->index(20, 7).data().toString(), QStringLiteral("10,00"));   // Sunday 20h
    EXPECT_EQ(p.lblTotSemana[0]->text(), QStringLiteral("10,00"));
    // The week total of 20,00 adds the 12:00 reading of 2 March, which paid another 50 steps ×
    // 0.2.
    EXPECT_EQ(p.lblTot->text(), QStringLiteral("20,00"));

    // A later change of the selector does not retitle what the report prints.
    p.rbMostrar2->button(int(AggregateAmount::Bruto))->setChecked(true);
    // The week-by-hour report is pressed first and the by-day report second, so the recorder's
    // order is known.
    p.btnInformeSemDia->click();
    p.btnInformePorDia->click();
    ASSERT_EQ(rec.runs.size(), 2u);
    EXPECT_EQ(rec.runs[0].first, AggregateReport::SemanaHora);
    EXPECT_EQ(rec.runs[0].second.importe, AggregateAmount::Pagado);
    // desde and cliente are those of the heading handed to the run, joined here into one string.
    EXPECT_EQ(rec.runs[0].second.desde + rec.runs[0].second.cliente, QStringLiteral("01/03/202600001"));
    EXPECT_EQ(rec.runs[1].first, AggregateReport::PorDia);

    // A failing statement stops the run, lets the window go and leaves nothing of the run
    // before on show: no rows, no totals, no report of them.
    serverExec(QStringLiteral("DROP TABLE GPRS_HISTOLECTURAS"));
    // Only the failing run's calls are recorded.
    running.clear();
    // With the table dropped, the statement fails with DbError. setRunning still receives false,
    // so the window is released on this path too.
    EXPECT_THROW(p.run(AggregatePanels::PorDia, f, *conexion_, &progreso, heading), DbError);
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
    // The by-day grid and its totals are emptied, not left showing the earlier run.
    EXPECT_EQ(p.dbGrid2Agru->model()->rowCount(), 0);
    EXPECT_EQ(QStringList({p.lblTotApostadoAgru->text(), p.lblTotPagadoAgru->text(), p.lblTotBrutoAgru->text()}),
              QStringList({QString(), QString(), QString()}));
    env_.msg().clear();
    // The by-day report now finds nothing to list, and the recorder gets no third call.
    p.btnInformePorDia->click();
    EXPECT_EQ(env_.msg().texts(), QStringList{QStringLiteral("No hay datos para listar")});
    EXPECT_EQ(rec.runs.size(), 2u);
    // The other views keep what they showed.
    EXPECT_EQ(p.Grid2SemanaHora->model()->rowCount(), 24);
}

} // namespace
