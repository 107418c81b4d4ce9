/*
 * Runs the machine window's save and the location update against a live telemetry server, then
 * checks what each leaves on the server and in the local database. MachineTelemetryRows seeds
 * local models, clients, two machines and a collection. It adds helpers that write server rows
 * through serverExec and read them back as one line that can be compared. Before every case, each
 * table-driven test resets the server tables, the control record and machine 0001, then runs the
 * case's set-up and queues answers to the questions the save may ask. It then compares the
 * messages shown, the local IMEI and the server rows.
 */
#include <gtest/gtest.h>

#include "machines/machine_server_rows.h"
#include "machines/machines_hub.h"
#include "platform/dataset.h"
#include "telemetry/telemetry_server_fixture.h"

using namespace ravelmon;
using namespace ravelmon::machines;
using ravelmon::test::TelemetryServerTest;

inline namespace machine_server_rows_test {

// A name that a statement joined from texts would break.
const QString OddName = QStringLiteral("BAR O'NEIL \\ EL RINCÓN");

// The machine save and the location update against the real telemetry server: machine
// 0001 (type B, protocol 82, client 00010) and 0002 (client 00020, board 555); the last
// collection of 0001 was made at 00010.
class MachineTelemetryRows : public TelemetryServerTest {
public:
    // The cases' set-ups reach these through the fixture.
    using TelemetryServerTest::pointControlRecordAtServer;
    using TelemetryServerTest::serverExec;
    using TelemetryServerTest::setControl;

    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        // The base set-up may skip the test or fail, and nothing is seeded in either case.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fixed clock gives the zero collection, written for a machine at a new client, a
        // known date and hour; 09:07:05 is what the expected rows show.
        env_.clock().set(QDateTime(QDate(2026, 12, 14), QTime(9, 7, 5)));
        // Server copies carry the model's name, CIRSA MEGA, reached through the code CIR stored on
        // the machine.
        local(QStringLiteral("INSERT INTO Modelos (Codigo, Modelo) VALUES ('CIR', 'CIRSA MEGA')"));
        // The name is bound, not spliced into the statement, so the local row holds OddName
        // exactly as the server rows are later compared against it.
        local(QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', :n), ('00020', 'CAFE LUZ')"),
              {{QStringLiteral(":n"), OddName}});
        // The withdrawal case expects client 99999 to reach the server as 99999/ALMACEN.
        local(QStringLiteral("UPDATE Clientes SET Local = 'ALMACEN' WHERE Codigo = '99999'"));
        // Entrada1 1000 and Salida1 800 reappear in the server machine row next to a 0.2000 step.
        // A case that clears LibN3 is refused with MachineRowIncomplete.
        local(QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, ID, Paso, LibN3, Entrada1, Salida1) "
                             "VALUES ('0001', 'B', '00010', 'CIR', 'E', 82, 0.2, 0.2, 1000, 800)"));
        // Machine 0002 owns board 555, so typing 0555 for 0001 is refused with a message naming
        // 0002; leading zeros do not make it another board.
        local(QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, IMEI) "
                             "VALUES ('0002', 'B', '00020', 'CIR', 'E', '555')"));
        // The collection copied to the server: Entrada and Salida go to ENTRADA1 and SALIDA1, and
        // EurBruto 123.45 reads back as 123.4500.
        local(QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Entrada, Salida, EurBruto, Premios) "
                             "VALUES ('2026-12-01', '18:30:00', '00010', '0001', 1500, 900, 123.45, 72)"));
    }

    void local(const QString &sql, const QVariantMap &binds = {}) { execute(env_.db(), sql, binds); }

    // A board on the server, with a reading and an event of its own.
    void board(const QString &imei, const QString &machine)
    {
        // The reading count of 50 lets a case tell a kept reading (82T/50) from a freshly
        // registered board (82/0).
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, PROTOCOLO, CONTENTRADA) VALUES (:i, :m, '82', 50)"),
                   {{QStringLiteral(":i"), imei}, {QStringLiteral(":m"), machine}});
        // The history and event rows show whether a save wipes the board's past (hist[] ev[]) or
        // keeps it.
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA) VALUES (:i, :m, '2026-12-10', '08:00:00')"),
                   {{QStringLiteral(":i"), imei}, {QStringLiteral(":m"), machine}});
        serverExec(QStringLiteral("INSERT INTO GPRS_EVENTOS (IMEI, CodMaq, Fecha, Hora, Evento) VALUES (:i, :m, '2026-12-10', '08:00:00', 'ENCENDIDO')"),
                   {{QStringLiteral(":i"), imei}, {QStringLiteral(":m"), machine}});
    }
    // Machine 0001 as an earlier save left it on the server, with board 123.
    void onServerWithBoard123()
    {
        // The local IMEI matches the server's, so saving with the same board is a kept board, not
        // a new one.
        local(QStringLiteral("UPDATE MAQUINAS SET IMEI = '123' WHERE Codigo = '0001'"));
        board(QStringLiteral("123"), QStringLiteral("0001"));
        // Server values differ from the local ones (name and model VIEJO, step 0.1, counters 1),
        // so a rewrite by the save is visible.
        serverExec(QStringLiteral("INSERT INTO CLIENTES (CODIGO, LOCAL) VALUES ('00010', 'VIEJO')"));
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES ('0001', 'VIEJO', 0.1, 0.1, 1, 1, '00010', '123')"));
        // The server collection has its own hour, 10:00:00, which some cases keep while the other
        // fields are rewritten.
        serverExec(QStringLiteral("INSERT INTO RECAUDA (MAQUINA, ENTRADA1, SALIDA1, FECHA, HORA, EURBRUTO, PREMIOS) "
                                  "VALUES ('0001', 1, 1, '2026-11-01', '10:00:00', 1, 1)"));
    }

    // The server's rows that a save touches, in one line.
    std::string serverRows()
    {
        // IFNULL turns the NULL that GROUP_CONCAT gives for an empty table into '', so an empty
        // table reads as ult[] and so on. CONCAT_WS drops NULL arguments, so an empty field
        // between slashes, as in 123///0, is an empty string.
        auto list = [&](const QString &expr, const QString &table, const QString &order) {
            return serverScalar(QStringLiteral("SELECT IFNULL(GROUP_CONCAT(%1 ORDER BY %3 SEPARATOR ' '), '') FROM %2")
                                    .arg(expr, table, order))
                .toString();
        };
        // The sections come in a fixed order, each sorted by its key, so the line is stable and
        // compares whole.
        return (QStringLiteral("ult[") + list(QStringLiteral("CONCAT_WS('/', IMEI, CODMAQ, PROTOCOLO, CONTENTRADA)"),
                                              QStringLiteral("GPRS_ULTLECTURA"), QStringLiteral("IMEI"))
                + QStringLiteral("] hist[") + list(QStringLiteral("IMEI"), QStringLiteral("GPRS_HISTOLECTURAS"), QStringLiteral("IMEI"))
                + QStringLiteral("] ev[") + list(QStringLiteral("IMEI"), QStringLiteral("GPRS_EVENTOS"), QStringLiteral("IMEI"))
                + QStringLiteral("] maq[")
                + list(QStringLiteral("CONCAT_WS('/', CODIGO, MODELO, PASOENT1, ENTRADA1, SALIDA1, LOCAL, IMEI, TIPO_SAS)"),
                       QStringLiteral("MAQUINAS"), QStringLiteral("CODIGO"))
                + QStringLiteral("] cli[") + list(QStringLiteral("CONCAT_WS('/', CODIGO, LOCAL)"), QStringLiteral("CLIENTES"), QStringLiteral("CODIGO"))
                + QStringLiteral("] rec[")
                + list(QStringLiteral("CONCAT_WS('/', MAQUINA, ENTRADA1, SALIDA1, FECHA, HORA, EURBRUTO, PREMIOS)"),
                       QStringLiteral("RECAUDA"), QStringLiteral("MAQUINA"))
                + ']')
            .toStdString();
    }

    QString localImei(const QString &machine = QStringLiteral("0001"))
    {
        // A NULL IMEI reads as an empty string, which matches the QString() the cases expect for
        // "no IMEI stored".
        return scalar(env_.db(), QStringLiteral("SELECT IMEI FROM MAQUINAS WHERE Codigo = :c"), {{QStringLiteral(":c"), machine}})
            .toString();
    }

    // Every message shown, in order.
    std::string shown() { return env_.msg().texts().join('|').toStdString(); }

    // The closed loopback port of a server that is not there.
    void unreachable()
    {
        // Port 1 on loopback has nothing listening, so every connection attempt is refused and the
        // retry path runs.
        setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("DirIntBDTelemetria"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("PuertoBDTelemetria"), 1}});
    }
};

