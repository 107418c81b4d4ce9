/*
 * Tests the rules for editing breakdowns on a local test database. They cover the test difference
 * computed when a counter is left, and the departure and time filled in when a finished or
 * deferred breakdown is stored. They also cover the duplicate key, the deletion question, posting
 * a breakdown's cost to the machine's expense ledger with running balances, and the rights needed
 * to post or delete. Further tests follow a cost to a changed machine on SQLite and MariaDB, then
 * check the location page, the technician's texts, the listing's SQL, its headings and its
 * printout. BreakdownWorld seeds machines and clients and opens Averias behind a BreakdownEditor.
 * Answers are queued on env.msg() before the call that asks.
 */
#include <QUrl>
#include <iostream>
#include <optional>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "service/breakdown_listing.h"
#include "service/breakdowns.h"
#include "support/expected_file.h"
#include "support/invariants.h"
#include "support/session_on_server.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

inline namespace breakdowns_test {

// Dereferences the parse result, so every literal given here must parse; decimals use a comma, as
// in "45,50".
Money euros(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

struct BreakdownWorld : ::testing::Test {
    // The clock is fixed at 13/12/2026 10:00:15, so a new breakdown's date, time and computed
    // departure are known in advance.
    test::TestEnv env{QDateTime(QDate(2026, 12, 13), QTime(10, 0, 15))};
    Dataset averias{env.db(), QStringLiteral("Averias")};
    std::unique_ptr<BreakdownEditor> editor;

    // Every test of this path ends with the office sound.
    void TearDown() override { EXPECT_EQ(test::brokenInvariants(env.db()), QStringList()); }
    void SetUp() override
    {
        // A001 is type A, B001 an active type B and B002 an inactive type B. Their Paso and LibN3
        // values feed the difference computed by leave().
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Paso, LibN3, Local, Modelo) VALUES "
                                         "('A001', 'A', 'SI', 0.2, 0.2, '00001', 'RANA'), "
                                         "('B001', 'B', 'SI', 0.2, 0.5, '00001', 'CIRSA'), "
                                         "('B002', 'B', 'NO', 0.2, 0.5, '00001', 'CIRSA')"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        // The editor is attached to the dataset before it opens, so it applies its rules to every
        // record the tests append, post or delete.
        editor = std::make_unique<BreakdownEditor>(env.session(), averias);
        averias.open();
    }
    // Only the client and the machine are set. Date, time, arrival and coordinates keep the
    // defaults the editor gives a new record.
    void newBreakdown(const QString &maquina)
    {
        averias.append();
        averias.setValue(QStringLiteral("Cliente"), QStringLiteral("00001"));
        averias.setValue(QStringLiteral("Maquina"), maquina);
    }
    // Writes straight to the table, past the editor's rules, with technician PEPE for every row,
    // so listing tests get fixed data.
    void insert(const char *cliente, QDate fecha, QTime hora, const char *maquina, const char *estado, const char *tipo = "")
    {
        execute(env.db(), QStringLiteral("INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado, Tipo, Tecnico) "
                                         "VALUES (:c, :f, :h, :m, :e, :t, 'PEPE')"),
                {{":c", QString::fromLatin1(cliente)}, {":f", fecha}, {":h", hora}, {":m", QString::fromLatin1(maquina)},
                 {":e", QString::fromLatin1(estado)}, {":t", QString::fromLatin1(tipo)}});
    }
    // The filter builds both the SQL and its bound values. Each row comes back as "Maquina/Estado"
    // in the query's own order.
    QStringList listed(const BreakdownFilter &f)
    {
        QVariantMap binds;
        SqlQuery q(env.db(), breakdownListingSql(f, binds));
        q.bindAll(binds).exec();
        QStringList out;
        while (q.next())
            out << q.value(QStringLiteral("Maquina")).toString() + QLatin1Char('/') + q.value(QStringLiteral("Estado")).toString();
        return out;
    }
};

} // namespace

