/*
 * Tests the time-control tab of the selection window on the test server. It covers the filter
 * checks before any run, the window's state while a run computes, and the grid and paged chart the
 * run fills. It also covers the report heading the tab hands over and what is left after an empty
 * or failed run. SetUp puts six machines of client 00001 on the server with readings and power
 * events, and registers search windows that pick at once. gridRow reads rows back as text for
 * comparison.
 */
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/open_request.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/ui/sel_remotas_window.h"
#include "telemetry/ui/time_control_tab.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

class TimeControlTabTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Six machines of client 00001, so the chart needs two pages; 0006 plays most.
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "SELECT LPAD(seq, 4, '0'), 'CIRSA', 0.2, 0.2, 0, 0, '00001', seq FROM seq_1_to_6"));
        // Only IMEI 6 (1 March, 10:00 to 10:10) and IMEI 1 (2 March, one minute) have readings, so
        // the other four machines show no play.
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, FECHA, HORA, CONTENTRADA) VALUES "
                                  "('6', '2026-03-01', '10:00:00', 100), ('6', '2026-03-01', '10:10:00', 140), "
                                  "('1', '2026-03-02', '10:00:00', 100), ('1', '2026-03-02', '10:01:00', 101)"));
        // Machine 0001 is powered from 10:00 to 12:00 on 1 March, which is the 02:00 in row 0 of
        // the grid.
        serverExec(QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, Fecha, Hora, Evento) VALUES ('1', '2026-03-01', '10:00:00', 'ENCENDIDO'), "
                                  "('1', '2026-03-01', '12:00:00', 'APAGADO')"));
        // Each board writes the code of the machine that holds it.
        serverExec(QStringLiteral("UPDATE GPRS_EVENTOS SET CodMaq = LPAD(IMEI, 4, '0')"));
        serverExec(QStringLiteral("UPDATE GPRS_HISTOLECTURAS SET CODMAQ = LPAD(IMEI, 4, '0')"));
        // Each registered window answers its request at once with a pick, so a search button fills
        // its fields without any dialog.
        windows_.add(QStringLiteral("TFBuscaClientes"), [](const OpenRequest &r) {
            r.onPick({{QString::fromUtf8(pick::Code), QStringLiteral("00001")}, {QString::fromUtf8(pick::Name), QStringLiteral("BAR UNO")}});
        });
        windows_.add(QStringLiteral("TFBuscaMaquinas"), [this](const OpenRequest &r) {
            // The requests are kept so the test can check what the machine search was preset with.
            machineSearches_.push_back(r);
            r.onPick({{QString::fromUtf8(pick::Code), QStringLiteral("0006")}});
        });
    }

    static QStringList gridRow(const QTableView *grid, int row)
    {
        QStringList cells;
        // Reads each column through the model's default display role, so the cells compare as the
        // text the grid shows.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            cells << grid->model()->index(row, c).data().toString();
        return cells;
    }

    WindowRegistry windows_;
    ListingReports reports_;
    std::vector<OpenRequest> machineSearches_;
};