// One save of machine 0001. before runs after the per-case reset, answers are queued for the
// questions in the order asked, and an empty server skips the server comparison.
struct SaveCase {
    const char *name;
    std::function<void(MachineTelemetryRows &)> before;   // server and local rows, control record
    std::function<void(Dataset &)> edit;                  // what the user changes in machine 0001
    std::vector<MsgResult> answers;
    QStringList messages;                                 // every message shown, in order
    QString imei;                                         // machine 0001's IMEI once saved
    std::string server;                                   // serverRows() after the save
};

} // namespace

// Each case saves machine 0001 through the machine window's hub. Whatever the server says,
// the record is stored; only its IMEI may go back.
TEST_F(MachineTelemetryRows, MachineSaveBringsTheServerRowsInLine)
{
    // Exactly what onServerWithBoard123 writes, for cases that must leave the server untouched.
    const std::string untouched123 = "ult[123/0001/82/50] hist[123] ev[123] maq[0001/VIEJO/0.1000/1/1/00010/123/2] "
                                     "cli[00010/VIEJO] rec[0001/1/1/2026-11-01/10:00:00/1.0000/1]";
    // The server copies after a save that keeps board 123: the local model name, counters and
    // step, the local client name and the local collection.
    const std::string copies = "maq[0001/CIRSA MEGA/0.2000/1000/800/00010/123/2] cli[00010/" + OddName.toStdString()
                               + "] rec[0001/1500/900/2026-12-01/18:30:00/123.4500/72]";
    // The inner lambda keeps only a pointer to a string literal, which lives for the whole run.
    auto setImei = [](const char *imei) { return [imei](Dataset &d) { d.setValue(QStringLiteral("IMEI"), QString::fromLatin1(imei)); }; };
    const QString moveQuestion = ActualizaPlacaGprs::boardMoveQuestion(QStringLiteral("123"));

    // Boards compare without leading zeros: 000123 reaches the server as 123 while the local row
    // keeps 000123, and 0123 against a server 123 asks nothing. A kept board turns protocol 82
    // into 82T and keeps its reading, history and events, while a new or moved board starts at
    // 82/0 with none. A refused move writes nothing and leaves the local IMEI empty; a cancelled
    // change puts 123 back.
    const SaveCase cases[] = {
        {"new board, typed with leading zeros", {}, setImei("000123"), {}, {}, QStringLiteral("000123"),
         "ult[123/0001/82/0] hist[] ev[] " + copies},
        {"kept board: protocol 82T, copies rewritten, the server collection keeps its hour",
         [](MachineTelemetryRows &t) { t.onServerWithBoard123(); },
         [](Dataset &d) { d.setValue(QStringLiteral("Entrada1"), 2000); }, {}, {}, QStringLiteral("123"),
         "ult[123/0001/82T/50] hist[123] ev[123] maq[0001/CIRSA MEGA/0.2000/2000/800/00010/123/2] cli[00010/" + OddName.toStdString()
             + "] rec[0001/1500/900/2026-12-01/10:00:00/123.4500/72]"},
        {"board moved from another machine, confirmed: its history goes",
         [](MachineTelemetryRows &t) { t.board(QStringLiteral("123"), QStringLiteral("0009")); }, setImei("123"), {MsgResult::Yes},
         {moveQuestion}, QStringLiteral("123"), "ult[123/0001/82/0] hist[] ev[] " + copies},
        {"board moved from another machine, refused: nothing written",
         [](MachineTelemetryRows &t) { t.board(QStringLiteral("123"), QStringLiteral("0009")); }, setImei("123"), {MsgResult::No},
         {moveQuestion, ActualizaPlacaGprs::BoardMoveCancelled}, QString(), "ult[123/0009/82/50] hist[123] ev[123] maq[] cli[] rec[]"},
        {"board changed, confirmed: the old board released, the new one registered",
         [](MachineTelemetryRows &t) { t.onServerWithBoard123(); }, setImei("456"), {MsgResult::Ok},
         {ActualizaPlacaGprs::BoardChangeQuestion}, QStringLiteral("456"),
         "ult[123///0 456/0001/82/0] hist[] ev[] maq[0001/CIRSA MEGA/0.2000/1000/800/00010/456/2] cli[00010/" + OddName.toStdString()
             + "] rec[0001/1500/900/2026-12-01/18:30:00/123.4500/72]"},
        {"board change cancelled: nothing wiped",
         [](MachineTelemetryRows &t) { t.onServerWithBoard123(); }, setImei("456"), {MsgResult::Cancel},
         {ActualizaPlacaGprs::BoardChangeQuestion, ActualizaPlacaGprs::BoardChangeCancelled}, QStringLiteral("123"), untouched123},
        {"the same board typed another way is no change",
         [](MachineTelemetryRows &t) { t.onServerWithBoard123(); }, setImei("0123"), {}, {}, QStringLiteral("0123"),
         "ult[123/0001/82T/50] hist[123] ev[123] maq[0001/CIRSA MEGA/0.2000/1000/800/00010/123/2] cli[00010/" + OddName.toStdString()
             + "] rec[0001/1500/900/2026-12-01/10:00:00/123.4500/72]"},
        {"board cleared, confirmed: released with its server machine and client",
         [](MachineTelemetryRows &t) { t.onServerWithBoard123(); }, [](Dataset &d) { d.setValue(QStringLiteral("IMEI"), QVariant()); },
         {MsgResult::Ok}, {ActualizaPlacaGprs::BoardChangeQuestion}, QString(),
         "ult[123///0] hist[] ev[] maq[] cli[] rec[0001/1/1/2026-11-01/10:00:00/1.0000/1]"},
        {"IMEI of another machine, typed with a leading zero", {}, setImei("0555"), {},
         {ActualizaPlacaGprs::ImeiOfAnotherMachine + QStringLiteral("0002'")}, QString(), "ult[] hist[] ev[] maq[] cli[] rec[]"},
        {"type A machine: no board row and no server copies",
         [](MachineTelemetryRows &t) { t.local(QStringLiteral("UPDATE MAQUINAS SET Tipo = 'A' WHERE Codigo = '0001'")); },
         setImei("123"), {}, {}, QStringLiteral("123"), "ult[] hist[] ev[] maq[] cli[] rec[]"},
        {"machine at a new client: a zero collection dated now",
         [](MachineTelemetryRows &t) {
             // A newer collection at 00020 while the machine stands at 00010; the server then gets
             // a zero collection stamped with the fixed clock, not this row.
             t.local(QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Entrada, Salida, EurBruto, Premios) "
                                    "VALUES ('2026-12-05', '00020', '0001', 7, 7, 7, 7)"));
         },
         setImei("123"), {}, {}, QStringLiteral("123"),
         "ult[123/0001/82/0] hist[] ev[] maq[0001/CIRSA MEGA/0.2000/1000/800/00010/123/2] cli[00010/" + OddName.toStdString()
             + "] rec[0001/0/0/2026-12-14/09:07:05/0.0000/0]"},
        {"machine at a new client, already on the server: its server collection stays",
         [](MachineTelemetryRows &t) {
             t.onServerWithBoard123();
             // The server already holds a collection here and the save keeps it whole. Only the
             // server machine moves to 00020, and 00020 joins the server clients while 00010 keeps
             // VIEJO.
             t.local(QStringLiteral("UPDATE MAQUINAS SET Local = '00020' WHERE Codigo = '0001'"));
         },
         {}, {}, {}, QStringLiteral("123"),
         "ult[123/0001/82T/50] hist[123] ev[123] maq[0001/CIRSA MEGA/0.2000/1000/800/00020/123/2] cli[00010/VIEJO 00020/CAFE LUZ] "
         "rec[0001/1/1/2026-11-01/10:00:00/1.0000/1]"},
        {"machine without its step: refused before anything is written",
         [](MachineTelemetryRows &t) { t.onServerWithBoard123(); },
         [](Dataset &d) {
             d.setValue(QStringLiteral("IMEI"), QStringLiteral("456"));
             // Clearing the step along with a board change shows only MachineRowIncomplete, never
             // the change question, and the local IMEI goes back to 123.
             d.setValue(QStringLiteral("LibN3"), QVariant());
         },
         {}, {ActualizaPlacaGprs::MachineRowIncomplete}, QStringLiteral("123"), untouched123},
        {"last collection without its gross: refused before anything is written",
         [](MachineTelemetryRows &t) { t.local(QStringLiteral("UPDATE Recauda SET EurBruto = NULL")); }, setImei("123"), {},
         {ActualizaPlacaGprs::CollectionRowIncomplete}, QString(), "ult[] hist[] ev[] maq[] cli[] rec[]"},
        {"a row the server refuses after the save: reported, the save stands",
         [](MachineTelemetryRows &t) { t.serverExec(QStringLiteral("DROP TABLE RECAUDA")); }, setImei("123"), {},
         {ActualizaPlacaGprs::ServerUpdateFailed}, QStringLiteral("123"), ""},
        {"server not reachable", [](MachineTelemetryRows &t) { t.unreachable(); }, setImei("123"), {},
         {ActualizaPlacaGprs::NoConnection}, QString(), "ult[] hist[] ev[] maq[] cli[] rec[]"},
        {"no telemetry database: the typed IMEI is dropped, with a warning",
         [](MachineTelemetryRows &t) { t.setControl({{QStringLiteral("BDTelemetria"), QString()}}); }, setImei("123"), {},
         {ActualizaPlacaGprs::NoDatabase}, QString(), "ult[] hist[] ev[] maq[] cli[] rec[]"},
    };

    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case: tables emptied, machine 0001 as at the start.
        for (const char *t : {"GPRS_ULTLECTURA", "GPRS_HISTOLECTURAS", "GPRS_EVENTOS", "MAQUINAS", "CLIENTES"})
            serverExec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // One case drops RECAUDA, so the table is created again before every case.
        serverExec(QStringLiteral("CREATE TABLE IF NOT EXISTS RECAUDA (MAQUINA VARCHAR(5) NOT NULL, ENTRADA1 DOUBLE NOT NULL, "
                                  "SALIDA1 DOUBLE NOT NULL, FECHA DATE NOT NULL, HORA TIME NULL, EURBRUTO DECIMAL(14,4) NOT NULL, "
                                  "PREMIOS DOUBLE NOT NULL, PRIMARY KEY (MAQUINA))"));
        serverExec(QStringLiteral("DELETE FROM RECAUDA"));
        // Cases point the control record at an unreachable host or clear its database, so each
        // case is pointed back at the working server.
        pointControlRecordAtServer();
        // Undoes what the cases change in machine 0001 locally.
        local(QStringLiteral("UPDATE MAQUINAS SET Tipo = 'B', Local = '00010', IMEI = NULL, LibN3 = 0.2, Entrada1 = 1000 "
                             "WHERE Codigo = '0001'"));
        // Removes the collection that the new-client case adds at 00020.
        local(QStringLiteral("DELETE FROM Recauda WHERE CodLocal <> '00010'"));
        // Restores the gross that one case sets to NULL.
        local(QStringLiteral("UPDATE Recauda SET EurBruto = 123.45"));
        if (c.before)
            c.before(*this);
        env_.msg().clear();
        // Answers must be queued before the save, which asks its questions during post().
        for (MsgResult a : c.answers)
            env_.msg().answer(a);

        // A new hub per case, so no board plan or open connection carries over from the one
        // before.
        MachinesHub hub(env_.session());
        std::vector<int> pauses;
        // Retry waits are recorded instead of slept; the no-connection case expects three attempts
        // with two 2000 ms waits between them.
        hub.conexionTelemetria().setPause([&](int ms) { pauses.push_back(ms); });
        hub.begin(0);
        hub.applyStorageFilter(true, true);
        ASSERT_TRUE(hub.showMachine(QStringLiteral("0001")));
        Dataset &m = hub.TMaquinas();
        m.edit();
        if (c.edit)
            c.edit(m);
        // A marker written on every save, so the local save can be checked even when the case
        // edits nothing or the server part fails.
        m.setValue(QStringLiteral("Nota"), QStringLiteral("GUARDADA"));
        m.post();

        // The local save is done in every case.
        EXPECT_EQ(scalar(env_.db(), QStringLiteral("SELECT Nota FROM MAQUINAS WHERE Codigo = '0001'")).toString().toStdString(),
                  "GUARDADA");
        EXPECT_EQ(localImei().toStdString(), c.imei.toStdString());
        EXPECT_EQ(shown(), c.messages.join('|').toStdString());
        // The case that drops RECAUDA gives no expected rows, since serverRows would query the
        // missing table.
        if (!c.server.empty()) {
            EXPECT_EQ(serverRows(), c.server);
        }
        // After every outcome, refusals and failures included, the save closes the telemetry
        // connection and leaves no board plan pending.
        EXPECT_FALSE(hub.conexionTelemetria().isOpen());
        EXPECT_FALSE(hub.placaGprs().pending());
        if (c.messages == QStringList{ActualizaPlacaGprs::NoConnection}) {
            EXPECT_EQ(hub.conexionTelemetria().attempts(), 3);
            EXPECT_EQ(pauses, (std::vector<int>{2000, 2000}));
        }
    }
}

