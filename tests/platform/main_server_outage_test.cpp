#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/save_settle.h"
#include "platform/schema.h"
#include "support/server_thread_check.h"
#include "support/shared_database.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;

// The main database on a server that is stopped (it stops answering; it may answer again and
// go on with what it had received), killed (every connection cut) or whose answers are lost
// (what was sent ran, its answer never came back) at each stage of the work.
// The connection answers on a thread of its own, as the program's does; a loopback relay in
// front of the test server plays the outage, and the connection's limits are one second.
inline namespace main_server_outage_test {

enum class Failure { Stall, Kill, AnswerLost };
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
        schema.table(QStringLiteral("Apuntes")).autoInc(QStringLiteral("Id")).text(QStringLiteral("Texto"), 20)
            .key({QStringLiteral("Id")});
        // Where a save whose commit went unanswered finds whether it was stored.
        declareSaveTokens(schema);
        shared.emplace(test::SharedDatabase::Kind::Server, schema);
        relay.emplace(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        DbConfig c = relay->through(shared->config(), 1);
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

template <class Case>
struct OutageOnServer : ::testing::TestWithParam<Case> {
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
        else if (f == Failure::Kill)
            relay->cut();
        else
            relay->dropAnswers();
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

struct MainServerOutage : OutageOnServer<OutageCase> {};

const OutageCase outageCases[] = {
    {"OpenStalled", Stage::Open, Failure::Stall, "No se pudo abrir la base de datos Ravelmon"},
    {"OpenKilled", Stage::Open, Failure::Kill, "No se pudo abrir la base de datos Ravelmon"},
    {"ReconnectStalled", Stage::Reconnect, Failure::Stall, "No se puede conectar con el servidor de base de datos (servidor 127.0.0.1:"},
    {"ReconnectKilled", Stage::Reconnect, Failure::Kill, "No se puede conectar con el servidor de base de datos (servidor 127.0.0.1:"},
    // A read that finds its connection cut tries a new one at once, which the killed server refuses.
    {"IdleStalled", Stage::Idle, Failure::Stall, "no ha respondido a tiempo, o se ha cortado la conexión con él.\n\nEl programa volverá a conectar"},
    {"IdleKilled", Stage::Idle, Failure::Kill, "No se puede conectar con el servidor de base de datos"},
    // A write on its own is its own commit: it may have run.
    {"StatementStalled", Stage::Statement, Failure::Stall, "No se sabe si se han guardado los cambios: se enviaron al servidor de base de datos, pero su respuesta no ha llegado."},
    {"StatementKilled", Stage::Statement, Failure::Kill, "No se sabe si se han guardado los cambios: se enviaron al servidor de base de datos, pero su respuesta no ha llegado."},
    {"StatementAnswerLost", Stage::Statement, Failure::AnswerLost, "No se sabe si se han guardado los cambios: se enviaron al servidor de base de datos, pero su respuesta no ha llegado."},
    {"TransactionStalled", Stage::Transaction, Failure::Stall, "La operación en curso no se ha guardado: no se ha escrito nada de ella."},
    {"TransactionKilled", Stage::Transaction, Failure::Kill, "La operación en curso no se ha guardado: no se ha escrito nada de ella."},
    {"TransactionAnswerLost", Stage::Transaction, Failure::AnswerLost, "La operación en curso no se ha guardado: no se ha escrito nada de ella."},
    {"CommitStalled", Stage::Commit, Failure::Stall, "No se sabe si se han guardado los cambios: se enviaron al servidor de base de datos, pero su respuesta no ha llegado."},
    {"CommitKilled", Stage::Commit, Failure::Kill, "No se sabe si se han guardado los cambios: se enviaron al servidor de base de datos, pero su respuesta no ha llegado."},
    {"CommitAnswerLost", Stage::Commit, Failure::AnswerLost, "No se sabe si se han guardado los cambios: se enviaron al servidor de base de datos, pero su respuesta no ha llegado."},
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
    // What is known comes first, and what to do last.
    if (c.stage == Stage::Statement || c.stage == Stage::Commit) {
        EXPECT_TRUE(told->startsWith(QString::fromUtf8(c.told))) << told->toStdString();
        EXPECT_TRUE(told->endsWith(QStringLiteral("Compruébelo antes de repetir la operación. El programa volverá a conectar con el servidor "
                                                  "en la próxima acción.")))
            << told->toStdString();
    }
    // Each sentence once: the driver's reason never repeats the message's own words.
    EXPECT_LE(told->count(QStringLiteral("No se puede conectar")), 1) << told->toStdString();
    // A stopped server keeps the program waiting, and it says so until the wait ends.
    if (c.failure != Failure::Kill) {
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
        if (c.failure != Failure::Stall) {
            EXPECT_EQ(after, c.failure == Failure::Kill ? 0 : 2);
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

// A record's save (a new row numbered by the server, or a change) meets the outage at its write
// or at its commit. Every save runs in a transaction, so only its commit can end unknown: the
// user is told which, the record stays in insert or edit with what was typed, and saving it
// again once the server answers stores it exactly once, never taking the user's own change for
// another user's.
inline namespace main_server_outage_test {

enum class SaveStage { Write, Commit };

struct SaveCase {
    const char *name;
    bool insert;
    SaveStage stage;
    Failure failure;
    bool storedByTheLostSave;   // the server had it whole when the answer was lost
    const char *typedAfter;     // typed once more before saving again (null: nothing)
};

const SaveCase saveCases[] = {
    {"InsertLostAtWriteStalled", true, SaveStage::Write, Failure::Stall, false, nullptr},
    {"InsertLostAtWriteKilled", true, SaveStage::Write, Failure::Kill, false, nullptr},
    {"InsertAnswerLostAtWrite", true, SaveStage::Write, Failure::AnswerLost, false, nullptr},
    {"InsertCommitStalled", true, SaveStage::Commit, Failure::Stall, false, nullptr},
    {"InsertCommitKilled", true, SaveStage::Commit, Failure::Kill, false, nullptr},
    {"InsertCommitAnswerLost", true, SaveStage::Commit, Failure::AnswerLost, true, nullptr},
    {"InsertCommitAnswerLostTypedAgain", true, SaveStage::Commit, Failure::AnswerLost, true, "dos"},
    {"UpdateAnswerLostAtWrite", false, SaveStage::Write, Failure::AnswerLost, false, nullptr},
    {"UpdateLostAtWriteKilled", false, SaveStage::Write, Failure::Kill, false, nullptr},
    {"UpdateCommitKilled", false, SaveStage::Commit, Failure::Kill, false, nullptr},
    {"UpdateCommitAnswerLost", false, SaveStage::Commit, Failure::AnswerLost, true, nullptr},
    {"UpdateCommitAnswerLostTypedAgain", false, SaveStage::Commit, Failure::AnswerLost, true, "dos"},
};

struct MainServerRecordSave : OutageOnServer<SaveCase> {
    // The rows of Apuntes as another workstation reads them.
    QStringList rows() { return columnTexts(world->shared->db(), QStringLiteral("SELECT Texto FROM Apuntes ORDER BY Id")); }
};

} // namespace main_server_outage_test

INSTANTIATE_TEST_SUITE_P(Saves, MainServerRecordSave, ::testing::ValuesIn(saveCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(MainServerRecordSave, TellsWhatBecameOfItKeepsWhatWasTypedAndStoresItOnce)
{
    const SaveCase &c = GetParam();
    db->open();
    if (!c.insert)
        execute(world->shared->db(), QStringLiteral("INSERT INTO Apuntes (Texto) VALUES ('antes')"));
    Dataset ds(*db, QStringLiteral("Apuntes"));
    ds.open();
    bool failed = false;
    const auto failOnce = [&](Dataset &) {
        if (!failed) {
            failed = true;
            fail(c.failure);
        }
    };
    if (c.stage == SaveStage::Write)
        ds.beforePost.push_back(failOnce);
    else
        ds.afterPost.push_back(failOnce);

    if (c.insert)
        ds.append();
    else
        ds.edit();
    ds.setValue(QStringLiteral("Texto"), QStringLiteral("uno"));
    QString told;
    try {
        ds.post();
    } catch (const ServerUnreachable &e) {
        told = e.message();
    }
    if (c.stage == SaveStage::Commit) {
        EXPECT_TRUE(told.startsWith(QStringLiteral("No se sabe si se han guardado los cambios:"))) << told.toStdString();
    } else {
        EXPECT_TRUE(told.contains(QStringLiteral("La operación en curso no se ha guardado"))) << told.toStdString();
    }
    EXPECT_EQ(ds.state(), c.insert ? DsState::Insert : DsState::Edit);
    EXPECT_EQ(ds.value(QStringLiteral("Texto")).toString(), QStringLiteral("uno"));
    if (c.insert) {
        EXPECT_TRUE(ds.value(QStringLiteral("Id")).isNull());
    }
    const QString before = c.insert ? QString() : QStringLiteral("antes");
    EXPECT_EQ(rows(), c.storedByTheLostSave ? QStringList{QStringLiteral("uno")} : (c.insert ? QStringList{} : QStringList{before}));

    // The user checks, and saves again once the server answers.
    relay->resume();
    nextAction();
    QString expected = QStringLiteral("uno");
    if (c.typedAfter) {
        expected = QString::fromUtf8(c.typedAfter);
        ds.setValue(QStringLiteral("Texto"), expected);
    }
    try {
        ds.post();
    } catch (const UserError &e) {
        ADD_FAILURE() << "saving again: " << e.message().toStdString();
    }
    EXPECT_EQ(ds.state(), DsState::Browse);
    EXPECT_EQ(rows(), QStringList{expected});
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.value(QStringLiteral("Texto")).toString(), expected);
    EXPECT_EQ(ds.value(QStringLiteral("Id")).toInt(),
              scalar(world->shared->db(), QStringLiteral("SELECT MAX(Id) FROM Apuntes")).toInt());
}

// A deletion whose commit went unanswered is told as a deletion: first that it is not known
// whether the record was deleted, then why, then what to do.
TEST(MainServerOutageDelete, AnUnansweredDeletionBeginsWithWhatIsKnown)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const Failure f : {Failure::Kill, Failure::AnswerLost}) {
        SCOPED_TRACE(int(f));
        NotesOnServer w;
        Database &db = *w.db;
        db.open();
        execute(db, QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'uno')"));
        Dataset ds(db, QStringLiteral("Notas"));
        ds.afterDelete.push_back([&](Dataset &) {
            if (f == Failure::Kill)
                w.relay->cut();
            else
                w.relay->dropAnswers();
        });
        ds.open();
        QString told;
        try {
            ds.remove();
        } catch (const SaveOutcomeUnknown &e) {
            told = e.message();
        }
        EXPECT_TRUE(told.startsWith(QStringLiteral("No se sabe si se ha borrado el registro: la orden se envió al servidor de base de datos, "
                                                   "pero su respuesta no ha llegado.\n\n")))
            << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral("Compruébelo antes de repetir la operación. El programa volverá a conectar con el servidor "
                                                 "en la próxima acción.")))
            << told.toStdString();
    }
}

// A refresh that fails (refused while the connection waits for another statement, or the server
// gone) leaves the cursor the rows it had, and an edit of its record stays an edit: it never
// turns into an insert of a record that is there.
TEST(MainServerOutageRefresh, AFailedRefreshKeepsTheRowsAndAnEditStaysAnEdit)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    enum class How { DuringAWait, ServerKilled, ServerStopped };
    for (How how : {How::DuringAWait, How::ServerKilled, How::ServerStopped}) {
        SCOPED_TRACE(int(how));
        NotesOnServer w;
        Database &db = *w.db;
        db.open();
        execute(db, QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'uno'), (2, 'dos')"));
        Dataset ds(db, QStringLiteral("Notas"));
        ds.open();
        ds.last();
        bool refused = false;
        if (how == How::DuringAWait) {
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                try {
                    ds.refresh();
                } catch (const ServerBusy &) {
                    refused = true;
                }
            });
            timer.start(50);
            w.relay->silence();
            EXPECT_THROW(scalar(db, QStringLiteral("SELECT count(*) FROM Notas")), ServerUnreachable);
            EXPECT_TRUE(refused);
        } else {
            if (how == How::ServerKilled)
                w.relay->cut();
            else
                w.relay->silence();
            EXPECT_THROW(ds.refresh(), ServerUnreachable);
        }
        EXPECT_EQ(ds.recordCount(), 2);
        EXPECT_EQ(ds.recNo(), 1);
        EXPECT_EQ(ds.value(QStringLiteral("Texto")).toString(), QStringLiteral("dos"));

        w.relay->resume();
        QCoreApplication::processEvents();   // the next action
        ds.edit();
        EXPECT_EQ(ds.state(), DsState::Edit);
        ds.setValue(QStringLiteral("Texto"), QStringLiteral("dos bis"));
        ds.post();
        EXPECT_EQ(columnTexts(w.shared->db(), QStringLiteral("SELECT Texto FROM Notas ORDER BY Id")),
                  (QStringList{QStringLiteral("uno"), QStringLiteral("dos bis")}));

        // A cursor with no row has nothing to edit: refused, not a new record.
        Dataset none(db, QStringLiteral("Apuntes"));
        none.open();
        EXPECT_THROW(none.edit(), UserError);
        EXPECT_EQ(none.state(), DsState::Browse);
    }
}

