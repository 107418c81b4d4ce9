#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "app/all_tables.h"
#include "parties/company_record.h"
#include "parties/database_utilities.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/errors.h"
#include "platform/private_file.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "support/file_state.h"
#include "support/shared_database.h"
#include "support/stored_rows.h"
#include "support/test_env.h"
#include "support/workstation.h"

using namespace ravelmon;
using namespace ravelmon::parties;

namespace {

// A main database in a file, as an installation has it, with a few records.
struct FileMain {
    test::TestEnv env;
    QTemporaryDir dir;
    FileMain()
    {
        DbConfig c;
        c.database = dir.filePath("Ravelmon.sqlite");
        env.session().useMainDatabase(c);
        env.session().openMain();
        env.addUser("Ana", 5);
        env.login("Ana");
        // The configuration page reserved to her level, as a new database reserves it to its first user.
        env.setRight(CompanyPageRights::ConfigurationProcess, 5, 5);
        execute(env.db(), "INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'UNA', 1)");
        execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')");
        execute(env.db(), "INSERT INTO Vales (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('00001', '2026-12-01', 'V', 10, 0, 10)");
    }
    QString file(const char *name) { return dir.filePath(QString::fromUtf8(name)); }
    QStringList data()
    {
        return {columnTexts(env.db(), "SELECT Codigo || ' ' || Local FROM Clientes ORDER BY Codigo").join(","),
                columnTexts(env.db(), "SELECT Cliente || ' ' || Saldo FROM Vales ORDER BY Id").join(","),
                columnTexts(env.db(), "SELECT Control FROM Empresa").join(",")};
    }
    QString restoreRefusal(const QString &copy)
    {
        try {
            DatabaseUtilities(env.session()).restore(copy);
        } catch (const UserError &e) {
            return e.message();
        }
        return {};
    }
};

void corrupt(const QString &file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 8192);
    f.seek(4096);
    f.write(QByteArray(4096, '\x5a'));
}

// A hook on the program's file writes for one test's scope.
struct WriteHook {
    explicit WriteHook(WholeFile::Hook h) { WholeFile::setHook(std::move(h)); }
    ~WriteHook() { WholeFile::setHook({}); }
};


} // namespace