// For B001, entry 1000→1100 gives 100 steps and exit 500→520 gives 20. Then 100 × 0.2 − 20 × 0.5 =
// 10, and with 5 left out it is 15. For A001, 30 × 0.2 = 6 and the exit steps are not recomputed.
TEST_F(BreakdownWorld, TestDifferenceFollowsTheMachineTypeAndWhichCounterWasLeft)
{
    struct Case {
        const char *name;
        const char *maquina;
        double ce, c2e, cs, c2s;
        const char *libreCur;   // nullptr: empty
        BreakdownEditor::Left left;
        bool computed;          // false: a counter was empty, the cursor stays
        double pasosE, pasosS;
        const char *diferencia;
    } cases[] = {
        {"type A", "A001", 100, 130, 0, 0, nullptr, BreakdownEditor::Left::FinalEntry, true, 30, 7, "6"},
        {"type B with money taken out", "B001", 1000, 1100, 500, 520, "5", BreakdownEditor::Left::FinalExit, true, 100, 20, "15"},
        {"type B without it", "B001", 1000, 1100, 500, 520, nullptr, BreakdownEditor::Left::Retirado, true, 100, 20, "10"},
        {"type B, final entry left", "B001", 1000, 1100, 500, 520, "5", BreakdownEditor::Left::FinalEntry, true, 7, 7, "0"},
        {"inactive machine", "B002", 1000, 1100, 500, 520, "5", BreakdownEditor::Left::FinalExit, true, 7, 7, "0"},
        {"empty counter", "A001", -1, 130, 0, 0, nullptr, BreakdownEditor::Left::FinalEntry, false, 7, 7, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        newBreakdown(QString::fromLatin1(c.maquina));
        const std::pair<const char *, double> counters[] = {{"CEntrada", c.ce}, {"C2Entrada", c.c2e}, {"CSalida", c.cs}, {"C2Salida", c.c2s}};
        for (const auto &[f, v] : counters)
            averias.setValue(QString::fromLatin1(f), v < 0 ? QVariant() : QVariant(v));
        // Both step fields start at 7, so any field leave() does not recompute still reads 7
        // afterwards.
        averias.setValue(QStringLiteral("PasosE"), 7.0);
        averias.setValue(QStringLiteral("PasosS"), 7.0);
        averias.setValue(QStringLiteral("LibreCur"), c.libreCur ? QVariant::fromValue(euros(c.libreCur)) : QVariant());
        // For type B, leaving the final entry and any field of the inactive B002 return true
        // without changing a field; an empty counter returns false.
        EXPECT_EQ(editor->leave(c.left), c.computed);
        EXPECT_EQ(averias.field(QStringLiteral("PasosE")).asFloat(), c.pasosE);
        EXPECT_EQ(averias.field(QStringLiteral("PasosS")).asFloat(), c.pasosS);
        EXPECT_EQ(averias.field(QStringLiteral("Diferencia")).asMoney(), euros(c.diferencia));
        // Cancelling drops the appended record, so each case starts from a fresh breakdown.
        averias.cancel();
    }
}

TEST_F(BreakdownWorld, FinishedOrDeferredBreakdownsGetTheirDepartureWhenStored)
{
    struct Case {
        const char *estado;
        QTime salida;
        QTime expectedSalida, expectedTiempo;
    } cases[] = {
        {"TERMINADA", QTime(0, 0), QTime(10, 0, 15), QTime(0, 30, 15)},
        {"DIFERIDA", QTime(), QTime(10, 0, 15), QTime(0, 30, 15)},
        {"PENDIENTE", QTime(0, 0), QTime(0, 0), QTime(0, 0)},
        // A departure already typed stays.
        {"TERMINADA", QTime(9, 45), QTime(9, 45), QTime(0, 0)},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.estado);
        newBreakdown(QStringLiteral("A001"));
        // Each case gets its own second, so the four stored breakdowns never repeat the key they
        // share through client, date and machine.
        averias.setValue(QStringLiteral("Hora"), QTime(8, 0, n++));
        averias.setValue(QStringLiteral("Llegada"), QTime(9, 30));
        averias.setValue(QStringLiteral("Estado"), QString::fromLatin1(c.estado));
        // An invalid QTime in the case table stands for an empty departure.
        averias.setValue(QStringLiteral("Salida"), c.salida.isValid() ? QVariant(c.salida) : QVariant());
        averias.post();
        EXPECT_EQ(averias.field(QStringLiteral("Salida")).asTime(), c.expectedSalida);
        // TERMINADA and DIFERIDA take the clock's 10:00:15 as departure, so 10:00:15 − 9:30 gives
        // 0:30:15. A typed 9:45 is kept and the time is left at 0:00.
        EXPECT_EQ(averias.field(QStringLiteral("Tiempo")).asTime(), c.expectedTiempo);
    }
    // A departure before the arrival is the next day's.
    EXPECT_EQ(breakdownDuration(QTime(23, 0), QTime(1, 15)), QTime(2, 15));
}

