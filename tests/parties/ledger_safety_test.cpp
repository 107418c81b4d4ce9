#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "app/all_tables.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "support/invariants.h"
#include "support/shared_database.h"
#include "support/workstation.h"

using namespace ravelmon;
using namespace ravelmon::parties;

namespace {

// Every table, on a database the workstations share.
struct SharedMain {
    Schema schema;
    std::unique_ptr<test::SharedDatabase> shared;
    explicit SharedMain(test::SharedDatabase::Kind kind)
    {
        declareAllTables(schema);
        shared = std::make_unique<test::SharedDatabase>(kind, schema);
    }
    Database &db() { return shared->db(); }
    const DbConfig &config() const { return shared->config(); }
};

struct LedgerCheck {
    int rows = 0;
    Money last;
};

LedgerCheck checkLoans(Database &db, const QString &cliente)
{
    return {scalar(db, QStringLiteral("SELECT COUNT(*) FROM Prestamos WHERE Cliente = :c"), {{QStringLiteral(":c"), cliente}}).toInt(),
            lastBalance(db, LedgerKind::Prestamos, cliente)};
}

// Both in date order (each movement at the end), then dated out of order as collections are
// often typed: every movement counts and every balance builds on the ones before it.
void twoWorkstationsAppend(SharedMain &shared)
{
    execute(shared.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE')"));
    int expected = 0;
    struct Round {
        const char *order;
        int each;
    };
    for (const auto &[order, each] : {Round{"ordered", 200}, Round{"mixed", 50}}) {
        const QStringList args{QStringLiteral("append"), QStringLiteral("00010"), QString::number(each), QString::fromLatin1(order)};
        test::Workstation a(shared.config(), args), b(shared.config(), args);
        ASSERT_TRUE(a.waitReady());
        ASSERT_TRUE(b.waitReady());
        const bool aWell = a.finishedWell(), bWell = b.finishedWell();
        EXPECT_TRUE(aWell) << order << ": " << a.errors().toStdString();
        EXPECT_TRUE(bWell) << order << ": " << b.errors().toStdString();
        expected += 2 * each;
        const LedgerCheck c = checkLoans(shared.db(), QStringLiteral("00010"));
        EXPECT_EQ(c.rows, expected) << order;
        EXPECT_EQ(test::brokenInvariants(shared.db()), QStringList()) << order;
        EXPECT_EQ(c.last, Money::fromDouble(expected)) << order;
    }
}

} // namespace

// Two workstations paying loans into one client's ledger at once: every movement counts, and
// every balance builds on the one before it.
TEST(LedgerSafety, TwoWorkstationsAppendingEndWithTheExactBalance)
{
    SharedMain shared(test::SharedDatabase::Kind::SqliteFile);
    twoWorkstationsAppend(shared);
}

TEST(LedgerSafety, TwoWorkstationsAppendingOnAServerEndWithTheExactBalance)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    SharedMain shared(test::SharedDatabase::Kind::Server);
    twoWorkstationsAppend(shared);
}

// A workstation that loses power in the middle of storing ledger rows: whatever moment it
// stops, every stored row has its balance and every balance follows from the rows before.
TEST(LedgerSafety, ACrashDuringALedgerSaveNeverLeavesAStaleBalance)
{
    SharedMain shared(test::SharedDatabase::Kind::SqliteFile);
    execute(shared.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE')"));
    int stored = 0;
    for (int trial = 0; trial < 15; ++trial) {
        test::Workstation w(shared.config(), {QStringLiteral("ledger-loop"), QStringLiteral("00010")});
        ASSERT_TRUE(w.waitReady()) << w.errors().toStdString();
        QThread::msleep(20 + QRandomGenerator::global()->bounded(200));
        w.kill();
        const LedgerCheck c = checkLoans(shared.db(), QStringLiteral("00010"));
        EXPECT_EQ(test::brokenInvariants(shared.db()), QStringList()) << "trial " << trial;
        stored = c.rows;
    }
    EXPECT_GT(stored, 15) << "the workstation stored too little for the trials to mean anything";
}
