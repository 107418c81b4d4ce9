#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "support/shared_database.h"

using namespace ravelmon;
using test::SharedDatabase;

inline namespace concurrent_edit_test {

// Two workstations on one database, each with its own connection and its own dataset over
// the same table, as two PCs of an office.
class ConcurrentEdit : public ::testing::TestWithParam<SharedDatabase::Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == SharedDatabase::Kind::Server && !SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        schema_.table(QStringLiteral("Cosas"))
            .text(QStringLiteral("Codigo"), 5)
            .text(QStringLiteral("Nombre"), 40)
            .money(QStringLiteral("Importe"))
            .money(QStringLiteral("Hopper"))
            .key({QStringLiteral("Codigo")});
        shared_ = std::make_unique<SharedDatabase>(GetParam(), schema_);
        execute(shared_->db(), QStringLiteral("INSERT INTO Cosas (Codigo, Nombre, Importe, Hopper) VALUES ('A', 'BAR PEPE', 10.1, 0.3)"));
        other_ = shared_->connect();
        mine_ = std::make_unique<Dataset>(shared_->db(), QStringLiteral("Cosas"));
        theirs_ = std::make_unique<Dataset>(*other_, QStringLiteral("Cosas"));
        mine_->open();
        theirs_->open();
    }
    void TearDown() override
    {
        mine_.reset();
        theirs_.reset();
        other_.reset();
        shared_.reset();
    }
    QVariant stored(const char *field)
    {
        return scalar(*other_, QStringLiteral("SELECT %1 FROM Cosas WHERE Codigo = 'A'").arg(QLatin1String(field)));
    }
    // My post of a record deleted meanwhile, refused with the message; `state` is what my
    // dataset is left in.
    void expectRefused(const char *message, DsState state)
    {
        try {
            mine_->post();
            ADD_FAILURE() << "the post went through";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.message().toStdString();
        }
        EXPECT_EQ(mine_->state(), state);
    }
    // My post of a record changed meanwhile, refused: my dataset shows it as stored now.
    std::optional<RecordChangedError> expectChanged(const char *storedName)
    {
        std::optional<RecordChangedError> refused;
        try {
            mine_->post();
            ADD_FAILURE() << "the post went through";
        } catch (const RecordChangedError &e) {
            refused = e;
        }
        EXPECT_EQ(mine_->state(), DsState::Browse);
        EXPECT_EQ(mine_->value(QStringLiteral("Nombre")).toString(), QString::fromUtf8(storedName));
        EXPECT_EQ(stored("Nombre").toString(), QString::fromUtf8(storedName));
        return refused;
    }

    Schema schema_;
    std::unique_ptr<SharedDatabase> shared_;
    std::unique_ptr<Database> other_;
    std::unique_ptr<Dataset> mine_, theirs_;
};

} // namespace

TEST_P(ConcurrentEdit, TheSecondSaveOfTheSameFieldIsRefusedAndTheStoredRecordShown)
{
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "post in a transaction" : "plain post");
        mine_->setPostInTransaction(inTransaction);
        execute(*other_, QStringLiteral("UPDATE Cosas SET Nombre = 'BAR PEPE', Importe = 10.1"));
        mine_->refresh();
        int cancels = 0;
        mine_->afterCancel = {[&](Dataset &) { ++cancels; }};
        mine_->edit();
        mine_->setValue(QStringLiteral("Nombre"), QStringLiteral("BAR PEPE MIO"));
        mine_->setValue(QStringLiteral("Hopper"), QVariant::fromValue(Money::fromDouble(1.5)));
        theirs_->refresh();
        theirs_->edit();
        theirs_->setValue(QStringLiteral("Nombre"), QStringLiteral("BAR PEPE SUYO"));
        theirs_->setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromDouble(25.5)));
        theirs_->post();
        const auto refused = expectChanged("BAR PEPE SUYO");
        ASSERT_TRUE(refused);
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(Money::fromDb(mine_->value(QStringLiteral("Importe"))), Money::fromDouble(25.5));
        // The message names what I typed and what is there now.
        EXPECT_TRUE(refused->message().contains(QString::fromUtf8("Nombre: usted escribió «BAR PEPE MIO»; ahora tiene «BAR PEPE SUYO»")))
            << refused->message().toStdString();
        EXPECT_TRUE(refused->message().contains(QString::fromUtf8("Hopper: usted escribió «1,50»; ahora tiene «0,30»")))
            << refused->message().toStdString();
        // Put back: my two fields over their record, which keeps their amount when saved.
        ASSERT_TRUE(refused->canReapply());
        refused->reapply();
        EXPECT_EQ(mine_->state(), DsState::Edit);
        EXPECT_EQ(mine_->value(QStringLiteral("Nombre")).toString(), QStringLiteral("BAR PEPE MIO"));
        mine_->post();
        EXPECT_EQ(stored("Nombre").toString(), QStringLiteral("BAR PEPE MIO"));
        EXPECT_EQ(Money::fromDb(stored("Importe")), Money::fromDouble(25.5));
        EXPECT_EQ(Money::fromDb(stored("Hopper")), Money::fromDouble(1.5));
        execute(*other_, QStringLiteral("UPDATE Cosas SET Hopper = 0.3"));
    }
}

