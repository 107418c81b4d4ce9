#include <gtest/gtest.h>
#include <memory>

#include "platform/database.h"
#include "platform/errors.h"
#include "support/shared_database.h"

using namespace ravelmon;
using test::SharedDatabase;

// A ledger's writer holds the ledger's name on the server until its transaction ends. The
// server's names are seen by all its databases: another database of the same server (another
// company's, a copy for trials) never waits for them, the same database does.
TEST(ServerLocks, AHeldNameKeepsWorkstationsOfItsOwnDatabaseWaitingAndNoOther)
{
    if (!SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    SharedDatabase one(SharedDatabase::Kind::Server, schema), other(SharedDatabase::Kind::Server, schema);
    const QString names[] = {QStringLiteral("ravelmon:Hopper:M001"),
                             QStringLiteral("ravelmon:CargasMaq:") + QString(60, QLatin1Char('M'))};
    Transaction holding(one.db());
    for (const QString &name : names)
        one.db().lockUntilEnd(name);
    for (const QString &name : names) {
        Transaction elsewhere(other.db());
        EXPECT_NO_THROW(other.db().lockUntilEnd(name)) << name.toStdString();
    }
    auto sameDatabase = one.connect();
    Transaction waiting(*sameDatabase);
    try {
        sameDatabase->lockUntilEnd(names[1]);
        ADD_FAILURE() << "the held name was taken again";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ocupada por otro puesto"))) << e.message().toStdString();
    }
}