TEST_F(BreakdownWorld, NewBreakdownTakesTodayAndTheTimeAndASecondWithTheSameKeyIsRefused)
{
    newBreakdown(QStringLiteral("A001"));
    EXPECT_EQ(averias.field(QStringLiteral("Fecha")).asDate(), QDate(2026, 12, 13));
    EXPECT_EQ(averias.field(QStringLiteral("Hora")).asTime(), QTime(10, 0, 15));
    EXPECT_EQ(averias.field(QStringLiteral("Llegada")).asTime(), QTime(10, 0, 15));
    EXPECT_EQ(averias.field(QStringLiteral("Latitud")).asFloat(), 0.0);
    averias.post();
    newBreakdown(QStringLiteral("A001"));
    // Same client, day, time and machine as the stored one, so the post is refused. The dataset
    // stays in Insert, so the user can still change the key.
    EXPECT_THROW(averias.post(), DuplicateKeyError);
    EXPECT_EQ(averias.state(), DsState::Insert);
    averias.cancel();

    // Deleting asks; anything but Yes keeps it.
    env.msg().answer(MsgResult::No);
    // Answered No, the deletion is stopped by an exception and the record stays. Asked again with
    // no answer queued, it is deleted.
    EXPECT_ANY_THROW(averias.remove());
    EXPECT_EQ(averias.recordCount(), 1);
    EXPECT_EQ(env.msg().last(), QString::fromUtf8(BreakdownEditor::AskDelete));
    averias.remove();
    EXPECT_EQ(averias.recordCount(), 0);
}

TEST_F(BreakdownWorld, CostGoesToTheMachineLedgerInLedgerOrderEachTimeItIsAnsweredYes)
{
    // Rows come in ledger order, date first and then Id, each with its amount and the running
    // balance.
    auto ledger = [&] {
        QStringList rows;
        SqlQuery q(env.db(), QStringLiteral("SELECT Fecha, Concepto, Debe, Saldo FROM GastosMaq WHERE Maquina = 'B001' ORDER BY Fecha, Id"));
        q.exec();
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), q.value(1).toString(),
                                                     Money::fromDb(q.value(2)).toEditText(), Money::fromDb(q.value(3)).toEditText());
        return rows;
    };
    newBreakdown(QStringLiteral("B001"));
    averias.setValue(QStringLiteral("Fecha"), QDate(2026, 11, 2));
    averias.setValue(QStringLiteral("Tipo"), QStringLiteral("HOPPER"));
    averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(euros("50")));
    EXPECT_TRUE(editor->postCost());
    // Each press posts the cost again: 50 with a balance of 50, then 50 with a balance of 100.
    EXPECT_TRUE(editor->postCost());
    EXPECT_EQ(ledger(), (QStringList{"2026-11-02 GASTO AVERIA HOPPER 50,00 50,00", "2026-11-02 GASTO AVERIA HOPPER 50,00 100,00"}));

    // A breakdown older than the last row goes before it, and the later balances follow.
    averias.setValue(QStringLiteral("Fecha"), QDate(2026, 10, 1));
    averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(euros("10")));
    EXPECT_TRUE(editor->postCost());
    EXPECT_EQ(ledger(), (QStringList{"2026-10-01 GASTO AVERIA HOPPER 10,00 10,00", "2026-11-02 GASTO AVERIA HOPPER 50,00 60,00",
                                     "2026-11-02 GASTO AVERIA HOPPER 50,00 110,00"}));

    // Not Yes, no cost, no machine: nothing written, nothing more said.
    env.msg().answer(MsgResult::No);
    // No posts nothing. A zero cost or an empty machine return false and write nothing.
    EXPECT_FALSE(editor->postCost());
    averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(Money()));
    EXPECT_FALSE(editor->postCost());
    averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(euros("10")));
    averias.setValue(QStringLiteral("Maquina"), QVariant());
    EXPECT_FALSE(editor->postCost());
    EXPECT_EQ(ledger().size(), 3);
    // What the breakdown posted already is told with the question, whatever its date became.
    const QString ask = QString::fromUtf8(BreakdownEditor::AskCost);
    auto posted = [&ask](const QStringList &rows) { return BreakdownEditor::postedAlready("B001", rows) + "\n\n" + ask; };
    const QString first = "02/11/2026 GASTO AVERIA HOPPER 50,00", third = "01/10/2026 GASTO AVERIA HOPPER 10,00";
    // Six presses give six messages in order. The second to fourth list the postings made before
    // them, each under the date it was posted with, even after the breakdown's date changed.
    EXPECT_EQ(env.msg().texts(), (QStringList{ask, posted({first}), posted({first, first}), posted({first, first, third}), ask, ask}));
    // Never stored, the breakdown takes its costs along.
    averias.cancel();
    // Cancelling a breakdown that was never stored removes every row it posted.
    EXPECT_EQ(ledger(), QStringList());
}

