#include <gtest/gtest.h>

#include <optional>

#include "collections/collection_utilities.h"
#include "machines/hopper_ledger.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/money.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

QString euros(int n) { return Money::fromInt(n).toString(); }

// Ledgers broken on purpose, beside ones that are right:
// - client 00001's vouchers: the second row's balance is wrong (999 for 70);
// - client 00002's loans: right;
// - machine 0001's expenses: the first balance is missing; its hopper: the second row's
//   balance is wrong and the machine's Hopper (123) is not the ledger's 150;
// - machine 0002's hopper: right, and its Hopper agrees.
struct Broken {
    test::TestEnv env;
    Broken()
    {
        env.addUser("Ana", 5);
        env.login("Ana");
        Database &db = env.db();
        execute(db, "INSERT INTO Vales (Cliente, Fecha, Hora, Concepto, Debe, Haber, Saldo) VALUES "
                    "('00001', '2026-11-01', '10:00:00', 'VALE', 100, 0, 100), ('00001', '2026-11-05', '10:00:00', 'COBRO', 0, 30, 999)");
        execute(db, "INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('00002', '2026-11-01', 'P', 50, 0, 50)");
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Hopper) VALUES ('0001', 'B', '00001', 123), ('0002', 'B', '00002', 80)");
        execute(db, "INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
                    "('0001', '2026-11-01', 'G', 10, 0, NULL), ('0001', '2026-11-02', 'G', 5, 0, 15)");
        execute(db, "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Saldo) VALUES "
                    "('0001', '2026-11-01', 'CARGA HOPPER', 200, 200), ('0001', '2026-11-03', 'RECUPERACION HOPPER', -50, 0), "
                    "('0002', '2026-11-01', 'CARGA HOPPER', 80, 80)");
    }
    QStringList balances()
    {
        Database &db = env.db();
        return {columnTexts(db, "SELECT COALESCE(Saldo, 'null') FROM Vales ORDER BY Id").join(","),
                columnTexts(db, "SELECT COALESCE(Saldo, 'null') FROM Prestamos ORDER BY Id").join(","),
                columnTexts(db, "SELECT COALESCE(Saldo, 'null') FROM GastosMaq ORDER BY Id").join(","),
                columnTexts(db, "SELECT COALESCE(Saldo, 'null') FROM Hopper ORDER BY Id").join(","),
                columnTexts(db, "SELECT Hopper FROM MAQUINAS ORDER BY Codigo").join(",")};
    }
};

} // namespace

// Each ledger is walked from its rows; only the wrong ones are listed, and a second run finds
// nothing left to mend.
TEST(CollectionUtilitiesTest, RecomputingMendsAndListsOnlyTheBrokenLedgers)
{
    Broken w;
    int steps = 0, lastDone = -1, lastTotal = -1;
    const UtilityResult r = CollectionUtilities(w.env.session()).recomputeBalances([&](int done, int total) {
        ++steps;
        lastDone = done;
        lastTotal = total;
        return true;
    });
    EXPECT_EQ(w.env.msg().texts(), QStringList{CollectionUtilities::AskRecompute});
    EXPECT_EQ(r.rows, (QList<QStringList>{{"Vales", "00001", "1", euros(999), euros(70)},
                                          {"GastosMaq", "0001", "1", euros(15), euros(15)},
                                          {"Hopper", "0001", "1", euros(123), euros(150)}}));
    EXPECT_EQ(w.balances(), (QStringList{"100,70", "50", "10,15", "200,150,80", "150,80"}));
    EXPECT_EQ(r.summary, "Saldos recalculados: 5 libros revisados; corregidos: 3 libros (3 filas).");
    EXPECT_GE(steps, 5);
    EXPECT_EQ(lastDone, lastTotal);

    w.env.msg().clear();
    const UtilityResult again = CollectionUtilities(w.env.session()).recomputeBalances();
    EXPECT_EQ(again.rows, QList<QStringList>{});
    EXPECT_EQ(again.summary, "Saldos recalculados: 5 libros revisados, sin correcciones.");
}

// A sound hopper ledger: its rows written as the ledger's writers write them, each followed by
// the re-derivation of the balances, one of them at another client. Nothing to mend: nothing is
// written or listed, and the next closing (the machine's first) regularises what it did before.
TEST(CollectionUtilitiesTest, RecomputingASoundHopperLedgerChangesNothing)
{
    const auto world = [](test::TestEnv &env) {
        env.addUser("Ana", 5);
        env.login("Ana");
        Database &db = env.db();
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local) VALUES ('0001', 'B', '00001'), ('0002', 'X', '00001')");
        machines::HopperLedger h(db);
        for (const char *m : {"0001", "0002"}) {
            h.appendRow(m, QDate(2014, 1, 10), "CARGA INICIAL", Money::fromInt(100), "00001", "Ana");
            h.appendRow(m, QDate(2014, 2, 1), "CARGA HOPPER", Money::fromInt(50), "00001", "Ana");
            h.rederive(m, QDate(2014, 1, 10));
            h.appendRow(m, QDate(2014, 3, 1), "SOBRA EN RECAUDACION", Money::fromInt(30), "00002", "PEPE");
            h.appendRow(m, QDate(2014, 4, 1), "FALTA EN RECAUDACION", Money::fromInt(-20), "00001", "PEPE");
            h.rederive(m, QDate(2014, 3, 1));
        }
    };
    const auto ledger = [](test::TestEnv &env) {
        return columnTexts(env.db(), "SELECT Maquina || ' ' || Concepto || ' ' || COALESCE(Saldo, 'vacío') FROM Hopper ORDER BY Maquina, Id")
               + columnTexts(env.db(), "SELECT Hopper FROM MAQUINAS ORDER BY Codigo");
    };
    // The first closing at 00001 cancels the balance its last row stored: 150 + 30 − 20.
    const std::vector<machines::WrittenRow> closing{{"REGULARIZACION VERSION", Money::fromInt(-160)}};
    const auto close = [](test::TestEnv &env) {
        return machines::HopperLedger(env.db()).RegularizarHopper(
            {"0001", "00001", QDate(2014, 5, 1), "PC", machines::ClosingBasis::Importe, machines::hopper::listaA()});
    };

    test::TestEnv untouched;
    world(untouched);
    EXPECT_EQ(close(untouched), closing);

    test::TestEnv env;
    world(env);
    const QStringList before = ledger(env);
    for (int run = 0; run < 2; ++run) {
        const UtilityResult r = CollectionUtilities(env.session()).recomputeBalances();
        EXPECT_EQ(r.rows, QList<QStringList>{}) << run;
        EXPECT_EQ(r.summary, "Saldos recalculados: 2 libros revisados, sin correcciones.") << run;
        EXPECT_EQ(ledger(env), before) << run;
    }
    EXPECT_EQ(close(env), closing);
}