// Inside a caller's transaction the record is not read back (the caller rolls back first):
// the edit stays, and the plain refusal is said.
TEST_P(ConcurrentEdit, ARefusalInsideACallersTransactionLeavesTheEdit)
{
    mine_->edit();
    mine_->setValue(QStringLiteral("Nombre"), QStringLiteral("BAR PEPE MIO"));
    execute(*other_, QStringLiteral("UPDATE Cosas SET Nombre = 'BAR PEPE SUYO'"));
    {
        Transaction tx(shared_->db());
        try {
            mine_->post();
            ADD_FAILURE() << "the post went through";
        } catch (const RecordChangedError &e) {
            EXPECT_FALSE(e.canReapply());
        }
    }
    EXPECT_EQ(mine_->state(), DsState::Edit);
    EXPECT_EQ(stored("Nombre").toString(), QStringLiteral("BAR PEPE SUYO"));
}

TEST_P(ConcurrentEdit, SavesOfDifferentFieldsBothStand)
{
    mine_->edit();
    mine_->setValue(QStringLiteral("Nombre"), QStringLiteral("BAR PEPE MIO"));
    theirs_->edit();
    theirs_->setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromDouble(25.5)));
    theirs_->post();
    mine_->post();
    EXPECT_EQ(stored("Nombre").toString(), QStringLiteral("BAR PEPE MIO"));
    EXPECT_EQ(Money::fromDb(stored("Importe")), Money::fromDouble(25.5));
}

TEST_P(ConcurrentEdit, AFieldWrittenElsewhereDuringTheEditIsNotPutBack)
{
    mine_->edit();
    mine_->setValue(QStringLiteral("Nombre"), QStringLiteral("BAR PEPE MIO"));
    // A hopper check saved on another PC, and one saved on this PC (which tells the record).
    execute(*other_, QStringLiteral("UPDATE Cosas SET Importe = 99 WHERE Codigo = 'A'"));
    execute(shared_->db(), QStringLiteral("UPDATE Cosas SET Hopper = 42.7 WHERE Codigo = 'A'"));
    mine_->setStoredValue(QStringLiteral("Hopper"), 42.7);
    mine_->post();
    EXPECT_EQ(stored("Nombre").toString(), QStringLiteral("BAR PEPE MIO"));
    EXPECT_EQ(Money::fromDb(stored("Importe")), Money::fromDouble(99));
    EXPECT_EQ(Money::fromDb(stored("Hopper")), Money::fromDouble(42.7));
}

