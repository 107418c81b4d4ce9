/*
 * Checks that rebuilding each telemetry work table in the session's temporary database leaves it
 * existing and empty: the loop rebuilds a table, adds one row, rebuilds it again and expects a
 * count of 0, so a rebuild that kept old rows fails for that table by name.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "support/test_env.h"
#include "telemetry/telemetry_work_tables.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

TEST(TelemetryWorkTables, RebuildLeavesEachTableEmptyInTheListingsDatabase)
{
    test::TestEnv env;
    Database &temp = env.session().tempDb();
    for (WorkTable t : {WorkTable::Telemetria, WorkTable::TelemetriaDia, WorkTable::TelemetriaSemMaq, WorkTable::TelemetriaSemHora,
                        WorkTable::TempControlHoras, WorkTable::MinutosJuego}) {
        const QString name = workTableName(t);
        rebuildWorkTable(env.session(), t);
        ASSERT_TRUE(temp.tableExists(name)) << name.toStdString();
        SqlQuery(temp, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(name)).exec();
        rebuildWorkTable(env.session(), t);
        SqlQuery q(temp, QStringLiteral("SELECT COUNT(*) FROM %1").arg(name));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << name.toStdString();
    }
}

} // namespace
