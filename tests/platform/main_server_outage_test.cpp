#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "support/shared_database.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;

// The main database on a server that is stopped (it stops answering; it may answer again and
// go on with what it had received) or killed (every connection cut) at each stage of the work.
// The connection answers on a thread of its own, as the program's does; a loopback relay in
// front of the test server plays the outage, and the connection's limits are one second.
inline namespace main_server_outage_test {

enum class Failure { Stall, Kill };
enum class Stage { Open, Reconnect, Idle, Statement, Transaction, Commit };

struct OutageCase {
    const char *name;
    Stage stage;
    Failure failure;
    const char *told;   // in the message the failure ends in
};

// A one-table database of its own on the test server, and the program's kind of connection to
// it through the relay.
struct NotesOnServer {
    NotesOnServer()
    {
        schema.table(QStringLiteral("Notas")).integer(QStringLiteral("Id")).text(QStringLiteral("Texto"), 20)
            .key({QStringLiteral("Id")});
        shared.emplace(test::SharedDatabase::Kind::Server, schema);
        relay.emplace(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        DbConfig c = shared->config();
        c.host = QStringLiteral("127.0.0.1");
        c.port = relay->port();
        c.options = serverLimitOptions(1, 1);
        db = std::make_unique<Database>(QStringLiteral("Ravelmon"), c, &schema);
        db->answerOnOwnThread();
    }
    // What the table holds, as another workstation reads it.
    int stored() { return scalar(shared->db(), QStringLiteral("SELECT count(*) FROM Notas")).toInt(); }

    Schema schema;
    std::optional<test::SharedDatabase> shared;
    std::optional<test::SilentRelay> relay;
    std::unique_ptr<Database> db;   // goes first
};

struct MainServerOutage : ::testing::TestWithParam<OutageCase> {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        world.emplace();
        db = world->db.get();
        relay = &*world->relay;
        db->onWaiting.push_back([this](bool on) { waits << (on ? QStringLiteral("espera") : QStringLiteral("fin")); });
    }
    void fail(Failure f)
    {
        if (f == Failure::Stall)
            relay->silence();
        else
            relay->cut();
    }
    void insert(int id)
    {
        execute(*db, QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (:i, :t)"),
                {{QStringLiteral(":i"), id}, {QStringLiteral(":t"), QStringLiteral("nota %1").arg(id)}});
    }
    // The user's next action comes from the event loop: a lost connection is made again then,
    // not by the statements of the action that lost it.
    static void nextAction() { QCoreApplication::processEvents(); }
    int stored() { return world->stored(); }

    std::optional<NotesOnServer> world;
    Database *db = nullptr;
    test::SilentRelay *relay = nullptr;
    QStringList waits;
};

const OutageCase outageCases[] = {
    {"OpenStalled", Stage::Open, Failure::Stall, "No se pudo abrir la base de datos Ravelmon"},
    {"OpenKilled", Stage::Open, Failure::Kill, "No se pudo abrir la base de datos Ravelmon"},
    {"ReconnectStalled", Stage::Reconnect, Failure::Stall, "No se puede conectar con el servidor de base de datos (servidor 127.0.0.1:"},
    {"ReconnectKilled", Stage::Reconnect, Failure::Kill, "No se puede conectar con el servidor de base de datos (servidor 127.0.0.1:"},
    // A read that finds its connection cut tries a new one at once, which the killed server refuses.
    {"IdleStalled", Stage::Idle, Failure::Stall, "no ha respondido a tiempo, o se ha cortado la conexión con él.\n\nEl programa volverá a conectar"},
    {"IdleKilled", Stage::Idle, Failure::Kill, "No se puede conectar con el servidor de base de datos"},
    {"StatementStalled", Stage::Statement, Failure::Stall, "El programa volverá a conectar con el servidor en la próxima acción."},
    {"StatementKilled", Stage::Statement, Failure::Kill, "El programa volverá a conectar con el servidor en la próxima acción."},
    {"TransactionStalled", Stage::Transaction, Failure::Stall, "La operación en curso no se ha guardado: no se ha escrito nada de ella."},
    {"TransactionKilled", Stage::Transaction, Failure::Kill, "La operación en curso no se ha guardado: no se ha escrito nada de ella."},
    {"CommitStalled", Stage::Commit, Failure::Stall, "No se sabe si el servidor llegó a guardarlos"},
    {"CommitKilled", Stage::Commit, Failure::Kill, "No se sabe si el servidor llegó a guardarlos"},
};

} // namespace main_server_outage_test

