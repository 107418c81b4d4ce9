/*
 * Tests the defaults and index order that the database gives the machine tables, through Dataset
 * alone and without any hub: new MAQUINAS and Cambios records, and the order of the Hopper rows.
 */
#include <gtest/gtest.h>

#include "platform/dataset.h"
#include "platform/money.h"
#include "support/test_env.h"

using namespace ravelmon;

// A record that has been appended but not posted already carries its defaults. The test cancels
// it, so nothing is stored.
TEST(MachinesTables, NewMachineStartsInTheWarehouseWithMargin50AndStepsOf20Cents)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("MAQUINAS"));
    d.open();
    d.append();
    EXPECT_EQ(d.field(QStringLiteral("Local")).asString(), QStringLiteral("99999"));
    EXPECT_EQ(d.field(QStringLiteral("Margen")).asInt(), 50);
    EXPECT_EQ(d.field(QStringLiteral("Paso")).asMoney(), Money::fromCents(20));
    EXPECT_EQ(d.field(QStringLiteral("LibN3")).asMoney(), Money::fromCents(20));
    EXPECT_EQ(d.field(QStringLiteral("TipoTasa")).asString(), QStringLiteral("Diaria"));
    EXPECT_EQ(d.field(QStringLiteral("ImporteTasa")).asMoney(), Money());
    EXPECT_EQ(d.field(QStringLiteral("Activo")).asString(), QStringLiteral("SI"));
    EXPECT_EQ(d.field(QStringLiteral("Reparto")).asString(), QStringLiteral("N"));
    EXPECT_TRUE(d.field(QStringLiteral("LeerArqueo")).asBool());
    // EntradaAJ2 has no default and starts null.
    EXPECT_TRUE(d.isNull(QStringLiteral("EntradaAJ2")));
    d.cancel();
}

TEST(MachinesTables, HopperRowsOfOneDayReadInWritingOrderAndVoucherMirrorsKeepTheirLink)
{
    test::TestEnv env;
    Dataset c(env.db(), QStringLiteral("CargasMaq"));
    c.open();
    c.appendRecord({{"Maquina", "M001"}, {"Fecha", QDate(2026, 5, 2)}, {"Debe", 50.0}});
    // After appendRecord the new row is current, so its Id can be read right away.
    const qlonglong voucher = c.field(QStringLiteral("Id")).asInt();

    Dataset h(env.db(), QStringLiteral("Hopper"));
    // The iMaquina index sorts by date. Rows on the same date keep the order they were written in,
    // so the 05-01 row comes first although it was written last.
    h.setIndexName(QStringLiteral("iMaquina"));
    h.open();
    h.appendRecord({{"Maquina", "M001"}, {"Fecha", QDate(2026, 5, 2)}, {"Concepto", "REGULARIZACION HOPPER"}});
    h.appendRecord({{"Maquina", "M001"}, {"Fecha", QDate(2026, 5, 2)}, {"Concepto", "CARGA HOPPER"}, {"IdCarga", voucher}});
    h.appendRecord({{"Maquina", "M001"}, {"Fecha", QDate(2026, 5, 1)}, {"Concepto", "CARGA INICIAL"}});
    QStringList seen;
    for (h.first(); !h.eof(); h.next())
        seen << h.field(QStringLiteral("Concepto")).asString();
    EXPECT_EQ(seen, (QStringList{"CARGA INICIAL", "REGULARIZACION HOPPER", "CARGA HOPPER"}));
    // The load row keeps its voucher's Id in IdCarga, which lets locate find it again.
    EXPECT_TRUE(h.locate(QStringLiteral("IdCarga"), voucher));
    EXPECT_EQ(h.field(QStringLiteral("Concepto")).asString(), QStringLiteral("CARGA HOPPER"));
}

TEST(MachinesTables, NewCoinChangeStartsAtZeroExceptTheNotesWithoutEdits)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("Cambios"));
    d.open();
    d.append();
    // The coin amounts start at zero, while the 100 and 200 note fields stay null.
    EXPECT_FALSE(d.isNull(QStringLiteral("IMP010R")));
    EXPECT_FALSE(d.isNull(QStringLiteral("IMP50C")));
    EXPECT_TRUE(d.isNull(QStringLiteral("IMP100R")));
    EXPECT_TRUE(d.isNull(QStringLiteral("IMP200R")));
    d.cancel();
}
