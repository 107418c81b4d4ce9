#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "platform/write_level.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;

// Workstations of two versions on one database: the database records the lowest write level of
// the program that may write to it. A program raises it to its own as it opens the database; a
// program of a lower level refuses to open it, writing nothing, on a database file and on a server.
inline namespace write_level_test {

using LevelEngine = test::SharedDatabase::Kind;

// The tables of a program of `level` (0: one that records none); `later` adds what a later
// version brought: a table, a column and a seeded row.
void tablesOfLevel(Schema &s, int level, bool later = false)
{
    auto &t = s.table(QStringLiteral("Cosas")).text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Nombre"), 20);
    if (later)
        t.text(QStringLiteral("Nota"), 20);
    t.key({QStringLiteral("Codigo")});
    if (later) {
        s.table(QStringLiteral("Nuevas")).text(QStringLiteral("Codigo"), 5).key({QStringLiteral("Codigo")});
        s.addSeed([](Database &db) {
            if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Cosas WHERE Codigo = 'S'")).toInt() == 0)
                execute(db, QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('S', 'SEMILLA')"));
        });
    }
    if (level > 0)
        declareWriteLevel(s, level);
}

struct WriteLevel : ::testing::TestWithParam<LevelEngine> {
    void SetUp() override
    {
        if (GetParam() == LevelEngine::Server && !test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    }
    // The database opened by a program of `schema`: its refusal, empty when it opened.
    static QString opening(const DbConfig &config, const Schema &schema)
    {
        Database db(QStringLiteral("Ravelmon"), config, &schema);
        db.open();
        try {
            db.ensureSchema();
        } catch (const DbError &e) {
            return e.message();
        }
        return {};
    }
    static int levelOf(const DbConfig &config)
    {
        Database db(QStringLiteral("Ravelmon"), config);
        db.open();
        return storedWriteLevel(db);
    }
};

} // namespace write_level_test

INSTANTIATE_TEST_SUITE_P(Engines, WriteLevel, ::testing::Values(LevelEngine::SqliteFile, LevelEngine::Server),
                         [](const auto &info) { return std::string(info.param == LevelEngine::SqliteFile ? "File" : "Server"); });

// A database of an earlier version records no level: taken, and given this program's. A lower
// level is raised; opening again leaves it.
TEST_P(WriteLevel, ADatabaseWithoutTheStampGetsItAndALowerOneIsRaised)
{
    Schema earlier, now, later;
    tablesOfLevel(earlier, 0);
    tablesOfLevel(now, 1);
    tablesOfLevel(later, 2, true);
    test::SharedDatabase shared(GetParam(), earlier);
    execute(shared.db(), QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('A', 'UNA')"));
    EXPECT_EQ(levelOf(shared.config()), 0);

    EXPECT_EQ(opening(shared.config(), now), QString());
    EXPECT_EQ(levelOf(shared.config()), 1);
    EXPECT_EQ(opening(shared.config(), now), QString());
    EXPECT_EQ(levelOf(shared.config()), 1);
    EXPECT_EQ(opening(shared.config(), later), QString());
    EXPECT_EQ(levelOf(shared.config()), 2);
    EXPECT_EQ(columnTexts(shared.db(), QStringLiteral("SELECT Nombre FROM Cosas ORDER BY Codigo")),
              (QStringList{QStringLiteral("UNA"), QStringLiteral("SEMILLA")}));
}

// A database a later version opened is refused by this one before anything is written: no table,
// column or seeded row of this version's made, the level as it was.
TEST_P(WriteLevel, ADatabaseOfAHigherLevelIsRefusedWithNothingWritten)
{
    Schema now, older;
    tablesOfLevel(now, 2);
    tablesOfLevel(older, 1, true);   // what its opening would make: a table, a column, a seeded row
    test::SharedDatabase shared(GetParam(), now);
    execute(shared.db(), QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('A', 'UNA')"));

    EXPECT_EQ(opening(shared.config(), older), newerDatabaseMessage());
    EXPECT_EQ(newerDatabaseMessage(), QStringLiteral("Esta base de datos la usa una versión más nueva del programa: actualice este "
                                                     "puesto a esa versión para trabajar con ella. No se ha modificado nada en la "
                                                     "base de datos."));
    Database after(QStringLiteral("Ravelmon"), shared.config());
    after.open();
    EXPECT_FALSE(after.tableExists(QStringLiteral("Nuevas")));
    EXPECT_EQ(after.dialect().existingColumns(after.qt(), QStringLiteral("Cosas")), (QStringList{QStringLiteral("Codigo"), QStringLiteral("Nombre")}));
    EXPECT_EQ(columnTexts(after, QStringLiteral("SELECT Nombre FROM Cosas ORDER BY Codigo")), QStringList{QStringLiteral("UNA")});
    EXPECT_EQ(storedWriteLevel(after), 2);
}

// The program's own opening: a main database stamped by a later version is refused with the
// message the program shows at start.
TEST_P(WriteLevel, TheProgramRefusesToOpenAMainDatabaseOfALaterVersion)
{
    Schema schema;
    declareAllTables(schema);
    test::SharedDatabase shared(GetParam(), schema);
    EXPECT_EQ(storedWriteLevel(shared.db()), ProgramWriteLevel);
    execute(shared.db(), QStringLiteral("UPDATE VersionMinima SET Nivel = :n"), {{QStringLiteral(":n"), ProgramWriteLevel + 1}});

    test::TestEnv env;
    env.session().useMainDatabase(shared.config());
    try {
        env.session().openMain();
        ADD_FAILURE() << "opened";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), newerDatabaseMessage());
    }
    EXPECT_EQ(storedWriteLevel(shared.db()), ProgramWriteLevel + 1);
}

// A workstation left open while another opens the database with a newer version: its next save
// writes nothing and says why, on a database file and on a server.
TEST_P(WriteLevel, ASaveRefusesOnceTheLevelRoseUnderIt)
{
    Schema schema;
    declareAllTables(schema);
    test::SharedDatabase shared(GetParam(), schema);
    test::TestEnv env;
    env.session().useMainDatabase(shared.config());
    env.session().openMain();
    Dataset clientes(env.session().db(), QStringLiteral("Clientes"));
    clientes.open();
    clientes.appendRecord({{QStringLiteral("Codigo"), QStringLiteral("00001")}, {QStringLiteral("Local"), QStringLiteral("BAR UNO")}});

    execute(shared.db(), QStringLiteral("UPDATE VersionMinima SET Nivel = :n"), {{QStringLiteral(":n"), ProgramWriteLevel + 1}});
    try {
        clientes.appendRecord({{QStringLiteral("Codigo"), QStringLiteral("00002")}, {QStringLiteral("Local"), QStringLiteral("BAR DOS")}});
        ADD_FAILURE() << "saved";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), levelRoseMessage());
    }
    EXPECT_EQ(columnTexts(shared.db(), QStringLiteral("SELECT Codigo FROM Clientes WHERE Codigo IN ('00001', '00002')")),
              QStringList{QStringLiteral("00001")});
}

