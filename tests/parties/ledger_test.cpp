#include <gtest/gtest.h>

#include "parties/client_record.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace ledger_test {

QString money(std::optional<Money> m) { return m ? m->toString() : QStringLiteral("(none)"); }

struct LedgerTest : ::testing::Test {
    test::TestEnv env;
    Dataset clientes{env.db(), QStringLiteral("Clientes")};

    // A test that writes rows the way no path of the program does sets this off.
    bool endsSound = true;
    void TearDown() override
    {
        if (endsSound) {
            EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
        }
    }
    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'UNO'), ('00002', 'DOS')"));
        clientes.open();
        ASSERT_TRUE(clientes.findKey({QStringLiteral("00001")}));
    }

    void add(LedgerKind k, const QString &cliente, QDate fecha, double debe, double haber, const char *concepto,
             QTime hora = {})
    {
        const bool t = ledgerInfo(k).hasTime;
        execute(env.db(),
                QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Haber%2) VALUES (:c, :f, :k, :d, :h%3)")
                    .arg(ledgerInfo(k).table, t ? QStringLiteral(", Hora") : QString(), t ? QStringLiteral(", :t") : QString()),
                {{":c", cliente}, {":f", fecha}, {":k", QString::fromLatin1(concepto)}, {":d", debe}, {":h", haber},
                 {":t", hora.isValid() ? QVariant(hora) : QVariant()}});
    }

    // Concept and balance of each of the client's rows, in the grid's order.
    static QStringList walk(Dataset &d)
    {
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.field("Concepto").asString() + '=' + d.field("Saldo").asMoney().toString();
        return out;
    }
};

} // namespace

TEST_F(LedgerTest, BalanceWalkFollowsDateThenWritingOrderInEveryLedger)
{
    endsSound = false;   // rows written by hand, their balances left empty or stale
    for (LedgerKind k : allLedgers()) {
        // Written out of date order; two rows share 2 March and keep their writing order.
        add(k, "00001", QDate(2026, 3, 2), 100, 0, "B");
        add(k, "00001", QDate(2026, 3, 1), 50, 0, "A");
        add(k, "00001", QDate(2026, 3, 2), 0, 30, "C");
        add(k, "00002", QDate(2026, 3, 1), 999, 0, "OTRO");
        EXPECT_EQ(money(recomputeBalances(env.db(), k, "00001")), QStringLiteral("120,00")) << ledgerInfo(k).table.toStdString();
        LedgerBook book(env.db(), env.msg(), k, clientes);
        book.open();
        EXPECT_EQ(walk(book.dataset()), (QStringList{"A=50,00", "B=150,00", "C=120,00"})) << ledgerInfo(k).table.toStdString();
        EXPECT_EQ(money(book.balance()), QStringLiteral("120,00"));
        // The other client's rows are not walked.
        EXPECT_TRUE(scalar(env.db(), QStringLiteral("SELECT Saldo FROM %1 WHERE Cliente = '00002'").arg(ledgerInfo(k).table)).isNull());
    }
}

TEST_F(LedgerTest, ValesOfOneDayFollowTheirTime)
{
    add(LedgerKind::Vales, "00001", QDate(2026, 3, 1), 10, 0, "TARDE", QTime(18, 0));
    add(LedgerKind::Vales, "00001", QDate(2026, 3, 1), 20, 0, "MANANA", QTime(9, 0));
    LedgerBook book(env.db(), env.msg(), LedgerKind::Vales, clientes);
    book.open();
    book.recompute();
    EXPECT_EQ(walk(book.dataset()), (QStringList{"MANANA=20,00", "TARDE=30,00"}));
}

