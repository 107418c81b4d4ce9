/*
 * Checks what the schema gives the client and ledger tables: the two reserved clients the seeding
 * adds, the defaults a new client row starts with, and the order the iCliente index gives ledger
 * rows of one day. Each test works on its own TestEnv.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "support/test_env.h"

using namespace ravelmon;

TEST(PartiesTables, ReservedClientsExistOnceEvenAfterASecondOpening)
{
    test::TestEnv env;
    // The schema is opened a second time on purpose. Counting each reserved code and Local pair
    // then shows that the second seeding added no duplicate.
    env.db().ensureSchema();   // seeds run on every opening
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = :c AND Local = :l");
    EXPECT_EQ(scalar(env.db(), sql, {{":c", "99999"}, {":l", "ALMACEN"}}).toInt(), 1);
    EXPECT_EQ(scalar(env.db(), sql, {{":c", "99998"}, {":l", "DESGUACE"}}).toInt(), 1);
    // Two rows in all: the reserved clients are the only rows the seeding writes.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Clientes")).toInt(), 2);
}

TEST(PartiesTables, NewClientStartsWithSeriesAAndNoFaultsBilled)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("Clientes"));
    d.open();
    d.append();
    EXPECT_EQ(d.field(QStringLiteral("Digito")).asString(), QStringLiteral("A"));
    EXPECT_EQ(d.field(QStringLiteral("FactuFallos")).asString(), QStringLiteral("N"));
    EXPECT_EQ(d.value(QStringLiteral("Factura")).toInt(), 0);
    // Latitud defaults to a stored 0.0, while Margen stays null.
    EXPECT_FALSE(d.isNull(QStringLiteral("Latitud")));
    EXPECT_EQ(d.field(QStringLiteral("Latitud")).asFloat(), 0.0);
    EXPECT_TRUE(d.isNull(QStringLiteral("Margen")));   // empty means "none", not 0
    d.cancel();
}

TEST(PartiesTables, LedgerRowsOfOneDayKeepTheirWritingOrder)
{
    test::TestEnv env;
    // The same check runs over all five ledger tables, each read through its iCliente index.
    for (const char *t : {"Prestamos", "PrestamosRec", "PrestamosPer", "Vales", "ValesCarga"}) {
        Dataset d(env.db(), QString::fromLatin1(t));
        d.setIndexName(QStringLiteral("iCliente"));
        d.open();
        for (const char *c : {"SEGUNDO", "PRIMERO", "TERCERO"}) {
            const QString text = QString::fromLatin1(c);
            // PRIMERO is written second but dated a day earlier, so the date goes before writing
            // order. SEGUNDO and TERCERO share a day and must keep the order they were appended.
            const QDate day = text == QLatin1String("PRIMERO") ? QDate(2026, 1, 1) : QDate(2026, 1, 2);
            d.appendRecord({{"Cliente", "00001"}, {"Fecha", day}, {"Concepto", text}});
        }
        QStringList seen;
        for (d.first(); !d.eof(); d.next())
            seen << d.field(QStringLiteral("Concepto")).asString();
        // Streaming the table name makes a failure say which table broke the order.
        EXPECT_EQ(seen, (QStringList{"PRIMERO", "SEGUNDO", "TERCERO"})) << t;
    }
}