// Stopped halfway through its progress, the recomputation leaves every ledger as it was.
TEST(CollectionUtilitiesTest, ACancelledRecomputationChangesNothing)
{
    Broken w;
    const QStringList before = w.balances();
    EXPECT_THROW(CollectionUtilities(w.env.session()).recomputeBalances([](int done, int) { return done < 3; }), Cancelled);
    EXPECT_EQ(w.balances(), before);
}

// The recomputation writes: it needs the right to modify (process 40); the check only reads.
// A "No" to the question abandons both before anything is done.
TEST(CollectionUtilitiesTest, EachUtilityChecksItsRightsAndAsksFirst)
{
    struct Case {
        const char *name;
        std::optional<int> ex1, ex2;
        MsgResult answer;
        bool recomputes, checks;   // whether each ran
    } cases[] = {
        {"full rights", 1, 1, MsgResult::Yes, true, true},
        {"browse only", 1, 9, MsgResult::Yes, false, true},
        {"no access", 9, 9, MsgResult::Yes, false, false},
        {"answered no", 1, 1, MsgResult::No, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Broken w;
        w.env.setRight(CollectionUtilities::Process, c.ex1, c.ex2);
        const QStringList before = w.balances();
        for (bool recompute : {true, false}) {
            w.env.msg().answer(c.answer);
            bool ran = true;
            try {
                CollectionUtilities u(w.env.session());
                recompute ? u.recomputeBalances() : u.checkCollections();
            } catch (const Abort &) {
                ran = false;
            } catch (const UserError &e) {
                EXPECT_EQ(e.message(), "Usuario no autorizado para este proceso");
                ran = false;
            }
            EXPECT_EQ(ran, recompute ? c.recomputes : c.checks) << (recompute ? "recompute" : "check");
        }
        if (!c.recomputes) {
            EXPECT_EQ(w.balances(), before);
        }
    }
}

// A machine whose counters are not its last collection's readings, and a collection read below
// the one before it at the same client, are listed; a machine moved since its last collection
// and right ones are not. Nothing is changed.
TEST(CollectionUtilitiesTest, TheCheckListsCountersThatDoNotFollowTheCollections)
{
    test::TestEnv env;
    Database &db = env.db();
    execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Activo, Entrada1, Salida1) VALUES "
                "('0001', 'B', '00001', 'SI', 1500, 700), ('0002', 'B', '00002', 'SI', 900, 400), "
                "('0003', 'B', '00003', 'SI', 10, 10), ('0004', 'B', '00001', 'NO', 1, 1)");
    execute(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, Entrada, Salida) VALUES "
                "('2026-11-01', '00001', '0001', '10:00:00', 1000, 500), ('2026-12-01', '00001', '0001', '10:00:00', 1400, 700), "
                "('2026-11-01', '00002', '0002', '10:00:00', 1000, 300), ('2026-12-01', '00002', '0002', '10:00:00', 900, 400), "
                "('2026-12-01', '00009', '0003', '10:00:00', 500, 500), ('2026-12-01', '00001', '0004', '10:00:00', 5, 5)");
    const QString before = columnTexts(db, "SELECT Entrada || '/' || Salida FROM Recauda ORDER BY Maquina, Fecha").join(",");
    const UtilityResult r = CollectionUtilities(env.session()).checkCollections();
    EXPECT_EQ(env.msg().texts(), QStringList{CollectionUtilities::AskCheck});
    EXPECT_EQ(r.rows, (QList<QStringList>{
                          {"0001", "00001", "01/12/2026", "Contador de entrada de la máquina distinto de su última recaudación", "1400", "1500"},
                          {"0002", "00002", "01/12/2026", "Lecturas por debajo de la recaudación del 01/11/2026 (entrada)", "≥ 1000", "900"},
                      }));
    EXPECT_EQ(r.summary, "Comprobación de 3 máquinas: 1 contador distinto de su última recaudación y 1 lectura por debajo "
                         "de la recaudación anterior. No se ha modificado nada.");
    EXPECT_EQ(columnTexts(db, "SELECT Entrada || '/' || Salida FROM Recauda ORDER BY Maquina, Fecha").join(","), before);
}
