/*
 * Checks that copying a collection row from a Reca dataset into a Recauda dataset pairs fields by
 * column name, not by position. The target is a second database built from a schema whose Recauda
 * columns are added in reverse order, so a copy by position would put values into the wrong
 * fields.
 */
#include <gtest/gtest.h>

#include "collections/collection_copy.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/test_env.h"

using namespace ravelmon;

TEST(CollectionCopy, PairsColumnsByNameEvenWhenTheTargetStoresThemInAnotherOrder)
{
    test::TestEnv env;
    Dataset reca(env.db(), QStringLiteral("Reca"));
    reca.open();
    reca.append();
    reca.setValue(QStringLiteral("Fecha"), QDate(2026, 12, 13));
    reca.setValue(QStringLiteral("CodLocal"), QStringLiteral("00001"));
    reca.setValue(QStringLiteral("Maquina"), QStringLiteral("M001"));
    reca.setValue(QStringLiteral("EurBruto"), 230.0);
    reca.setValue(QStringLiteral("TPendiente"), -70.0);
    reca.setValue(QStringLiteral("Dispositivo"), QStringLiteral(""));

    // A collections table whose columns were stored in reverse order.
    Schema other;
    auto &reversed = other.table(QStringLiteral("Recauda"));
    const auto &cols = env.db().schema().get(QStringLiteral("Recauda")).columns();
    // Walking the test environment's own Recauda columns backwards gives the same names at
    // reversed positions.
    for (auto it = cols.rbegin(); it != cols.rend(); ++it)
        reversed.add(*it);
    // The loop copies column definitions only, so the three-column key is declared here again.
    reversed.key({QStringLiteral("Fecha"), QStringLiteral("CodLocal"), QStringLiteral("Maquina")});
    DbConfig cfg;
    cfg.database = QStringLiteral(":memory:");
    Database db(QStringLiteral("Otra"), cfg, &other);
    db.open();
    db.ensureSchema();

    Dataset recauda(db, QStringLiteral("Recauda"));
    recauda.open();
    // The row is appended before the copy and posted after it, because the copy only fills the
    // current row's field values.
    recauda.append();
    collections::copyCollectionByName(reca, recauda);
    recauda.post();
    recauda.first();
    EXPECT_EQ(recauda.field(QStringLiteral("Maquina")).asString(), QStringLiteral("M001"));
    EXPECT_EQ(recauda.field(QStringLiteral("EurBruto")).asFloat(), 230.0);
    EXPECT_EQ(recauda.field(QStringLiteral("TPendiente")).asFloat(), -70.0);
    EXPECT_EQ(recauda.field(QStringLiteral("CtrLec1")).asFloat(), 5.0);   // the new-collection value
    // Diferencia is not set on the source row, so pairing by name leaves it null.
    EXPECT_TRUE(recauda.isNull(QStringLiteral("Diferencia")));
}