// A save that the local table refuses (another workstation changed the record) writes
// nothing on the server, and the next save plans afresh.
TEST_F(MachineTelemetryRows, ServerWaitsForTheLocalCommit)
{
    MachinesHub hub(env_.session());
    hub.begin(0);
    hub.applyStorageFilter(true, true);
    ASSERT_TRUE(hub.showMachine(QStringLiteral("0001")));
    Dataset &m = hub.TMaquinas();
    m.edit();
    m.setValue(QStringLiteral("IMEI"), QStringLiteral("123"));
    // Changes the stored row under the open edit, as another workstation would, so post() throws
    // DbError.
    local(QStringLiteral("UPDATE MAQUINAS SET IMEI = '999' WHERE Codigo = '0001'"));
    EXPECT_THROW(m.post(), DbError);
    // A board plan made for this edit never reaches the server when the local post fails.
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT COUNT(*) FROM GPRS_ULTLECTURA")).toInt(), 0);
    m.cancel();
    // Once the edit is cancelled, no plan from the failed post is left.
    EXPECT_FALSE(hub.placaGprs().pending());
    EXPECT_FALSE(hub.conexionTelemetria().isOpen());
}

// client is written to machine 0001 locally before the update; result is what
// ActualizarUbicacionTelemetria must return.
struct LocationCase {
    const char *name;
    const char *client;                 // where machine 0001 now is, locally
    std::function<void(MachineTelemetryRows &)> before;
    bool result;
    QStringList messages;
    std::string server;
};

