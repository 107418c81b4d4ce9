#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "app/all_tables.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "support/workstation.h"

using namespace ravelmon;
using namespace ravelmon::parties;

namespace {

// A main database shared by workstations: a SQLite file, or a database of its own on the
// test MariaDB server when the test command started one.
class SharedDatabase {
public:
    explicit SharedDatabase(bool server)
    {
        declareAllTables(schema_);
        if (!server) {
            config_.database = dir_.filePath(QStringLiteral("Ravelmon.sqlite"));
        } else {
            config_.driver = QStringLiteral("QMYSQL");
            config_.host = qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST");
            config_.port = qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT");
            config_.user = qEnvironmentVariable("RAVELMON_TEST_MYSQL_USER");
            config_.password = qEnvironmentVariable("RAVELMON_TEST_MYSQL_PASSWORD");
            name_ = QStringLiteral("rv_main_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            admin_ = std::make_unique<Database>(QStringLiteral("admin"), config_);
            admin_->open();
            execute(*admin_, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name_));
            config_.database = name_;
        }
        db_ = std::make_unique<Database>(QStringLiteral("Ravelmon"), config_, &schema_);
        db_->open();
        db_->ensureSchema();
    }
    ~SharedDatabase()
    {
        db_.reset();
        if (admin_)
            execute(*admin_, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_));
    }
    static bool serverAvailable() { return !qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST").isEmpty(); }
    Database &db() { return *db_; }
    const DbConfig &config() const { return config_; }

private:
    QTemporaryDir dir_;
    Schema schema_;
    DbConfig config_;
    QString name_;
    std::unique_ptr<Database> admin_, db_;
};

struct LedgerCheck {
    int rows = 0;
    int stale = 0;   // rows whose Saldo is empty or not the running total
    Money last;
};

// Walks the client's loans in ledger order as the balance walk does.
LedgerCheck checkLoans(Database &db, const QString &cliente)
{
    LedgerCheck c;
    SqlQuery q(db, QStringLiteral("SELECT Debe, Haber, Saldo FROM Prestamos WHERE Cliente = :c ORDER BY Fecha, Id"));
    q.bind(QStringLiteral(":c"), cliente).exec();
    Money running;
    while (q.next()) {
        ++c.rows;
        running += Money::fromDouble(q.value(0).toDouble()) - Money::fromDouble(q.value(1).toDouble());
        if (q.value(2).isNull() || Money::fromDouble(q.value(2).toDouble()) != running)
            ++c.stale;
    }
    c.last = lastBalance(db, LedgerKind::Prestamos, cliente);
    return c;
}

void twoWorkstationsAppend(SharedDatabase &shared)
{
    const QStringList args{QStringLiteral("append"), QStringLiteral("00010"), QStringLiteral("200")};
    test::Workstation a(shared.config(), args), b(shared.config(), args);
    ASSERT_TRUE(a.waitReady());
    ASSERT_TRUE(b.waitReady());
    const bool aWell = a.finishedWell(), bWell = b.finishedWell();
    EXPECT_TRUE(aWell) << a.errors().toStdString();
    EXPECT_TRUE(bWell) << b.errors().toStdString();
    const LedgerCheck c = checkLoans(shared.db(), QStringLiteral("00010"));
    EXPECT_EQ(c.rows, 400);
    EXPECT_EQ(c.stale, 0);
    EXPECT_EQ(c.last, Money::fromDouble(400));
}

} // namespace

// Two workstations paying loans into one client's ledger at once: every movement counts, and
// every balance builds on the one before it.
TEST(LedgerSafety, TwoWorkstationsAppendingEndWithTheExactBalance)
{
    SharedDatabase shared(false);
    twoWorkstationsAppend(shared);
}

TEST(LedgerSafety, TwoWorkstationsAppendingOnAServerEndWithTheExactBalance)
{
    if (!SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    SharedDatabase shared(true);
    twoWorkstationsAppend(shared);
}

// A workstation that loses power in the middle of storing ledger rows: whatever moment it
// stops, every stored row has its balance and every balance follows from the rows before.
TEST(LedgerSafety, ACrashDuringALedgerSaveNeverLeavesAStaleBalance)
{
    SharedDatabase shared(false);
    execute(shared.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE')"));
    int stored = 0;
    for (int trial = 0; trial < 15; ++trial) {
        test::Workstation w(shared.config(), {QStringLiteral("ledger-loop"), QStringLiteral("00010")});
        ASSERT_TRUE(w.waitReady()) << w.errors().toStdString();
        QThread::msleep(20 + QRandomGenerator::global()->bounded(200));
        w.kill();
        const LedgerCheck c = checkLoans(shared.db(), QStringLiteral("00010"));
        EXPECT_EQ(c.stale, 0) << "trial " << trial << ": " << c.stale << " stale balances of " << c.rows;
        stored = c.rows;
    }
    EXPECT_GT(stored, 15) << "the workstation stored too little for the trials to mean anything";
}