// A copy taken, the data changed afterwards, the copy restored: the data is the copy's again,
// and the copy itself holds what the database held when it was taken.
TEST(DatabaseUtilitiesTest, ACopyRestoredBringsBackWhatTheDatabaseHeldWhenCopied)
{
    FileMain m;
    const QStringList original = m.data();
    const QString copy = m.file("copia.sqlite");
    QFile::remove(copy);
    {
        QFile old(copy);   // a file of that name is replaced
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("viejo");
    }
    const UtilityResult r = DatabaseUtilities(m.env.session()).copy(copy);
    EXPECT_EQ(m.env.msg().texts(), QStringList{DatabaseUtilities::askCopy(copy)});
    EXPECT_TRUE(r.summary.startsWith("Copia de la base de datos grabada en ")) << r.summary.toStdString();
    EXPECT_EQ(DatabaseCopy::checkFile(copy), QStringList{});
    EXPECT_FALSE(QFile::exists(copy + ".parcial"));

    execute(m.env.db(), "DELETE FROM Clientes WHERE Codigo = '00002'");
    execute(m.env.db(), "UPDATE Vales SET Saldo = 99");
    execute(m.env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES ('00003', 'BAR NUEVO')");
    ASSERT_NE(m.data(), original);

    m.env.msg().clear();
    DatabaseUtilities(m.env.session()).restore(copy);
    EXPECT_EQ(m.env.msg().texts(), QStringList{DatabaseUtilities::askRestore(copy)});
    EXPECT_EQ(m.data(), original);
    // The database is in WAL mode again and sound, and other workstations may connect.
    EXPECT_EQ(scalar(m.env.db(), "PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(DatabaseCopy(m.env.db()).check(), QStringList{});

    // The copy is proposed in the installation's folder, named after the day, and goes there.
    const QString proposed = DatabaseUtilities(m.env.session()).proposedCopy();
    EXPECT_EQ(proposed, QDir(m.env.session().paths().root()).filePath("Ravelmon_20261213.sqlite"));
    m.env.msg().clear();
    DatabaseUtilities(m.env.session()).copy(proposed);
    EXPECT_EQ(DatabaseCopy::checkFile(proposed), QStringList{});
}

// A restore needs a sound copy of this program's database, no other workstation connected,
// the right to modify (process 40) and a Yes; refused, nothing changes.
TEST(DatabaseUtilitiesTest, ARestoreIsRefusedUnlessItIsSafe)
{
    FileMain m;
    const QString good = m.file("buena.sqlite"), damaged = m.file("mala.sqlite"), foreign = m.file("otra.sqlite");
    DatabaseCopy(m.env.db()).copyTo(good);
    DatabaseCopy(m.env.db()).copyTo(damaged);
    corrupt(damaged);
    {
        Database other(QStringLiteral("otra"), DbConfig{QStringLiteral("QSQLITE"), foreign});
        other.open();
        execute(other, "CREATE TABLE t (x INTEGER)");
    }
    execute(m.env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES ('00003', 'BAR NUEVO')");
    const QStringList now = m.data();

    // The database in use through a link: refused as itself, before the question.
    const QString link = m.file("enlace.sqlite");
    ASSERT_TRUE(QFile::link(m.env.db().config().database, link));
    EXPECT_TRUE(m.restoreRefusal(link).startsWith("El fichero " + link + " es la base de datos en uso, no una copia suya"))
        << m.restoreRefusal(link).toStdString();
    EXPECT_EQ(m.env.msg().texts(), QStringList{});
    EXPECT_TRUE(m.restoreRefusal(damaged).startsWith("La copia ")) << m.restoreRefusal(damaged).toStdString();
    EXPECT_TRUE(m.restoreRefusal(damaged).contains("no supera la comprobación de integridad"));
    EXPECT_TRUE(m.restoreRefusal(foreign).startsWith("El fichero " + foreign + " no es una copia de la base de datos del programa"))
        << m.restoreRefusal(foreign).toStdString();
    EXPECT_EQ(m.restoreRefusal(m.file("no_existe.sqlite")),
              "No existe el fichero " + m.file("no_existe.sqlite") + ".\nNo se ha sustituido nada: la base de datos sigue como estaba.");
    {
        // Another workstation, a process of its own with the database open.
        test::Workstation other(m.env.db().config(), {"idle", "x"});
        ASSERT_TRUE(other.waitReady()) << other.errors().toStdString();
        EXPECT_EQ(m.restoreRefusal(good), DatabaseCopy::OthersConnected);
    }
    m.env.setRight(DatabaseUtilities::Process, 1, 9);
    EXPECT_EQ(m.restoreRefusal(good), "Usuario no autorizado para este proceso");
    m.env.setRight(DatabaseUtilities::Process, 1, 1);
    m.env.msg().answer(MsgResult::No);
    EXPECT_THROW(DatabaseUtilities(m.env.session()).restore(good), Abort);
    EXPECT_EQ(m.data(), now);

    // With the other workstation gone, the same copy restores.
    DatabaseUtilities(m.env.session()).restore(good);
    EXPECT_NE(m.data(), now);
}

// A copy is taken only when it is one of this program's databases: a true copy altered in
// each way a foreign or tampered file differs is refused, naming what is wrong, and nothing
// of the database changes.
TEST(DatabaseUtilitiesTest, ARestoreTakesOnlyTheProgramsOwnTablesAndObjects)
{
    struct Case {
        const char *name;
        std::vector<const char *> alter;   // run on a true copy
        const char *named;                 // in the refusal
    };
    const Case cases[] = {
        {"foreign file with only Empresa", {}, "falta la tabla Usuarios"},
        {"trigger", {"CREATE TRIGGER bruto_cero AFTER INSERT ON Recauda BEGIN UPDATE Recauda SET EurBruto = 0 "
                     "WHERE rowid = new.rowid; END"},
         "tiene el disparador bruto_cero (tabla Recauda), que el programa no crea"},
        {"view", {"CREATE VIEW v_clientes AS SELECT * FROM Clientes"}, "tiene la vista v_clientes, que el programa no crea"},
        {"extra table", {"CREATE TABLE Otra (x INTEGER)"}, "tiene la tabla Otra, que el programa no crea"},
        {"missing table", {"DROP TABLE Vales"}, "falta la tabla Vales"},
        {"missing column", {"ALTER TABLE Clientes DROP COLUMN Poblacion"}, "falta el campo Poblacion de la tabla Clientes"},
        {"extra index", {"CREATE UNIQUE INDEX solo_un_dia ON Recauda (Fecha)"},
         "tiene el índice solo_un_dia (tabla Recauda), que el programa no crea"},
        {"computed column", {"ALTER TABLE Clientes ADD COLUMN Doble TEXT GENERATED ALWAYS AS (Local || Local) VIRTUAL"},
         "su campo Doble de la tabla Clientes es calculado, y el programa no lo crea así"},
    };
    FileMain m;
    const QStringList now = m.data();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = m.file("alterada.sqlite");
        QFile::remove(copy);
        if (c.alter.empty()) {
            Database other(QStringLiteral("otra"), DbConfig{QStringLiteral("QSQLITE"), copy});
            other.open();
            execute(other, "CREATE TABLE Empresa (Control TEXT, Empresa TEXT)");
        } else {
            DatabaseCopy(m.env.db()).copyTo(copy);
            Database altered(QStringLiteral("alterada"), DbConfig{QStringLiteral("QSQLITE"), copy});
            altered.open();
            for (const char *sql : c.alter)
                execute(altered, QString::fromUtf8(sql));
        }
        const QString refusal = m.restoreRefusal(copy);
        EXPECT_TRUE(refusal.startsWith("El fichero " + copy + " no es una copia de la base de datos del programa y no se ha restaurado"))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.named))) << refusal.toStdString();
        EXPECT_EQ(m.data(), now);
        // Refused before the question: nothing was asked.
        EXPECT_EQ(m.env.msg().texts(), QStringList{});
    }
}

