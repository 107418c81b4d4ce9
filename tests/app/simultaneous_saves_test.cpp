#include <gtest/gtest.h>
#include <map>
#include <optional>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/qt_print.h"
#include "support/saves/after_save_drivers.h"
#include "support/shared_database.h"
#include "support/stored_rows.h"
#include "support/test_env.h"
#include "support/workstation.h"

using namespace ravelmon;

// Every table whose saves run rules of their own (balances walked, mirrors, history rows), as
// the schema names them, on a database two workstations share: both store records through the
// window's own save at the same time, and each builds on what the other stored.
inline namespace simultaneous_saves_test {

struct SharedCase {
    QString table;
    test::SharedDatabase::Kind kind;
};

std::vector<SharedCase> sharedCases()
{
    Schema schema;
    declareAllTables(schema);
    std::vector<SharedCase> out;
    for (const auto &t : schema.tables())
        if (t->hasAfterSaveRules())
            for (auto kind : {test::SharedDatabase::Kind::SqliteFile, test::SharedDatabase::Kind::Server})
                out.push_back({t->name(), kind});
    return out;
}

std::string sharedCaseName(const SharedCase &c)
{
    return c.table.toStdString() + (c.kind == test::SharedDatabase::Kind::Server ? "OnServer" : "OnFile");
}

// Records each workstation stores: enough for their saves to meet, a few seconds a table.
constexpr int kEach = 40;

struct OnSharedDatabase : ::testing::TestWithParam<SharedCase> {
    void SetUp() override
    {
        if (GetParam().kind == test::SharedDatabase::Kind::Server && !test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        declareAllTables(schema);
        shared.emplace(GetParam().kind, schema);
        drivers = test::afterSaveDrivers();
        const auto it = drivers.find(GetParam().table);
        ASSERT_NE(it, drivers.end()) << "no save of " << GetParam().table.toStdString() << " to try: add one to afterSaveDrivers()";
        driver = &it->second;
        test::seedWorld(shared->db());
        test::addSaver(shared->db());
        if (driver->seed)
            driver->seed(shared->db());
    }

    Schema schema;
    std::optional<test::SharedDatabase> shared;
    std::map<QString, test::SaveDriver> drivers;
    const test::SaveDriver *driver = nullptr;
};

using TwoWorkstationsSaving = OnSharedDatabase;
using SaveMeetingAnotherWorkstation = OnSharedDatabase;

// What the record shows, field by field.
QStringList shown(Dataset &ds)
{
    QStringList out;
    for (int i = 0; i < int(ds.def().columns().size()); ++i)
        out << ds.field(i).name() + QLatin1Char('=') + ds.field(i).displayText();
    return out;
}

} // namespace simultaneous_saves_test

INSTANTIATE_TEST_SUITE_P(Tables, TwoWorkstationsSaving, ::testing::ValuesIn(sharedCases()),
                         [](const auto &info) { return sharedCaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(Tables, SaveMeetingAnotherWorkstation, ::testing::ValuesIn(sharedCases()),
                         [](const auto &info) { return sharedCaseName(info.param); });

TEST_P(TwoWorkstationsSaving, EveryBalanceMirrorAndHistoryBuildsOnTheOtherWorkstation)
{
    if (driver->seedRun)
        driver->seedRun(shared->db());
    const QString each = QString::number(kEach);
    test::Workstation a(shared->config(), {QStringLiteral("save-loop"), GetParam().table, each, QStringLiteral("1")});
    test::Workstation b(shared->config(), {QStringLiteral("save-loop"), GetParam().table, each, QStringLiteral("2")});
    ASSERT_TRUE(a.waitReady()) << a.errors().toStdString();
    ASSERT_TRUE(b.waitReady()) << b.errors().toStdString();
    a.send("go");
    b.send("go");
    const bool aWell = a.finishedWell(), bWell = b.finishedWell();
    EXPECT_TRUE(aWell) << a.errors().toStdString();
    EXPECT_TRUE(bWell) << b.errors().toStdString();
    EXPECT_EQ(driver->faults(shared->db(), kEach), QStringList());
}

// Another workstation holds what the save's rules walk (on a server, the locks the save takes; on
// a file, the file, writing): past the wait the save is told the database is busy, nothing of it
// is stored, and the record stays as typed, to be saved again.
TEST_P(SaveMeetingAnotherWorkstation, IsToldTheDatabaseIsBusyWithNothingStoredAndTheTypingKept)
{
    test::TestEnv env;
    env.session().useMainDatabase(shared->config());
    env.session().openMain();
    test::logInSaver(env.session());
    test::Ruled ruled = driver->prepare(env.session());
    Dataset &ds = *ruled.ds;
    driver->type(ds);
    const DsState typedState = ds.state();
    const QStringList typed = shown(ds);
    const QStringList stored = test::everyRowOf(shared->db(), schema);

    std::unique_ptr<Database> other = shared->connect();
    std::optional<Transaction> holding(std::in_place, *other);
    const QStringList locks = ds.def().saveLocks([&](const QString &column) { return ds.value(column); });
    EXPECT_FALSE(locks.isEmpty());
    for (const QString &lock : locks)
        other->lockUntilEnd(lock);
    env.db().setBusyTimeoutMs(300);
    try {
        ds.post();
        ADD_FAILURE() << "stored while another workstation held it";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("La base de datos está ocupada por otro puesto. Inténtelo de nuevo en unos momentos."));
    }
    holding.reset();
    EXPECT_EQ(ds.state(), typedState);
    EXPECT_EQ(shown(ds), typed);
    EXPECT_EQ(test::everyRowOf(shared->db(), schema), stored);
}
