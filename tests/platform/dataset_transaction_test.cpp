#include <gtest/gtest.h>

#include "platform/dataset.h"
#include "platform/errors.h"

#include <stdexcept>

using namespace ravelmon;

inline namespace dataset_transaction_test {

struct PostInTransaction : ::testing::Test {
    Schema schema;
    std::unique_ptr<Database> db;
    void SetUp() override
    {
        schema.table(QStringLiteral("Cosas"))
            .text(QStringLiteral("Codigo"), 5).required()
            .integer(QStringLiteral("Marca"))
            .key({QStringLiteral("Codigo")});
        DbConfig c;
        c.database = QStringLiteral(":memory:");
        db = std::make_unique<Database>(QStringLiteral("PT"), c, &schema);
        db->open();
        db->ensureSchema();
        execute(*db, QStringLiteral("INSERT INTO Cosas (Codigo, Marca) VALUES ('A', 1), ('B', 0)"));
    }
    int marks() { return scalar(*db, QStringLiteral("SELECT SUM(Marca) FROM Cosas")).toInt(); }
};

} // namespace

TEST_F(PostInTransaction, WhatTheAfterPostHookWritesStandsOrFallsWithTheRecord)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.setPostInTransaction(true);
    bool failHook = true;
    d.afterPost.push_back([&](Dataset &ds) {
        execute(*db, QStringLiteral("UPDATE Cosas SET Marca = 0 WHERE Codigo <> :c"), {{":c", ds.value("Codigo")}});
        if (failHook)
            throw UserError(QStringLiteral("fallo"));
    });
    d.open();
    ASSERT_TRUE(d.locate(QStringLiteral("Codigo"), QStringLiteral("B")));
    d.edit();
    d.setValue(QStringLiteral("Marca"), 1);
    EXPECT_THROW(d.post(), UserError);
    // Neither the record nor the hook's change was kept; what was typed stays in edit, to be
    // saved again, on the row it was typed on.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Marca FROM Cosas WHERE Codigo = 'B'")).toInt(), 0);
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(d.state(), DsState::Edit);
    EXPECT_EQ(d.field(QStringLiteral("Codigo")).asString(), QStringLiteral("B"));
    EXPECT_EQ(d.field(QStringLiteral("Marca")).asInt(), 1);
    EXPECT_EQ(d.recNo(), 1);

    failHook = false;
    d.post();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Codigo FROM Cosas WHERE Marca = 1")).toString(), QStringLiteral("B"));
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(PostInTransaction, ARefusedPostUndoesWhatTheBeforePostHookWrote)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.setPostInTransaction(true);
    d.beforePost.push_back([&](Dataset &) { execute(*db, QStringLiteral("UPDATE Cosas SET Marca = 5")); });
    d.open();
    d.append();
    d.setValue(QStringLiteral("Codigo"), QStringLiteral("A"));   // repeats a key
    EXPECT_THROW(d.post(), DuplicateKeyError);
    EXPECT_EQ(marks(), 1);
    EXPECT_TRUE(d.isEditing());   // what was typed is still there to correct
    d.cancel();
}

TEST_F(PostInTransaction, AFailedBeginLeavesNoTransactionOpen)
{
    // The driver refuses to begin while the connection is already inside one.
    QSqlQuery raw(db->qt());
    ASSERT_TRUE(raw.exec(QStringLiteral("BEGIN")));
    EXPECT_THROW(Transaction tx(*db), DbError);
    EXPECT_EQ(db->transactionDepth(), 0);
    ASSERT_TRUE(raw.exec(QStringLiteral("COMMIT")));

    // The next transaction really begins, so its rollback takes its change back.
    {
        Transaction tx(*db);
        EXPECT_EQ(db->transactionDepth(), 1);
        execute(*db, QStringLiteral("UPDATE Cosas SET Marca = 7"));
    }
    EXPECT_EQ(marks(), 1);
}

// The checks that refuse with a message run before the transaction begins, so a message never
// holds the database while the user reads it; the hooks that write run inside it.
TEST_F(PostInTransaction, ChecksRunBeforeTheTransactionAndWritesInsideIt)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.setPostInTransaction(true);
    std::vector<int> depths;
    bool refuse = true;
    d.checkBeforePost.push_back([&](Dataset &) {
        depths.push_back(db->transactionDepth());
        if (refuse)
            throw Abort();
    });
    d.beforePost.push_back([&](Dataset &) { depths.push_back(db->transactionDepth()); });
    d.open();
    ASSERT_TRUE(d.locate(QStringLiteral("Codigo"), QStringLiteral("B")));
    d.edit();
    d.setValue(QStringLiteral("Marca"), 1);
    EXPECT_THROW(d.post(), Abort);
    EXPECT_EQ(depths, (std::vector<int>{0}));
    EXPECT_TRUE(d.isEditing());

    refuse = false;
    d.post();
    EXPECT_EQ(depths, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(marks(), 2);
}

// The program's rules of what a save writes beside its record hang only on a table the schema
// declares to have them: the schema names every such table.
TEST_F(PostInTransaction, AnAfterSaveRuleHangsOnlyOnATableDeclaredToHaveThem)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    EXPECT_THROW(d.addAfterSaveRule([](Dataset &) {}), std::logic_error);
    Schema ruled;
    ruled.table(QStringLiteral("Reglas")).text(QStringLiteral("Codigo"), 5).integer(QStringLiteral("Marca"))
        .key({QStringLiteral("Codigo")})
        .afterSaveRules({{QStringLiteral("Reglas"), QStringLiteral("Codigo")}});
    DbConfig c;
    c.database = QStringLiteral(":memory:");
    Database other(QStringLiteral("PT2"), c, &ruled);
    other.open();
    other.ensureSchema();
    Dataset r(other, QStringLiteral("Reglas"));
    QStringList ran;
    r.afterPost.push_back([&](Dataset &) { ran << QStringLiteral("afterPost"); });
    r.addAfterSaveRule([&](Dataset &) { ran << QStringLiteral("rule"); });
    r.open();
    r.appendRecord({{QStringLiteral("Codigo"), QStringLiteral("A")}});
    // The rules write first; the hooks that follow a save see what they wrote.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("rule"), QStringLiteral("afterPost")}));
}