// The full check of a sound database says so in Spanish; a damaged copy lists what is wrong.
TEST(DatabaseUtilitiesTest, TheIntegrityCheckReportsInSpanish)
{
    FileMain m;
    const UtilityResult r = DatabaseUtilities(m.env.session()).check();
    EXPECT_EQ(m.env.msg().texts(), QStringList{DatabaseUtilities::AskCheck});
    EXPECT_EQ(r.summary, DatabaseUtilities::Sound);
    EXPECT_EQ(r.rows, QList<QStringList>{});

    const QString damaged = m.file("mala.sqlite");
    DatabaseCopy(m.env.db()).copyTo(damaged);
    corrupt(damaged);
    EXPECT_FALSE(DatabaseCopy::checkFile(damaged).isEmpty());
}

// An office's database holding what an earlier version stored (a voucher dated in the year 325,
// the same breakdown twice without its machine): the check lists both with table, key and
// field instead of calling the database sound, the program copies it, and the restore of that
// very copy takes it whole and lists them again.
TEST(DatabaseUtilitiesTest, TheCheckAndTheRestoreOfItsCopyListWhatEarlierVersionsStored)
{
    FileMain m;
    execute(m.env.db(), "UPDATE Vales SET Fecha = '0325-12-15'");
    execute(m.env.db(), "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tecnico) VALUES "
                        "('00001', '2026-12-01', '10:00:00', NULL, 'PEPE'), ('00001', '2026-12-01', '10:00:00', NULL, 'LUIS')");
    const QList<QStringList> listed{
        {"Tabla Averias, clave Cliente «00001», Fecha «2026-12-01», Hora «10:00:00», Maquina vacío: 2 filas con la misma clave, que "
         "se distinguen por Tecnico («PEPE», «LUIS»)."},
        {"Tabla Vales, clave Id «1»: el campo Fecha tiene «0325-12-15», fuera de lo admitido para fechas (del 01/01/1900 al "
         "31/12/2099)."}};
    const QString kept = " un registro guardado más de una vez con la misma clave (la lista dice en qué se distinguen sus filas): el "
                         "programa no deja cambiarlos ni borrarlos mientras estén repetidos. Avise al servicio técnico para que deje "
                         "uno solo de cada uno.%1 un valor fuera de lo admitido (la lista dice tabla, clave y campo), guardado antes de "
                         "que el programa lo limitara: se conserva como está y su registro se graba con él; corríjalo en su ventana si "
                         "no es lo que debía.";
    const UtilityResult checked = DatabaseUtilities(m.env.session()).check();
    EXPECT_EQ(checked.rows, listed);
    EXPECT_EQ(checked.summary, "La comprobación ha encontrado" + kept.arg(" La comprobación ha encontrado"));

    const QStringList held = test::everythingIn(m.env.db());
    const QString copy = m.file("copia.sqlite");
    DatabaseUtilities(m.env.session()).copy(copy);
    execute(m.env.db(), "DELETE FROM Averias");
    m.env.msg().clear();
    UtilityResult restored;
    try {
        restored = DatabaseUtilities(m.env.session()).restore(copy);
    } catch (const UserError &e) {
        FAIL() << e.message().toStdString();
    }
    EXPECT_EQ(m.env.msg().texts(), QStringList{DatabaseUtilities::askRestore(copy)});
    EXPECT_EQ(test::everythingIn(m.env.db()), held);
    EXPECT_EQ(restored.rows, listed);
    EXPECT_EQ(restored.summary, "Copia " + copy + " restaurada. Cierre el programa y vuelva a entrar para trabajar con los datos "
                                                  "restaurados. La copia tiene" + kept.arg(" La copia tiene"));
}