// A save whose commit went unanswered is settled by the next save of that record only: once
// the record is left (cancelled, or the window closed), another record's save writes itself.
TEST(MainServerOutageUnansweredSave, AnotherRecordSavedLaterIsWrittenOnItsOwnRow)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "cancelled");
        NotesOnServer w;
        Database &db = *w.db;
        db.open();
        execute(db, QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'uno'), (2, 'dos')"));
        Dataset ds(db, QStringLiteral("Notas"));
        bool failed = false;
        ds.afterPost.push_back([&](Dataset &) {
            if (!failed) {
                failed = true;
                w.relay->dropAnswers();
            }
        });
        ds.open();
        ds.edit();
        ds.setValue(QStringLiteral("Texto"), QStringLiteral("uno bis"));
        EXPECT_THROW(ds.post(), SaveOutcomeUnknown);
        w.relay->resume();
        QCoreApplication::processEvents();   // the next action
        if (closed) {
            ds.close();
            ds.open();
        } else {
            ds.cancel();
        }
        ds.last();
        ds.edit();
        ds.setValue(QStringLiteral("Texto"), QStringLiteral("uno bis"));
        ds.post();
        EXPECT_EQ(columnTexts(w.shared->db(), QStringLiteral("SELECT Texto FROM Notas ORDER BY Id")),
                  (QStringList{QStringLiteral("uno bis"), QStringLiteral("uno bis")}));
    }
}