INSTANTIATE_TEST_SUITE_P(Stages, MainServerOutage, ::testing::ValuesIn(outageCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each stage ends in one clear message, leaves nothing half-written, and the next action after
// the server returns works on a new connection without a restart.
TEST_P(MainServerOutage, EndsInOneMessageAndTheNextActionWorksOnceTheServerAnswers)
{
    const OutageCase &c = GetParam();
    if (c.stage != Stage::Open) {
        db->open();
        insert(10);
    }
    std::optional<QString> told;
    const auto tell = [&told](const std::function<void()> &action) {
        try {
            action();
        } catch (const ServerUnreachable &e) {
            told = e.message();
        }
    };
    switch (c.stage) {
    case Stage::Open:
        fail(c.failure);
        tell([&] { db->open(); });
        break;
    case Stage::Reconnect:
        relay->cut();
        tell([&] { insert(1); });   // the loss itself, told
        relay->resume();
        fail(c.failure);
        told.reset();
        nextAction();
        tell([&] { insert(1); });
        break;
    case Stage::Idle:
        fail(c.failure);
        tell([&] { scalar(*db, QStringLiteral("SELECT count(*) FROM Notas")); });
        break;
    case Stage::Statement: {
        // Prepared already: the failure meets the statement itself on its way.
        const QString change = QStringLiteral("UPDATE Notas SET Texto = 'cambiada' WHERE Id = 10");
        execute(*db, change);
        fail(c.failure);
        tell([&] { execute(*db, change); });
        break;
    }
    case Stage::Transaction:
        tell([&] {
            Transaction tx(*db);
            insert(1);
            fail(c.failure);
            insert(2);
            tx.commit();
        });
        break;
    case Stage::Commit:
        tell([&] {
            Transaction tx(*db);
            insert(1);
            insert(2);
            fail(c.failure);
            tx.commit();
        });
        break;
    }
    ASSERT_TRUE(told.has_value()) << "the outage was not told";
    EXPECT_TRUE(told->contains(QString::fromUtf8(c.told))) << told->toStdString();
    // Each sentence once: the driver's reason never repeats the message's own words.
    EXPECT_LE(told->count(QStringLiteral("No se puede conectar")), 1) << told->toStdString();
    // A stopped server keeps the program waiting, and it says so until the wait ends.
    if (c.failure == Failure::Stall) {
        EXPECT_EQ(waits, (QStringList{QStringLiteral("espera"), QStringLiteral("fin")}));
    }
    EXPECT_EQ(db->transactionDepth(), 0);
    // Whatever else the same action asks fails at once with the loss, without waiting again.
    if (c.stage != Stage::Open) {
        const QStringList waited = waits;
        EXPECT_THROW(scalar(*db, QStringLiteral("SELECT count(*) FROM Notas")), ServerUnreachable);
        EXPECT_EQ(waits, waited);
    }

    relay->resume();
    nextAction();
    // The next action: a transaction that stores what the lost one would have, on the same
    // keys. It goes through only once the lost transaction was undone on the server (a stalled
    // server finds the connection ended when it goes on), and a half-stored one would refuse it.
    if (c.stage == Stage::Transaction) {
        Transaction tx(*db);
        insert(1);
        insert(2);
        tx.commit();
        EXPECT_EQ(stored(), 3);
    } else if (c.stage == Stage::Commit) {
        // The commit went out before the outage: whole or not at all, never half.
        const int after = scalar(*db, QStringLiteral("SELECT count(*) FROM Notas WHERE Id IN (1, 2)")).toInt();
        EXPECT_TRUE(after == 0 || after == 2) << after;
        if (c.failure == Failure::Kill) {
            EXPECT_EQ(after, 0);
        }
    } else {
        if (c.stage == Stage::Open)
            db->open();
        insert(3);
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Texto FROM Notas WHERE Id = 3")).toString(), QStringLiteral("nota 3"));
    }
    EXPECT_FALSE(db->connectionLost());
}

// A database server restarted while the program stood idle: the next read, or the next save
// that begins a transaction, finds its connection closed before anything ran and simply runs
// on a new one, without a word.
TEST(MainServerOutageRestart, AReadOrASaveAfterARestartRunsOnANewConnectionUnseen)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    NotesOnServer w;
    Database &db = *w.db;
    db.open();
    execute(db, QStringLiteral("INSERT INTO Notas (Id) VALUES (1)"));
    const QString count = QStringLiteral("SELECT count(*) FROM Notas");
    EXPECT_EQ(scalar(db, count).toInt(), 1);   // kept prepared for the next time
    w.relay->cut();
    w.relay->resume();
    EXPECT_EQ(scalar(db, count).toInt(), 1);
    EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Id FROM Notas")), QStringList{QStringLiteral("1")});
    w.relay->cut();
    w.relay->resume();
    {
        Transaction tx(db);
        execute(db, QStringLiteral("INSERT INTO Notas (Id) VALUES (2)"));
        tx.commit();
    }
    EXPECT_EQ(w.stored(), 2);
}

// While the interface thread waits for a stopped server, its event loop turns (timers run) and
// whatever an event asks of the same connection meanwhile is refused quietly: it would run in
// the middle of the waiting work, inside its transaction.
TEST(MainServerOutageWait, EventsDuringTheWaitRunButCannotUseTheWaitingConnection)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    NotesOnServer w;
    Database &db = *w.db;
    db.open();

    int ticks = 0, refused = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        try {
            scalar(db, QStringLiteral("SELECT 1"));
        } catch (const ServerBusy &) {
            ++refused;
        }
        try {
            Transaction tx(db);
        } catch (const ServerBusy &) {
            ++refused;
        }
    });
    {
        Transaction tx(db);
        timer.start();
        w.relay->silence();
        EXPECT_THROW(execute(db, QStringLiteral("INSERT INTO Notas (Id) VALUES (1)")), ServerUnreachable);
    }
    timer.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(refused, 2 * ticks);
    EXPECT_EQ(db.transactionDepth(), 0);
    w.relay->resume();
    QCoreApplication::processEvents();   // the next action
    execute(db, QStringLiteral("INSERT INTO Notas (Id) VALUES (2)"));
    EXPECT_EQ(w.stored(), 1);
}
