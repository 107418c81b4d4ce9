/*
 * Tests the gaming tax preparation that fills TasasComunidad in the session's temporary database,
 * the accrual date it is based on, and the listing printed from it. The fixture seeds two
 * companies, three clients and seven machines whose installation histories each cover one case,
 * and rows() reads the table back as one string per machine. prepareGamingTax returns the number
 * of rows it wrote; the tests check which machines owe and where, that each run replaces the
 * previous rows, and that a run whose delete fails leaves them.
 */
#include <gtest/gtest.h>

#include "invoicing/gaming_tax.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace gaming_tax_test {

struct GamingTaxTest : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        // Company A is the default, which is why rows name RECREATIVOS ALF when the request names
        // no company.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES "
                                         "('A', 'RECREATIVOS ALFA, S.L.', 1), ('B', 'AZAR BETA Y COMPAÑÍA, S.A.', 0)"));
        // The warehouse and the scrapyard are there already.
        execute(env.db(), QStringLiteral("UPDATE Clientes SET Provincia = 'TOLEDO'"));
        // 99997 is the temporary-withdrawal client; a machine left there owes the reduced 100,00
        // and 200,00 instead of 925,00 and 1.850,00.
        const char *clients[][3] = {
            {"00001", "BAR TOLEDO", "TOLEDO"}, {"00002", "BAR CUENCA", "CUENCA"}, {"99997", "BAJA TEMPORAL", "TOLEDO"}};
        for (const auto &c : clients)
            execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Provincia) VALUES (:c, :l, :p)"),
                    {{":c", QString::fromUtf8(c[0])}, {":l", QString::fromUtf8(c[1])}, {":p", QString::fromUtf8(c[2])}});
        // Each machine's installations; the accrual date of the first half of 2024 is 1 January.
        const char *installs[][3] = {
            {"0001", "2023-05-01", "00001"},                                    // normal
            {"0002", "2023-03-01", "00001"}, {"0002", "2023-10-01", "99997"},   // temporary withdrawal
            {"0003", "2023-04-01", "00001"}, {"0003", "2023-11-01", "99998"},   // scrapped
            {"0004", "2023-02-01", "99999"},                                    // in the warehouse
            {"0005", "2023-06-01", "00002"}, {"0005", "2024-01-02", "00001"},   // moved after the accrual
            {"0006", "2024-01-02", "00001"},                                    // not yet installed
            {"0007", "2023-08-01", "00009"},                                    // at a client that does not exist
        };
        for (const auto &i : installs)
            execute(env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES (:m, :f, :c)"),
                    {{":m", QString::fromUtf8(i[0])}, {":f", QString::fromUtf8(i[1])}, {":c", QString::fromUtf8(i[2])}});
        // Codes are padded to four digits, 1 becoming 0001, so they match the machine codes in
        // Instala.
        for (int m = 1; m <= 7; ++m)
            execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Modelo, Serie) VALUES (:c, :m, :s)"),
                    {{":c", QStringLiteral("%1").arg(m, 4, 10, QLatin1Char('0'))},
                     {":m", QStringLiteral("MODELO %1").arg(m)},
                     {":s", QStringLiteral("S-%1").arg(m)}});
    }

    // The default period 2T of 2024 accrues on 1 January 2024.
    GamingTaxRequest request(const QString &periodo = QStringLiteral("2T"))
    {
        GamingTaxRequest r;
        r.periodo = periodo;
        r.ejercicio = 2024;
        return r;
    }

    // "machine client quarterly half-yearly company" per row, in machine order.
    QStringList rows()
    {
        // The table is read from the session's temporary database, not the main one.
        SqlQuery q(env.session().tempDb(),
                   QStringLiteral("SELECT Codigo, Cliente, CuotaTri, CuotaSem, Empresa FROM TasasComunidad ORDER BY Codigo"));
        q.exec();
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(q.value(0).toString(), q.value(1).toString(), Money::fromDb(q.value(2)).toString(),
                            Money::fromDb(q.value(3)).toString(), q.value(4).toString());
        return out;
    }
};

} // namespace

TEST(GamingTax, TheAccrualDateIsTheFirstDayOfTheYearOrOfJuly)
{
    const struct {
        const char *periodo;
        int year;
        std::optional<QDate> date;
    } cases[] = {
        {"1T", 2024, QDate(2024, 1, 1)}, {"2T", 2024, QDate(2024, 1, 1)}, {"1S", 2024, QDate(2024, 1, 1)},
        {"3T", 2024, QDate(2024, 7, 1)}, {"4T", 2024, QDate(2024, 7, 1)}, {"2S", 2025, QDate(2025, 7, 1)},
        {"", 2024, std::nullopt},        {"2T", 0, std::nullopt},         {"5T", 2024, std::nullopt},
    };
    // The first three periods and 1S fall on 1 January, 3T, 4T and 2S on 1 July. An empty period,
    // year 0 or an unknown period such as 5T give no date.
    for (const auto &c : cases)
        EXPECT_EQ(accrualDate(QString::fromLatin1(c.periodo), c.year), c.date) << c.periodo << " " << c.year;
}