inline namespace main_server_outage_test {

// Plays `fail` the first time `hooks` run, so the commit that follows them meets it.
void failOnce(std::vector<Dataset::Hook> &hooks, std::function<void()> fail)
{
    auto played = std::make_shared<bool>(false);
    hooks.push_back([played, fail = std::move(fail)](Dataset &) {
        if (!std::exchange(*played, true))
            fail();
    });
}

} // namespace main_server_outage_test

// A change of a record's key whose commit went unanswered: the row still under its old key means
// the change never arrived, and another workstation's record stored meanwhile under the new key
// is never taken for it, nor written over; the change that did arrive is settled as stored, also
// when another workstation has since stored a record of its own under the old key, which is then
// neither taken for the user's nor renamed by the user's next change. With the old row gone (the
// other workstation deleted it), the row under the new key is the user's only when whole as sent:
// another's record there is refused as the user's deleted, and nothing is written over it.
TEST(MainServerOutageUnansweredSave, AKeyChangedByALostCommitIsNeverSettledWithAnotherWorkstationsRecord)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    enum class Then { NeverArrived, NeverArrivedAndTheOldDeleted, Arrived, ArrivedAndTheOldKeyTaken };
    for (const Then then : {Then::NeverArrived, Then::NeverArrivedAndTheOldDeleted, Then::Arrived, Then::ArrivedAndTheOldKeyTaken}) {
        SCOPED_TRACE(then == Then::NeverArrived                   ? "the change never arrived"
                     : then == Then::NeverArrivedAndTheOldDeleted ? "the change never arrived, another workstation deleted the record"
                     : then == Then::Arrived                      ? "the change arrived, its answer lost"
                                                                  : "the change arrived, another workstation then took the old key");
        NotesOnServer w;
        Database &db = *w.db;
        db.open();
        execute(db, QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'uno')"));
        Dataset ds(db, QStringLiteral("Notas"));
        const bool arrives = then == Then::Arrived || then == Then::ArrivedAndTheOldKeyTaken;
        failOnce(ds.afterPost, [&] { arrives ? w.relay->dropAnswers() : w.relay->cut(); });
        ds.open();
        ds.edit();
        ds.setValue(QStringLiteral("Id"), 2);
        EXPECT_THROW(ds.post(), SaveOutcomeUnknown);
        w.relay->resume();
        QCoreApplication::processEvents();   // the next action
        const QString rows = QStringLiteral("SELECT CONCAT(Id, ' ', Texto) FROM Notas ORDER BY Id");
        if (then == Then::NeverArrivedAndTheOldDeleted)
            execute(w.shared->db(), QStringLiteral("DELETE FROM Notas WHERE Id = 1"));
        if (then != Then::Arrived)
            execute(w.shared->db(), arrives ? QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'de otro')")
                                            : QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (2, 'de otro')"));
        ds.setValue(QStringLiteral("Texto"), QStringLiteral("uno bis"));
        if (then == Then::NeverArrivedAndTheOldDeleted) {
            // The user's record is gone and the new key holds another's: refused, twice, and the
            // other's record stays as it was.
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    ds.post();
                    ADD_FAILURE() << "saved over another workstation's record";
                } catch (const UserError &e) {
                    if (attempt == 0) {
                        EXPECT_EQ(e.message(), QStringLiteral("El registro de Notas ha sido borrado por otro usuario"));
                    }
                }
                EXPECT_EQ(ds.state(), DsState::Edit);
                EXPECT_EQ(columnTexts(w.shared->db(), rows), QStringList{QStringLiteral("2 de otro")});
            }
            continue;
        }
        if (then == Then::NeverArrived) {
            // Saved again as the change of record 1 it still is: the new key is taken.
            EXPECT_THROW(ds.post(), DuplicateKeyError);
            EXPECT_EQ(columnTexts(w.shared->db(), rows), (QStringList{QStringLiteral("1 uno"), QStringLiteral("2 de otro")}));
            EXPECT_EQ(ds.state(), DsState::Edit);
            ds.setValue(QStringLiteral("Id"), 3);
            ds.post();
            EXPECT_EQ(columnTexts(w.shared->db(), rows), (QStringList{QStringLiteral("2 de otro"), QStringLiteral("3 uno bis")}));
            continue;
        }
        try {
            ds.post();
        } catch (const UserError &e) {
            ADD_FAILURE() << "saving again: " << e.message().toStdString();
        }
        EXPECT_EQ(ds.state(), DsState::Browse);
        const QString other = then == Then::Arrived ? QString() : QStringLiteral("1 de otro");
        EXPECT_EQ(columnTexts(w.shared->db(), rows), (QStringList{other, QStringLiteral("2 uno bis")}.filter(QStringLiteral(" "))));
        // The user's next change is of the user's own record.
        ds.edit();
        ds.setValue(QStringLiteral("Id"), 3);
        ds.post();
        EXPECT_EQ(columnTexts(w.shared->db(), rows), (QStringList{other, QStringLiteral("3 uno bis")}.filter(QStringLiteral(" "))));
    }
}