// Every write outside a transaction passes the same gate a transaction's begin does: a
// workstation left open through a newer version's upgrade deletes, changes and adds nothing by a
// statement of its own (a note's "borrar todas", an entry's deletion, a map's position), on a
// database file and on a server; what it reads it still reads.
TEST_P(WriteLevel, AWriteOutsideATransactionRefusesOnceTheLevelRoseUnderIt)
{
    Schema schema;
    tablesOfLevel(schema, 1);
    test::SharedDatabase shared(GetParam(), schema);
    execute(shared.db(), QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('A', 'UNA')"));
    Database db(QStringLiteral("Ravelmon"), shared.config(), &schema);
    db.open();
    db.ensureSchema();
    const std::function<void()> writers[] = {
        [&] { execute(db, QStringLiteral("DELETE FROM Cosas")); },
        [&] { execute(db, QStringLiteral("UPDATE Cosas SET Nombre = 'OTRA' WHERE Codigo = 'A'")); },
        [&] { execute(db, QStringLiteral("  insert INTO Cosas (Codigo, Nombre) VALUES ('B', 'DOS')")); },
        [&] { execute(db, QStringLiteral("REPLACE INTO Cosas (Codigo, Nombre) VALUES ('A', 'OTRA')")); },
        [&] { insertRow(db, QStringLiteral("Cosas"), {{QStringLiteral("Codigo"), QStringLiteral("C")}}); },
        [&] { SqlQuery(db, QStringLiteral("DELETE FROM Cosas WHERE Codigo = :c")).bind(QStringLiteral(":c"), QStringLiteral("A")).exec(); },
    };
    // Each writer writes while the level is the program's own.
    for (const auto &write : writers)
        EXPECT_NO_THROW(write());
    execute(shared.db(), QStringLiteral("DELETE FROM Cosas"));
    execute(shared.db(), QStringLiteral("INSERT INTO Cosas (Codigo, Nombre) VALUES ('A', 'UNA')"));

    execute(shared.db(), QStringLiteral("UPDATE VersionMinima SET Nivel = 2"));
    for (size_t i = 0; i < std::size(writers); ++i) {
        SCOPED_TRACE(i);
        try {
            writers[i]();
            ADD_FAILURE() << "written";
        } catch (const DbError &e) {
            EXPECT_EQ(e.message(), levelRoseMessage());
        }
    }
    EXPECT_EQ(columnTexts(shared.db(), QStringLiteral("SELECT Codigo FROM Cosas")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Nombre FROM Cosas WHERE Codigo = 'A'")).toString(), QStringLiteral("UNA"));
}
