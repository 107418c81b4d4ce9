/*
 * Checks route preparation end to end against a test server and the office database: each test
 * fills clients, machines, board readings, loads, collections and changes, then runs a
 * `PreparacionRuta` and reads its rows and the `AuxPreparacion` work table left in the session's
 * temporary database. The first test feeds bad choices and expects one message and no connection
 * at all. The others trace per-machine amounts in both cash modes, alarm-driven additions of whole
 * establishments, and the 10-character zone kept in the work table. Every day count is taken
 * against `today_`, 13/12/2026.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/route_preparation.h"
#include "telemetry_server_fixture.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// Decodes as UTF-8, so accented expected texts such as "DÍAS RECAUDACIÓN" compare equal to what
// the code writes.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the row order of `run()`: the first test compares it as is, and the alarm test sorts it
// first.
QStringList listedMachines(const std::vector<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value(S("CodMaq")).toString();
    return out;
}

TEST(RoutePreparation, BadInputStopsBeforeAnythingIsComputed)
{
    struct Case {
        const char *zona;
        bool alarmaDias;
        const char *dias;
        const char *message;
    } cases[] = {
        {"", false, "7", "No existen datos para Listado"},
        {"NORTE", true, "7x", "Los días de \"Ult. recaudación hace mas de\" deben ser un número entero: \"7x\""},
        {"", true, "1.5", "Los días de \"Ult. recaudación hace mas de\" deben ser un número entero: \"1.5\""},
    };
    test::TestEnv env;
    for (const Case &c : cases) {
        // One environment serves every case, so the message sink is emptied each time and each
        // case must leave exactly its own single message.
        env.msg().clear();
        PreparacionRuta hub(env.session());
        hub.choice().zona = S(c.zona);
        hub.choice().alarmaDias = c.alarmaDias;
        hub.choice().dias = S(c.dias);
        EXPECT_FALSE(hub.run().has_value()) << c.message;
        EXPECT_EQ(env.msg().texts(), QStringList{S(c.message)});
        // Zero attempts shows the choice is rejected before any connection to the server is
        // opened.
        EXPECT_EQ(hub.conexion().attempts(), 0) << "nothing computed";
    }
}

class TelemetryRouteTest : public test::TelemetryServerTest {
protected:
    void client(const QString &code, const QString &zona = S("NORTE"))
    {
        // The establishment code is the client code, and its name is "BAR " plus that code.
        execute(env_.db(), S("INSERT INTO Clientes (Codigo, Local, Zona) VALUES (:c, :n, :z)"),
                {{S(":c"), code}, {S(":n"), S("BAR ") + code}, {S(":z"), zona}});
    }
    // A machine of company "A" with a board, checked on 01/12 with `hopper` counted per
    // denomination column and the given machine columns.
    void machine(const QString &code, const QString &local, const QVariantMap &columns = {}, const QVariantMap &hopper = {})
    {
        // The board's IMEI is "35" plus the code, the same one `board` writes, and the check on
        // 01/12 gives DiasCheck 12 against `today_`.
        test::TelemetryWorld{env_.db()}.machine(code, local, S("35") + code, S("CIRSA"), QDate(2026, 12, 1));
        // HopperAut 45 is the UltChequeo of every case, and Paso 0.2 turns machine 0004's counter
        // steps into euros.
        execute(env_.db(), S("UPDATE MAQUINAS SET Empresa = 'A', HopperAut = 45, Paso = 0.2, LibN3 = 0.2 WHERE Codigo = :c"), {{S(":c"), code}});
        for (auto it = columns.begin(); it != columns.end(); ++it)
            execute(env_.db(), S("UPDATE MAQUINAS SET %1 = :v WHERE Codigo = :c").arg(it.key()), {{S(":v"), it.value()}, {S(":c"), code}});
        if (!hopper.isEmpty()) {
            // The counter row is dated on the check day, so the hopper values describe the hopper
            // as it was checked.
            execute(env_.db(), S("INSERT INTO ContadoresGPRS (Fecha, CodMaq) VALUES ('2026-12-01', :c)"), {{S(":c"), code}});
            for (auto it = hopper.begin(); it != hopper.end(); ++it)
                execute(env_.db(), S("UPDATE ContadoresGPRS SET %1 = :v WHERE CodMaq = :c").arg(it.key()), {{S(":v"), it.value()}, {S(":c"), code}});
        }
    }
    // The board's latest reading.
    void board(const QString &code, const QVariantMap &columns)
    {
        // The latest reading goes to the test server through `serverExec`, not to the office
        // database.
        serverExec(S("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ) VALUES (:i, :c)"), {{S(":i"), S("35") + code}, {S(":c"), code}});
        for (auto it = columns.begin(); it != columns.end(); ++it)
            serverExec(S("UPDATE GPRS_ULTLECTURA SET %1 = :v WHERE CODMAQ = :c").arg(it.key()), {{S(":v"), it.value()}, {S(":c"), code}});
    }
    void collection(const QString &code, const QString &local, const QDate &fecha, const char *hora = "10:00:00")
    {
        test::TelemetryWorld{env_.db()}.collection(code, local, fecha, QTime::fromString(S(hora)));
    }
    QString column(const QString &code, const QString &name)
    {
        const QVariant v = scalar(env_.session().tempDb(), S("SELECT %1 FROM AuxPreparacion WHERE CodMaq = :c").arg(name), {{S(":c"), code}});
        // Doubles print as money and other types as plain text: 45.0 gives "45,00", while an
        // integer Porcen of 50 stays "50".
        return v.typeId() == QMetaType::Double ? Money::fromDb(v).toString() : v.toString();
    }
    QStringList tableMachines()
    {
        return columnTexts(env_.session().tempDb(), S("SELECT CodMaq FROM AuxPreparacion ORDER BY CodMaq"));
    }
    // Collections on 06/12 give DiasRec 7 and the check on 01/12 gives DiasCheck 12. In the alarm
    // test, 8 days back is late and 7 is not.
    const QDate today_{2026, 12, 13};
};

TEST_F(TelemetryRouteTest, EachMachineFromItsBoardAndTheOfficeRecords)
{
    for (const char *c : {"00001", "00002", "00003", "00004", "00005", "00006"})
        client(S(c));
    // 2 €: 30 coins net since the last collection, 40,00 in the hopper at the check, 10,00 loaded.
    machine(S("0001"), S("00001"), {{S("M2"), 100}, {S("M2SAL"), 50}}, {{S("Hopper2"), 40}});
    // For 0001 the 2 € coins net (140−100) − (60−50) = 30, so Rec2 is 60,00. The hopper holds 40 +
    // 10 = 50,00, because the load of 30/11 falls before the check and is left out. In cash mode
    // Rec2 is 60 + 50 = 110,00.
    board(S("0001"), {{S("ENT2"), 140}, {S("PAGADAS2"), 60}});
    execute(env_.db(), S("INSERT INTO CargasMaq (Maquina, Fecha, E2) VALUES ('0001', '2026-12-05', 10), ('0001', '2026-11-30', 99)"));
    collection(S("0001"), S("00001"), QDate(2026, 12, 6));
    // 1 €: 5 coins paid out with 10,00 loaded, then 15 with nothing loaded.
    machine(S("0002"), S("00002"), {}, {{S("Hopper1"), 40}});
    // For 0002 the hopper ends at 40 + 10 − 5 = 45,00. For 0003 it ends at 40 − 15 = 25,00, and
    // with nothing loaded Rec1 is −15,00.
    board(S("0002"), {{S("PAGADAS1"), 5}});
    execute(env_.db(), S("INSERT INTO CargasMaq (Maquina, Fecha, E1) VALUES ('0002', '2026-12-02', 10)"));
    machine(S("0003"), S("00003"), {}, {{S("Hopper1"), 40}});
    board(S("0003"), {{S("PAGADAS1"), 15}});
    // General counters: 100 steps in, 50 out since the last collection.
    machine(S("0004"), S("00004"), {{S("Entrada1"), 1000}, {S("Salida1"), 500}});
    // (100 − 50) steps × 0,20 gives ContGen 10,00, and Porcen 50 is 50 steps out of 100 in.
    board(S("0004"), {{S("CONTENTRADA"), 1100}, {S("CONTSALIDA"), 550}});
    // No board row: nothing moved since the last collection.
    machine(S("0005"), S("00005"), {{S("M1"), 500}, {S("Entrada1"), 1000}});
    // 0,20: two collections on 06/12 (the first at another establishment); only changes after
    // the later one count.
    machine(S("0006"), S("00006"));
    // 0006 has a board row with no values, unlike 0005, which has none.
    board(S("0006"), {});
    collection(S("0006"), S("00005"), QDate(2026, 12, 6), "08:00:00");
    collection(S("0006"), S("00006"), QDate(2026, 12, 6), "10:00:00");
    // Only the 11:00 change (1) and the one on 07/12 (0,40) follow the 10:00 collection, so Rec020
    // is 1,40. The 5 at 09:00 is left out.
    execute(env_.db(), S("INSERT INTO Cambios (CODMAQ, Fecha, Hora, IMP020C) VALUES ('0006', '2026-12-06', '09:00:00', 5), "
                         "('0006', '2026-12-06', '11:00:00', 1), ('0006', '2026-12-07', '08:00:00', 0.4)"));

    const QStringList cols{"DiasRec", "DiasCheck", "UltChequeo", "HopperAct", "ContGen", "Porcen", "Rec020", "Rec1", "Rec2", "TotalMonedas", "Play10"};
    // In every expected row Play10 is the collectable TotalMonedas minus ContGen (0004: 0,00 −
    // 10,00 = −10,00) and is the same in both modes. Only the hopper denomination's Rec and
    // TotalMonedas change with cash.
    struct Case {
        const char *machine;
        QStringList collectable, cash;   // with " Recaudación" and with " Total efectivo"
    } cases[] = {
        {"0001", {"7", "12", "45,00", "50,00", "0,00", "0", "0,00", "0,00", "60,00", "60,00", "60,00"},
         {"7", "12", "45,00", "50,00", "0,00", "0", "0,00", "0,00", "110,00", "110,00", "60,00"}},
        {"0002", {"0", "12", "45,00", "45,00", "0,00", "0", "0,00", "0,00", "0,00", "0,00", "0,00"},
         {"0", "12", "45,00", "45,00", "0,00", "0", "0,00", "45,00", "0,00", "45,00", "0,00"}},
        {"0003", {"0", "12", "45,00", "25,00", "0,00", "0", "0,00", "-15,00", "0,00", "-15,00", "-15,00"},
         {"0", "12", "45,00", "25,00", "0,00", "0", "0,00", "25,00", "0,00", "25,00", "-15,00"}},
        {"0004", {"0", "12", "45,00", "0,00", "10,00", "50", "0,00", "0,00", "0,00", "0,00", "-10,00"},
         {"0", "12", "45,00", "0,00", "10,00", "50", "0,00", "0,00", "0,00", "0,00", "-10,00"}},
        {"0005", {"0", "12", "45,00", "0,00", "0,00", "0", "0,00", "0,00", "0,00", "0,00", "0,00"},
         {"0", "12", "45,00", "0,00", "0,00", "0", "0,00", "0,00", "0,00", "0,00", "0,00"}},
        {"0006", {"7", "12", "45,00", "0,00", "0,00", "0", "1,40", "0,00", "0,00", "1,40", "1,40"},
         {"7", "12", "45,00", "0,00", "0,00", "0", "1,40", "0,00", "0,00", "1,40", "1,40"}},
    };
    for (bool cash : {false, true}) {
        // A fresh hub runs on the same data for each mode, and all six machines of company "A"
        // must be listed either way.
        PreparacionRuta hub(env_.session());
        hub.choice().empresa = S("A");
        hub.choice().totalEfectivo = cash;
        const auto rows = hub.run();
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(listedMachines(*rows), (QStringList{"0001", "0002", "0003", "0004", "0005", "0006"}));
        // A run opens one connection for all machines, not one per machine.
        EXPECT_EQ(hub.conexion().attempts(), 1) << "one connection for the run";
        for (const Case &c : cases) {
            QStringList got;
            for (const QString &col : cols)
                got << column(S(c.machine), col);
            EXPECT_EQ(got, cash ? c.cash : c.collectable) << c.machine << (cash ? " total efectivo" : " recaudación");
        }
    }
}

TEST_F(TelemetryRouteTest, AlarmsAddEstablishmentsWithAllTheirMachines)
{
    // Zone "NORTE-ESTE" starts with "NORTE", so it checks that the zone filter compares the whole
    // code.
    client(S("00001"), S("NORTE"));
    client(S("00002"), S("SUR"));
    client(S("00003"), S("NORTE-ESTE"));
    client(S("00004"), S("SUR"));
    // Last collected 8 days ago: late; 7 days ago: not yet.
    machine(S("0001"), S("00001"));
    collection(S("0001"), S("00001"), today_.addDays(-8));
    machine(S("0002"), S("00002"));
    collection(S("0002"), S("00002"), today_.addDays(-7));
    // Late and above its cash warning: two alarms. Its neighbour has none but comes along.
    machine(S("0003"), S("00003"), {{S("TotalAviso"), 10}, {S("B5"), 0}});
    board(S("0003"), {{S("ENT5"), 3}});
    collection(S("0003"), S("00003"), today_.addDays(-20));
    // 0004 shares establishment 00003 with 0003, so it is listed whenever 0003 raises an alarm,
    // though it has none itself.
    machine(S("0004"), S("00003"));
    machine(S("0005"), S("00004"));

    // The listed machines are the zone's own plus every machine of any establishment with an
    // alarm. When both alarms apply to one machine, its Alarmas reads "VARIAS".
    struct Case {
        const char *zona;
        bool dias, efectivo;
        QStringList listed;
        QStringList alarmas;   // Alarmas of 0001..0005 in the work table
    } cases[] = {
        {"", true, false, {"0001", "0003", "0004"}, {"DÍAS RECAUDACIÓN", "", "DÍAS RECAUDACIÓN", "", ""}},
        {"", true, true, {"0001", "0003", "0004"}, {"DÍAS RECAUDACIÓN", "", "VARIAS", "", ""}},
        // The zone keeps its whole code: "NORTE" is not "NORTE-ESTE".
        {"NORTE", false, true, {"0001", "0003", "0004"}, {"", "", "EFECTIVO", "", ""}},
        {"SUR", false, true, {"0002", "0003", "0004", "0005"}, {"", "", "EFECTIVO", "", ""}},
    };
    for (const Case &c : cases) {
        // Each case uses a new hub, yet the work table is read afterwards, so each run must leave
        // its own rows there.
        PreparacionRuta hub(env_.session());
        hub.choice().zona = S(c.zona);
        hub.choice().alarmaDias = c.dias;
        hub.choice().alarmaEfectivo = c.efectivo;
        const auto rows = hub.run();
        ASSERT_TRUE(rows.has_value()) << c.zona;
        QStringList listed = listedMachines(*rows);
        listed.sort();
        EXPECT_EQ(listed, c.listed) << c.zona << " " << c.dias << c.efectivo;
        QStringList alarmas;
        for (const char *m : {"0001", "0002", "0003", "0004", "0005"})
            alarmas << column(S(m), S("Alarmas"));
        EXPECT_EQ(alarmas, c.alarmas) << c.zona << " " << c.dias << c.efectivo;
    }
    // A filter alone computes only its machines: none of the earlier runs' rows remain.
    PreparacionRuta hub(env_.session());
    hub.choice().zona = S("NORTE-ESTE");
    ASSERT_TRUE(hub.run().has_value());
    // Only the zone's two machines remain, so each run rebuilds the work table instead of adding
    // to it.
    EXPECT_EQ(tableMachines(), (QStringList{"0003", "0004"}));
}

// The work table holds the zone as the listing prints it, cut to 10 characters; the zone filter
// still chooses by the client's whole zone.
TEST_F(TelemetryRouteTest, TheWorkTableCutsTheZoneToTenCharacters)
{
    // Both zones share their first ten characters, "CENTRO NOR", so only the full zone can tell
    // the clients apart.
    client(S("00001"), S("CENTRO NORTE 01"));
    client(S("00002"), S("CENTRO NORTE 02"));
    machine(S("0001"), S("00001"));
    machine(S("0002"), S("00002"));
    const struct {
        const char *zona;
        QStringList listed;
    } cases[] = {{"", {"0001", "0002"}}, {"CENTRO NORTE 02", {"0002"}}};
    for (const auto &c : cases) {
        PreparacionRuta hub(env_.session());
        hub.choice().empresa = S("A");
        hub.choice().zona = S(c.zona);
        // Filtering by "CENTRO NORTE 02" keeps only 0002, although the table shows both zones
        // alike.
        ASSERT_TRUE(hub.run().has_value()) << c.zona;
        EXPECT_EQ(tableMachines(), c.listed) << c.zona;
        for (const QString &m : c.listed)
            EXPECT_EQ(column(m, S("Zona")), S("CENTRO NOR")) << c.zona;
    }
}

} // namespace