// Changes kept by a cursor with cached updates (the invoice maintenance's list: a text changed,
// a key changed), applied on a server whose commit goes unanswered and applied again once it
// answers, as kept, with a record changed again since, or after a try that met the server still
// away: stored once, as last typed, never refused as another user's change for the user's own.
TEST(MainServerOutageUnansweredSave, CachedChangesAppliedAgainAfterAnUnansweredCommitAreStoredOnce)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    NotesOnServer w;
    Database &db = *w.db;
    db.open();
    struct Retry {
        bool arrived, typedAgain, awayAtFirst;
    };
    for (const Retry r : {Retry{true, false, false}, Retry{true, true, false}, Retry{false, false, false}, Retry{false, true, false},
                          Retry{true, false, true}, Retry{false, false, true}}) {
        const auto [arrived, typedAgain, awayAtFirst] = r;
        SCOPED_TRACE(std::string(arrived ? "the commit arrived" : "the commit lost") + (typedAgain ? ", changed again since" : "")
                     + (awayAtFirst ? ", the server still away at the first retry" : ""));
        execute(w.shared->db(), QStringLiteral("DELETE FROM Notas"));
        execute(w.shared->db(), QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'uno'), (2, 'dos')"));
        Dataset ds(db, QStringLiteral("Notas"));
        ds.setCachedUpdates(true);
        ds.open();
        ds.edit();
        ds.setValue(QStringLiteral("Texto"), QStringLiteral("uno bis"));
        ds.post();
        ds.last();
        ds.edit();
        ds.setValue(QStringLiteral("Id"), 3);
        ds.post();
        {
            bool played = false;
            test::BeforeServerStatement atCommit("COMMIT", [&] {
                if (!std::exchange(played, true))
                    arrived ? w.relay->dropAnswers() : w.relay->cut();
            });
            EXPECT_THROW(ds.applyUpdates(), SaveOutcomeUnknown);
        }
        w.relay->resume();
        QCoreApplication::processEvents();   // the next action
        if (awayAtFirst) {
            w.relay->cut();
            EXPECT_THROW(ds.applyUpdates(), ServerUnreachable);
            w.relay->resume();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(ds.pendingCount(), 2);
        if (typedAgain) {
            ds.first();
            ds.edit();
            ds.setValue(QStringLiteral("Texto"), QStringLiteral("uno tres"));
            ds.post();
        }
        try {
            ds.applyUpdates();
        } catch (const UserError &e) {
            ADD_FAILURE() << "applying again: " << e.message().toStdString();
        }
        EXPECT_FALSE(ds.hasPendingUpdates());
        EXPECT_EQ(columnTexts(w.shared->db(), QStringLiteral("SELECT CONCAT(Id, ' ', Texto) FROM Notas ORDER BY Id")),
                  (QStringList{typedAgain ? QStringLiteral("1 uno tres") : QStringLiteral("1 uno bis"), QStringLiteral("3 dos")}));
    }
}

