#include <QPushButton>
#include <gtest/gtest.h>

#include "collections/coin_counters.h"
#include "collections/collection_world.h"
#include "collections/ui/coin_counters_window.h"
#include "platform/database.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

TEST(CoinCountersWindow, ShowsTheCollectionsCountersOrSaysThereAreNone)
{
    test::TestEnv env;
    test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}}});
    const QDate fecha(2026, 12, 10);
    QStringList shown;
    ModalRunnerOverride runner([&](QDialog &d) {
        auto *w = qobject_cast<TFDesgloseContadores *>(&d);
        if (w)
            shown << w->shownValue(QStringLiteral("ContEnt050")) << w->shownValue(QStringLiteral("ContSal50"))
                  << w->shownValue(QStringLiteral("ContEnt20"));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TFDesgloseContadores::openFor(env.session(), test::WorldMachine, fecha, nullptr));
    EXPECT_EQ(env.msg().texts(), QStringList{CollectionCoinCounters::NoCounters});
    EXPECT_TRUE(shown.isEmpty());

    execute(env.db(), QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt050, ContSal50) "
                                     "VALUES (:f, :m, '00001', 31, 7)"),
            {{QStringLiteral(":f"), fecha}, {QStringLiteral(":m"), test::WorldMachine}});
    EXPECT_TRUE(TFDesgloseContadores::openFor(env.session(), test::WorldMachine, fecha, nullptr));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("31"), QStringLiteral("7"), QString()}));
}

} // namespace
