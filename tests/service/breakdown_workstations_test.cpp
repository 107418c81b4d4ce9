#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "platform/database.h"
#include "support/qt_print.h"
#include "support/shared_database.h"
#include "support/workstation.h"

using namespace ravelmon;

// Two workstations on a server saving the same breakdown: the second is saved while the first's
// save is written and not yet committed. The server's unique index takes an empty part of the
// key as different from every other, so only the save's own look for the key can refuse the
// second; it does, once the first is stored, as the index refuses a key whose parts are filled.
inline namespace breakdown_workstations_test {

struct SameBreakdown {
    const char *name;
    QString hora;   // empty: the breakdown's hour left empty
    QString maquina;
};

struct TwoWorkstationsSavingOneBreakdown : ::testing::TestWithParam<SameBreakdown> {};

} // namespace breakdown_workstations_test

INSTANTIATE_TEST_SUITE_P(Keys, TwoWorkstationsSavingOneBreakdown,
                         ::testing::Values(SameBreakdown{"HourAndMachineEmpty", QString(), QString()},
                                           SameBreakdown{"Filled", QStringLiteral("10:00:00"), QStringLiteral("M001")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(TwoWorkstationsSavingOneBreakdown, IsStoredOnceAndTheSecondIsToldTheKeyIsRepeated)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    declareAllTables(schema);
    test::SharedDatabase shared(test::SharedDatabase::Kind::Server, schema);
    const QStringList breakdown{QStringLiteral("save-breakdown"), QStringLiteral("00001"), QStringLiteral("2026-12-01"), GetParam().hora,
                                GetParam().maquina};
    test::Workstation a(shared.config(), breakdown + QStringList{QStringLiteral("hold")});
    ASSERT_TRUE(a.waitReady()) << a.errors().toStdString();
    ASSERT_EQ(a.nextLine(), QStringLiteral("escrita")) << a.errors().toStdString();
    test::Workstation b(shared.config(), breakdown);
    ASSERT_TRUE(b.waitReady()) << b.errors().toStdString();
    // B's save either ends at once, nothing holding it back, or waits for what A holds.
    while (!b.ended(10) && !shared.someoneWaits()) {
    }
    a.send("commit");
    EXPECT_EQ(a.nextLine(), QStringLiteral("guardada")) << a.errors().toStdString();
    EXPECT_EQ(b.nextLine(), QStringLiteral("Clave duplicada en Averias")) << b.errors().toStdString();
    EXPECT_EQ(scalar(shared.db(), QStringLiteral("SELECT COUNT(*) FROM Averias")).toInt(), 1);
}