// A new record whose commit's answer was lost, numbered by the server, that another workstation
// changed before the user saves it again (a loan corrected at the next desk): the row under the
// number the server gave it is the user's own, stored, never written a second time; what the
// user typed since goes over it as a change.
TEST(MainServerOutageUnansweredSave, ANewRowAnotherWorkstationChangedMeanwhileIsNeverWrittenTwice)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const char *typedSince : {"", "tres"}) {
        SCOPED_TRACE(*typedSince ? "typed again since" : "nothing typed since");
        NotesOnServer w;
        Database &db = *w.db;
        db.open();
        Dataset ds(db, QStringLiteral("Apuntes"));
        failOnce(ds.afterPost, [&] { w.relay->dropAnswers(); });
        ds.open();
        ds.append();
        ds.setValue(QStringLiteral("Texto"), QStringLiteral("uno"));
        EXPECT_THROW(ds.post(), SaveOutcomeUnknown);
        w.relay->resume();
        QCoreApplication::processEvents();   // the next action
        const QString rows = QStringLiteral("SELECT Texto FROM Apuntes ORDER BY Id");
        ASSERT_EQ(columnTexts(w.shared->db(), rows), QStringList{QStringLiteral("uno")});
        execute(w.shared->db(), QStringLiteral("UPDATE Apuntes SET Texto = 'dos'"));
        if (*typedSince)
            ds.setValue(QStringLiteral("Texto"), QString::fromLatin1(typedSince));
        ds.post();
        EXPECT_EQ(ds.state(), DsState::Browse);
        const QString expected = *typedSince ? QString::fromLatin1(typedSince) : QStringLiteral("dos");
        EXPECT_EQ(columnTexts(w.shared->db(), rows), QStringList{expected});
        EXPECT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.value(QStringLiteral("Texto")).toString(), expected);
    }
}