TEST_F(LedgerTest, StoringOrDeletingARowWalksEveryLaterBalance)
{
    add(LedgerKind::Prestamos, "00001", QDate(2026, 1, 10), 100, 0, "P1");
    add(LedgerKind::Prestamos, "00001", QDate(2026, 3, 10), 0, 40, "D1");
    recomputeBalances(env.db(), LedgerKind::Prestamos, "00001");
    LedgerBook book(env.db(), env.msg(), LedgerKind::Prestamos, clientes);
    std::optional<Money> shown;
    book.onBalance = [&](std::optional<Money> m) { shown = m; };
    book.open();
    Dataset &d = book.dataset();

    // A row dated in the middle: the new row takes the client's code by itself.
    d.append();
    EXPECT_EQ(d.field("Cliente").asString(), QStringLiteral("00001"));
    d.setValue("Fecha", QDate(2026, 2, 1));
    d.setValue("Concepto", QStringLiteral("P2"));
    d.setValue("Debe", 25.5);
    book.rowLeft();
    EXPECT_EQ(d.state(), DsState::Browse);
    EXPECT_EQ(walk(d), (QStringList{"P1=100,00", "P2=125,50", "D1=85,50"}));
    EXPECT_EQ(money(shown), QStringLiteral("85,50"));

    // Changing an amount in the middle.
    ASSERT_TRUE(d.locate("Concepto", QStringLiteral("P1")));
    d.edit();
    d.setValue("Debe", 200.0);
    d.post();
    EXPECT_EQ(walk(d), (QStringList{"P1=200,00", "P2=225,50", "D1=185,50"}));

    // Moving a row to another date reorders the walk.
    ASSERT_TRUE(d.locate("Concepto", QStringLiteral("D1")));
    d.edit();
    d.setValue("Fecha", QDate(2026, 1, 1));
    d.post();
    EXPECT_EQ(walk(d), (QStringList{"D1=-40,00", "P1=160,00", "P2=185,50"}));

    // Deleting asks first; No keeps the row.
    ASSERT_TRUE(d.locate("Concepto", QStringLiteral("P1")));
    env.msg().answer(MsgResult::No);
    EXPECT_THROW(d.remove(), Abort);
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿ Desea BORRAR el Préstamo seleccionado ?"));
    EXPECT_EQ(d.recordCount(), 3);
    d.remove();
    EXPECT_EQ(walk(d), (QStringList{"D1=-40,00", "P2=-14,50"}));
    EXPECT_EQ(money(shown), QStringLiteral("-14,50"));

    for (int i = 0; i < 2; ++i)
        d.remove();
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(money(shown), QStringLiteral("0,00"));
}

TEST_F(LedgerTest, VoucherLedgersAskTheirOwnQuestion)
{
    endsSound = false;   // rows written by hand, their balances left empty or stale
    add(LedgerKind::ValesCarga, "00001", QDate(2026, 1, 10), 5, 0, "ENTREGA");
    LedgerBook book(env.db(), env.msg(), LedgerKind::ValesCarga, clientes);
    book.open();
    env.msg().answer(MsgResult::No);
    EXPECT_THROW(book.dataset().remove(), Abort);
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿ Desea BORRAR el Vale seleccionado ?"));
}

TEST_F(LedgerTest, AppendedMovementsBuildOnTheLastRowsBalance)
{
    endsSound = false;   // rows written by hand, their balances left empty or stale
    EXPECT_EQ(money(lastBalance(env.db(), LedgerKind::ValesCarga, "00001")), QStringLiteral("0,00"));
    EXPECT_EQ(money(appendMovement(env.db(), LedgerKind::ValesCarga, "00001",
                                   {QDate(2026, 5, 1), QStringLiteral("SALDO VALES CARGA MÁQ. 0001"), Money::fromInt(30), {}, {}})),
              QStringLiteral("30,00"));
    EXPECT_EQ(money(appendMovement(env.db(), LedgerKind::ValesCarga, "00001",
                                   {QDate(2026, 5, 1), QStringLiteral("TASAS PENDIENTES MÁQ. 0001"), Money::fromCents(1250),
                                    Money::fromInt(2), {}})),
              QStringLiteral("40,50"));
    // Two rows of one date: the second written is the last.
    EXPECT_EQ(money(lastBalance(env.db(), LedgerKind::ValesCarga, "00001")), QStringLiteral("40,50"));
    // An empty balance on the last row counts as 0.
    add(LedgerKind::ValesCarga, "00001", QDate(2026, 6, 1), 1, 0, "SIN SALDO");
    EXPECT_EQ(money(lastBalance(env.db(), LedgerKind::ValesCarga, "00001")), QStringLiteral("0,00"));

    appendMovement(env.db(), LedgerKind::Vales, "00001", {QDate(2026, 5, 1), QStringLiteral("VALE"), Money::fromInt(7), {}, QTime(12, 30)});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Hora FROM Vales")).toString().left(5), QStringLiteral("12:30"));
}