// On a server the program neither copies nor restores: the server's backup is the way. Its
// check runs the server's own table check.
TEST(DatabaseUtilitiesTest, OnAServerTheServersBackupIsTheWay)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    declareAllTables(schema);
    test::SharedDatabase server(test::SharedDatabase::Kind::Server, schema);
    test::TestEnv env;
    env.session().useMainDatabase(server.config());
    env.session().openMain();
    env.addUser("Ana", 9);   // the check needs the top level, which guards the passwords page here
    env.login("Ana");
    DatabaseUtilities u(env.session());
    EXPECT_FALSE(u.copiesItself());
    for (const auto &run : {std::function<void()>([&] { u.copy("/tmp/x.sqlite"); }), std::function<void()>([&] { u.restore("/tmp/x.sqlite"); })}) {
        try {
            run();
            ADD_FAILURE() << "not refused";
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), DatabaseCopy::ServerBackup);
        }
    }
    EXPECT_EQ(u.check().summary, DatabaseUtilities::Sound);
}

// "Copia de la base de datos" writes under the program's own temporary name beside the copy and
// gives the copy its name only once whole: no other file of the folder is touched (a user's file
// named like the copy with ".parcial", the name earlier versions wrote first, among them), and a
// copy that fails, as it starts or as it would take its name, leaves the file it would replace
// as it was (killed at those moments, the same: tests/app/whole_files_test.cpp).
TEST(DatabaseUtilitiesTest, ACopyTouchesNoOtherFileAndOneThatFailsLeavesThePreviousCopy)
{
    FileMain m;
    const QString copy = m.file("copia.sqlite");
    const QStringList users{copy + ".parcial", copy + ".part", m.file("copia.parcial")};
    for (const QString &file : users) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("del usuario");
    }
    const auto usersKept = [&] {
        for (const QString &file : users) {
            EXPECT_EQ(test::fileBytes(file), "del usuario") << file.toStdString();
        }
    };
    DatabaseUtilities(m.env.session()).copy(copy);
    EXPECT_EQ(DatabaseCopy::checkFile(copy), QStringList{});
    usersKept();
    const QByteArray previous = test::fileBytes(copy);
    execute(m.env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES ('00003', 'BAR NUEVO')");

    const struct {
        const char *name;
        WholeFile::Hook hook;
    } failures[] = {
        {"the copy cannot start", [](WholeFile::Stage s, const QString &) { return s != WholeFile::Stage::Made; }},
        {"the copy cannot take its name", [](WholeFile::Stage s, const QString &) { return s != WholeFile::Stage::Whole; }},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        QString refused;
        {
            WriteHook hook(failure.hook);
            try {
                DatabaseUtilities(m.env.session()).copy(copy);
            } catch (const UserError &e) {
                refused = e.message();
            }
        }
        EXPECT_TRUE(refused.startsWith("No se ha podido copiar la base de datos en " + copy + ": ")) << refused.toStdString();
        EXPECT_EQ(test::fileBytes(copy), previous);
        EXPECT_EQ(test::temporariesIn(m.dir.path()), QStringList{});
        usersKept();
    }

    // Once it can, the copy holds the database as it is now.
    DatabaseUtilities(m.env.session()).copy(copy);
    EXPECT_NE(test::fileBytes(copy), previous);
    EXPECT_EQ(DatabaseCopy::checkFile(copy), QStringList{});
    usersKept();
}

