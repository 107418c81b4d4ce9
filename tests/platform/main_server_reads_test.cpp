#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/report/report.h"
#include "platform/schema.h"
#include "support/server_thread_check.h"
#include "support/shared_database.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;

// Reading from the main database on a server while it goes away: a walk over a statement's rows
// with a lookup per row, a listing walked twice, what an outage writes to stderr, and how often
// the server's catalogue is asked. The connection answers on a thread of its own, as the
// program's does, through a loopback relay that plays the outage; its limits are one second.
inline namespace main_server_reads_test {

// A table of three rows on a database of its own, and the program's kind of connection to it.
struct RowsOnServer {
    RowsOnServer()
    {
        schema.table(QStringLiteral("Filas")).integer(QStringLiteral("Id")).text(QStringLiteral("Texto"), 20)
            .key({QStringLiteral("Id")});
        shared.emplace(test::SharedDatabase::Kind::Server, schema);
        execute(shared->db(), QStringLiteral("INSERT INTO Filas (Id, Texto) VALUES (1, 'uno'), (2, 'dos'), (3, 'tres')"));
        relay.emplace(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        DbConfig c = relay->through(shared->config(), 1);
        db = std::make_unique<Database>(QStringLiteral("Ravelmon"), c, &schema);
        db->answerOnOwnThread();
        db->onWaiting.push_back([this](bool on) { waits << (on ? QStringLiteral("espera") : QStringLiteral("fin")); });
        db->open();
    }
    QString lookup(int id)
    {
        return scalar(*db, QStringLiteral("SELECT Texto FROM Filas WHERE Id = :i"), {{QStringLiteral(":i"), id}}).toString();
    }
    // The user's next action comes from the event loop.
    static void nextAction() { QCoreApplication::processEvents(); }

    Schema schema;
    std::optional<test::SharedDatabase> shared;
    std::optional<test::SilentRelay> relay;
    std::unique_ptr<Database> db;   // goes first
    QStringList waits;
};

#define READS_NEED_SERVER()                                                                                                             \
    if (!test::SharedDatabase::serverAvailable())                                                                                 \
    GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)"

enum class Outage { Restarted, Killed, Stalled };

struct WalkCase {
    const char *name;
    Outage outage;
    const char *lookupTold;   // what the lookup that met the outage says; empty: it reads on unseen
    const char *walkTold;     // what the walk's next row says
};

const WalkCase walkCases[] = {
    // The lookup finds its connection closed and runs on a new one; the walk's rows were the old one's.
    {"Restarted", Outage::Restarted, "", "mientras se leían los datos.\n\nRepita la operación."},
    {"Killed", Outage::Killed, "No se puede conectar con el servidor de base de datos",
     "mientras se leían los datos.\n\nEl programa volverá a conectar con el servidor en la próxima acción."},
    {"Stalled", Outage::Stalled, "no ha respondido a tiempo",
     "mientras se leían los datos.\n\nEl programa volverá a conectar con el servidor en la próxima acción."},
};

struct MainServerWalk : ::testing::TestWithParam<WalkCase> {};

} // namespace main_server_reads_test