// After an installation or a withdrawal to the warehouse, the server follows the local move.
TEST_F(MachineTelemetryRows, LocationFollowsAnInstallationOrAWithdrawal)
{
    // Both server clients are named VIEJO and the machine stands at 00010, so a case can see which
    // name is rewritten and where the machine goes.
    auto machineOnServer = [](MachineTelemetryRows &t) {
        t.serverExec(QStringLiteral("INSERT INTO CLIENTES (CODIGO, LOCAL) VALUES ('00010', 'VIEJO'), ('00020', 'VIEJO')"));
        t.serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                    "VALUES ('0001', 'M', 0.2, 0.2, 1, 1, '00010', '123')"));
    };
    // An unreachable server and a missing telemetry database show this same message.
    const QString noConnection = QStringLiteral("Error conexión con Telemetría, contacte con Solbrena");
    // Only the destination client is written. After installing at 00020, 00010 keeps VIEJO while
    // 00020 takes CAFE LUZ, and a machine the server lacks is not created there.
    const LocationCase cases[] = {
        {"installed at a client the server knows: renamed, the machine moved", "00020", machineOnServer, true, {},
         "cli[00010/VIEJO 00020/CAFE LUZ] maq[0001/00020]"},
        {"withdrawn to the warehouse", "99999", machineOnServer, true, {}, "cli[00010/VIEJO 00020/VIEJO 99999/ALMACEN] maq[0001/99999]"},
        {"a name with a quote and a backslash reaches the server unchanged", "00010", machineOnServer, true, {},
         "cli[00010/" + OddName.toStdString() + " 00020/VIEJO] maq[0001/00010]"},
        {"machine not on the server: only its client is written", "00020", {}, true, {}, "cli[00020/CAFE LUZ] maq[]"},
        {"server not reachable", "00020", [](MachineTelemetryRows &t) { t.unreachable(); }, false, {noConnection}, "cli[] maq[]"},
        {"no telemetry database", "00020", [](MachineTelemetryRows &t) { t.setControl({{QStringLiteral("BDTelemetria"), QString()}}); },
         false, {noConnection}, "cli[] maq[]"},
    };
    for (const LocationCase &c : cases) {
        SCOPED_TRACE(c.name);
        serverExec(QStringLiteral("DELETE FROM CLIENTES"));
        serverExec(QStringLiteral("DELETE FROM MAQUINAS"));
        pointControlRecordAtServer();
        local(QStringLiteral("UPDATE MAQUINAS SET Local = :l WHERE Codigo = '0001'"), {{QStringLiteral(":l"), QString::fromLatin1(c.client)}});
        if (c.before)
            c.before(*this);
        env_.msg().clear();

        // The connection is built straight from the session, with no hub, and its retry waits are
        // recorded rather than slept.
        telemetry::TelemetryConnection conexion(env_.session());
        std::vector<int> pauses;
        conexion.setPause([&](int ms) { pauses.push_back(ms); });
        EXPECT_EQ(ActualizarUbicacionTelemetria(env_.session(), conexion, QStringLiteral("0001")), c.result);
        EXPECT_EQ(shown(), c.messages.join('|').toStdString());
        if (!c.messages.isEmpty()) {
            // Failures are reported as an information message, not as a warning or an error.
            EXPECT_EQ(env_.msg().shown().back().kind, MsgKind::Information);
        }
        // The update closes its connection on success and on failure alike.
        EXPECT_FALSE(conexion.isOpen());
        // Same summary form as serverRows, limited to server clients and to each machine with its
        // client.
        const std::string rows =
            (QStringLiteral("cli[")
             + serverScalar(QStringLiteral("SELECT IFNULL(GROUP_CONCAT(CONCAT_WS('/', CODIGO, LOCAL) ORDER BY CODIGO SEPARATOR ' '), '') FROM CLIENTES")).toString()
             + QStringLiteral("] maq[")
             + serverScalar(QStringLiteral("SELECT IFNULL(GROUP_CONCAT(CONCAT_WS('/', CODIGO, LOCAL) ORDER BY CODIGO SEPARATOR ' '), '') FROM MAQUINAS")).toString()
             + ']')
                .toStdString();
        EXPECT_EQ(rows, c.server);
    }
}
