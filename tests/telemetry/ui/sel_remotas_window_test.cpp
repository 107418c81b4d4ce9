#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSemaphore>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

#include "platform/open_request.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/telemetry_world.h"
#include "telemetry/ui/collection_data_tab.h"
#include "telemetry/ui/sel_remotas_window.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/silent_relay.h"
#include "telemetry/ui/telemetry_windows.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

using test::waitFor;

class TelemetryListingsWindowTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test::TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("000123"), QStringLiteral("CIRSA"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("RF0456"), QStringLiteral("FRANCO"));
        // Now is 13/12/2026 10:00: 0001 connected 8 minutes ago and reading 30 seconds ago;
        // 0002 never connected.
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, "
                                  "FENVIOCONT, HENVIOCONT) VALUES "
                                  "('123', '0001', '2026-12-13', '09:52:00', '2026-12-13', '09:59:30', '2026-12-13', '09:00:00'), "
                                  "('RF0456', '0002', NULL, NULL, NULL, NULL, NULL, NULL)"));
        registerListingReports(reports_, env_.session());
        windows_.add(QStringLiteral("TFRemotoCli"), [this](const OpenRequest &r) { remoto_.push_back(r); });
    }

    WindowRegistry windows_;
    ListingReports reports_;
    std::vector<OpenRequest> remoto_;
};

TEST_F(TelemetryListingsWindowTest, GridListsEveryBoardAndItsColumnsAct)
{
    reports_.builders[EstadoMaquina] = nullptr;
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    ASSERT_TRUE(waitFor([&] { return w.gridModel().rowCount() == 2; }));
    const auto &rows = w.gridModel().rows();
    EXPECT_EQ(rows[0].codMaq, QStringLiteral("0001"));
    EXPECT_EQ(rows[0].icon, IconReading);
    EXPECT_EQ(rows[0].local, QStringLiteral("BAR UNO"));
    EXPECT_EQ(rows[1].ultConex, kNever);
    EXPECT_EQ(rows[1].icon, IconOff);
    // A type without its report stays disabled.
    EXPECT_TRUE(w.findChild<QRadioButton *>(QStringLiteral("RTipo0"))->isEnabled());
    EXPECT_FALSE(w.findChild<QRadioButton *>(QStringLiteral("RTipo1"))->isEnabled());
    EXPECT_TRUE(w.Pantalla->isEnabled());
    // Every tab is built.
    EXPECT_TRUE(w.PControl->isTabEnabled(1));
    EXPECT_TRUE(w.PControl->isTabEnabled(2));

    // Column 6 opens the establishment's telemetry, not for a board that never connected.
    w.gridCellClicked(1, ActivityModel::OpenColumn);
    EXPECT_TRUE(remoto_.empty());
    w.gridCellClicked(0, ActivityModel::OpenColumn);
    ASSERT_EQ(remoto_.size(), 1u);
    EXPECT_EQ(remoto_[0].mode, 1);
    EXPECT_EQ(remoto_[0].preset(preset::Client).toString(), QStringLiteral("00001"));
    EXPECT_EQ(remoto_[0].preset(preset::ClientName).toString(), QStringLiteral("BAR UNO"));
    EXPECT_EQ(remoto_[0].preset(preset::Machine).toString(), QStringLiteral("0001"));

    // Column 7 fills both filters; the reload keeps the current row by its machine.
    w.gridCellClicked(1, ActivityModel::FilterColumn);
    EXPECT_EQ(w.EditMaquina->text(), QStringLiteral("0002"));
    EXPECT_EQ(w.EditCliente->text(), QStringLiteral("00001"));
    w.RefrescarGridEstado();
    ASSERT_TRUE(waitFor([&] { return w.gridModel().rowCount() == 1 && !w.loader().busy(); }));
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(w.gridModel().rows()[0].codMaq, QStringLiteral("0002"));

    // A failed load keeps the rows and says so in the tab.
    serverExec(QStringLiteral("RENAME TABLE GPRS_ULTLECTURA TO GPRS_ULTLECTURA_X"));
    w.RefrescarGridEstado();
    ASSERT_TRUE(waitFor([&] { return !w.EstadoCarga->isHidden(); }));
    EXPECT_EQ(w.gridModel().rowCount(), 1);
    EXPECT_TRUE(w.EstadoCarga->text().startsWith(QStringLiteral("No se ha podido actualizar el estado de actividad")))
        << w.EstadoCarga->text().toStdString();
    serverExec(QStringLiteral("RENAME TABLE GPRS_ULTLECTURA_X TO GPRS_ULTLECTURA"));
}