INSTANTIATE_TEST_SUITE_P(Outages, MainServerWalk, ::testing::ValuesIn(walkCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A walk over a statement's rows that runs a lookup per row, as a printed bulletin does: the
// server goes away at the second row. The walk never reads the closed connection's statement
// (that crashed the program): its next row fails with the loss, and once the server answers
// the next action walks every row.
TEST_P(MainServerWalk, ARowReadAfterItsConnectionClosedFailsWithTheLoss)
{
    READS_NEED_SERVER();
    const WalkCase &c = GetParam();
    RowsOnServer w;
    SqlQuery walk(*w.db, QStringLiteral("SELECT Id FROM Filas ORDER BY Id"));
    walk.exec();
    QStringList read;
    std::optional<QString> lookupTold, walkTold;
    try {
        while (walk.next()) {
            const int id = walk.value(0).toInt();
            if (id == 2) {
                if (c.outage == Outage::Stalled) {
                    w.relay->silence();
                } else {
                    w.relay->cut();
                    if (c.outage == Outage::Restarted)
                        w.relay->resume();
                }
            }
            try {
                read << w.lookup(id);
            } catch (const ServerUnreachable &e) {
                lookupTold = e.message();
            }
        }
    } catch (const ServerUnreachable &e) {
        walkTold = e.message();
    }
    if (*c.lookupTold) {
        ASSERT_TRUE(lookupTold.has_value());
        EXPECT_TRUE(lookupTold->contains(QString::fromUtf8(c.lookupTold))) << lookupTold->toStdString();
        EXPECT_EQ(read, QStringList{QStringLiteral("uno")});
    } else {
        EXPECT_FALSE(lookupTold.has_value()) << lookupTold->toStdString();
        EXPECT_EQ(read, (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));
    }
    ASSERT_TRUE(walkTold.has_value()) << "the walk read on from a closed connection";
    EXPECT_TRUE(walkTold->startsWith(QStringLiteral("Se ha perdido la conexión con el servidor de base de datos")))
        << walkTold->toStdString();
    EXPECT_TRUE(walkTold->contains(QString::fromUtf8(c.walkTold))) << walkTold->toStdString();
    // Asked again, the same: the statement stays away from the closed connection.
    EXPECT_THROW(walk.next(), ServerUnreachable);

    w.relay->resume();
    RowsOnServer::nextAction();
    QStringList again;
    walk.exec();
    while (walk.next())
        again << w.lookup(walk.value(0).toInt());
    EXPECT_EQ(again, (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
}

// A listing's rows walked a second time run the statement again: on the connection's own thread
// (the thread watch of the test programs fails any other), with the wait shown and a loss told
// as every other statement's.
TEST(MainServerListing, ASecondWalkRunsOnTheConnectionsThreadAndTellsItsWait)
{
    READS_NEED_SERVER();
    RowsOnServer w;
    {
        // The watch itself: a statement run here on the connection's own handle is counted.
        test::OffThreadStatements offThread;
        QSqlQuery raw(w.db->qt());
        raw.exec(QStringLiteral("SELECT 1"));
        EXPECT_EQ(offThread.count(), 1);
    }
    SqlQuery q(*w.db, QStringLiteral("SELECT Id, Texto FROM Filas ORDER BY Id"));
    report::QuerySource rows(q);
    const auto walk = [&] {
        QStringList out;
        for (bool more = rows.first(); more; more = rows.next())
            out << rows.value(QStringLiteral("Texto")).toString();
        return out;
    };
    test::OffThreadStatements offThread;
    const QStringList all{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")};
    EXPECT_EQ(walk(), all);
    EXPECT_EQ(walk(), all);
    EXPECT_EQ(offThread.count(), 0);

    w.relay->silence();
    std::optional<QString> told;
    try {
        walk();
    } catch (const ServerUnreachable &e) {
        told = e.message();
    }
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->contains(QStringLiteral("Leyendo los datos del listado"))) << told->toStdString();
    EXPECT_TRUE(told->contains(QStringLiteral("El programa volverá a conectar con el servidor en la próxima acción."))) << told->toStdString();
    EXPECT_EQ(w.waits, (QStringList{QStringLiteral("espera"), QStringLiteral("fin")}));
    EXPECT_EQ(offThread.count(), 0);
    w.relay->resume();
    RowsOnServer::nextAction();
    EXPECT_EQ(walk(), all);
}

// An outage writes nothing to stderr for the statements kept prepared on the lost connection
// (Qt's driver warned once for each).
TEST(MainServerOutageLog, TheKeptStatementsOfALostConnectionGoQuietly)
{
    READS_NEED_SERVER();
    RowsOnServer w;
    for (int i = 0; i < 6; ++i)
        scalar(*w.db, QStringLiteral("SELECT Texto FROM Filas WHERE Id = %1").arg(i));
    // A walk that outlives its connection, as a listing's does.
    std::optional<SqlQuery> walk;
    walk.emplace(*w.db, QStringLiteral("SELECT Id FROM Filas"));
    walk->exec();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    w.relay->cut();
    EXPECT_THROW(w.lookup(1), ServerUnreachable);
    walk.reset();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    file.seek(0);
    const QString written = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(written.contains(QStringLiteral("unable to free statement handle"))) << written.toStdString();
}

// Every message that puts a caller's phrase after "Error de base de datos." starts it with a
// capital, with or without the phrase.
TEST(DatabaseErrorWording, TheWordAfterTheFullStopHasACapital)
{
    Schema schema;
    schema.table(QStringLiteral("Filas")).integer(QStringLiteral("Id")).key({QStringLiteral("Id")});
    DbConfig c;
    c.database = QStringLiteral(":memory:");
    Database db(QStringLiteral("Ravelmon"), c, &schema);
    db.open();
    db.ensureSchema();
    execute(db, QStringLiteral("INSERT INTO Filas (Id) VALUES (1)"));
    const struct {
        const char *what;
        const char *begins;
    } cases[] = {{"leyendo Clientes", "Error de base de datos. Leyendo Clientes: "}, {"", "Error de base de datos. "}};
    for (const auto &k : cases) {
        QString told;
        try {
            SqlQuery q(db, QStringLiteral("INSERT INTO Filas (Id) VALUES (1)"));
            q.exec(QString::fromUtf8(k.what));
        } catch (const DbError &e) {
            told = e.message();
        }
        const QString begins = QString::fromUtf8(k.begins);
        EXPECT_TRUE(told.startsWith(begins)) << told.toStdString();
        EXPECT_TRUE(told.size() > begins.size() && told[begins.size()].isUpper()) << told.toStdString();
    }
}

// The server's catalogue is asked once for any number of tables, and again only after the
// program itself created or dropped one.
TEST(MainServerCatalogue, TablesAreAskedForOncePerSession)
{
    READS_NEED_SERVER();
    RowsOnServer w;
    test::ServerStatementLog log;
    const char *catalogue = "information_schema.tables";
    for (const char *t : {"Filas", "Recauda", "Prestamos", "FILAS", "Vales"})
        EXPECT_EQ(w.db->tableExists(QString::fromLatin1(t)), qstrcmp(t, "Filas") == 0 || qstrcmp(t, "FILAS") == 0) << t;
    EXPECT_EQ(log.containing(catalogue), 1);
    execute(*w.db, QStringLiteral("CREATE TABLE Vales (Id INT)"));
    EXPECT_TRUE(w.db->tableExists(QStringLiteral("Vales")));
    execute(*w.db, QStringLiteral("DROP TABLE Vales"));
    EXPECT_FALSE(w.db->tableExists(QStringLiteral("Vales")));
    EXPECT_EQ(log.containing(catalogue), 3);
}

// The list asked for again after the program's own CREATE (a listing's work table) is never
// kept from a connection that died meanwhile: one the server closed while idle is made again
// and the list read there; a server gone is told, and the list read once it answers.
TEST(MainServerCatalogue, AListReadOnALostConnectionIsNeverKept)
{
    READS_NEED_SERVER();
    RowsOnServer w;
    const auto serverClosesIdleConnection = [&] { w.shared->closeIdleConnectionOf(*w.db); };
    const auto makeWorkTable = [&] { execute(*w.db, QStringLiteral("CREATE TEMPORARY TABLE Trabajo (Id INT)")); };
    EXPECT_TRUE(w.db->tableExists(QStringLiteral("Filas")));

    makeWorkTable();
    serverClosesIdleConnection();
    EXPECT_TRUE(w.db->tableExists(QStringLiteral("Filas")));
    EXPECT_EQ(w.lookup(2), QStringLiteral("dos"));

    makeWorkTable();
    w.relay->cut();
    EXPECT_THROW(w.db->tableExists(QStringLiteral("Filas")), ServerUnreachable);
    w.relay->resume();
    w.nextAction();
    EXPECT_TRUE(w.db->tableExists(QStringLiteral("Filas")));
    EXPECT_FALSE(w.db->tableExists(QStringLiteral("Trabajo")));   // a work table is the connection's own

    // The list kept is that of the connection: once connected again, a table another
    // workstation made meanwhile is known.
    EXPECT_FALSE(w.db->tableExists(QStringLiteral("Vales")));
    execute(w.shared->db(), QStringLiteral("CREATE TABLE Vales (Id INT)"));
    serverClosesIdleConnection();
    EXPECT_EQ(w.lookup(1), QStringLiteral("uno"));   // connects again
    EXPECT_TRUE(w.db->tableExists(QStringLiteral("Vales")));
}

#undef READS_NEED_SERVER