// A record deleted meanwhile: what was typed into it is dropped with the message, and the
// dataset shows the rows as stored (the next one in its place), so nothing of the dead record is
// left to be saved again by the next move or closing.
TEST_P(ConcurrentEdit, ARowDeletedOrReusedMeanwhileIsNotOverwritten)
{
    execute(*other_, QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('B', 'BAR LUIS')"));
    mine_->refresh();
    int cancels = 0;
    mine_->afterCancel = {[&](Dataset &) { ++cancels; }};
    mine_->edit();
    mine_->setValue(QStringLiteral("Nombre"), QStringLiteral("BAR PEPE MIO"));
    execute(*other_, QStringLiteral("DELETE FROM Cosas WHERE Codigo = 'A'"));
    expectRefused("El registro de Cosas ha sido borrado por otro usuario", DsState::Browse);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(mine_->recordCount(), 1);
    EXPECT_EQ(mine_->value(QStringLiteral("Codigo")).toString(), QStringLiteral("B"));
    EXPECT_EQ(mine_->value(QStringLiteral("Nombre")).toString(), QStringLiteral("BAR LUIS"));
    mine_->checkBrowseMode();
    mine_->next();
    EXPECT_EQ(scalar(*other_, QStringLiteral("SELECT COUNT(*) FROM Cosas")).toInt(), 1);

    // Inside a caller's transaction the edit stays for the caller, as with a change.
    execute(*other_, QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('A', 'BAR PEPE')"));
    mine_->refresh();
    ASSERT_TRUE(mine_->findKey({QStringLiteral("A")}));
    mine_->edit();
    mine_->setValue(QStringLiteral("Nombre"), QStringLiteral("BAR PEPE MIO"));
    execute(*other_, QStringLiteral("DELETE FROM Cosas WHERE Codigo = 'A'"));
    {
        Transaction tx(shared_->db());
        expectRefused("ha sido borrado por otro usuario", DsState::Edit);
    }
    EXPECT_EQ(mine_->value(QStringLiteral("Nombre")).toString(), QStringLiteral("BAR PEPE MIO"));

    // The code given meanwhile to a new record: that record keeps what it was given, and shows.
    execute(*other_, QStringLiteral("INSERT INTO Cosas (Codigo, Nombre, Importe) VALUES ('A', 'BAR NUEVO', 1)"));
    expectChanged("BAR NUEVO");
    EXPECT_EQ(Money::fromDb(stored("Importe")), Money::fromDouble(1));
}

TEST_P(ConcurrentEdit, AMoneyFieldStoredWithAFloatArtefactStillMatches)
{
    execute(shared_->db(), QStringLiteral("UPDATE Cosas SET Importe = 0.1 + 0.2 WHERE Codigo = 'A'"));
    mine_->refresh();
    mine_->edit();
    mine_->setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromDouble(5)));
    mine_->post();
    EXPECT_EQ(Money::fromDb(stored("Importe")), Money::fromDouble(5));
}

// The incremental search of the search dialogs, on both backends: what is typed is found as
// typed, "%", "_" and "\\" included.
TEST_P(ConcurrentEdit, PartialLocateTakesTypedWildcardsLiterally)
{
    const std::pair<const char *, const char *> rows[] = {{"B", "50% BAR"}, {"C", "500 BAR"}, {"D", "A_B"}, {"E", "AXB"}, {"F", "C\\D"}};
    for (const auto &[codigo, nombre] : rows)
        execute(shared_->db(), QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES (:c, :n)"),
                {{QStringLiteral(":c"), QString::fromUtf8(codigo)}, {QStringLiteral(":n"), QString::fromUtf8(nombre)}});
    mine_->refresh();
    struct Case { const char *typed; const char *found; } cases[] = {
        {"50%", "B"}, {"500", "C"}, {"a_", "D"}, {"ax", "E"}, {"c\\", "F"}, {"zz", ""},
    };
    for (const auto &c : cases) {
        Dataset::LocateOptions opt;
        opt.partialKey = true;
        opt.caseInsensitive = true;
        const bool found = mine_->locate(QStringList{QStringLiteral("Nombre")}, QVariantList{QString::fromUtf8(c.typed)}, opt);
        EXPECT_EQ(found, *c.found != 0) << c.typed;
        if (found) {
            EXPECT_EQ(mine_->value(QStringLiteral("Codigo")).toString(), QString::fromUtf8(c.found)) << c.typed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentEdit,
                         ::testing::Values(SharedDatabase::Kind::SqliteFile, SharedDatabase::Kind::Server),
                         [](const auto &info) { return info.param == SharedDatabase::Kind::SqliteFile ? "SqliteFile" : "MariaDB"; });
