#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "machines/machine_coin_counters.h"
#include "machines/ui/machine_controls_windows.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "telemetry/silent_relay.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"
#include "telemetry/ui/server_wait_watch.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machine_counters_window_test {

// "Obtener últimos contadores Gprs" from the machine window, against the test server behind a
// relay that can stop answering (a stopped server) or drop every connection (a killed one).
// Machine 0001 holds board 123, whose latest reading counts 5000 in and 3000 out.
class MachineCountersWindow : public test::TelemetryRelayTest {
protected:
    void SetUp() override
    {
        TelemetryRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.addUser(QStringLiteral("ANA"), 1);
        env_.login(QStringLiteral("ANA"));
        execute(env_.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR SOL')"));
        execute(env_.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, ID, Paso, LibN3, Entrada1, "
                                          "Salida1, IMEI) VALUES ('0001', 'B', '00010', 'CIR', 'E', 82, 0.2, 0.2, 1000, 800, '123')"));
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES ('0001', 'CIR', 0.2, 0.2, 1000, 800, '00010', '123')"));
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, CONTENTRADA, CONTSALIDA, ENT010) "
                                  "VALUES ('123', '0001', 5000, 3000, 100)"));
        registerWindows(windows_, env_.session());
    }

    // The machine window on 0001, its "Contadores" button, and `look` on the counters window.
    void onCounters(const std::function<void(TFContadoresMaquina &)> &look)
    {
        ModalRunnerOverride runner([&](QDialog &d) {
            if (auto *m = qobject_cast<TFMaquinas *>(&d)) {
                for (auto *b : m->findChildren<QPushButton *>())
                    if (b->text() == QStringLiteral("Contadores"))
                        b->click();
                m->finish();
            } else if (auto *c = qobject_cast<TFContadoresMaquina *>(&d)) {
                c->logic().server().setLimits(1, 1);
                c->show();
                QTest::mouseDClick(c->Label010, Qt::LeftButton);
                look(*c);
            }
            return int(QDialog::Rejected);
        });
        windows_.open(QStringLiteral("TFMaquinas"), OpenRequest{5, presets({{preset::Machine, QStringLiteral("0001")}})});
    }
    QString stored() { return scalar(env_.db(), QStringLiteral("SELECT CAST(Entrada1 AS INTEGER) || '/' || CAST(Salida1 AS INTEGER) FROM MAQUINAS")).toString(); }

    WindowRegistry windows_;
};

} // namespace machine_counters_window_test

// The server stopped or killed before the fetch, while its question is open or with the
// statement sent, and the user waiting, giving the wait up or closing the window: the window
// answers meanwhile (only its line and "Cerrar"), an outage is told once as a warning in its
// one wording, the machine keeps its counters; once the server answers the fetch stores them.
TEST_F(MachineCountersWindow, AStoppedOrKilledServerNeitherFreezesTheWindowNorWritesHalf)
{
    using Watch = test::ServerWaitWatch;
    const Watch::Case cases[] = {
        {"stopped before the fetch", Watch::BeforeTheRead, false, Watch::Waits, true},
        {"killed before the fetch", Watch::BeforeTheRead, true, Watch::Waits, true},
        {"stopped while its question is open", Watch::QuestionOpen, false, Watch::Waits, true},
        {"killed with the statement sent", Watch::StatementSent, true, Watch::Waits, true},
        {"stopped, the wait given up", Watch::BeforeTheRead, false, Watch::Cancels, false},
        // Last: the window goes with its closing.
        {"stopped, the window closed while it waits", Watch::BeforeTheRead, false, Watch::Closes, false},
    };
    const QString question = QString::fromUtf8(MachineCoinCounters::Question);
    int ran = 0;
    onCounters([&](TFContadoresMaquina &c) {
        QPointer<TFContadoresMaquina> window(&c);
        for (const Watch::Case &k : cases) {
            SCOPED_TRACE(k.name);
            ++ran;
            env_.msg().clear();
            const auto fault = [&] { k.killed ? relay_->cut() : relay_->silence(); };
            Watch watch{c.serverWait(), [&] { return !window->BotonGprs->isEnabled(); }, c.BotonCerrar, k.act};
            bool faulted = false;
            if (k.stage == Watch::BeforeTheRead) {
                fault();
                faulted = true;
            } else if (k.stage == Watch::StatementSent) {
                serverExec(QStringLiteral("LOCK TABLES GPRS_ULTLECTURA WRITE"));
                watch.atStage = [&] { return statementOn(QStringLiteral("GPRS_ULTLECTURA")); };
                watch.fault = [&] {
                    fault();
                    serverExec(QStringLiteral("UNLOCK TABLES"));
                    faulted = true;
                };
            }
            env_.msg().onShow = [&](const ScriptedMessageBox::Shown &m) {
                if (k.stage == Watch::QuestionOpen && m.text == question) {
                    fault();
                    faulted = true;
                }
            };
            watch.during([&] { c.BotonGprs->click(); });
            env_.msg().onShow = nullptr;
            EXPECT_TRUE(faulted);
            if (!k.killed) {
                EXPECT_TRUE(watch.answered);
                EXPECT_TRUE(watch.cancelShown);
            }
            EXPECT_TRUE(watch.heldThroughout);
            EXPECT_EQ(stored(), QStringLiteral("1000/800"));
            EXPECT_EQ(env_.msg().texts().value(0), question);
            if (k.told) {
                ASSERT_EQ(env_.msg().shown().size(), 2u) << env_.msg().texts().join('|').toStdString();
                EXPECT_EQ(env_.msg().shown()[1].kind, MsgKind::Warning);
                EXPECT_TRUE(env_.msg().last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR\n\n")));
            } else {
                EXPECT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join('|').toStdString();
            }
            relay_->resume();
            if (k.act == Watch::Closes) {
                EXPECT_FALSE(window && window->isVisible());
                return;
            }
            EXPECT_TRUE(c.BotonGprs->isEnabled());
            // The server answers: the next fetch stores the board's counters.
            env_.msg().clear();
            c.BotonGprs->click();
            EXPECT_EQ(stored(), QStringLiteral("5000/3000"));
            EXPECT_EQ(env_.msg().last(), QString::fromUtf8(MachineCoinCounters::StoredMessage));
            EXPECT_FALSE(telemetry::telemetryOutage(env_.session()).active());
            execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Entrada1 = 1000, Salida1 = 800"));
        }
    });
    EXPECT_EQ(ran, 6);
}