// A deletion whose commit went unanswered: once the loss is told the cursor shows what is
// stored, the row gone when the deletion arrived, still there when it did not; the user's own
// deletion is never told as another user's.
TEST(MainServerOutageUnansweredSave, AfterALostDeletionTheCursorShowsWhatIsStored)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const bool arrived : {false, true}) {
        SCOPED_TRACE(arrived ? "the deletion arrived, its answer lost" : "the deletion never arrived");
        NotesOnServer w;
        Database &db = *w.db;
        db.open();
        execute(db, QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'uno'), (2, 'dos')"));
        Dataset ds(db, QStringLiteral("Notas"));
        failOnce(ds.afterDelete, [&] { arrived ? w.relay->dropAnswers() : w.relay->cut(); });
        int shown = 0;
        QObject::connect(&ds, &Dataset::rowsChanged, [&] { ++shown; });
        ds.open();
        EXPECT_THROW(ds.remove(), SaveOutcomeUnknown);
        EXPECT_EQ(ds.recordCount(), 2);   // nothing known yet
        w.relay->resume();
        const int before = shown;
        QCoreApplication::processEvents();   // the message dismissed: back in the event loop
        EXPECT_GT(shown, before);
        EXPECT_EQ(ds.recordCount(), arrived ? 1 : 2);
        EXPECT_EQ(ds.value(QStringLiteral("Texto")).toString(), arrived ? QStringLiteral("dos") : QStringLiteral("uno"));

        ds.edit();
        ds.setValue(QStringLiteral("Texto"), QStringLiteral("cambiada"));
        ds.post();
        EXPECT_EQ(columnTexts(w.shared->db(), QStringLiteral("SELECT CONCAT(Id, ' ', Texto) FROM Notas ORDER BY Id")),
                  arrived ? QStringList{QStringLiteral("2 cambiada")} : (QStringList{QStringLiteral("1 cambiada"), QStringLiteral("2 dos")}));
    }
}