// Posted once, the next press says when and how much before asking again: No posts nothing, Yes
// posts it again. Posted on another workstation while the question waits, it is refused.
TEST_F(BreakdownWorld, ACostPostedAlreadyIsToldBeforeItIsPostedAgain)
{
    newBreakdown(QStringLiteral("B001"));
    averias.setValue(QStringLiteral("Fecha"), QDate(2026, 12, 3));
    averias.setValue(QStringLiteral("Tipo"), QStringLiteral("BILLETERO ATASCADO"));
    averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(euros("45,50")));
    // Reads the balance of the newest row by Id, which is where the last posting's balance is.
    auto balance = [&] { return Money::fromDb(scalar(env.db(), "SELECT Saldo FROM GastosMaq ORDER BY Id DESC")).toString(); };
    EXPECT_TRUE(editor->postCost());
    env.msg().clear();
    env.msg().answer(MsgResult::No);
    // Answered No, the message lists the earlier posting before the question and the balance stays
    // 45,50. The next press, answered yes, brings it to 91,00.
    EXPECT_FALSE(editor->postCost());
    EXPECT_EQ(env.msg().texts(), QStringList{"El gasto de esta avería ya está contabilizado en Gastos de la Máquina B001:\n"
                                             "03/12/2026 GASTO AVERIA BILLETERO ATASCADO 45,50\n\n"
                                             "¿Desea contabilizar este importe en Gastos de la Máquina?"});
    EXPECT_EQ(balance(), "45,50");
    EXPECT_TRUE(editor->postCost());
    EXPECT_EQ(balance(), "91,00");

    // The same breakdown's cost posted on another workstation (it is stored) while the question waits.
    averias.post();
    // While the Yes/No question is on screen, the hook inserts a posting tied to this breakdown,
    // as another workstation would.
    env.msg().onShow = [this](const ScriptedMessageBox::Shown &m) {
        if (m.buttons == MsgButtons::YesNo)
            execute(env.db(), "INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo, Averia) "
                              "VALUES ('B001', '2026-12-03', 'GASTO AVERIA BILLETERO ATASCADO', 45.5, 136.5, :a)",
                    {{":a", averias.field("Identidad").asString()}});
    };
    // The posting is checked again after the answer and refused with UserError. That leaves 3
    // rows: the two earlier postings plus the inserted one.
    EXPECT_THROW(editor->postCost(), UserError);
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM GastosMaq").toInt(), 3);
}

