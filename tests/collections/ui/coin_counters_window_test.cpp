/*
 * Tests the counters window TFDesgloseContadores and the new collection window's GPRS button,
 * against a local database and a telemetry test server reached through a relay. Each test swaps
 * the modal run for a ModalRunnerOverride callback, which works the dialog through its widgets,
 * reads what it shows and returns Rejected so the opening call returns. The CountersFromTheServer
 * fixture seeds the server with two board readings. Its failingFetch helper makes one fetch fail
 * through the relay and checks the warning. It then resumes the relay so that the next click in
 * each test reaches the server and succeeds.
 */
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "collections/coin_counters.h"
#include "collections/collection_save.h"
#include "collections/collection_world.h"
#include "collections/new_collection.h"
#include "collections/ui/coin_counters_window.h"
#include "collections/ui/collection_pages.h"
#include "collections/ui/new_collection_window.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"
#include "telemetry/silent_relay.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"

using namespace ravelmon;
using namespace ravelmon::collections;

inline namespace coin_counters_window_test {

TEST(CoinCountersWindow, ShowsTheCollectionsCountersOrSaysThereAreNone)
{
    test::TestEnv env;
    test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}}});
    const QDate fecha(2026, 12, 10);
    QStringList shown;
    // The callback runs in place of the dialog's modal loop. It records three shown counters only
    // when the dialog is the counters window.
    ModalRunnerOverride runner([&](QDialog &d) {
        auto *w = qobject_cast<TFDesgloseContadores *>(&d);
        if (w)
            shown << w->shownValue(QStringLiteral("ContEnt050")) << w->shownValue(QStringLiteral("ContSal50"))
                  << w->shownValue(QStringLiteral("ContEnt20"));
        return int(QDialog::Rejected);
    });
    // With no ContadoresGPRS row for that machine and date, openFor returns false after the
    // NoCounters message, and the callback never runs.
    EXPECT_FALSE(TFDesgloseContadores::openFor(env.session(), test::WorldMachine, fecha, nullptr));
    EXPECT_EQ(env.msg().texts(), QStringList{CollectionCoinCounters::NoCounters});
    EXPECT_TRUE(shown.isEmpty());

    // Only ContEnt050 and ContSal50 are filled, so ContEnt20 is expected to show an empty string.
    execute(env.db(), QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt050, ContSal50) "
                                     "VALUES (:f, :m, '00001', 31, 7)"),
            {{QStringLiteral(":f"), fecha}, {QStringLiteral(":m"), test::WorldMachine}});
    EXPECT_TRUE(TFDesgloseContadores::openFor(env.session(), test::WorldMachine, fecha, nullptr));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("31"), QStringLiteral("7"), QString()}));
}

// The collections' board-counter reads on the test server behind a relay that can stop
// answering or drop every connection: machine M001 holds board 351234, which read 500 in and
// 200 out on 10/12 at 11:00 and 1500 in, 600 out on 13/12 at 08:00.
class CountersFromTheServer : public test::TelemetryRelayTest {
protected:
    void SetUp() override
    {
        TelemetryRelayTest::SetUp();
        // Stops here when the base setup skipped or failed, so no seeding runs against a missing
        // server.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The machine's IMEI 351234 is the board the server rows below belong to.
        test::seedWorld(env_.db(), {.machine = {{"Tipo", "B"}, {"IMEI", "351234"}, {"Entrada1", 1000.0}, {"Salida1", 400.0},
                                                {"Paso", 0.2}, {"LibN3", 0.2}, {"FechaInsta", QDate(2026, 1, 1)}}});
        // ENT010 read 7 at 11:00 on 10/12 and 9 on 13/12; the collection test expects the 7 of its
        // own day.
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA, ENT010) VALUES "
                                  "('351234', 'M001', '2026-12-10', '11:00:00', 500, 200, 7), "
                                  "('351234', 'M001', '2026-12-13', '08:00:00', 1500, 600, 9)"));
    }
    // Clicks `fetch` with the server stopped or killed: the window answers while it waits (when
    // stopped), and the outage is told once after the question, as a warning.
    void failingFetch(QAbstractButton *fetch, telemetry::ServerWait &wait, bool killed)
    {
        env_.msg().clear();
        // cut drops every connection at once; silence keeps it open but stops answering, which is
        // the case that makes the window wait.
        killed ? relay_->cut() : relay_->silence();
        bool answered = false;
        QTimer beat;
        // The timer can fire only if the event loop keeps turning while click() runs, so answered
        // latches true once the wait reports reads pending.
        QObject::connect(&beat, &QTimer::timeout, [&] { answered = answered || wait.reads().waiting(); });
        beat.start(20);
        fetch->click();
        beat.stop();
        // A killed relay fails at once, so no pending wait is seen; a stopped one must be seen
        // waiting.
        EXPECT_EQ(answered, !killed);
        // Two messages are expected, the question and then the outage warning; the joined texts
        // are printed on failure.
        ASSERT_EQ(env_.msg().shown().size(), 2u) << env_.msg().texts().join('|').toStdString();
        EXPECT_EQ(env_.msg().shown()[1].kind, MsgKind::Warning);
        EXPECT_TRUE(env_.msg().last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR\n\n")));
        // Resuming before returning lets the caller's next click reach the server.
        relay_->resume();
        env_.msg().clear();
    }

};