// The cursor could not read the rows once the loss was told (the server still away): its next
// change or deletion reads them first, and one of the record the user deleted is dropped quietly.
TEST(MainServerOutageUnansweredSave, ALostDeletionNotYetReadIsSettledByTheNextChange)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const bool byDeleting : {false, true}) {
        SCOPED_TRACE(byDeleting ? "deleted again" : "changed");
        NotesOnServer w;
        Database &db = *w.db;
        db.open();
        execute(db, QStringLiteral("INSERT INTO Notas (Id, Texto) VALUES (1, 'uno'), (2, 'dos')"));
        Dataset ds(db, QStringLiteral("Notas"));
        failOnce(ds.afterDelete, [&] { w.relay->dropAnswers(); });
        ds.open();
        EXPECT_THROW(ds.remove(), SaveOutcomeUnknown);
        w.relay->cut();   // still away when the loss has been told
        QCoreApplication::processEvents();
        EXPECT_EQ(ds.recordCount(), 2);
        w.relay->resume();
        QCoreApplication::processEvents();   // the next action
        if (byDeleting)
            EXPECT_THROW(ds.remove(), Abort);
        else
            EXPECT_THROW(ds.edit(), Abort);
        EXPECT_EQ(ds.state(), DsState::Browse);
        EXPECT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.value(QStringLiteral("Texto")).toString(), QStringLiteral("dos"));
        EXPECT_EQ(columnTexts(w.shared->db(), QStringLiteral("SELECT Texto FROM Notas")), QStringList{QStringLiteral("dos")});
    }
}