// The period's hours typed as people type them: completed when the selectors are read; one
// that is not an hour stays as typed (the choice keeps the last hour read) and the listing
// asked for says so.
TEST_F(TelemetryListingsWindowTest, PeriodHoursAreCompletedOrRefusedNeverReplaced)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    auto *eventos = w.findChild<QRadioButton *>(QStringLiteral("RTipo2"));
    eventos->click();
    ASSERT_TRUE(w.HastaHora->isEnabled());
    // Typed over the whole text, as after a triple click.
    const auto type = [](QLineEdit *e, const char *keys) {
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(keys));
    };
    type(w.DesdeHora, "0800");
    type(w.HastaHora, "1000");
    eventos->click();
    EXPECT_EQ(w.hub().choice().desdeHora, QTime(8, 0));
    EXPECT_EQ(w.hub().choice().hastaHora, QTime(10, 0));
    EXPECT_EQ(w.HastaHora->text(), QStringLiteral("10:00:00"));

    type(w.HastaHora, "2500");
    eventos->click();
    EXPECT_EQ(w.HastaHora->text(), QStringLiteral("25:00:"));
    EXPECT_EQ(w.hub().choice().hastaHora, QTime(10, 0));
    env_.msg().clear();
    w.runListing(0);
    EXPECT_EQ(env_.msg().texts(), QStringList{QStringLiteral("'25:00' no es una hora válida")});
}

// "Solo con alarmas" stands in "Periodo del listado", which the hopper listings have no use
// for: it stays at hand for them, whatever listing was chosen before, so both of theirs
// ("Alarmas" and "Hoppers") can be chosen, while the period's own boxes are off.
TEST_F(TelemetryListingsWindowTest, SoloConAlarmasStaysAtHandForTheHopperListings)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    auto *alarmas = w.findChild<QCheckBox *>(QStringLiteral("tbsSoloAlarmas"));
    ASSERT_NE(alarmas, nullptr);
    for (const char *before : {"RTipo2", "RTipo0", "RTipo4"}) {
        SCOPED_TRACE(before);
        w.findChild<QRadioButton *>(QString::fromLatin1(before))->click();
        w.findChild<QRadioButton *>(QStringLiteral("RTipo3"))->click();
        EXPECT_FALSE(alarmas->isHidden());
        EXPECT_TRUE(alarmas->isEnabled());
        EXPECT_FALSE(w.DesdeFecha->isEnabled());
        EXPECT_FALSE(w.HastaFecha->isEnabled());
        const bool was = alarmas->isChecked();
        alarmas->click();
        EXPECT_NE(alarmas->isChecked(), was);
    }
    // The period's listings have it out of the way and their period back.
    w.findChild<QRadioButton *>(QStringLiteral("RTipo2"))->click();
    EXPECT_TRUE(alarmas->isHidden());
    EXPECT_TRUE(w.HastaFecha->isEnabled());
}

// The period read as it stands, a date and its hour, then the other: Tab from a date goes to its
// hour, so an hour typed after Tab lands where it is meant.
TEST_F(TelemetryListingsWindowTest, TabGoesThroughThePeriodAsItStandsDateHourDateHour)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.findChild<QRadioButton *>(QStringLiteral("RTipo2"))->click();
    const struct {
        QLineEdit *box;
        const char *typed;
        QLineEdit *next;
    } steps[] = {
        {w.DesdeFecha, "01122026", w.DesdeHora},
        {w.DesdeHora, "0800", w.HastaFecha},
        {w.HastaFecha, "13122026", w.HastaHora},
        {w.HastaHora, "1000", nullptr},
    };
    w.DesdeFecha->setFocus();
    for (const auto &s : steps) {
        ASSERT_TRUE(s.box->hasFocus()) << s.box->objectName().toStdString() << " has not the focus";
        QTest::keyClick(s.box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(s.box, QString::fromLatin1(s.typed));
        QTest::keyClick(s.box, Qt::Key_Tab);
        if (s.next) {
            EXPECT_EQ(QApplication::focusWidget(), s.next) << s.box->objectName().toStdString() << " then "
                                                           << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        }
    }
    w.findChild<QRadioButton *>(QStringLiteral("RTipo2"))->click();
    EXPECT_EQ(w.DesdeFecha->text(), QStringLiteral("01/12/2026"));
    EXPECT_EQ(w.DesdeHora->text(), QStringLiteral("08:00:00"));
    EXPECT_EQ(w.HastaFecha->text(), QStringLiteral("13/12/2026"));
    EXPECT_EQ(w.HastaHora->text(), QStringLiteral("10:00:00"));
    EXPECT_EQ(w.hub().choice().desdeHora, QTime(8, 0));
    EXPECT_EQ(w.hub().choice().hastaFecha, QDate(2026, 12, 13));
    EXPECT_EQ(w.hub().choice().hastaHora, QTime(10, 0));
}

