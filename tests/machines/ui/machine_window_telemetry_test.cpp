/*
 * Drives the machine window's "reset telemetry counters" button and the registered telemetry
 * location hook against a real telemetry server provided by TelemetryServerTest. Locally, machine
 * 0001 carries a board IMEI and 0002 has none. On the server, the last-reading row for board 123
 * holds five counters. clickReset opens TFMaquinas through the registry inside a modal runner,
 * stubs the connection's pause between retries, clicks the button and records how many connection
 * attempts the click made and whether the connection stayed open. counters() reads the server row
 * back as a comma-joined string, which the table-driven test compares after each case.
 */
#include <QToolButton>
#include <gtest/gtest.h>

#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "telemetry/telemetry_server_fixture.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machine_window_telemetry_test {

// The machine window as the program registers it, with board 123 of machine 0001 on the
// real telemetry server.
class MachineWindowTelemetry : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        // The base SetUp skips the test when no server is available. Returning here keeps the
        // inserts below from running against nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.addUser(QStringLiteral("Ana"), 5);
        env_.login(QStringLiteral("Ana"));
        // The local IMEI has leading zeros that the server's row lacks. The reset case only zeroes
        // the counters if the window still reaches the '123' row.
        execute(env_.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, IMEI) "
                                          "VALUES ('0001', 'B', '99999', 'M', 'E', '000123'), ('0002', 'B', '99999', 'M', 'E', NULL)"));
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, CONTENTRADA, CONTSALIDA, PMANUAL, CONTAPOSTADO, ENT1) "
                                  "VALUES ('123', '0001', 50, 20, 4, 9, 7)"));
        // The hooks are kept so the second test can call the location hook the registration
        // installed.
        hooks_ = registerWindows(windows_, env_.session());
    }

    // Clicks "Resetear contadores de telemetría" on a machine of the window opened through the registry.
    void clickReset(const char *machine)
    {
        bool shown = false;
        ModalRunnerOverride run([&](QDialog &d) {
            auto &w = dynamic_cast<TFMaquinas &>(d);
            shown = true;
            // A no-op pause makes the retries against an unreachable server run without waiting.
            w.conexionTelemetria().setPause([](int) {});
            const int before = w.conexionTelemetria().attempts();
            w.findChild<QToolButton *>(QStringLiteral("BotonResetTelemetria"))->click();
            // Only the attempts made by this click are counted, not any made earlier by the
            // connection object.
            attempts_ = w.conexionTelemetria().attempts() - before;
            open_ = w.conexionTelemetria().isOpen();
            // The window is dismissed as Rejected. Each case's outcome is read from the messages
            // and the server row instead.
            return int(QDialog::Rejected);
        });
        windows_.open(QStringLiteral("TFMaquinas"), {0, presets({{preset::Machine, QString::fromLatin1(machine)}})});
        ASSERT_TRUE(shown);
    }

    std::string counters()
    {
        // With the fixture's single row, this reads back as "50,20,4,9,7" until a reset zeroes the
        // first four values.
        return serverScalar(QStringLiteral("SELECT CONCAT_WS(',', CONTENTRADA, CONTSALIDA, PMANUAL, CONTAPOSTADO, ENT1) FROM GPRS_ULTLECTURA"))
            .toString()
            .toStdString();
    }

    WindowRegistry windows_;
    std::shared_ptr<MachinesHooks> hooks_;
    int attempts_ = 0;
    bool open_ = true;
};

} // namespace

TEST_F(MachineWindowTelemetry, ResetButtonZeroesTheBoardCountersOrSaysWhyNot)
{
    // The confirmation question is always the first message, even in the case where it is answered
    // with Cancel.
    const QString question = QStringLiteral("¿Desea resetear los contadores de esta máquina en telemetría?.");
    const QString failed = QStringLiteral("No se han podido resetear los contadores de telemetría.");
    struct Case {
        const char *name;
        const char *machine;
        std::function<void()> before;
        MsgResult answer;
        QString message;        // after the question; empty: none
        std::string counters;
        int attempts;
    } cases[] = {
        {"cancelled", "0001", {}, MsgResult::Cancel, {}, "50,20,4,9,7", 0},
        {"machine without a board", "0002", {}, MsgResult::Ok, QStringLiteral(" Esta máquina no está configurada para su uso con Telemetría."),
         "50,20,4,9,7", 0},
        {"no telemetry database", "0001", [&] { setControl({{QStringLiteral("BDTelemetria"), QString()}}); }, MsgResult::Ok,
         QStringLiteral("No está configurada la base de datos de telemetría: no se han reseteado los contadores."), "50,20,4,9,7", 0},
        {"server not reachable", "0001",
         [&] {
             // Both server addresses point at the loopback on port 1. The case expects three
             // attempts, and then the connection-failure message.
             setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("127.0.0.1")},
                         {QStringLiteral("DirIntBDTelemetria"), QStringLiteral("127.0.0.1")},
                         {QStringLiteral("PuertoBDTelemetria"), 1}});
         },
         MsgResult::Ok, failed + QStringLiteral(" Problemas con la conexión.\r\nInténtelo de nuevo o contacte con Solbrena."),
         "50,20,4,9,7", 3},
        // The board is named as the server names it; the coin counters stay.
        {"reset", "0001", {}, MsgResult::Ok, {}, "0,0,0,0,7", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from this call. Its before() hook then overrides single control fields
        // on top of that.
        pointControlRecordAtServer();
        if (c.before)
            c.before();
        env_.msg().clear();
        // This answer is given to the confirmation question. With Cancel, nothing further is shown
        // and the server is not contacted.
        env_.msg().answer(c.answer);
        clickReset(c.machine);
        QStringList expected{question};
        if (!c.message.isEmpty())
            expected << c.message;
        EXPECT_EQ(env_.msg().texts(), expected);
        EXPECT_EQ(counters(), c.counters);
        EXPECT_EQ(attempts_, c.attempts);
        // The connection is closed after every case, including the ones that never opened it.
        EXPECT_FALSE(open_);
    }

    // A statement the server refuses is reported with what it said.
    serverExec(QStringLiteral("ALTER TABLE GPRS_ULTLECTURA DROP COLUMN PMANUAL"));
    // The answer is still Ok from the last case. The reset now reaches the server, and the
    // server's error text follows the failure line and a CRLF.
    env_.msg().clear();
    clickReset("0001");
    ASSERT_EQ(env_.msg().texts().size(), 2);
    EXPECT_TRUE(env_.msg().texts().at(1).startsWith(failed + QStringLiteral("\r\n"))) << env_.msg().texts().at(1).toStdString();
}

// The location hook the machines subsystem registers for the installation dialog reaches the
// real server: a machine withdrawn to the warehouse moves there.
TEST_F(MachineWindowTelemetry, RegisteredLocationHookMovesTheMachineOnTheServer)
{
    // On the server, machine 0001 sits at 00010 with board 123. The hook must move it to 99999,
    // and the server must then hold exactly one CLIENTES row for 99999.
    serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                              "VALUES ('0001', 'M', 0.2, 0.2, 1, 1, '00010', '123')"));
    // registerWindows must have installed the hook, or the call below would invoke an empty
    // function.
    ASSERT_TRUE(hooks_->ubicacionTelemetria);
    hooks_->ubicacionTelemetria(QStringLiteral("0001"));
    // The move happens silently, with no message shown.
    EXPECT_EQ(env_.msg().texts(), QStringList{});
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT LOCAL FROM MAQUINAS WHERE CODIGO = '0001'")).toString(), QStringLiteral("99999"));
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = '99999'")).toInt(), 1);
}