// A new master record and a detail typed under it are one save: its commit unanswered (it
// arrived, or it never did), both stay typed, and saving again once the server answers stores
// each once, never refused as a copy of itself nor leaving the detail behind.
TEST(MainServerOutageUnansweredSave, AMasterAndTheDetailTypedUnderItAreStoredOnce)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const bool arrived : {true, false}) {
        SCOPED_TRACE(arrived ? "the commit arrived, its answer lost" : "the commit never arrived");
        Schema schema;
        schema.table(QStringLiteral("Padres")).text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Nombre"), 20)
            .key({QStringLiteral("Codigo")});
        schema.table(QStringLiteral("Hijos")).autoInc(QStringLiteral("Id")).text(QStringLiteral("Padre"), 5).required()
            .text(QStringLiteral("Texto"), 20).key({QStringLiteral("Id")});
        declareSaveTokens(schema);
        test::SharedDatabase shared(test::SharedDatabase::Kind::Server, schema);
        test::SilentRelay relay(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        Database db(QStringLiteral("Ravelmon"), relay.through(shared.config(), 1), &schema);
        db.answerOnOwnThread();
        db.open();
        Dataset padres(db, QStringLiteral("Padres"));
        Dataset hijos(db, QStringLiteral("Hijos"));
        padres.open();
        hijos.setMaster(&padres, {QStringLiteral("Codigo")}, {QStringLiteral("Padre")});
        hijos.open();
        failOnce(padres.afterPost, [&] { arrived ? relay.dropAnswers() : relay.cut(); });
        padres.append();
        padres.setValue(QStringLiteral("Codigo"), QStringLiteral("777"));
        padres.setValue(QStringLiteral("Nombre"), QStringLiteral("NUEVO"));
        hijos.append();
        hijos.setValue(QStringLiteral("Texto"), QStringLiteral("AVERIA"));
        EXPECT_THROW(padres.post(), SaveOutcomeUnknown);
        EXPECT_EQ(padres.state(), DsState::Insert);
        EXPECT_EQ(hijos.state(), DsState::Insert);
        EXPECT_EQ(hijos.value(QStringLiteral("Texto")).toString(), QStringLiteral("AVERIA"));
        relay.resume();
        QCoreApplication::processEvents();   // the next action
        try {
            padres.post();
        } catch (const UserError &e) {
            ADD_FAILURE() << "saving again: " << e.message().toStdString();
        }
        EXPECT_EQ(padres.state(), DsState::Browse);
        EXPECT_EQ(hijos.state(), DsState::Browse);
        EXPECT_EQ(columnTexts(shared.db(), QStringLiteral("SELECT CONCAT(p.Nombre, ': ', h.Texto) FROM Hijos h "
                                                          "JOIN Padres p ON p.Codigo = h.Padre")),
                  QStringList{QStringLiteral("NUEVO: AVERIA")});
        EXPECT_EQ(scalar(shared.db(), QStringLiteral("SELECT COUNT(*) FROM Hijos")).toInt(), 1);
    }
}
