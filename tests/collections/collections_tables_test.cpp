/*
 * Checks the schema of the two collection tables, Recauda and Reca, as the test database declares
 * and stores them: column count, names and order, primary key, the defaults a new Reca row starts
 * with, and how the iMaquina index orders and guards Recauda rows.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "support/test_env.h"

using namespace ravelmon;

TEST(CollectionsTables, RecaudaAndRecaHaveThe53ColumnsInTheSameOrder)
{
    test::TestEnv env;
    const auto &recauda = env.db().schema().get(QStringLiteral("Recauda"));
    const auto &reca = env.db().schema().get(QStringLiteral("Reca"));
    // ASSERT rather than EXPECT, because the at() calls below reach index 52 and would run past
    // the list if the count differed.
    ASSERT_EQ(recauda.columns().size(), 53u);
    EXPECT_EQ(reca.columnNames(), recauda.columnNames());
    EXPECT_EQ(recauda.columnNames().at(0), QStringLiteral("Fecha"));
    EXPECT_EQ(recauda.columnNames().at(15), QStringLiteral("EurBruto"));
    EXPECT_EQ(recauda.columnNames().at(29), QStringLiteral("TPendiente"));
    EXPECT_EQ(recauda.columnNames().at(42), QStringLiteral("TasaPdte"));
    EXPECT_EQ(recauda.columnNames().at(52), QStringLiteral("Dispositivo"));
    EXPECT_EQ(recauda.primaryKey(), (QStringList{"Fecha", "CodLocal", "Maquina"}));
    // The stored table has them in that order too.
    const QSqlRecord rec = env.db().qt().record(QStringLiteral("Recauda"));
    ASSERT_EQ(rec.count(), 53);
    for (int i = 0; i < 53; ++i)
        EXPECT_EQ(rec.fieldName(i), recauda.columnNames().at(i));
}

TEST(CollectionsTables, ANewCollectionStartsAsReadOnThePc)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("Reca"));
    d.open();
    d.append();
    // Right after append(), before any value is set, some columns already hold defaults while
    // others stay null.
    EXPECT_EQ(d.field(QStringLiteral("CtrLec1")).asFloat(), 5.0);
    EXPECT_EQ(d.field(QStringLiteral("CtrAcc1")).asFloat(), 1.0);
    EXPECT_EQ(d.field(QStringLiteral("Fijo")).asMoney(), Money());
    EXPECT_FALSE(d.isNull(QStringLiteral("Picos")));
    EXPECT_TRUE(d.isNull(QStringLiteral("PicosReal")));
    EXPECT_TRUE(d.isNull(QStringLiteral("CtrLec2")));
    EXPECT_TRUE(d.isNull(QStringLiteral("EurBruto")));
    // cancel() drops the appended row, so nothing is posted.
    d.cancel();
}

TEST(CollectionsTables, MachineCollectionsReadByDateThenClient)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("Recauda"));
    d.setIndexName(QStringLiteral("iMaquina"));
    d.open();
    d.appendRecord({{"Fecha", QDate(2026, 2, 1)}, {"CodLocal", "00002"}, {"Maquina", "M001"}});
    d.appendRecord({{"Fecha", QDate(2026, 2, 1)}, {"CodLocal", "00001"}, {"Maquina", "M001"}});
    d.appendRecord({{"Fecha", QDate(2026, 1, 1)}, {"CodLocal", "00003"}, {"Maquina", "M001"}});
    d.appendRecord({{"Fecha", QDate(2025, 1, 1)}, {"CodLocal", "00001"}, {"Maquina", "M000"}});
    QStringList seen;
    // Expected order traced: M000 comes first despite being inserted last; within M001, 2026-01-01
    // precedes 2026-02-01, and on that shared date 00001 precedes 00002.
    for (d.first(); !d.eof(); d.next())
        seen << d.field(QStringLiteral("Maquina")).asString() + '/' + d.field(QStringLiteral("CodLocal")).asString();
    EXPECT_EQ(seen, (QStringList{"M000/00001", "M001/00003", "M001/00001", "M001/00002"}));
    // The same date, client and machine a second time is refused.
    EXPECT_ANY_THROW(d.appendRecord({{"Fecha", QDate(2026, 1, 1)}, {"CodLocal", "00003"}, {"Maquina", "M001"}}));
}