TEST_F(TelemetryListingsWindowTest, ClosingMidLoadDropsTheWorkersRowsWithoutWaitingForIt)
{
    QSemaphore entered, gate, left;
    {
        TFSelRemotas w(env_.session(), &windows_, reports_);
        w.loader().setWorkerHook([&] {
            entered.release();
            gate.acquire();
            left.release();
        });
        w.prepare();
        entered.acquire();
        EXPECT_TRUE(w.loader().busy());
        w.RefrescarGridEstado();
        EXPECT_TRUE(w.loader().hasPending());
        // Closing does not wait for the worker, which is still held.
        w.reject();
        EXPECT_FALSE(w.loader().busy());
        gate.release(2);
        left.acquire();
        EXPECT_FALSE(w.TimerRefrescarGrid->isActive());
        EXPECT_FALSE(w.conexionMySQL().isOpen());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(w.gridModel().rowCount(), 0);
    }
    // The window is gone; nothing arrives later.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

TEST_F(TelemetryListingsWindowTest, ClosingWhileATabRunsWaitsForItsEnd)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.setRunning(true);
    EXPECT_FALSE(w.PControl->tabBar()->isEnabled());
    EXPECT_TRUE(w.Cerrar->isEnabled());   // closing gives a wait for the server up
    w.reject();
    EXPECT_TRUE(w.TimerConexion->isActive());   // still open
    w.setRunning(false);
    EXPECT_FALSE(w.TimerConexion->isActive());  // closed once the run ended
    EXPECT_EQ(w.result(), int(QDialog::Rejected));
}

TEST_F(TelemetryListingsWindowTest, KeepAliveSaysOncePerOutage)
{
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    const TelemetrySettings good = w.conexionMySQL().settings();
    TelemetrySettings down = good;
    down.port = 1;
    const struct {
        bool up;
        int messages;   // shown so far
    } ticks[] = {{true, 0}, {false, 1}, {false, 1}, {false, 1}, {true, 1}, {false, 2}};
    for (const auto &t : ticks) {
        w.conexionMySQL().configure(t.up ? good : down);
        w.keepAliveTick();
        // The wait for the server happens on a worker; the window hears the answer later.
        EXPECT_TRUE(w.keepAlive().waiting());
        ASSERT_TRUE(waitFor([&] { return !w.keepAlive().waiting(); }));
        EXPECT_EQ(int(env_.msg().shown().size()), t.messages);
        EXPECT_EQ(w.outage().active(), !t.up);
        // The window's line says it while it lasts.
        EXPECT_EQ(!w.EstadoServidor->isHidden(), !t.up);
        if (!t.up) {
            EXPECT_TRUE(w.EstadoServidor->Estado->text().startsWith(QStringLiteral("Sin respuesta del servidor de telemetría")));
        }
    }
    EXPECT_TRUE(env_.msg().last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR\n\nServidor de telemetría: servidor 127.0.0.1:1")))
        << env_.msg().last().toStdString();
}

// The server stops answering while the window reads it: the window goes on painting and
// answering, shows the wait with "Cancelar", tells the outage once in one wording and shows it
// until the server answers; then it works again. Closing it gives a wait up at once.
TEST_F(TelemetryListingsWindowTest, ASilentServerNeitherFreezesTheWindowNorPilesUpMessages)
{
    test::SilentRelay relay(port_);
    setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("DirIntBDTelemetria"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("PuertoBDTelemetria"), relay.port()}});
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    w.show();
    auto *datos = w.findChild<CollectionDataTab *>();
    ASSERT_TRUE(datos);
    w.PControl->setCurrentWidget(datos);
    datos->mostrar();
    ASSERT_EQ(datos->gridModel().rowCount(), 2);
    relay.silence();

    // The event loop's longest gap while "Mostrar" waits (twice), and what the window shows.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    bool waitShown = false, held = false;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (w.EstadoServidor->isVisible() && w.EstadoServidor->Cancelar->isVisible())
            waitShown = waitShown || w.EstadoServidor->Estado->text().startsWith(QStringLiteral("Esperando respuesta"));
        held = held || (!w.PControl->isEnabled() && w.Cerrar->isEnabled());
    });
    beat.start();
    last = clock.elapsed();
    datos->mostrar();
    datos->mostrar();
    beat.stop();
    // A bound that tells a frozen window (seconds) from a busy machine; bench/ has the figure.
    EXPECT_LT(longest, 1500);
    EXPECT_TRUE(waitShown);
    EXPECT_TRUE(held);
    ASSERT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(env_.msg().last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR"))) << env_.msg().last().toStdString();
    EXPECT_TRUE(w.PControl->isEnabled());
    EXPECT_TRUE(w.EstadoServidor->isVisible());
    EXPECT_TRUE(w.EstadoServidor->Estado->text().startsWith(QStringLiteral("Sin respuesta del servidor de telemetría desde las")))
        << w.EstadoServidor->Estado->text().toStdString();

    // "Cancelar" ends the wait at once; nothing more is told.
    QTimer::singleShot(400, &w, [&] { w.EstadoServidor->Cancelar->click(); });
    QElapsedTimer t;
    t.start();
    datos->mostrar();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(env_.msg().shown().size(), 1u);

    // The server answers again: the keep-alive sees it, the line goes, and the tab shows.
    relay.resume();
    ASSERT_TRUE(waitFor([&] { return !w.keepAlive().waiting(); }));   // a tick of the outage may be waiting still
    w.keepAliveTick();
    ASSERT_TRUE(waitFor([&] { return !w.outage().active(); }));
    EXPECT_FALSE(w.EstadoServidor->isVisible());
    datos->mostrar();
    EXPECT_EQ(datos->gridModel().rowCount(), 2);
    EXPECT_EQ(env_.msg().shown().size(), 1u);

    // Closing while it waits: the window closes without waiting for the server.
    relay.silence();
    QTimer::singleShot(400, &w, [&] { w.reject(); });
    t.restart();
    datos->mostrar();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), int(QDialog::Rejected));
    EXPECT_EQ(env_.msg().shown().size(), 1u);
}