TEST_F(LedgerTest, MovingToAnotherClientShowsItsBalance)
{
    add(LedgerKind::PrestamosRec, "00002", QDate(2026, 1, 1), 70, 0, "P");
    recomputeBalances(env.db(), LedgerKind::PrestamosRec, "00002");
    LedgerBook book(env.db(), env.msg(), LedgerKind::PrestamosRec, clientes);
    book.open();
    EXPECT_EQ(money(book.balance()), QStringLiteral("0,00"));
    ASSERT_TRUE(clientes.findKey({QStringLiteral("00002")}));
    EXPECT_EQ(money(book.balance()), QStringLiteral("70,00"));
    EXPECT_EQ(book.dataset().recordCount(), 1);
}

// Collections are often typed out of date order: a movement dated before rows already written
// lands among them, and every later balance includes it, in every ledger.
TEST_F(LedgerTest, AMovementDatedBeforeOthersWalksTheLaterBalancesInEveryLedger)
{
    for (LedgerKind k : allLedgers()) {
        const QString table = ledgerInfo(k).table;
        const QTime t = ledgerInfo(k).hasTime ? QTime(10, 0) : QTime();
        appendMovement(env.db(), k, "00001", {QDate(2026, 1, 1), QStringLiteral("PRESTAMO"), Money::fromInt(100000), {}, t});
        appendMovement(env.db(), k, "00001", {QDate(2026, 1, 11), QStringLiteral("DEVOLUCION"), {}, Money::fromInt(1), t});
        const Money back = appendMovement(env.db(), k, "00001", {QDate(2026, 1, 6), QStringLiteral("DEVOLUCION"), {}, Money::fromInt(1), t});
        EXPECT_EQ(money(back), QStringLiteral("99.999,00")) << table.toStdString();
        EXPECT_EQ(money(lastBalance(env.db(), k, "00001")), QStringLiteral("99.998,00")) << table.toStdString();
        // A walk from scratch finds nothing to change.
        EXPECT_EQ(money(recomputeBalances(env.db(), k, "00001")), QStringLiteral("99.998,00")) << table.toStdString();
        SqlQuery q(env.db(), QStringLiteral("SELECT Saldo FROM %1 WHERE Cliente = '00001' ORDER BY Fecha, Id").arg(table));
        q.exec();
        QStringList saldos;
        while (q.next())
            saldos << Money::fromDb(q.value(0)).toString();
        EXPECT_EQ(saldos.join(' '), QStringLiteral("100.000,00 99.999,00 99.998,00")) << table.toStdString();
    }
}

// The client's deletion is refused while a back-dated loan leaves something owed.
TEST_F(LedgerTest, TheDeletionGuardSeesWhatABackDatedMovementLeavesOwed)
{
    appendMovement(env.db(), LedgerKind::Prestamos, "00002", {QDate(2026, 1, 10), QStringLiteral("PRESTAMO"), Money::fromInt(50), {}, {}});
    appendMovement(env.db(), LedgerKind::Prestamos, "00002", {QDate(2026, 1, 15), QStringLiteral("DEVOLUCION"), {}, Money::fromInt(50), {}});
    EXPECT_EQ(clientDeletionBlockers(env.db(), "00002"), QStringList());
    appendMovement(env.db(), LedgerKind::Prestamos, "00002", {QDate(2026, 1, 5), QStringLiteral("PRESTAMO"), Money::fromInt(50), {}, {}});
    EXPECT_EQ(clientDeletionBlockers(env.db(), "00002"),
              QStringList{QStringLiteral("tiene saldo pendiente en Préstamos de Empresa (50,00)")});
}
