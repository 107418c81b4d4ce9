/*
 * Opens Dataset on service tables of a fresh test database and checks the values a new, unposted
 * record starts with. It also checks that Averias refuses a second row whose key fields repeat one
 * already stored.
 */
#include <gtest/gtest.h>

#include "platform/dataset.h"
#include "platform/money.h"
#include "support/test_env.h"

using namespace ravelmon;

TEST(ServiceTables, NewEmployeeIsActiveWithDeviceFlagsOff)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("Empleados"));
    d.open();
    d.append();
    // The device flags and INACTIVO must start as stored zeros, not null, so each is checked for
    // both.
    for (const char *f : {"OCULTARINFOREC", "BLOQUEARRESTELEM", "INACTIVO"}) {
        EXPECT_FALSE(d.isNull(QString::fromLatin1(f))) << f;
        EXPECT_EQ(d.field(QString::fromLatin1(f)).asInt(), 0) << f;
    }
    d.cancel();
}

TEST(ServiceTables, NewBreakdownIsActiveWithZeroCountersAndASecondOneWithTheSameKeyIsRefused)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("Averias"));
    d.open();
    d.append();
    EXPECT_EQ(d.field(QStringLiteral("Estado")).asString(), QStringLiteral("ACTIVA"));
    EXPECT_EQ(d.field(QStringLiteral("Salida")).asTime(), QTime(0, 0));
    EXPECT_FALSE(d.isNull(QStringLiteral("Diferencia")));
    EXPECT_EQ(d.field(QStringLiteral("Diferencia")).asMoney(), Money());
    EXPECT_TRUE(d.isNull(QStringLiteral("Tipo")));
    d.cancel();

    // The row fills only what the key needs; the second identical appendRecord must throw because
    // the first was already stored.
    const QVariantMap row{{"Cliente", "00001"}, {"Fecha", QDate(2026, 3, 1)}, {"Hora", QTime(9, 0)}, {"Maquina", "M001"}};
    d.appendRecord(row);
    EXPECT_ANY_THROW(d.appendRecord(row));
}
