/*
 * Drives the collection-data tab of TFSelRemotas against the test telemetry server. It checks
 * which panel, date fields and machine box each view choice shows, what Mostrar fills, what the
 * report and grid buttons hand on, and the limits on periods. The fixture seeds the local database
 * with one client and two machines, and the server with a last reading for one of them. It
 * replaces the Informe1 report and the TFRemotoCli opener with recorders, so the tests read what
 * the tab handed on instead of opening anything. The tab is looked up as a child of the window,
 * and its grouped views come from its AggregatePanels.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/open_request.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/telemetry_world.h"
#include "telemetry/ui/aggregate_panels.h"
#include "telemetry/ui/collection_data_tab.h"
#include "telemetry/ui/sel_remotas_window.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// Today is 13/12/2026. BAR UNO's 0001 (board "000123", "123" on the server) was collected four
// days ago; its 0002 has a board the server does not know.
class CollectionDataTabTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test::TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("000123"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("RF0999"));
        // Both machines start locally at 1000 entries and 500 exits; the server reading below is
        // measured against these counters.
        execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Entrada1 = 1000, Salida1 = 500"));
        w.collection(QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 12, 9), QTime(12, 0));
        // 0001's last reading on the server is 1200 entries and 600 exits, which is 200 and 100
        // steps above the local counters.
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, "
                                  "CONTENTRADA, CONTSALIDA) VALUES ('123', '0001', '2026-12-13', '09:55:00', '2026-12-13', "
                                  "'09:59:45', 1200, 600)"));
        // The server's record of 0001 has 0.2 per entry and exit step; 0002 gets no server record.
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES ('0001', 'CIRSA', 0.2, 0.2, 0, 0, '00001', '123')"));
        // The Informe1 report only stores the heading it is handed.
        reports_.aggregates[AggregateReport::Informe1] = [this](const AggregateReportJob &j) { printed_.push_back(j.heading); };
        // Opening TFRemotoCli only stores the request it was given.
        windows_.add(QStringLiteral("TFRemotoCli"), [this](const OpenRequest &r) { remoto_.push_back(r); });
    }

    // findChild returns the first CollectionDataTab under the window.
    static CollectionDataTab &tabOf(TFSelRemotas &w) { return *w.findChild<CollectionDataTab *>(); }

    WindowRegistry windows_;
    ListingReports reports_;
    std::vector<OpenRequest> remoto_;
    std::vector<AggregateHeading> printed_;
};

TEST_F(CollectionDataTabTest, EachViewShowsItsPanelDatesAndMachineBox)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    CollectionDataTab &t = tabOf(w);
    AggregatePanels &p = t.panels();
    const struct {
        QRadioButton *box;
        QGroupBox *panel;
        QString title;
        bool dates, verMaquinas;
    } cases[] = {
        {t.cbRecaudaPeriodo, t.GBSumado, QStringLiteral(" Datos del periodo "), true, true},
        {t.rbPorDia, p.gbAgrupadoDia, {}, true, false},
        {t.rbPorSemanaMaquina, p.gbSemanaMaq, {}, true, false},
        {t.rbPorSemanaHora, p.gbSemanaDia, {}, true, false},
        {t.cbRecaudaActual, t.GBSumado, QStringLiteral(" Datos desde la última recaudación "), false, true},
    };
    // A start date is set before the loop, so the last case can show that it is emptied.
    t.PeriodoDesde->setDate(QDate(2026, 3, 1));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box->text().toStdString());
        // A click, not setChecked, so the tab reacts as it would to a user's choice.
        c.box->click();
        // For each choice, exactly one of the four group boxes is visible within the tab.
        for (QGroupBox *g : {t.GBSumado, p.gbAgrupadoDia, p.gbSemanaMaq, p.gbSemanaDia})
            EXPECT_EQ(g->isVisibleTo(&t), g == c.panel) << g->objectName().toStdString();
        if (!c.title.isEmpty()) {
            EXPECT_EQ(t.GBSumado->title(), c.title);
        }
        // The dates are enabled for every choice except the one since the last collection; the
        // machine box is enabled and checked only in the two summed views.
        EXPECT_EQ(t.PeriodoDesde->isEnabled(), c.dates);
        EXPECT_EQ(t.cbVerMaquinas->isEnabled(), c.verMaquinas);
        EXPECT_EQ(t.cbVerMaquinas->isChecked(), c.verMaquinas);
    }
    // Back to the collection since the last one: the period is emptied.
    EXPECT_TRUE(t.PeriodoDesde->isEmpty());
}

TEST_F(CollectionDataTabTest, MostrarFillsTheGridTotalsReportAndEstablishmentButton)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    CollectionDataTab &t = tabOf(w);
    // Before any display, the report button is disabled and the net total reads 0.
    EXPECT_FALSE(t.btnInforme1->isEnabled());
    EXPECT_EQ(t.lblTotBruto->text(), QStringLiteral("0"));

    t.mostrar();
    EXPECT_TRUE(env_.msg().texts().isEmpty()) << env_.msg().texts().join('|').toStdString();
    ASSERT_EQ(t.gridModel().rowCount(), 2);
    const auto cell = [&](int row, int col) { return t.gridModel().index(row, col).data().toString(); };
    EXPECT_EQ(cell(0, CollectionDataModel::Maquina), QStringLiteral("0001"));
    // 0001 has 200 entry steps × 0.2 = 40,00 played and 100 exit steps × 0.2 = 20,00 paid, so
    // 50,00 % is paid and 20,00 is net.
    EXPECT_EQ(cell(0, CollectionDataModel::Apostado), QStringLiteral("40,00"));
    EXPECT_EQ(cell(0, CollectionDataModel::Porcen), QStringLiteral("50,00"));
    EXPECT_EQ(cell(0, CollectionDataModel::Media), QStringLiteral("5,00"));
    // Recaudada shows the date of 0001's local collection.
    EXPECT_EQ(cell(0, CollectionDataModel::Recaudada), QStringLiteral("09/12/2026"));
    // 0002's board has no reading on the server, so its percentage is left blank.
    EXPECT_EQ(cell(1, CollectionDataModel::Porcen), QString());
    EXPECT_EQ(t.lblTotApostado->text(), QStringLiteral("40,00"));
    EXPECT_EQ(t.lblTotPagado->text(), QStringLiteral("20,00"));
    EXPECT_EQ(t.lblTotBruto->text(), QStringLiteral("20,00"));
    // The telemetry connection is closed again once the display is done.
    EXPECT_FALSE(w.conexionMySQL().isOpen());

    // "Ver informe" prints what this display showed.
    ASSERT_TRUE(t.btnInforme1->isEnabled());
    t.btnInforme1->click();
    ASSERT_EQ(printed_.size(), 1u);
    // tag 0 marks the display since the last collection; the period display further down gives 1.
    EXPECT_EQ(printed_[0].tag, 0);
    EXPECT_TRUE(printed_[0].verMaquinas);
    EXPECT_EQ(printed_[0].hasta, formatDate(env_.session().today()));   // the display's day

    // The button column opens the establishment's telemetry on that machine; other columns don't.
    t.gridCellClicked(0, CollectionDataModel::Modelo);
    EXPECT_TRUE(remoto_.empty());
    // Row 1 is 0002, the machine with no server data; its button still opens the window, with that
    // machine preset.
    t.gridCellClicked(1, CollectionDataModel::Boton);
    ASSERT_EQ(remoto_.size(), 1u);
    EXPECT_EQ(remoto_[0].mode, 2);
    EXPECT_EQ(remoto_[0].preset(preset::Client).toString(), QStringLiteral("00001"));
    EXPECT_EQ(remoto_[0].preset(preset::ClientName).toString(), QStringLiteral("BAR UNO"));
    EXPECT_EQ(remoto_[0].preset(preset::Machine).toString(), QStringLiteral("0002"));
    // After the click, the grid's current cell goes back to column 0.
    EXPECT_EQ(t.dbGrid2->currentIndex().column(), 0);

    // A period without its dates is refused and the grid keeps its rows.
    t.cbRecaudaPeriodo->click();
    t.mostrar();
    EXPECT_EQ(env_.msg().last(), QStringLiteral("Debe introducir un periodo de fechas."));
    EXPECT_EQ(t.gridModel().rowCount(), 2);

    // By establishment over a period: the heading follows this display, not the controls later.
    t.PeriodoDesde->setDate(QDate(2026, 12, 1));
    t.PeriodoHasta->setDate(QDate(2026, 12, 7));
    // With the machine box unchecked, the display groups by establishment: one row, for BAR UNO.
    t.cbVerMaquinas->setChecked(false);
    t.mostrar();
    ASSERT_EQ(t.gridModel().rowCount(), 1);
    EXPECT_EQ(cell(0, CollectionDataModel::Local), QStringLiteral("BAR UNO"));
    EXPECT_EQ(cell(0, CollectionDataModel::Media), QStringLiteral("0,00"));
    // These control changes come after the display, and the report ignores them: the heading keeps
    // verMaquinas false and the display's dates.
    t.cbVerMaquinas->setChecked(true);
    t.PeriodoHasta->setDate(QDate(2026, 12, 8));
    t.verInforme();
    ASSERT_EQ(printed_.size(), 2u);
    EXPECT_EQ(printed_[1].tag, 1);
    EXPECT_FALSE(printed_[1].verMaquinas);
    EXPECT_EQ(printed_[1].desde, QStringLiteral("01/12/2026"));
    EXPECT_EQ(printed_[1].hasta, QStringLiteral("07/12/2026"));

    // Nothing to list: the report is not built.
    t.editClienteGrid2->setText(QStringLiteral("00009"));
    t.mostrar();
    t.verInforme();
    EXPECT_EQ(env_.msg().last(), QStringLiteral("No hay datos para listar"));
    EXPECT_EQ(printed_.size(), 2u);
}

TEST_F(CollectionDataTabTest, WithoutItsReportVerInformeStaysDisabled)
{
    // Without an Informe1 callback, the button stays disabled even once rows are shown.
    reports_.aggregates[AggregateReport::Informe1] = nullptr;
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    CollectionDataTab &t = tabOf(w);
    t.mostrar();
    EXPECT_EQ(t.gridModel().rowCount(), 2);
    EXPECT_FALSE(t.btnInforme1->isEnabled());
}

TEST_F(CollectionDataTabTest, WeeklyViewsRunUpToSevenDays)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    CollectionDataTab &t = tabOf(w);
    t.rbPorSemanaHora->click();
    t.PeriodoDesde->setDate(QDate(2026, 3, 1));
    // 1 to 8 March is eight days counting both ends, one more than the weekly views allow.
    t.PeriodoHasta->setDate(QDate(2026, 3, 8));
    t.mostrar();
    EXPECT_EQ(env_.msg().last(), QStringLiteral("El periodo no puede ser superior a 7 días."));
    // The refused run stores no heading for the week-by-hour view.
    EXPECT_EQ(t.panels().heading(AggregatePanels::SemanaHora).desde, QString());

    // The message count before the accepted run; it must not grow.
    const int shown = int(env_.msg().shown().size());
    t.PeriodoHasta->setDate(QDate(2026, 3, 7));
    t.mostrar();
    EXPECT_EQ(int(env_.msg().shown().size()), shown) << env_.msg().last().toStdString();
    EXPECT_EQ(t.panels().heading(AggregatePanels::SemanaHora).hasta, QStringLiteral("07/03/2026"));
    // After the run, the progress bar is hidden and both the window's tab bar and the refresh
    // button are enabled.
    EXPECT_TRUE(t.Progreso->isHidden());
    EXPECT_TRUE(w.PControl->tabBar()->isEnabled());
    EXPECT_TRUE(t.btnActualizarGrid1->isEnabled());
}

} // namespace
