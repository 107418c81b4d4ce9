/*
 * Tests the collection check (ComprobacionRecaudaciones). For a chosen period it takes each
 * board-equipped machine's last collection and sets it against what the board counters, hopper
 * checks, loads and changes predict. It writes one row per machine into the AuxComprobacion table
 * of the session's temporary database. CheckWorld inserts the raw rows into the main database, and
 * SetUp builds three machines that must be listed with different histories plus three that never
 * may be. After hub.run(), which either returns the rows to print or returns nothing and leaves a
 * message, the tests read the work table back through row() and listed().
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/collection_check.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// Short helper for UTF-8 literals, used for the SQL text, the bind names and the values.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Collections, board counters, cash counts, loads and changes of machines with a board.
struct CheckWorld {
    // Borrowed from the test environment; CheckWorld only inserts rows.
    Database &db;

    void machine(const QString &code, const QString &local, const QString &imei = S("1"))
    {
        // Every machine has the same model and the same two 0.2 values, so the cases differ only
        // in dates and amounts. An empty imei gives a machine without a board.
        execute(db, S("INSERT INTO MAQUINAS (Codigo, Local, IMEI, Modelo, Paso, LibN3) VALUES (:c, :l, :i, 'CIRSA', 0.2, 0.2)"),
                {{S(":c"), code}, {S(":l"), local}, {S(":i"), imei}});
    }
    void collection(const QString &code, const QString &local, const char *fecha, const char *hora, double entrada, double salida,
                    double bruto = 0, const QString &recaudador = {})
    {
        // Play10 and Diferencia are the same for every collection; the cases vary only the date,
        // time, local, in, out, gross and collector.
        execute(db, S("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Entrada, Salida, EurBruto, Play10, Diferencia, Recaudador) "
                      "VALUES (:f, :h, :l, :m, :e, :s, :b, 1.5, -0.5, :r)"),
                {{S(":f"), S(fecha)}, {S(":h"), S(hora)}, {S(":l"), local}, {S(":m"), code}, {S(":e"), entrada}, {S(":s"), salida},
                 {S(":b"), bruto}, {S(":r"), recaudador}});
    }
    // The board's 1 € counters and hopper saved on a day.
    void counters(const QString &code, const char *fecha, int contEnt, int contSal, double hopper = 0)
    {
        // Hopper1 defaults to 0. The rows in SetUp that carry only a hopper fall on the same day
        // as an arqueo of that machine.
        execute(db, S("INSERT INTO ContadoresGPRS (Fecha, CodMaq, ContEnt1, ContSal1, Hopper1) VALUES (:f, :m, :e, :s, :h)"),
                {{S(":f"), S(fecha)}, {S(":m"), code}, {S(":e"), contEnt}, {S(":s"), contSal}, {S(":h"), hopper}});
    }
    void arqueo(const QString &code, const char *fecha, double hopper, double euro1 = 0, double euros2 = 0, double euros50 = 0, double ajuste = 0)
    {
        // The coin columns start with digits, so they must be quoted identifiers in the SQL.
        execute(db, S("INSERT INTO Arqueos (CodMaquina, Fecha, Hopper, \"1Euro\", \"2Euros\", \"50Euros\", Ajuste) VALUES (:m, :f, :h, :a, :b, :c, :j)"),
                {{S(":m"), code}, {S(":f"), S(fecha)}, {S(":h"), hopper}, {S(":a"), euro1}, {S(":b"), euros2}, {S(":c"), euros50}, {S(":j"), ajuste}});
    }
    void load(const QString &code, const char *fecha, double e1)
    {
        execute(db, S("INSERT INTO CargasMaq (Maquina, Fecha, E1) VALUES (:m, :f, :e)"), {{S(":m"), code}, {S(":f"), S(fecha)}, {S(":e"), e1}});
    }
    void change(const QString &code, const char *fecha, const char *hora, double in1, double out1)
    {
        execute(db, S("INSERT INTO Cambios (CODMAQ, Fecha, Hora, IMP1C, IMP1R) VALUES (:m, :f, :h, :i, :o)"),
                {{S(":m"), code}, {S(":f"), S(fecha)}, {S(":h"), S(hora)}, {S(":i"), in1}, {S(":o"), out1}});
    }
};

// Each machine's row of the work table: the named columns as text, amounts with two decimals.
QStringList row(Session &s, const QString &codMaq, const QStringList &columns)
{
    // Reads the session's temporary database, where run() writes the work table, not env.db(). A
    // missing machine yields a single marker entry, so a failed comparison shows what is absent.
    SqlQuery q(s.tempDb(), S("SELECT * FROM AuxComprobacion WHERE CodMaq = :m"));
    q.bind(S(":m"), codMaq).exec();
    if (!q.next())
        return {S("<no row>")};
    QStringList out;
    for (const QString &c : columns) {
        const QVariant v = q.value(c);
        // Doubles go through Money, so an amount reads as '70,00' with a decimal comma, while
        // flags and day counts keep their plain text.
        out << (v.typeId() == QMetaType::Double ? Money::fromDb(v).toString() : v.toString());
    }
    return out;
}

QStringList listed(Session &s)
{
    // Sorted by local and then by machine, the order the printed rows are also expected in.
    return columnTexts(s.tempDb(), S("SELECT CodMaq FROM AuxComprobacion ORDER BY CodLocal, CodMaq"));
}

class CollectionCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the two clients exist as locals; 0004 and 0005 are collected at the warehouse and
        // scrapyard codes, which the check leaves out.
        test::TelemetryWorld t{env.db()};
        for (const char *c : {"00001", "00002"})
            t.client(S(c), S("LOCAL ") + S(c));
        CheckWorld w{env.db()};
        // 0001, 1 €: collected on 01/12 (200 in, 120 out) and 08/12 (300, 150); its hopper
        // checked on 20/11 with 50,00; the cash count of 08/12 counts 5,00, -3,00 and 40,00.
        w.machine(S("0001"), S("00001"));
        w.collection(S("0001"), S("00001"), "2026-12-01", "10:00:00", 1000, 500);
        w.collection(S("0001"), S("00001"), "2026-12-08", "10:00:00", 1100, 550, 10);
        w.counters(S("0001"), "2026-12-01", 200, 120);
        w.counters(S("0001"), "2026-12-08", 300, 150);
        w.arqueo(S("0001"), "2026-11-20", 50);
        w.counters(S("0001"), "2026-11-20", 0, 0, 50);
        // The coin counts are 5, -3 and 40 with an adjustment of 2. The expected TotalMonedasReal
        // of 45,00 is 5 + 40, with the negative count left out, and RecupReal reads 2,00.
        w.arqueo(S("0001"), "2026-12-08", 0, 5, -3, 40, 2);
        // 0002: collected twice in the period, the hopper counted at the later one.
        w.machine(S("0002"), S("00002"));
        w.collection(S("0002"), S("00002"), "2026-11-25", "10:00:00", 100, 50);
        w.collection(S("0002"), S("00002"), "2026-12-03", "10:00:00", 200, 100, 0, S("PACO"));
        w.collection(S("0002"), S("00002"), "2026-12-09", "12:00:00", 300, 150);
        // 0002's hopper is counted only at its last collection, which is why the expected
        // HopperActReal is 30,00 and ChequeadoReal is 'S'.
        w.arqueo(S("0002"), "2026-12-09", 30);
        // 0003: never collected before; checked on 30/11 with 20,00, a load of 5,00 the next
        // day; changes on its collection day before it (in 2,00), at it (out 4,00) and after it.
        w.machine(S("0003"), S("00002"));
        w.collection(S("0003"), S("00002"), "2026-12-05", "09:00:00", 100, 50);
        w.counters(S("0003"), "2026-12-05", 10, 0);
        w.arqueo(S("0003"), "2026-11-30", 20);
        w.counters(S("0003"), "2026-11-30", 0, 0, 20);
        w.load(S("0003"), "2026-12-01", 5);
        w.change(S("0003"), "2026-12-05", "08:00:00", 2, 0);
        w.change(S("0003"), "2026-12-05", "09:00:00", 0, 4);
        // The 100,00 after the collection appears in no expected figure, so a same-day change
        // later than the collection time must not count.
        w.change(S("0003"), "2026-12-05", "11:00:00", 100, 0);
        // Never listed: collections at the warehouse and the scrapyard, a machine without a board.
        w.machine(S("0004"), S("99999"));
        w.collection(S("0004"), S("99999"), "2026-12-05", "09:00:00", 100, 50);
        w.machine(S("0005"), S("99998"));
        w.collection(S("0005"), S("99998"), "2026-12-05", "09:00:00", 100, 50);
        // An empty IMEI means no board, so this collection is left out although it is at a real
        // client.
        w.machine(S("0006"), S("00001"), QString());
        w.collection(S("0006"), S("00001"), "2026-12-05", "09:00:00", 100, 50);
    }
    test::TestEnv env;
};

TEST_F(CollectionCheckTest, LastCollectionOfThePeriodAgainstTheBoardCounters)
{
    ComprobacionRecaudaciones hub(env.session());
    hub.choice().desde = QDate(2026, 12, 1);
    hub.choice().hasta = QDate(2026, 12, 13);
    // run() fills the work table as a side effect; the rows it returns are checked in the next
    // test.
    ASSERT_TRUE(hub.run().has_value());
    EXPECT_EQ(listed(env.session()), (QStringList{"0001", "0002", "0003"}));

    // DiasCheck counts the days from the hopper check to the last collection: 18 for 0001 and 5
    // for 0003. DiasRecTeorico is the gap back to the previous collection: 7 for 0001, 6 for 0002,
    // and 0 for 0003, which has none.
    const QStringList cols{"DiasCheck", "UltChequeoTeorico", "DiasRecTeorico", "ContGenTeorico", "PorcenTeorico", "Rec1Teorico",
                           "TotalMonedasTeorico", "Play10Teorico", "HopperActTeorico", "HopperActReal", "ChequeadoReal", "ContGenReal",
                           "Rec1Real", "TotalMonedasReal", "RecupReal"};
    struct Case {
        const char *machine;
        QStringList expected;
    } cases[] = {
        // 100 coins in, 30 out: 70,00 over the hopper's 50,00; only positive counts add up.
        {"0001", {"18", "50,00", "7", "10,00", "50", "70,00", "70,00", "60,00", "50,00", "50,00", "N", "10,00", "5,00", "45,00", "2,00"}},
        // The later collection, after the one of 03/12; the counted hopper stands.
        {"0002", {"0", "0,00", "6", "10,00", "50", "0,00", "0,00", "-10,00", "0,00", "30,00", "S", "0,00", "0,00", "0,00", "0,00"}},
        // 10 in + 20 hopper + 5 loaded + 2 changed before: 37,00, 12,00 collectable; the hopper's
        // 25,00 less the 4,00 taken out at the collection.
        {"0003", {"5", "20,00", "0", "10,00", "50", "12,00", "12,00", "2,00", "25,00", "21,00", "N", "0,00", "0,00", "0,00", "0,00"}},
    };
    // Each expected list is exact text in the order of cols.
    for (const Case &c : cases)
        EXPECT_EQ(row(env.session(), S(c.machine), cols), c.expected) << c.machine;
}

TEST_F(CollectionCheckTest, EachRunListsOnlyItsOwnMachinesAndNeedsBothDates)
{
    // One hub runs every case, so each run must replace the previous work table rather than add to
    // it.
    ComprobacionRecaudaciones hub(env.session());
    struct Case {
        QDate desde, hasta;
        QString recaudador;
        QStringList machines;
        const char *message;
    } cases[] = {
        {QDate(2026, 12, 1), QDate(2026, 12, 13), {}, {"0001", "0002", "0003"}, ""},
        {QDate(2026, 12, 9), QDate(2026, 12, 9), {}, {"0002"}, ""},
        // The collector of a collection in the period picks the machine; its last one is listed.
        {QDate(2026, 12, 1), QDate(2026, 12, 13), S("PACO"), {"0002"}, ""},
        {QDate(2026, 12, 10), QDate(2026, 12, 13), {}, {}, "No existen datos para Listado"},
        {QDate(), QDate(2026, 12, 13), {}, {}, "Debe rellenar la fecha desde y hasta"},
    };
    for (const Case &c : cases) {
        // Cleared so last() sees only this run's message; the successful cases expect it to be
        // empty.
        env.msg().clear();
        hub.choice().desde = c.desde;
        hub.choice().hasta = c.hasta;
        hub.choice().recaudador = c.recaudador;
        const auto rows = hub.run();
        // Rows come back only when something is listed. An empty period or a missing date returns
        // none, together with its message.
        EXPECT_EQ(rows.has_value(), !c.machines.isEmpty());
        EXPECT_EQ(env.msg().last(), S(c.message));
        if (!rows)
            continue;
        EXPECT_EQ(listed(env.session()), c.machines);
        QStringList printed;
        // The printed rows must match the work table in both content and local-then-machine order.
        for (const QVariantMap &r : *rows)
            printed << r.value(S("CodMaq")).toString();
        EXPECT_EQ(printed, c.machines);
    }
}

} // namespace
