/*
 * Drives the real selection window against the test server. It clicks a tab's refresh or
 * "Mostrar", then that tab's report button, and checks that the preview built by the registered
 * listing reports holds the figures the view just showed. SetUp seeds both sides. The local
 * database gets the client, the machine with its counters and a collection. The server gets the
 * same machine, its last read, its reading history and its power events. previewOf ties each click
 * to the preview it produced, so every check reads only the newest preview.
 */
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/ui/preview_catcher.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/telemetry_world.h"
#include "telemetry/ui/aggregate_panels.h"
#include "telemetry/ui/collection_data_tab.h"
#include "telemetry/ui/sel_remotas_window.h"
#include "telemetry/ui/telemetry_windows.h"
#include "telemetry/ui/time_control_tab.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

using test::waitFor;

// From "Mostrar" on the real server to the report the real registration previews: what a view
// writes into its working table is what its report reads. Today is 13/12/2026; BAR UNO's 0001
// was collected on the 9th and its board read on the 12th and 13th.
class TelemetryTabsReportsTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Local side: the counters set here (1000 in, 500 out) are the base that the server's last
        // read (1200, 600) is measured against, which gives the 200 and 100 steps below.
        test::TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("123"));
        execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Entrada1 = 1000, Salida1 = 500"));
        w.collection(QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 12, 9), QTime(12, 0));
        // The server's copy of the machine shares the code 0001, the client and the IMEI 123 with
        // the local one, and its step value 0.2 turns counts into money.
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES ('0001', 'CIRSA', 0.2, 0.2, 0, 0, '00001', '123')"));
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, "
                                  "CONTENTRADA, CONTSALIDA) VALUES ('123', '0001', '2026-12-13', '09:55:00', '2026-12-13', "
                                  "'09:50:00', 1200, 600)"));
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) VALUES "
                                  "('123', '0001', '2026-12-11', '22:00:00', 1000, 500), "
                                  "('123', '0001', '2026-12-12', '10:00:00', 1100, 550), "
                                  "('123', '0001', '2026-12-12', '10:01:00', 1105, 550), "
                                  "('123', '0001', '2026-12-13', '09:50:00', 1200, 600)"));
        serverExec(QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, CodMaq, Fecha, Hora, Evento) VALUES "
                                  "('123', '0001', '2026-12-12', '09:00:00', 'ENCENDIDO'), "
                                  "('123', '0001', '2026-12-12', '11:00:00', 'APAGADO')"));
        // Registers the real report builders on reports_, so each report button yields a preview
        // that catcher_ collects.
        registerListingReports(reports_, env_.session());
    }

    // Clicks the report button and returns the texts of the preview it opened.
    QStringList previewOf(QToolButton *button)
    {
        // Counting the previews first lets the wait tell a new preview from one left by an earlier
        // click.
        const size_t before = catcher_.previews.size();
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        button->click();
        EXPECT_TRUE(waitFor([&] { return catcher_.previews.size() > before; })) << button->objectName().toStdString();
        // When no preview came, the empty list makes the caller's contains checks fail instead of
        // reading an older preview.
        return catcher_.previews.size() > before ? catcher_.previews.back() : QStringList();
    }

    WindowRegistry windows_;
    ListingReports reports_;
    test::PreviewCatcher catcher_;
};

TEST_F(TelemetryTabsReportsTest, EachTabsViewPrintsWhatItShowed)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    CollectionDataTab &t = *w.findChild<CollectionDataTab *>();

    // Since the last collection: 200 steps in, 100 out at 0,20.
    t.btnActualizarGrid1->click();
    // No message was shown, so the refresh read the server without an error.
    EXPECT_EQ(env_.msg().texts(), QStringList());
    QStringList shown = previewOf(t.btnInforme1);
    EXPECT_TRUE(shown.contains(QStringLiteral("Telemetría - Datos desde última recaudación"))) << shown.join(QLatin1Char('|')).toStdString();
    // The 200 steps in at 0,20 each give the 40,00.
    EXPECT_TRUE(shown.contains(QStringLiteral("40,00"))) << shown.join(QLatin1Char('|')).toStdString();

    // Per day over the two days read, with its chart.
    t.rbPorDia->click();
    t.PeriodoDesde->setDate(QDate(2026, 12, 12));
    t.PeriodoHasta->setDate(QDate(2026, 12, 13));
    t.btnActualizarGrid1->click();
    // The grouped view's own total is checked before its report, so a mismatch here points at the
    // view rather than the report.
    EXPECT_EQ(t.panels().lblTotApostadoAgru->text(), QStringLiteral("40,00"));
    shown = previewOf(t.panels().btnInformePorDia);
    EXPECT_TRUE(shown.contains(QStringLiteral("PERIODO : DESDE 12/12/2026 AL 13/12/2026"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("<chart DATOS  POR DÍAS>"))) << shown.join(QLatin1Char('|')).toStdString();

    // Time control of the establishment: powered 09:00–11:00 on the 12th.
    TimeControlTab &c = *w.findChild<TimeControlTab *>();
    c.EClienteFunc->setText(QStringLiteral("00001"));
    c.eDesdeFunc->setDate(QDate(2026, 12, 12));
    c.eHastaFunc->setDate(QDate(2026, 12, 12));
    c.Mostrar->click();
    shown = previewOf(c.VerInforme);
    EXPECT_TRUE(shown.contains(QStringLiteral("Telemetría - Control de tiempos"))) << shown.join(QLatin1Char('|')).toStdString();
    // The 02:00 is the span between the ENCENDIDO and APAGADO events, and a one-day range keeps
    // the other days out.
    EXPECT_TRUE(shown.contains(QStringLiteral("02:00"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("<chart Minutos de juego>"))) << shown.join(QLatin1Char('|')).toStdString();
}

} // namespace
