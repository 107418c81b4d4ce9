#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/qt_print.h"
#include "support/saves/after_save_drivers.h"
#include "support/session_on_server.h"
#include "support/test_env.h"

using namespace ravelmon;

// Every table whose saves run rules of their own in the save's transaction (balances walked,
// history rows, the machine's hopper), as the schema names them: a record saved through its
// real rules on a server whose commit's answer is lost (the save arrived) or whose commit is
// lost (it did not) is stored exactly once, with what its rules write, when saved again once the
// server answers; as a save that met no outage stores it.
inline namespace after_save_rules_settle_test {

enum class Outage { None, AnswerLost, CommitLost };

struct SettleCase {
    QString table;
    Outage outage;
};

// The tables the schema declares with after-save rules, each with each outage.
std::vector<SettleCase> settleCases()
{
    Schema schema;
    declareAllTables(schema);
    std::vector<SettleCase> out;
    for (const auto &t : schema.tables())
        if (t->hasAfterSaveRules())
            for (Outage o : {Outage::None, Outage::AnswerLost, Outage::CommitLost})
                out.push_back({t->name(), o});
    return out;
}

std::string caseName(const SettleCase &c)
{
    const char *outage[] = {"Saved", "AnswerLost", "CommitLost"};
    return c.table.toStdString() + outage[int(c.outage)];
}

struct AfterSaveRulesSettle : ::testing::TestWithParam<SettleCase> {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        onServer.emplace(env);
        env.addUser("ANA", 9);
        env.login("ANA");
        test::seedWorld(onServer->stored());
    }

    test::TestEnv env;
    std::optional<test::MainOnServer> onServer;
    test::Ruled ruled;   // goes first: its rules follow the session
};

} // namespace after_save_rules_settle_test

INSTANTIATE_TEST_SUITE_P(Tables, AfterSaveRulesSettle, ::testing::ValuesIn(settleCases()),
                         [](const auto &info) { return caseName(info.param); });

TEST_P(AfterSaveRulesSettle, ARecordSavedAgainAfterAnUnansweredCommitIsStoredOnce)
{
    const SettleCase &c = GetParam();
    const auto all = test::afterSaveDrivers();
    const auto driver = all.find(c.table);
    ASSERT_NE(driver, all.end()) << "no save of " << c.table.toStdString() << " to try: add one to afterSaveDrivers()";
    if (driver->second.seed)
        driver->second.seed(onServer->stored());
    ruled = driver->second.prepare(env.session());
    Dataset &ds = *ruled.ds;
    EXPECT_TRUE(ds.def().hasAfterSaveRules());
    bool failed = false;
    // After the rules have written: the commit is what meets the outage.
    ds.afterPost.push_back([&](Dataset &) {
        if (failed || c.outage == Outage::None)
            return;
        failed = true;
        c.outage == Outage::AnswerLost ? onServer->relay->dropAnswers() : onServer->relay->cut();
    });
    driver->second.type(ds);
    if (c.outage != Outage::None) {
        EXPECT_THROW(ds.post(), SaveOutcomeUnknown);
        onServer->relay->resume();
        QCoreApplication::processEvents();   // the next action
    }
    try {
        ds.post();
    } catch (const UserError &e) {
        ADD_FAILURE() << "saving again: " << e.message().toStdString();
    }
    EXPECT_EQ(ds.state(), DsState::Browse);
    EXPECT_EQ(columnTexts(onServer->stored(), driver->second.stored), driver->second.expected);
}