// "Obtener contadores Gprs" of a stored collection: nothing is stored while the server is
// stopped or killed; once it answers, the reading of the collection's moment is.
TEST_F(CountersFromTheServer, TheCollectionsCountersWindowWaitsOffTheInterfaceThread)
{
    // The stored row at 11:15 holds ContEnt010 = 5; a successful fetch replaces it with the
    // server's 7 read at 11:00 that day.
    execute(env_.db(), QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, Hora, CodMaq, CodLocal, ContEnt010) "
                                      "VALUES ('2026-12-10', '11:15:00', 'M001', '00001', 5)"));
    QStringList shown;
    ModalRunnerOverride runner([&](QDialog &d) {
        auto *w = qobject_cast<TFDesgloseContadores *>(&d);
        if (!w)
            return int(QDialog::Rejected);
        w->server().setLimits(1, 1);
        w->show();
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(killed ? "killed" : "stopped");
            // After the failed fetch the shown value must still be the stored 5.
            failingFetch(w->BotonObtener, w->serverWait(), killed);
            shown << w->shownValue(QStringLiteral("ContEnt010"));
            w->BotonObtener->click();
            shown << w->shownValue(QStringLiteral("ContEnt010"));
            EXPECT_EQ(env_.msg().last(), CollectionSave::ReadingStoredEverywhere);
            // Putting back 5 in the table and reloading the window's counters makes the killed
            // round start as the stopped one did.
            execute(env_.db(), QStringLiteral("UPDATE ContadoresGPRS SET ContEnt010 = 5"));
            w->counters().load();
        }
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(TFDesgloseContadores::openFor(env_.session(), test::WorldMachine, QDate(2026, 12, 10), nullptr));
    // Each round gives "5" after the failure and "7" after the successful fetch.
    EXPECT_EQ(shown, (QStringList{"5", "7", "5", "7"}));
}

// The new collection's GPRS button: the entry keeps what was typed while the server is stopped
// or killed, and takes the board's counters once it answers.
TEST_F(CountersFromTheServer, TheNewCollectionsGprsButtonWaitsOffTheInterfaceThread)
{
    // The collections windows are registered with the clients handle so that the client window can
    // open a new collection.
    WindowRegistry registry;
    auto clients = parties::registerWindows(registry, env_.session());
    collections::registerWindows(registry, env_.session(), clients);
    QStringList readings;
    // The callback handles two dialogs. The client window switches to its collections page, sets
    // the hour and clicks BNuevaRecaudacion, which opens TFNuevaRec through this same callback.
    // The new collection window is then worked.
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageRecaudaciones);
            c->findChild<QLineEdit *>(QStringLiteral("EditHora"))->setText(QStringLiteral("09:00:00"));
            c->findChild<QPushButton *>(QStringLiteral("BNuevaRecaudacion"))->click();
            return int(QDialog::Rejected);
        }
        auto *w = qobject_cast<TFNuevaRec *>(&d);
        if (!w)
            return int(QDialog::Rejected);
        w->entry().server().setLimits(1, 1);
        w->show();
        w->BotonSelec->click();
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(killed ? "killed" : "stopped");
            failingFetch(w->BotonGprs, w->serverWait(), killed);
            // After the failed fetch the entry must still hold "0".
            readings << w->EditEntrada->text();
            EXPECT_TRUE(w->BotonGprs->isEnabled());
            w->BotonGprs->click();
            // A successful fetch fills the entry with 1500, the CONTENTRADA of the board's later
            // reading on 13/12.
            readings << w->EditEntrada->text();
            // Cancelling and selecting again resets the entry to "0" before the killed round.
            w->BotonCancelar->click();
            w->BotonSelec->click();
        }
        w->BotonCancelar->click();
        w->close();
        return int(QDialog::Rejected);
    });
    OpenRequest r;
    r.mode = 7;
    r.setPreset(preset::Client, test::WorldClient);
    registry.open(QStringLiteral("TFClientes"), r);
    // The expected readings are "0" and "1500" for the stopped round, then the same for the killed
    // one.
    EXPECT_EQ(readings, (QStringList{"0", "1500", "0", "1500"}));
}

} // namespace coin_counters_window_test
