/*
 * Checks the monthly figures the machine chart is drawn from. MachineYear::load gathers one
 * machine's collections of a year by month for the chosen amount, and loadClient does the same for
 * every machine collected at one location. Each month's days give its daily and weekly means.
 * points turns a series into twelve optional values, absoluteMean averages those present, and
 * absoluteMeanSource picks which series that mean is taken from.
 */
#include <gtest/gtest.h>

#include "machines/machine_chart_data.h"
#include "platform/database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// dias goes in as a QVariant so a collection can carry no days at all.
void collection(test::TestEnv &env, const char *fecha, const char *local, const char *maq, double bruto, double empresa,
                double tasas, QVariant dias)
{
    execute(env.db(),
            QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurEmpresa, EurTasas, DiasMedias) "
                           "VALUES (:f, :l, :m, :b, :e, :t, :d)"),
            {{":f", fecha}, {":l", local}, {":m", maq}, {":b", bruto}, {":e", empresa}, {":t", tasas}, {":d", dias}});
}

// A year of machine 0001 with a few awkward months, and noise of another year and machine.
void fixture(test::TestEnv &env)
{
    collection(env, "2026-01-10", "00001", "0001", 100, 40, 10, 10);
    collection(env, "2026-01-24", "00002", "0001", 60, 20, 5, 4.5);    // days 4.5 -> 4 (halves to even)
    collection(env, "2026-02-14", "00001", "0001", 70, 30, 5, QVariant()); // no days at all
    collection(env, "2026-03-07", "00001", "0001", -20, -10, 0, 7);    // a negative month has no point
    collection(env, "2026-04-04", "00001", "0001", 35, 15, 0, 0);      // an amount and no days
    collection(env, "2025-01-10", "00001", "0001", 999, 999, 999, 10);
    collection(env, "2026-01-10", "00001", "0002", 999, 999, 999, 10);
}

} // namespace

TEST(MachineChart, MonthlyFiguresForEachAmount)
{
    test::TestEnv env;
    fixture(env);
    // January adds both of 0001's collections: 100 + 60 gross and 10 + 4 days, with the other year
    // and machine 0002 left out. Neta comes out as EurEmpresa plus EurTasas, 40 + 10 + 20 + 5 =
    // 75, and Empresa as EurEmpresa alone, 40 + 20 = 60. March's negative amount and May's lack of
    // rows both give no value.
    struct Case {
        ChartAmount amount;
        double jan, feb, apr;
    } cases[] = {
        {ChartAmount::Bruta, 160, 70, 35},
        {ChartAmount::Neta, 75, 35, 15},
        {ChartAmount::Empresa, 60, 30, 15},
    };
    for (const auto &c : cases) {
        const MachineYear y = MachineYear::load(env.db(), "0001", 2026, c.amount);
        EXPECT_EQ(y.collection(1), c.jan);
        EXPECT_EQ(y.collection(2), c.feb);
        EXPECT_EQ(y.collection(3), std::nullopt);
        EXPECT_EQ(y.collection(4), c.apr);
        EXPECT_EQ(y.collection(5), std::nullopt);
        EXPECT_EQ(y.month(1).days, 14);
    }
}

TEST(MachineChart, MeansNeedDaysAndAPositiveAmount)
{
    test::TestEnv env;
    fixture(env);
    const MachineYear y = MachineYear::load(env.db(), "0001", 2026, ChartAmount::Bruta);
    // January's daily mean is 160 gross over 14 days, and the weekly mean is seven times that.
    EXPECT_EQ(y.dailyMean(1), 160.0 / 14);
    EXPECT_EQ(y.weeklyMean(1), 160.0 / 14 * 7);
    // February's collections lack days, March is negative, April has no days.
    for (int m : {2, 3, 4, 12}) {
        EXPECT_EQ(y.dailyMean(m), std::nullopt) << m;
        EXPECT_EQ(y.weeklyMean(m), std::nullopt) << m;
    }
    // There are twelve points, one per month. absoluteMean skips the empty ones, so January,
    // February and April give (160 + 70 + 35) / 3, and the daily-mean series has January alone.
    const auto points = y.points(ChartSeries::Recaudaciones);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(absoluteMean(points), (160.0 + 70 + 35) / 3);
    EXPECT_EQ(absoluteMean(y.points(ChartSeries::MediaDiaria)), 160.0 / 14);
    EXPECT_EQ(absoluteMean({}), std::nullopt);
    EXPECT_EQ(MachineYear::monthLabels().size(), 12);
    // Labels index from zero, so index 7 is the eighth month.
    EXPECT_EQ(MachineYear::monthLabels().at(7), QStringLiteral("Ago"));
}

TEST(MachineChart, AbsoluteMeanFollowsTheLastCheckedBarSeries)
{
    struct Case {
        bool rec, sem, dia;
        std::optional<ChartSeries> source;
    } cases[] = {
        {false, false, false, std::nullopt},
        {true, false, false, ChartSeries::Recaudaciones},
        {false, false, true, ChartSeries::MediaDiaria},
        {true, true, false, ChartSeries::Recaudaciones},
        {true, false, true, ChartSeries::Recaudaciones},   // the monthly amounts, not the daily means
        {true, true, true, ChartSeries::Recaudaciones},
        {false, true, true, ChartSeries::MediaSemanal},
    };
    // In the listed cases Recaudaciones wins whenever it is checked, then MediaSemanal, then
    // MediaDiaria, and nothing checked gives no source.
    for (const auto &c : cases)
        EXPECT_EQ(absoluteMeanSource(c.rec, c.sem, c.dia), c.source) << c.rec << c.sem << c.dia;
}

// A client's year takes every machine collected there, and its means are per day of
// collection, not multiplied by the machines as a model's are.
TEST(MachineChart, AClientsYearAddsEveryMachineCollectedThere)
{
    test::TestEnv env;
    fixture(env);
    struct Case {
        ChartAmount amount;
        double jan, feb;
    } cases[] = {{ChartAmount::Bruta, 100 + 999, 70}, {ChartAmount::Neta, 50 + 1998, 35}, {ChartAmount::Empresa, 40 + 999, 30}};
    // At 00001, January holds 0001's collection and 0002's, 100 + 999 gross over 10 + 10 days, so
    // the daily mean divides by 20. 0001's collection at 00002 is left out.
    for (const auto &c : cases) {
        const MachineYear y = MachineYear::loadClient(env.db(), "00001", 2026, c.amount);
        EXPECT_EQ(y.collection(1), c.jan);
        EXPECT_EQ(y.dailyMean(1), c.jan / 20);
        EXPECT_EQ(y.collection(2), c.feb);
    }
    // A location with no collections gives twelve empty points in every series and no mean.
    const MachineYear none = MachineYear::loadClient(env.db(), "00003", 2026, ChartAmount::Bruta);
    for (ChartSeries s : {ChartSeries::Recaudaciones, ChartSeries::MediaSemanal, ChartSeries::MediaDiaria})
        EXPECT_EQ(none.points(s), std::vector<std::optional<double>>(12)) << int(s);
    EXPECT_EQ(absoluteMean(none.points(ChartSeries::Recaudaciones)), std::nullopt);
}