// A posted cost belongs to its breakdown: another breakdown of that machine, day and kind is told
// nothing of it; a changed kind is told it; cancelled, the breakdown's typing takes along what it
// posted meanwhile (a new one all of it, a stored one what the edit posted); deleted, it takes its
// costs along, the question naming them.
TEST_F(BreakdownWorld, APostedCostBelongsToItsBreakdown)
{
    auto ledger = [&] {
        // Concatenating in SQL shows Debe and Saldo as the database returns them, "30.0" and not
        // the money format.
        return columnTexts(env.db(), "SELECT Concepto || ' ' || Debe || ' ' || Saldo FROM GastosMaq ORDER BY Fecha, Id");
    };
    const QString ask = QString::fromUtf8(BreakdownEditor::AskCost);
    auto type = [&](const char *tipo, const char *gasto) {
        averias.setValue(QStringLiteral("Tipo"), QString::fromLatin1(tipo));
        averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(euros(gasto)));
    };
    // A new breakdown posts 12,50 and is cancelled: the cost goes, said so.
    newBreakdown(QStringLiteral("B001"));
    type("MONEDERO", "12,50");
    EXPECT_TRUE(editor->postCost());
    // Cancelling the new breakdown removes its 12,50 posting and says so, listing the row it took
    // away.
    averias.cancel();
    EXPECT_EQ(ledger(), QStringList());
    EXPECT_EQ(env.msg().last(), "La avería no se ha guardado: se ha quitado de Gastos de la Máquina B001 el gasto que se "
                                "contabilizó mientras se editaba:\n13/12/2026 GASTO AVERIA MONEDERO 12,50");

    // Another of that machine, day and kind knows of no cost; its 30 is posted and it is stored.
    env.msg().clear();
    newBreakdown(QStringLiteral("B001"));
    type("MONEDERO", "30");
    EXPECT_TRUE(editor->postCost());
    averias.post();
    // The cancelled breakdown's cost does not belong to this one, so only the plain question is
    // shown, even though machine, day and kind match.
    EXPECT_EQ(env.msg().texts(), QStringList{ask});
    // Its kind changed, "€" tells its cost before asking (No: nothing more).
    averias.edit();
    type("BILLETERO", "30");
    env.msg().answer(MsgResult::No);
    // After the kind changed, the message still lists the row posted as MONEDERO, because the row
    // belongs to this breakdown.
    EXPECT_FALSE(editor->postCost());
    EXPECT_EQ(env.msg().last(), BreakdownEditor::postedAlready("B001", {"13/12/2026 GASTO AVERIA MONEDERO 30,00"}) + "\n\n" + ask);
    // Its cost typed as 25 and posted, then the edit cancelled: the breakdown's cost stays 30,
    // and so does the ledger.
    type("MONEDERO", "25");
    EXPECT_TRUE(editor->postCost());
    EXPECT_EQ(ledger(), (QStringList{"GASTO AVERIA MONEDERO 30.0 30.0", "GASTO AVERIA MONEDERO 25.0 55.0"}));
    // Cancelling the edit removes only the 25 posted during it. The 30 posted before the breakdown
    // was stored stays.
    averias.cancel();
    EXPECT_EQ(ledger(), QStringList{"GASTO AVERIA MONEDERO 30.0 30.0"});

    // Another machine's expense stays whatever breakdown goes.
    execute(env.db(), "INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES ('B001', '2026-12-14', 'REPUESTO', 5, 35)");
    // Deleted: the question names the cost; No keeps both, Yes takes the cost along.
    env.msg().clear();
    const QString deleting = QString::fromUtf8(BreakdownEditor::AskDelete) + "\n\n"
                             + BreakdownEditor::costsGoMessage("B001", {"13/12/2026 GASTO AVERIA MONEDERO 30,00"});
    env.msg().answer(MsgResult::No);
    // Answered No, the deletion aborts and both rows stay.
    EXPECT_THROW(averias.remove(), Abort);
    EXPECT_EQ(ledger().size(), 2);
    averias.remove();
    EXPECT_EQ(env.msg().texts(), (QStringList{deleting, deleting}));
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Averias").toInt(), 0);
    // Only REPUESTO is left, its balance recomputed from 35 to 5 once the earlier 30 is gone.
    EXPECT_EQ(ledger(), QStringList{"REPUESTO 5.0 5.0"});
}

// "€" and the deletion of a breakdown that carries a cost write the machine's expenses: each needs,
// as stored at that moment, the right to modify the window's process (here the clients window's
// breakdowns page) and the machine expenses'. Browse-only in either, nothing is written.
TEST_F(BreakdownWorld, ACostIsPostedAndDeletedOnlyWithTheRightToModifyWhatItWrites)
{
    // A user of level 5, so the Descri rows inserted below restrict what ANA may do.
    env.addUser("ANA", 5);
    env.login("ANA");
    Dataset page(env.db(), QStringLiteral("Averias"));
    // This editor checks rights against the clients window's breakdowns page.
    BreakdownEditor onPage(env.session(), page, BreakdownEditor::ClientBreakdownsProcess);
    page.open();
    page.append();
    page.setValue(QStringLiteral("Cliente"), QStringLiteral("00001"));
    page.setValue(QStringLiteral("Maquina"), QStringLiteral("B001"));
    page.setValue(QStringLiteral("Tipo"), QStringLiteral("PANTALLA"));
    page.setValue(QStringLiteral("Gasto"), QVariant::fromValue(euros("50")));
    // The cost is posted before any restriction exists, so there is a row for the refused deletion
    // to keep.
    ASSERT_TRUE(onPage.postCost());
    page.post();
    const QString ledger = QStringLiteral("SELECT Maquina || ' ' || Concepto || ' ' || Debe FROM GastosMaq");
    const QStringList posted{"B001 GASTO AVERIA PANTALLA 50.0"};
    // Each pass restricts one of the two processes through a Descri row and then removes that row,
    // so only one restriction is in force at a time.
    for (const int process : {int(BreakdownEditor::ClientBreakdownsProcess), 220}) {
        SCOPED_TRACE(process);
        execute(env.db(), QStringLiteral("INSERT INTO Descri (PR, Ex1, Ex2) VALUES (:p, 0, 6)"), {{QStringLiteral(":p"), process}});
        env.msg().clear();
        EXPECT_THROW(onPage.postCost(), UserError);
        EXPECT_THROW(page.remove(), UserError);
        // Both refusals come before any question: no message is shown, and the ledger and the
        // record are unchanged.
        EXPECT_EQ(env.msg().texts(), QStringList());
        EXPECT_EQ(columnTexts(env.db(), ledger), posted);
        EXPECT_EQ(page.recordCount(), 1);
        execute(env.db(), QStringLiteral("DELETE FROM Descri"));
    }
    // With both, the deletion takes its cost along.
    page.remove();
    EXPECT_EQ(columnTexts(env.db(), ledger), QStringList());
}