TEST_F(TimeControlTabTest, MostrarShowsTheGridAndChartAndTheReportKeepsItsHeading)
{
    std::vector<AggregateHeading> printed;
    // Replaces the minutes-of-play report with one that only records the heading it receives, so
    // the test sees what the tab hands over without printing.
    reports_.aggregates[AggregateReport::MinutosJuego] = [&](const AggregateReportJob &job) { printed.push_back(job.heading); };
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    auto *tab = w.findChild<TimeControlTab *>();
    ASSERT_NE(tab, nullptr);
    // Nothing has been computed yet, so the report button starts disabled.
    EXPECT_FALSE(tab->VerInforme->isEnabled());

    // The filters are checked first.
    tab->Mostrar->click();
    EXPECT_EQ(env_.msg().last(), QStringLiteral("Filtro de cliente obligatorio."));
    tab->BotonBuscaClienteFunc->click();
    EXPECT_EQ(tab->EClienteFunc->text(), QStringLiteral("00001"));
    EXPECT_EQ(tab->lblLocal->text(), QStringLiteral("BAR UNO"));
    tab->Mostrar->click();
    EXPECT_EQ(env_.msg().last(), QStringLiteral("Debe introducir un periodo de fechas."));
    // Two refusals give two messages, and neither check started a run.
    EXPECT_EQ(env_.msg().shown().size(), 2u);

    // While it computes, the window's tabs, its closing and "Mostrar" wait.
    tab->eDesdeFunc->setDate(QDate(2026, 3, 1));
    tab->eHastaFunc->setDate(QDate(2026, 3, 2));
    bool sawRunning = false;
    // A zero-delay timer can fire before Mostrar's click returns only because the run turns the
    // event loop while it waits. So sawRunning catches the window mid-run: running, with its tab
    // bar and Mostrar disabled and the hours bar shown.
    QTimer::singleShot(0, tab, [&] {
        sawRunning = w.running() && !w.PControl->tabBar()->isEnabled() && !tab->Mostrar->isEnabled() && tab->BarraHorasFunc->isVisibleTo(tab);
    });
    tab->Mostrar->click();
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(w.running());
    EXPECT_TRUE(tab->Mostrar->isEnabled());
    EXPECT_TRUE(tab->BarraHorasFunc->isHidden());
    // Still two messages, so the run itself reported nothing.
    EXPECT_EQ(env_.msg().shown().size(), 2u) << env_.msg().last().toStdString();

    // Six machines over two days, by day then machine.
    ASSERT_EQ(tab->dbGrid3->model()->rowCount(), 12);
    EXPECT_EQ(gridRow(tab->dbGrid3, 0), QStringList({"01/03/2026", "00:00", "0001", "CIRSA", "02:00", "00:00"}));
    EXPECT_EQ(gridRow(tab->dbGrid3, 5), QStringList({"01/03/2026", "00:00", "0006", "CIRSA", "00:00", "00:02"}));
    EXPECT_EQ(tab->dbGrid3->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("RF-Salón"));

    // Most minutes first, five bars a page.
    EXPECT_EQ(tab->chartLabels(), QStringList({"0006", "0001", "0002", "0003", "0004"}));
    // 0006 leads with 2 minutes and 0001 follows with 1, and the machines without play fill the
    // rest of the first page.
    EXPECT_EQ(tab->chartValues().front(), 2.0);
    EXPECT_EQ(tab->chartValues().at(1), 1.0);
    // Six bars at five a page make two pages, and the second page holds only 0005.
    EXPECT_EQ(tab->PaginaJuego->maximum(), 2);
    tab->PaginaJuego->setValue(2);
    EXPECT_EQ(tab->chartLabels(), QStringList({"0005"}));

    // By machine: the grid reorders and the report follows it; its dates stay those shown.
    tab->OrdenPor->button(1)->click();
    // Ordered by machine, both of 0001's days come first, so row 1 is its 2 March with the one
    // minute read.
    EXPECT_EQ(gridRow(tab->dbGrid3, 1), QStringList({"02/03/2026", "00:00", "0001", "CIRSA", "00:00", "00:01"}));
    // The end date is changed after the run, so the heading below must still carry 02/03/2026.
    tab->eHastaFunc->setDate(QDate(2026, 3, 31));
    ASSERT_TRUE(tab->VerInforme->isEnabled());
    tab->VerInforme->click();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].desde, QStringLiteral("01/03/2026"));
    EXPECT_EQ(printed[0].hasta, QStringLiteral("02/03/2026"));
    EXPECT_EQ(printed[0].cliente, QStringLiteral("00001"));
    // No machine filter was set, so the heading's machine is empty.
    EXPECT_EQ(printed[0].maquina, QString());
    EXPECT_TRUE(printed[0].porMaquina);

    // The machine search lists the client's machines only.
    tab->BotonBuscaMaquinaFunc->click();
    ASSERT_EQ(machineSearches_.size(), 1u);
    // The client chosen earlier is passed to the search as its OnlyClient preset.
    EXPECT_EQ(machineSearches_[0].preset(preset::OnlyClient).toString(), QStringLiteral("00001"));
    EXPECT_EQ(tab->eMaquinaFunc->text(), QStringLiteral("0006"));
}

TEST_F(TimeControlTabTest, NothingComputedOrAFailedRunLeavesNothingToReport)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    auto *tab = w.findChild<TimeControlTab *>();
    ASSERT_NE(tab, nullptr);
    // A client without machines computes nothing to list.
    tab->EClienteFunc->setText(QStringLiteral("00009"));
    tab->eDesdeFunc->setDate(QDate(2026, 3, 1));
    tab->eHastaFunc->setDate(QDate(2026, 3, 2));
    tab->Mostrar->click();
    EXPECT_EQ(tab->dbGrid3->model()->rowCount(), 0);
    EXPECT_TRUE(tab->chartLabels().isEmpty());
    // Without its layout the button stays disabled.
    EXPECT_FALSE(tab->VerInforme->isEnabled());
    // Called directly, past the disabled button, to reach the message given when there is nothing
    // to list.
    tab->verInforme();
    EXPECT_EQ(env_.msg().last(), QStringLiteral("No hay datos para listar"));

    // A failed statement is told, and the tab and the window are free again.
    serverExec(QStringLiteral("RENAME TABLE GPRS_HISTOLECTURAS TO GPRS_HISTOLECTURAS_X"));
    tab->EClienteFunc->setText(QStringLiteral("00001"));
    tab->Mostrar->click();
    EXPECT_TRUE(env_.msg().last().contains(QStringLiteral("Falta una tabla"))) << env_.msg().last().toStdString();
    // These checks use EXPECT rather than ASSERT, so the rename back at the end always runs and
    // the table is restored.
    EXPECT_FALSE(w.running());
    EXPECT_TRUE(w.PControl->tabBar()->isEnabled());
    EXPECT_TRUE(tab->Mostrar->isEnabled());
    EXPECT_TRUE(tab->BarraHorasFunc->isHidden());
    serverExec(QStringLiteral("RENAME TABLE GPRS_HISTOLECTURAS_X TO GPRS_HISTOLECTURAS"));
}

} // namespace
