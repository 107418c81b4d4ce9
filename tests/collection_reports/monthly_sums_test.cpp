#include <gtest/gtest.h>

#include "collection_reports/monthly_sums.h"
#include "platform/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace monthly_sums_test {

// Client 00001 (machines 0001 and 0002) and 00002 (0003, and 0001 after it moved there).
struct MonthlySumsTest : ::testing::Test {
    test::TestEnv env;
    MonthlySums meses{env.db()};

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', 'BAR BETA')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Modelo) VALUES ('0001', 'CIRSA'), ('0002', 'FRANCO'), ('0003', 'GIGA')"));
        struct Row { const char *fecha, *local, *maquina; double bruto, empresa, tasas, dias; };
        const Row rows[] = {
            {"2026-02-03", "00001", "0001", 100, 40, 10, 7},
            {"2026-02-17", "00001", "0001", 50, 20, 5, 14},
            {"2026-01-10", "00001", "0002", 50, 20, 5, 7},
            {"2026-03-05", "00002", "0003", 300, 120, 30, 10},
            {"2026-04-05", "00002", "0001", 80, 30, 10, 0},
        };
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurEmpresa, EurTasas, DiasMedias) "
                                             "VALUES (:f, :l, :m, :b, :e, :t, :d)"),
                    {{":f", r.fecha}, {":l", r.local}, {":m", r.maquina}, {":b", r.bruto}, {":e", r.empresa}, {":t", r.tasas},
                     {":d", r.dias}});
    }

    // "client machine rank: the months that hold something".
    QStringList shown() const
    {
        QStringList out;
        for (const MonthlySums::Row &r : meses.rows()) {
            QString line = QStringLiteral("%1 %2 %3 %4:").arg(r.codLocal, r.maquina, r.local).arg(r.ranking);
            for (int m = 0; m < 12; ++m)
                if (!r.months[m].isZero())
                    line += QStringLiteral(" %1=%2").arg(m + 1).arg(r.months[m].toString());
            out << line;
        }
        return out;
    }
};

} // namespace

TEST_F(MonthlySumsTest, OneCellPerClientMachineAndMonth)
{
    meses.fillSums(SqlCondition(), MonthlySums::Amount::Bruta);
    // Two collections of 0001 in February add up; 0001 at its second client is a row of its own.
    EXPECT_EQ(shown(), (QStringList{"00001 0002 BAR ALFA 1: 1=50,00", "00001 0001 BAR ALFA 2: 2=150,00",
                                    "00002 0003 BAR BETA 3: 3=300,00", "00002 0001 BAR BETA 4: 4=80,00"}));
    // Filled again with another amount and a filter: nothing of the first fill is left.
    SqlCondition c;
    c.add(QStringLiteral("Rec.CodLocal = ?"), {QStringLiteral("00001")});
    meses.fillSums(c, MonthlySums::Amount::Neta);
    EXPECT_EQ(shown(), (QStringList{"00001 0002 BAR ALFA 1: 1=25,00", "00001 0001 BAR ALFA 2: 2=75,00"}));
}

TEST_F(MonthlySumsTest, RankingsByClientShareTheClientsRank)
{
    meses.fillSums(SqlCondition(), MonthlySums::Amount::Bruta);
    struct Case { MonthlySums::Order order; QStringList rows; } cases[] = {
        // 00002 sums 380, 00001 sums 200.
        {MonthlySums::Order::CliImporte, {"00002 0001 BAR BETA 1: 4=80,00", "00002 0003 BAR BETA 1: 3=300,00",
                                          "00001 0001 BAR ALFA 2: 2=150,00", "00001 0002 BAR ALFA 2: 1=50,00"}},
        {MonthlySums::Order::CliCodigo, {"00001 0001 BAR ALFA 1: 2=150,00", "00001 0002 BAR ALFA 1: 1=50,00",
                                         "00002 0001 BAR BETA 2: 4=80,00", "00002 0003 BAR BETA 2: 3=300,00"}},
        {MonthlySums::Order::MaqImporte, {"00002 0003 BAR BETA 1: 3=300,00", "00001 0001 BAR ALFA 2: 2=150,00",
                                          "00002 0001 BAR BETA 3: 4=80,00", "00001 0002 BAR ALFA 4: 1=50,00"}},
    };
    for (const Case &c : cases) {
        meses.rank(c.order);
        EXPECT_EQ(shown(), c.rows) << int(c.order);
    }
}

// A month's daily average is its amount over its days; a month without days keeps its sum.
TEST_F(MonthlySumsTest, DailyAveragesPerMonth)
{
    meses.fillDailyAverages(SqlCondition(), MonthlySums::Amount::Bruta);
    EXPECT_EQ(shown(), (QStringList{"00001 0002 BAR ALFA 1: 1=7,14", "00001 0001 BAR ALFA 2: 2=7,14",
                                    "00002 0003 BAR BETA 3: 3=30,00", "00002 0001 BAR BETA 4: 4=80,00"}));
    meses.fillDailyAverages(SqlCondition(), MonthlySums::Amount::Tasas);
    EXPECT_EQ(shown().at(1), QStringLiteral("00001 0001 BAR ALFA 2: 2=0,71"));
}

TEST_F(MonthlySumsTest, FiveYearClientsOnceEachInTheYearsOrder)
{
    meses.fillClients({{"00002"}, {"00001", "00002"}, {}, {"00003"}});
    EXPECT_EQ(shown(), (QStringList{"00002  BAR BETA 1:", "00001   2:", "00003   3:"}));
}

// Each connection has its own table: another workstation's fill never shows here.
TEST_F(MonthlySumsTest, TheTableBelongsToTheConnection)
{
    meses.fillSums(SqlCondition(), MonthlySums::Amount::Bruta);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'Meses'")).toInt(), 1);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Meses'")).toInt(), 0);
}