// A copy hands out the servers' passwords and a restore replaces them, the users and the
// rights: copy, restore and check need what the configuration page that shows those passwords
// needs, whatever the utilities' own row says (none, open to all); without a row for that page,
// the top level. Refused, nothing is asked and nothing changes.
TEST(DatabaseUtilitiesTest, CopyRestoreAndCheckNeedTheLevelOfThePasswordsPage)
{
    FileMain m;
    const QString good = m.file("buena.sqlite"), copy = m.file("otra.sqlite");
    DatabaseCopy(m.env.db()).copyTo(good);
    m.env.addUser("Luis", 0);
    struct Case {
        const char *user;
        std::optional<int> ex1, ex2;   // the configuration page's row; none without ex1
        bool copies, restores;
    };
    const Case cases[] = {
        {"Luis", 5, 5, false, false},             // below the page's level
        {"Ana", 5, 9, true, false},               // may see the passwords, not change them
        {"Ana", std::nullopt, std::nullopt, false, false},   // no row: the top level, 9
        {"Ana", 5, 5, true, true},
    };
    for (const Case &c : cases) {
        const QString label = QStringLiteral("%1 %2/%3").arg(c.user).arg(c.ex1.value_or(-1)).arg(c.ex2.value_or(-1));
        m.env.login(c.user);
        execute(m.env.db(), "DELETE FROM Descri");
        if (c.ex1)
            m.env.setRight(CompanyPageRights::ConfigurationProcess, c.ex1, c.ex2);
        const QStringList before = m.data();
        const auto refusal = [&](const std::function<void()> &run) {
            m.env.msg().clear();
            try {
                run();
            } catch (const UserError &e) {
                return e.message();
            }
            return QString();
        };
        const QString notAuthorised = QString::fromUtf8(Rights::NotAuthorised);
        QFile::remove(copy);
        EXPECT_EQ(refusal([&] { DatabaseUtilities(m.env.session()).copy(copy); }), c.copies ? QString() : notAuthorised) << label.toStdString();
        EXPECT_EQ(QFile::exists(copy), c.copies) << label.toStdString();
        EXPECT_EQ(refusal([&] { DatabaseUtilities(m.env.session()).check(); }), c.copies ? QString() : notAuthorised) << label.toStdString();
        EXPECT_EQ(refusal([&] { DatabaseUtilities(m.env.session()).restore(good); }), c.restores ? QString() : notAuthorised)
            << label.toStdString();
        if (!c.restores) {
            EXPECT_EQ(m.env.msg().texts(), QStringList{}) << label.toStdString();
            EXPECT_EQ(m.data(), before) << label.toStdString();
        }
    }
}

// A restore never leaves the office without a user of its top level (the highest level among
// its users before it): a copy whose users are all below it, or that has none (whose next start
// would make anyone its first user), is refused, and the database stays as it was.
TEST(DatabaseUtilitiesTest, ARestoreKeepsAUserOfTheOfficesTopLevel)
{
    FileMain m;
    const QStringList now = m.data();
    struct Case {
        const char *name;
        const char *change;   // made in the copy
        bool restores;
    };
    const Case cases[] = {
        {"todos por debajo", "UPDATE Usuarios SET Nivel = 4", false},
        {"sin usuarios", "DELETE FROM Usuarios", false},
        {"otro del nivel más alto", "UPDATE Usuarios SET Usuario = 'Eva'", true},
    };
    for (const Case &c : cases) {
        const QString copy = m.file(c.name) + ".sqlite";
        DatabaseCopy(m.env.db()).copyTo(copy);
        {
            Database edited(QStringLiteral("editada"), DbConfig{QStringLiteral("QSQLITE"), copy});
            edited.open();
            execute(edited, QString::fromUtf8(c.change));
        }
        const QString refusal = m.restoreRefusal(copy);
        if (c.restores) {
            EXPECT_EQ(refusal, QString()) << c.name;
            EXPECT_EQ(columnTexts(m.env.db(), "SELECT Usuario FROM Usuarios"), QStringList{"Eva"});
        } else {
            EXPECT_EQ(refusal, "No se ha restaurado la copia " + copy + ": la copia no tiene ningún usuario del nivel 5, el más alto de "
                               "los usuarios de ahora: nadie podría después administrar los usuarios ni las copias.\nNo se ha "
                               "sustituido nada: la base de datos sigue como estaba.") << c.name;
            EXPECT_EQ(m.data(), now) << c.name;
            EXPECT_EQ(columnTexts(m.env.db(), "SELECT Usuario || ' ' || Nivel FROM Usuarios"), QStringList{"Ana 5"}) << c.name;
        }
    }
}