// A breakdown's machine changed after its cost was posted: stored, the cost goes to the new
// machine's expenses, both ledgers walked; "€" and the deletion's question then name the ledger
// that holds it, and the deletion takes that row. Left without a machine, or naming none that
// exists, the breakdown is refused while it carries a cost. On the local file and on a server.
TEST(BreakdownCostMachine, APostedCostFollowsItsBreakdownsMachine)
{
    // Runs once on the local SQLite file and once on MariaDB. When no server is available, the
    // second pass prints a skip line and ends.
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "MariaDB" : "SQLite");
        if (server && !test::SharedDatabase::serverAvailable()) {
            std::cout << "[ SKIPPED  ] MariaDB: no test server (scripts/ravelmon.sh test starts one)\n";
            continue;
        }
        test::TestEnv env{QDateTime(QDate(2026, 12, 13), QTime(10, 0, 15))};
        // Seeds two machines, one client and one expense on each machine, so balances can be
        // followed in both ledgers.
        const auto world = [](Database &db) {
            execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo) VALUES "
                                       "('0010', 'B', 'SI', '00001', 'CIRSA'), ('0011', 'B', 'SI', '00001', 'CIRSA')"));
            execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
            execute(db, QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES "
                                       "('0010', '2026-11-01', 'REPUESTO', 10, 10), ('0011', '2026-11-15', 'SEGURO', 5, 5)"));
        };
        std::optional<test::MainOnServer> onServer;
        // On the server, MainOnServer sets up the same rows there; locally they go straight into
        // env.db().
        if (server)
            onServer.emplace(env, world);
        else
            world(env.db());
        const auto ledgers = [&env] {
            QStringList rows;
            SqlQuery q(env.db(), QStringLiteral("SELECT Maquina, Concepto, Debe, Saldo FROM GastosMaq ORDER BY Maquina, Fecha, Id"));
            q.exec();
            while (q.next())
                rows << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), q.value(1).toString(), Money::fromDb(q.value(2)).toString(),
                                                         Money::fromDb(q.value(3)).toString());
            return rows;
        };
        {
            Dataset averias(env.db(), QStringLiteral("Averias"));
            BreakdownEditor editor(env.session(), averias);
            averias.open();
            averias.append();
            averias.setValue(QStringLiteral("Cliente"), QStringLiteral("00001"));
            averias.setValue(QStringLiteral("Maquina"), QStringLiteral("0010"));
            averias.setValue(QStringLiteral("Fecha"), QDate(2026, 12, 1));
            averias.setValue(QStringLiteral("Tipo"), QStringLiteral("PANTALLA"));
            averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(euros("50")));
            ASSERT_TRUE(editor.postCost());
            averias.post();
            // The posting follows REPUESTO in 0010's ledger: 10 + 50 = 60.
            EXPECT_EQ(ledgers(), (QStringList{"0010 REPUESTO 10,00 10,00", "0010 GASTO AVERIA PANTALLA 50,00 60,00", "0011 SEGURO 5,00 5,00"}));

            // Without a machine, or with one that does not exist: refused, nothing moved.
            for (const char *other : {"", "0099"}) {
                averias.edit();
                averias.setValue(QStringLiteral("Maquina"), QString::fromLatin1(other));
                EXPECT_THROW(averias.post(), UserError) << other;
                averias.cancel();
            }
            averias.edit();
            averias.setValue(QStringLiteral("Maquina"), QStringLiteral("0011"));
            // Storing under 0011 moves the row out of 0010's ledger and adds it after SEGURO: 5 +
            // 50 = 55.
            averias.post();
            const QStringList moved{"0010 REPUESTO 10,00 10,00", "0011 SEGURO 5,00 5,00", "0011 GASTO AVERIA PANTALLA 50,00 55,00"};
            EXPECT_EQ(ledgers(), moved);

            const QString ask = QString::fromUtf8(BreakdownEditor::AskCost);
            const QStringList row{"01/12/2026 GASTO AVERIA PANTALLA 50,00"};
            env.msg().clear();
            env.msg().answer(MsgResult::No);
            EXPECT_FALSE(editor.postCost());
            env.msg().answer(MsgResult::No);
            EXPECT_THROW(averias.remove(), Abort);
            // Both the cost question and the deletion question name 0011, the ledger that now
            // holds the row.
            EXPECT_EQ(env.msg().texts(), (QStringList{BreakdownEditor::postedAlready("0011", row) + "\n\n" + ask,
                                                      QString::fromUtf8(BreakdownEditor::AskDelete) + "\n\n"
                                                          + BreakdownEditor::costsGoMessage("0011", row)}));
            EXPECT_EQ(ledgers(), moved);
            averias.remove();
            EXPECT_EQ(ledgers(), (QStringList{"0010 REPUESTO 10,00 10,00", "0011 SEGURO 5,00 5,00"}));
        }
        // This test has no fixture, so each backend's invariants are checked at the end of its own
        // pass.
        EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
    }
}