TEST_F(GamingTaxTest, EachMachineOwesWhereItsLastInstallationBeforeTheAccrualPutIt)
{
    // The listing prints the company's name in 15 characters.
    const QString alfa = QStringLiteral("RECREATIVOS ALF");
    // For 2T, 0003 is scrapped, 0006 is installed only on 2 January, and 0007's client does not
    // exist, so none of them owe. 0005 owes at BAR CUENCA, where it stood on 1 January. For 4T the
    // accrual is 1 July, so 0005 owes at BAR TOLEDO and 0006 is added.
    const struct {
        const char *name;
        GamingTaxRequest r;
        QStringList rows;
    } cases[] = {
        {"all", request(),
         {"0001 BAR TOLEDO 925,00 1.850,00 " + alfa, "0002 BAJA TEMPORAL 100,00 200,00 " + alfa,
          "0004 ALMACEN 925,00 1.850,00 " + alfa, "0005 BAR CUENCA 925,00 1.850,00 " + alfa}},
        {"second half", request(QStringLiteral("4T")),
         {"0001 BAR TOLEDO 925,00 1.850,00 " + alfa, "0002 BAJA TEMPORAL 100,00 200,00 " + alfa,
          "0004 ALMACEN 925,00 1.850,00 " + alfa, "0005 BAR TOLEDO 925,00 1.850,00 " + alfa,
          "0006 BAR TOLEDO 925,00 1.850,00 " + alfa}},
        {"client", [&] { auto r = request(); r.cliente = QStringLiteral("00001"); return r; }(),
         {"0001 BAR TOLEDO 925,00 1.850,00 " + alfa}},
        {"machine", [&] { auto r = request(); r.maquina = QStringLiteral("0005"); return r; }(),
         {"0005 BAR CUENCA 925,00 1.850,00 " + alfa}},
        // The company names the rows and chooses nothing.
        {"company", [&] { auto r = request(); r.empresa = QStringLiteral("B"); r.cliente = QStringLiteral("00002"); return r; }(),
         {"0005 BAR CUENCA 925,00 1.850,00 AZAR BETA Y COM"}},
        {"normal amount", [&] { auto r = request(); r.trimestreNormal = Money::fromInt(950); r.maquina = QStringLiteral("0001"); return r; }(),
         {"0001 BAR TOLEDO 950,00 1.850,00 " + alfa}},
    };
    for (const auto &c : cases) {
        // The returned count must equal the number of rows left in the table.
        EXPECT_EQ(prepareGamingTax(env.session(), c.r), int(c.rows.size())) << c.name;
        EXPECT_EQ(rows(), c.rows) << c.name;
    }
    // Run again: the table holds this run's rows only.
    EXPECT_EQ(prepareGamingTax(env.session(), request()), 4);
    // A second identical run still leaves four rows, not eight.
    EXPECT_EQ(prepareGamingTax(env.session(), request()), 4);
    EXPECT_EQ(rows().size(), 4);
}

TEST_F(GamingTaxTest, AMissingPeriodIsSaidAndTheTableThatCannotBeEmptiedStopsTheRun)
{
    GamingTaxRequest r = request(QString());
    // A missing period aborts before any row is written and shows the message below.
    EXPECT_THROW(prepareGamingTax(env.session(), r), Abort);
    EXPECT_EQ(env.msg().texts(), QStringList{" Debe especificar el periodo de devengos "});

    EXPECT_EQ(prepareGamingTax(env.session(), request()), 4);
    execute(env.session().tempDb(), QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON TasasComunidad BEGIN "
                                                   "SELECT RAISE(ABORT, 'bloqueada'); END"));
    // The trigger makes emptying the table fail, so the 4T run, which would give five rows, stops
    // with a database error.
    EXPECT_THROW(prepareGamingTax(env.session(), request(QStringLiteral("4T"))), DbError);
    EXPECT_EQ(rows().size(), 4) << "the last good run stays, never doubled";
}

TEST_F(GamingTaxTest, ListingByProvinceMatchesExpectedPages)
{
    GamingTaxRequest r = request();
    r.empresa = QStringLiteral("A");
    // This run names company A and raises the normal quarterly amount to 950.
    r.trimestreNormal = Money::fromInt(950);
    ASSERT_EQ(prepareGamingTax(env.session(), r), 4);
    TFLisTasasComunidad listing(env.session(), r);
    // The rendered dump must match the stored expected listing.
    test::expectMatchesFile(RAVELMON_EXPECTED("gaming_tax_listing.txt"), listing.render()->dump());
}