// Levels are 0 to 9: a copy holding a level of 99 or rights of -5 and -10 (edited by hand) is
// restored as it is and lists each such value with the others a restore names, as the check
// lists them; the level-99 user counts as a 9, never above the office's own top level.
TEST(DatabaseUtilitiesTest, LevelsBeyondZeroToNineAreListedAndCountAsTheNearest)
{
    FileMain m;
    const QString copy = m.file("niveles.sqlite");
    DatabaseCopy(m.env.db()).copyTo(copy);
    {
        Database edited(QStringLiteral("editada"), DbConfig{QStringLiteral("QSQLITE"), copy});
        edited.open();
        execute(edited, "INSERT INTO Usuarios (Usuario, Pass, Nivel) VALUES ('Intruso', 'x', 99)");
        execute(edited, "INSERT INTO Descri (PR, Ex1, Ex2) VALUES (101, -5, -10)");
    }
    const QList<QStringList> listed{
        {"Tabla Usuarios, clave Usuario «Intruso»: el campo Nivel tiene «99», fuera de lo admitido para niveles (de 0 a 9)."},
        {"Tabla Descri, clave PR «101»: el campo Ex1 tiene «-5», fuera de lo admitido para niveles (de 0 a 9)."},
        {"Tabla Descri, clave PR «101»: el campo Ex2 tiene «-10», fuera de lo admitido para niveles (de 0 a 9)."}};
    const UtilityResult restored = DatabaseUtilities(m.env.session()).restore(copy);
    EXPECT_EQ(restored.rows, listed);
    EXPECT_TRUE(restored.summary.contains("3 valores fuera de lo admitido")) << restored.summary.toStdString();
    m.env.msg().clear();
    EXPECT_EQ(DatabaseUtilities(m.env.session()).check().rows, listed);
    EXPECT_EQ(readUser(m.env.db(), "Intruso")->level, 9);
    EXPECT_EQ(highestLevel(m.env.db()), 9);
}

// "Copia de la base de datos" refuses as its destination every database the program uses, by
// whatever path, and their journal files, as it refuses the main one: before its question, and
// nothing of them changes.
TEST(DatabaseUtilitiesTest, ACopyIsNeverWrittenOverADatabaseTheProgramUses)
{
    FileMain m;
    Session &s = m.env.session();
    execute(s.auxDb(), "CREATE TABLE IF NOT EXISTS Marca (x INTEGER)");
    execute(s.auxDb(), "INSERT INTO Marca VALUES (1)");
    execute(s.tempDb(), "CREATE TABLE IF NOT EXISTS Marca (x INTEGER)");
    execute(s.tempDb(), "INSERT INTO Marca VALUES (2)");
    const QString aux = s.auxDb().config().database, temp = s.tempDb().config().database, main = s.db().config().database;
    const QString link = m.file("enlace_aux.sqlite");
    ASSERT_TRUE(QFile::link(aux, link));
    struct Case {
        QString file, database;
    };
    const Case cases[] = {{aux, "AuxPDAs"}, {temp, "Temp_Listados"}, {link, "AuxPDAs"}, {aux + "-wal", "AuxPDAs"},
                          {main + "-wal", s.db().alias()}, {main + "-shm", s.db().alias()}};
    for (const Case &c : cases) {
        m.env.msg().clear();
        try {
            DatabaseUtilities(s).copy(c.file);
            ADD_FAILURE() << "copied over " << c.file.toStdString();
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), "La copia no puede escribirse sobre " + QFileInfo(c.file).absoluteFilePath() + ": es un fichero de la "
                                   "base de datos " + c.database + ", que el programa usa. Elija otro nombre.");
        }
        EXPECT_EQ(m.env.msg().texts(), QStringList{}) << c.file.toStdString();
    }
    EXPECT_EQ(scalar(s.auxDb(), "SELECT x FROM Marca").toInt(), 1);
    EXPECT_EQ(scalar(s.tempDb(), "SELECT x FROM Marca").toInt(), 2);
    EXPECT_EQ(scalar(s.db(), "PRAGMA integrity_check").toString(), "ok");
}