TEST_F(BreakdownWorld, LocationPageIsAnEncodedAddressOnTheWebServerOnlyWithBothCoordinates)
{
    // The trailing slash of the setting does not appear twice in the built address.
    env.session().paths().setSetting(QStringLiteral("ServidorWeb"), QStringLiteral("web.example/"));
    struct Case { double lat, lon; const char *url; } cases[] = {
        {40.5, -3.25, "http://web.example/geolocalizar.html?latitud=40.5&longitud=-3.25&descrip=%22AVER%C3%8DA%22%20"},
        {0, -3.25, ""},
        {40.5, 0, ""},
    };
    // Each case gets its own hour, so the three posts do not repeat a key.
    int n = 0;
    for (const Case &c : cases) {
        newBreakdown(QStringLiteral("A001"));
        averias.setValue(QStringLiteral("Hora"), QTime(7, 0, n++));
        // A zero in either coordinate gives an empty URL; only both given give the page, with the
        // description percent-encoded.
        averias.setValue(QStringLiteral("Latitud"), c.lat);
        averias.setValue(QStringLiteral("Longitud"), c.lon);
        averias.post();
        EXPECT_EQ(editor->locationUrl().toString(QUrl::FullyEncoded), QString::fromLatin1(c.url)) << c.lat << " " << c.lon;
    }
}

TEST_F(BreakdownWorld, TheTechniciansTextsCarryTheClientTheMachineAndItsModel)
{
    struct Case { const char *maquina, *detalle, *mail, *memo; } cases[] = {
        {"B001", "no paga\r\nbloqueada",
         "AVERÍA\r\n   TIPO:    HOPPER\r\n   CLIENTE: 00001 BAR UNO\r\n   MAQUINA: B001 CIRSA\r\n\r\n   DETALLE: no paga\r\nbloqueada",
         "MAQ: B001 CIRSA#HOPPER#no paga#bloqueada"},
        {"", "", "AVERÍA\r\n   TIPO:    HOPPER\r\n   CLIENTE: 00001 BAR UNO\r\n   MAQUINA:  \r\n\r\n   DETALLE: ",
         "MAQ:  #HOPPER#"},
    };
    for (const Case &c : cases) {
        newBreakdown(QString::fromLatin1(c.maquina));
        averias.setValue(QStringLiteral("Tipo"), QStringLiteral("HOPPER"));
        averias.setValue(QStringLiteral("Detalle"), QString::fromLatin1(c.detalle));
        // The mail lists kind, client code and local, machine code and model, then Detalle with
        // its line breaks kept.
        EXPECT_EQ(editor->mailBody(), QString::fromUtf8(c.mail));
        // The memo is "MAQ: code model", the kind and each line of Detalle, joined by "#". With no
        // machine, only spaces stand where code and model would be.
        EXPECT_EQ(editor->deviceMemo(), QString::fromLatin1(c.memo));
        averias.cancel();
    }
}

