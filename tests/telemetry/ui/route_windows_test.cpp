#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/open_request.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/ui/preview_catcher.h"
#include "telemetry/silent_relay.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/telemetry_world.h"
#include "telemetry/ui/route_windows.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"
#include "telemetry/ui/server_wait_watch.h"
#include "telemetry/ui/telemetry_windows.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

inline namespace route_windows_test {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Opens a window through the telemetry registration and runs `look` on it as it shows.
template <typename Window>
void openAndLook(test::TestEnv &env, const char *name, const std::function<void(Window &)> &look)
{
    WindowRegistry windows;
    registerWindows(windows, env.session());
    int shown = 0;
    ModalRunnerOverride runner([&](QDialog &d) {
        ++shown;
        auto *w = qobject_cast<Window *>(&d);
        EXPECT_NE(w, nullptr);
        if (w)
            look(*w);
        return int(QDialog::Rejected);
    });
    windows.open(S(name), OpenRequest{});
    EXPECT_EQ(shown, 1);
}

TEST(RouteWindows, PreparationOffersPagesOnlyByZoneAndDeleteClearsAFilter)
{
    test::TestEnv env;
    execute(env.db(), S("INSERT INTO Zonas (Zona) VALUES ('NORTE')"));
    openAndLook<TFSelPreparacionRuta>(env, "TFSelPreparacionRuta", [&](TFSelPreparacionRuta &w) {
        EXPECT_EQ(w.windowTitle(), S("Listado de preparación de ruta"));
        EXPECT_EQ(w.eDias->text(), S("7"));
        EXPECT_FALSE(w.cbPagina->isVisibleTo(&w));
        w.OrdenPor->button(OrdenZona)->click();
        EXPECT_TRUE(w.cbPagina->isVisibleTo(&w));
        w.cbPagina->setChecked(true);
        w.OrdenPor->button(OrdenTotalDelLocal)->click();
        EXPECT_FALSE(w.cbPagina->isVisibleTo(&w));
        EXPECT_FALSE(w.cbPagina->isChecked());

        w.EditZona->setCurrentText(S("NORTE"));
        EXPECT_EQ(w.EditZona->currentText(), S("NORTE"));
        QTest::keyClick(w.EditZona, Qt::Key_Delete);
        EXPECT_EQ(w.EditZona->currentText(), QString());
        // No filter and no alarm: nothing is computed.
        w.Pantalla->click();
        EXPECT_EQ(env.msg().texts(), QStringList{S("No existen datos para Listado")});
        EXPECT_FALSE(w.Barra->isVisibleTo(&w));
    });
}

TEST(RouteWindows, CheckOpensOnTodayAndNeedsBothDates)
{
    test::TestEnv env;
    openAndLook<TFSelComprobacion>(env, "TFSelComprobacion", [&](TFSelComprobacion &w) {
        EXPECT_EQ(w.windowTitle(), S("Listado de comprobación de recaudaciones"));
        EXPECT_EQ(w.DesdeFecha->date(), env.session().today());
        EXPECT_EQ(w.HastaFecha->date(), env.session().today());
        w.HastaFecha->clear();
        w.Pantalla->click();
        w.HastaFecha->setDate(env.session().today());
        w.BImpresora->click();
        EXPECT_EQ(env.msg().texts(), (QStringList{S("Debe rellenar la fecha desde y hasta"), S("No existen datos para Listado")}));
    });
}

// Route preparation with its boards on the test server behind a relay that can stop answering
// (a stopped server) or drop every connection (a killed one): two establishments of zone
// NORTE, each machine with its board.
class RouteWindowServer : public test::TelemetryRelayTest {
protected:
    void SetUp() override
    {
        TelemetryRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        execute(env_.db(), S("INSERT INTO Zonas (Zona) VALUES ('NORTE')"));
        test::TelemetryWorld w{env_.db()};
        for (const char *c : {"00001", "00002"}) {
            w.client(S(c), S("BAR ") + S(c));
            execute(env_.db(), S("UPDATE Clientes SET Zona = 'NORTE' WHERE Codigo = :c"), {{S(":c"), S(c)}});
        }
        w.machine(S("0001"), S("00001"), S("111"));
        w.machine(S("0002"), S("00002"), S("222"));
        execute(env_.db(), S("UPDATE MAQUINAS SET Paso = 0.2, LibN3 = 0.2, Entrada1 = 1000, Salida1 = 500"));
        serverExec(S("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, CONTENTRADA, CONTSALIDA) VALUES ('111', '0001', 1100, 550), "
                     "('222', '0002', 1200, 500)"));
    }

    // A window on zone NORTE whose reads wait a second at most.
    std::unique_ptr<TFSelPreparacionRuta> window()
    {
        auto w = std::make_unique<TFSelPreparacionRuta>(env_.session());
        w->hub().conexion().setLimits(1, 1);
        w->EditZona->setCurrentText(S("NORTE"));
        w->show();
        return w;
    }
    // What the work table holds: each machine with its general counter's money.
    QStringList workTable()
    {
        QStringList out;
        SqlQuery q(env_.session().tempDb(), S("SELECT CodMaq, ContGen FROM AuxPreparacion ORDER BY CodMaq"));
        q.exec();
        while (q.next())
            out << q.value(0).toString() + ':' + Money::fromDb(q.value(1)).toString();
        return out;
    }

    test::PreviewCatcher catcher_;
};

// The server stopped or killed before the run or with the boards' statement sent, and the
// user waiting, giving the wait up or closing the window: the window answers meanwhile (its
// line says it waits and offers "Cancelar", only that and "Cerrar" may be used), an outage is
// told once as a warning in its one wording, the work table keeps what the last run wrote,
// and once the server answers again the next run lists and writes the server's figures.
TEST_F(RouteWindowServer, AStoppedOrKilledServerNeitherFreezesTheWindowNorWritesHalf)
{
    using Watch = test::ServerWaitWatch;
    const Watch::Case cases[] = {
        {"stopped before the run", Watch::BeforeTheRead, false, Watch::Waits, true},
        {"killed before the run", Watch::BeforeTheRead, true, Watch::Waits, true},
        {"stopped with the statement sent", Watch::StatementSent, false, Watch::Waits, true},
        {"killed with the statement sent", Watch::StatementSent, true, Watch::Waits, true},
        {"stopped, the wait given up", Watch::BeforeTheRead, false, Watch::Cancels, false},
        {"stopped, the window closed while it waits", Watch::StatementSent, false, Watch::Closes, false},
    };
    {
        auto w = window();
        w->Pantalla->click();
    }
    ASSERT_EQ(catcher_.previews.size(), 1u) << env_.msg().texts().join('|').toStdString();
    ASSERT_EQ(workTable(), (QStringList{S("0001:10,00"), S("0002:40,00")}));
    int board = 1200;
    for (const Watch::Case &c : cases) {
        SCOPED_TRACE(c.name);
        env_.msg().clear();
        catcher_.previews.clear();
        const QStringList before = workTable();
        // What a run would write now.
        board += 50;
        serverExec(S("UPDATE GPRS_ULTLECTURA SET CONTENTRADA = :e WHERE CODMAQ = '0002'"), {{S(":e"), board}});
        const auto fault = [&] { c.killed ? relay_->cut() : relay_->silence(); };
        auto w = window();
        Watch watch{w->serverWait(), [&] { return !w->Pantalla->isEnabled() && !w->EditZona->isEnabled(); }, w->Cerrar, c.act};
        if (c.stage == Watch::BeforeTheRead) {
            fault();
        } else {
            serverExec(S("LOCK TABLES GPRS_ULTLECTURA WRITE"));
            watch.atStage = [&] { return statementOn(S("GPRS_ULTLECTURA")); };
            watch.fault = [&] {
                fault();
                serverExec(S("UNLOCK TABLES"));
            };
        }
        watch.during([&] { w->Pantalla->click(); });
        EXPECT_TRUE(watch.faulted);
        if (!c.killed) {
            // A stopped server keeps the read waiting: the window went on answering.
            EXPECT_TRUE(watch.answered);
            EXPECT_TRUE(watch.cancelShown);
        }
        EXPECT_TRUE(watch.heldThroughout);
        EXPECT_EQ(w->isVisible(), c.act != Watch::Closes);
        EXPECT_FALSE(w->Barra->isVisible());
        EXPECT_TRUE(catcher_.previews.empty());
        EXPECT_EQ(workTable(), before);
        if (c.told) {
            ASSERT_EQ(env_.msg().shown().size(), 1u) << env_.msg().texts().join('|').toStdString();
            EXPECT_EQ(env_.msg().shown()[0].kind, MsgKind::Warning);
            EXPECT_TRUE(env_.msg().last().startsWith(S("NO SE HA PODIDO CONECTAR CON EL SERVIDOR\n\nServidor de telemetría: "))) << env_.msg().last().toStdString();
            // The line shows the outage until the server answers.
            EXPECT_TRUE(w->EstadoServidor->Estado->text().startsWith(S("Sin respuesta del servidor de telemetría")));
        } else {
            EXPECT_EQ(env_.msg().texts(), QStringList());
        }

        relay_->resume();
        if (c.act == Watch::Closes)
            w = window();
        env_.msg().clear();
        w->Pantalla->click();
        EXPECT_EQ(catcher_.previews.size(), 1u) << env_.msg().texts().join('|').toStdString();
        EXPECT_EQ(workTable(), (QStringList{S("0001:10,00"), S("0002:%1,00").arg((board - 1000) / 5)}));
        EXPECT_EQ(env_.msg().texts(), QStringList());
        EXPECT_FALSE(telemetryOutage(env_.session()).active());
        EXPECT_TRUE(w->EstadoServidor->isHidden());
    }
}

} // namespace route_windows_test