// "Mostrar" on a server that stops answering or is killed: the grid and its totals show
// nothing of the display before, nor does the report; once the server answers the next one
// shows again.
TEST_F(TelemetryListingsWindowTest, AFailedMostrarShowsNeitherRowsNorTotalsOfTheOneBefore)
{
    test::SilentRelay relay(port_);
    pointControlRecordAtRelay(relay.port());
    serverExec(QStringLiteral("UPDATE GPRS_ULTLECTURA SET CONTENTRADA = 1500, CONTSALIDA = 500 WHERE CODMAQ = '0001'"));
    serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                              "VALUES ('0001', 'CIRSA', 0.2, 0.2, 1000, 400, '00001', '123')"));
    execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Paso = 0.2, LibN3 = 0.2, Entrada1 = 1000, Salida1 = 400"));
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    w.conexionMySQL().setLimits(1, 1);
    auto *datos = w.findChild<CollectionDataTab *>();
    ASSERT_TRUE(datos);
    const auto totals = [&] { return QStringList{datos->lblTotApostado->text(), datos->lblTotPagado->text(), datos->lblTotBruto->text()}; };
    datos->mostrar();
    ASSERT_EQ(datos->gridModel().rowCount(), 2);
    const QStringList shown = totals();
    ASSERT_EQ(shown, (QStringList{"100,00", "20,00", "80,00"}));
    ASSERT_TRUE(datos->btnInforme1->isEnabled());
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        env_.msg().clear();
        killed ? relay.cut() : relay.silence();
        datos->mostrar();
        EXPECT_EQ(datos->gridModel().rowCount(), 0);
        EXPECT_EQ(totals(), (QStringList{QString(), QString(), QString()}));
        EXPECT_FALSE(datos->btnInforme1->isEnabled());
        ASSERT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join('|').toStdString();
        EXPECT_EQ(env_.msg().shown()[0].kind, MsgKind::Warning);

        relay.resume();
        datos->mostrar();
        EXPECT_EQ(datos->gridModel().rowCount(), 2);
        EXPECT_EQ(totals(), shown);
        EXPECT_TRUE(datos->btnInforme1->isEnabled());
        EXPECT_EQ(env_.msg().shown().size(), 1u);
    }
}

TEST_F(TelemetryListingsWindowTest, UnreachableServerStillOpensTheWindow)
{
    setControl({{QStringLiteral("PuertoBDTelemetria"), 1}});
    TFSelRemotas w(env_.session(), &windows_, reports_);
    w.prepare();
    ASSERT_TRUE(waitFor([&] { return !w.EstadoCarga->isHidden(); }));
    EXPECT_EQ(w.gridModel().rowCount(), 0);
    EXPECT_TRUE(env_.msg().texts().isEmpty()) << env_.msg().texts().join('|').toStdString();
}

} // namespace