TEST_F(BreakdownWorld, FiltersAreBoundValuesAndTheListIsByDateAndTime)
{
    // The three rows differ in date, time, state, kind, client and machine, so each filter below
    // picks out a known set.
    insert("00001", QDate(2026, 3, 2), QTime(9, 0), "B001", "DIFERIDA", "HOPPER");
    insert("00001", QDate(2026, 3, 1), QTime(12, 0), "A001", "ACTIVA");
    insert("00002", QDate(2026, 3, 1), QTime(8, 0), "B002", "DIFERIDA A NUEVA");
    struct Case {
        const char *name;
        BreakdownFilter filter;
        QStringList expected;
    } cases[] = {
        {"none", {}, {"B002/DIFERIDA A NUEVA", "A001/ACTIVA", "B001/DIFERIDA"}},
        {"a state is its exact text", {QStringLiteral("DIFERIDA A NUEVA")}, {"B002/DIFERIDA A NUEVA"}},
        {"period", {{}, QDate(2026, 3, 2), QDate(2026, 3, 2)}, {"B001/DIFERIDA"}},
        {"kind", {{}, {}, {}, QStringLiteral("HOPPER")}, {"B001/DIFERIDA"}},
        {"client", {{}, {}, {}, {}, QStringLiteral("00001")}, {"A001/ACTIVA", "B001/DIFERIDA"}},
        // Typed quotes are a value, never part of the condition.
        {"quotes", {{}, {}, {}, {}, QStringLiteral("x\"or\"")}, {}},
        {"a column's name", {{}, {}, {}, {}, QStringLiteral("Cliente")}, {}},
        {"machine and technician", {{}, {}, {}, {}, {}, QStringLiteral("A001"), QStringLiteral("PEPE")}, {"A001/ACTIVA"}},
    };
    // With no filter the list is by date and then time: B002 at 8:00 on 1 March, A001 at 12:00,
    // then B001 on 2 March.
    for (const Case &c : cases)
        EXPECT_EQ(listed(c.filter), c.expected) << c.name;

    // The window's list over the same condition, newest first when asked.
    BreakdownFilter f;
    QVariantMap binds;
    // The window's dataset uses the same condition through breakdownCondition with its own bound
    // values, ordered newest first, so its first row is B001.
    averias.setFilter(breakdownCondition(f, binds), binds);
    averias.setOrderBy({QStringLiteral("Fecha DESC"), QStringLiteral("Hora DESC")});
    averias.refresh();
    averias.first();
    EXPECT_EQ(averias.field(QStringLiteral("Maquina")).asString(), QStringLiteral("B001"));
}

TEST_F(BreakdownWorld, ListingHeadingsTellTheFilters)
{
    const QDate today(2026, 12, 13);
    struct Case {
        const char *name;
        BreakdownFilter filter;
        QStringList expected;
    } cases[] = {
        {"start only", {{}, QDate(2026, 1, 5)}, {"", "PERIODO : DEL  05/01/2026  AL  13/12/2026", ""}},
        {"end only", {{}, {}, QDate(2026, 2, 1)}, {"", "PERIODO : HASTA EL  01/02/2026", ""}},
        {"machine only", {{}, {}, {}, {}, {}, QStringLiteral("B001")}, {" *  MAQUINA : CIRSA", "PERIODO : HASTA EL  13/12/2026", ""}},
        {"client, state, kind, technician",
         {QStringLiteral("PENDIENTE"), {}, {}, QStringLiteral("HOPPER"), QStringLiteral("00001"), {}, QStringLiteral("PEPE")},
         {"LOCAL : BAR UNO", "PERIODO : HASTA EL  13/12/2026", "ESTADO : PENDIENTES *  TIPO AVERIA : HOPPER *  TECNICO : PEPE"}},
    };
    for (const Case &c : cases) {
        // The caller looks up the client's local and the machine's model; here they are given by
        // hand, only when the filter names them.
        const QString client = c.filter.cliente.isEmpty() ? QString() : QStringLiteral("BAR UNO");
        const QString model = c.filter.maquina.isEmpty() ? QString() : QStringLiteral("CIRSA");
        EXPECT_EQ(breakdownHeadings(c.filter, client, model, today), c.expected) << c.name;
    }
}

TEST_F(BreakdownWorld, ListingPrintsEachBreakdownWithItsMachineAndClient)
{
    // The default company is opened into the session before the listing is printed.
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'OPERADORA SL', 1)"));
    env.session().empresa().open();
    insert("00001", QDate(2026, 3, 2), QTime(9, 0), "B001", "ACTIVA", "HOPPER");
    insert("00002", QDate(2026, 3, 1), QTime(12, 0), "A001", "ACTIVA", "LUCES");
    BreakdownFilter f;
    f.estado = QStringLiteral("ACTIVA");
    TFLisAverias listing(env.session(), f);
    ASSERT_TRUE(listing.hasRows());
    // The rendered page's dump must match the stored file text exactly.
    test::expectMatchesFile(RAVELMON_EXPECTED("breakdown_listing.txt"), listing.render()->dump());

    f.estado = QStringLiteral("TERMINADA");
    // No breakdown is TERMINADA, so the listing has no rows.
    EXPECT_FALSE(TFLisAverias(env.session(), f).hasRows());
}
