#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

#include "parties/client_record.h"
#include "parties/database_utilities.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/server_thread_check.h"
#include "support/session_on_server.h"

using namespace ravelmon;
using namespace ravelmon::parties;

// What asks the server for its list of tables, with every table of the program on the test
// MariaDB server, reached through the relay with limits of a second as the program's own kind of
// connection: the code check of a new client (rows a deleted client left under its code) and
// the full database check. The list was just dropped (a listing made its work table) when the
// server closed the idle connection (its wait_timeout, a restart) or went away.
inline namespace table_list_server_test {

struct AllTablesOnServer : ::testing::Test {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        world.emplace();
    }
    // A listing's work table: the program's own CREATE drops the list it kept.
    void makeWorkTable()
    {
        execute(world->db(), QStringLiteral("CREATE TEMPORARY TABLE MesesTrabajo (Mes INT)"));
    }
    static void nextAction() { QCoreApplication::processEvents(); }

    std::optional<test::SessionOnServer> world;
};

} // namespace table_list_server_test

// A new client may not take the code of a deleted one whose collections are left: found after
// the server closed the connection, and, with the server gone, the save is refused with the
// loss instead of finding nothing left.
TEST_F(AllTablesOnServer, ACodeWithRowsLeftIsFoundWhateverBecameOfTheConnection)
{
    execute(world->main->server->db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina) VALUES ('2026-12-01', '00009', 'M001')"));
    Dataset clientes(world->db(), QStringLiteral("Clientes"));
    ClientRecord record(world->env.session(), clientes);
    clientes.open();
    const QStringList left{QStringLiteral("recaudaciones")};
    const auto saveNew = [&] {
        world->env.msg().clear();
        clientes.append();
        clientes.setValue(QStringLiteral("Codigo"), QStringLiteral("00009"));
        clientes.setValue(QStringLiteral("Local"), QStringLiteral("BAR NUEVO"));
        try {
            clientes.post();
        } catch (const Abort &) {
            clientes.cancel();
        } catch (const UserError &e) {
            world->env.msg().warning(e.message());   // as the window's handler shows it
            clientes.cancel();
        }
        return scalar(world->main->server->db(), QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = '00009'")).toInt();
    };

    makeWorkTable();
    world->serverClosesIdleConnection();
    EXPECT_EQ(rowsLeftUnderClientCode(world->db(), QStringLiteral("00009")), left);
    EXPECT_EQ(saveNew(), 0);
    EXPECT_TRUE(world->env.msg().last().contains(QStringLiteral("perteneció a un cliente borrado"))) << world->env.msg().last().toStdString();

    // Gone: the list cannot be read, and the check says so rather than finding nothing.
    makeWorkTable();
    world->main->relay->cut();
    EXPECT_THROW(rowsLeftUnderClientCode(world->db(), QStringLiteral("00009")), ServerUnreachable);
    world->main->relay->resume();
    nextAction();
    EXPECT_EQ(rowsLeftUnderClientCode(world->db(), QStringLiteral("00009")), left);
    EXPECT_EQ(saveNew(), 0);
    EXPECT_TRUE(world->env.msg().last().contains(QStringLiteral("perteneció a un cliente borrado"))) << world->env.msg().last().toStdString();
}

// The full check on a server checks every table after the server closed the connection, and a
// server gone, before or during the check, is told as a check not made: never "no problem", nor
// a problem for each table. Each happens while the check's question is on the screen, after the
// user's rights were read.
TEST_F(AllTablesOnServer, TheDatabaseCheckChecksEveryTableOrSaysItCouldNot)
{
    // The check needs the level of the passwords page: the top level, without a row for it.
    world->env.addUser(QStringLiteral("Ana"), 9);
    world->env.login(QStringLiteral("Ana"));
    DatabaseUtilities utilities(world->env.session());
    const int tables = int(world->main->schema.tables().size());
    const auto whileAsked = [&](const std::function<void()> &happen) {
        world->env.msg().onShow = [happen](const ScriptedMessageBox::Shown &shown) {
            if (shown.text == DatabaseUtilities::AskCheck)
                happen();
        };
    };
    const auto checked = [&] {
        test::ServerStatementLog log;
        EXPECT_EQ(utilities.check().summary, DatabaseUtilities::Sound);
        world->env.msg().onShow = nullptr;
        return log.containing("CHECK TABLE");
    };
    const auto refused = [&] {
        QString told = QStringLiteral("not refused");
        try {
            told += QStringLiteral(": ") + utilities.check().summary;
        } catch (const ServerUnreachable &e) {
            told = e.message();
        }
        world->env.msg().onShow = nullptr;
        world->main->relay->resume();
        nextAction();
        return told;
    };
    const QString notChecked = QStringLiteral("No se ha podido comprobar la base de datos. ");

    makeWorkTable();
    whileAsked([&] { world->serverClosesIdleConnection(); });
    EXPECT_EQ(checked(), tables);

    makeWorkTable();
    whileAsked([&] { world->main->relay->cut(); });
    QString told = refused();
    EXPECT_TRUE(told.startsWith(notChecked)) << told.toStdString();
    EXPECT_EQ(checked(), tables);

    // The list kept, the server gone at the first table's check.
    whileAsked([&] { world->main->relay->cut(); });
    told = refused();
    EXPECT_TRUE(told.startsWith(notChecked)) << told.toStdString();
    EXPECT_EQ(checked(), tables);
}
