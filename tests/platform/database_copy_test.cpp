#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include "app/all_tables.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/private_file.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "platform/write_level.h"
#include "support/expected_file.h"
#include "support/file_state.h"
#include "support/shared_database.h"
#include "support/stored_rows.h"

using namespace ravelmon;
using test::everythingIn;
using test::storedSchemaOf;

namespace {

DbConfig sqliteFile(const QString &path)
{
    DbConfig c;
    c.database = path;
    return c;
}

QString copyRefusal(Database &db, const QString &copy, const DatabaseCopy::RestoreHook &hook = {})
{
    try {
        DatabaseCopy c(db);
        c.setRestoreHook(hook);
        c.restoreFrom(copy);
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

// A database file made by running `statements` (";" and a line end between them) on a new file.
void makeDatabase(const QString &path, const QString &statements)
{
    Database db(QStringLiteral("hecha"), sqliteFile(path));
    db.open();
    for (const QString &sql : statements.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
        const QString s = sql.trimmed();
        if (!s.isEmpty() && !s.startsWith(QLatin1String("--")))
            execute(db, s);
    }
}

// The statements of a file under copies/, its comment lines left out: by default those that
// make a database of the earliest version taken, without its rows.
QString earliestVersionStatements(const char *file = "earliest_schema.sql")
{
    QFile dump(test::sourceFolder(__FILE__) + QStringLiteral("/copies/") + QString::fromLatin1(file));
    if (!dump.open(QIODevice::ReadOnly))
        return {};
    QString statements;
    for (const QString &line : QString::fromUtf8(dump.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("--")))
            statements += line + QLatin1Char('\n');
    return statements;
}

// What a restore leaves beside the database under a temporary name.
QStringList restoreLeftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.ravelmon-*")}, QDir::Files | QDir::Hidden);
}

// A collection day of two machines at one client, and vouchers with their automatic numbers
// (the last one deleted: its number is not given again).
void addCollections(Database &db)
{
    execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa) VALUES ('A', 'OPERADORA')"));
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ÁLAMO')"));
    execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES "
                               "('2026-12-01', '00001', 'M001', 100), ('2026-12-01', '00001', 'M002', 50)"));
    execute(db, QStringLiteral("INSERT INTO Vales (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
                               "('00001', '2026-12-01', 'V', 10, 0, 10), ('00001', '2026-12-01', 'V', 5, 0, 15)"));
    execute(db, QStringLiteral("DELETE FROM Vales WHERE Id = 2"));
}

// A database the program made, with that collection day in it.
std::unique_ptr<Database> databaseWithCollections(const QString &path, const Schema &schema)
{
    auto db = std::make_unique<Database>(QStringLiteral("Ravelmon"), sqliteFile(path), &schema);
    db->open();
    db->ensureSchema();
    addCollections(*db);
    return db;
}

// The work done since the copy was taken.
void addTodaysWork(Database &db)
{
    execute(db, QStringLiteral("INSERT OR REPLACE INTO Clientes (Codigo, Local) VALUES ('00009', 'BAR DE HOY')"));
}

// The steps a restore goes through, as its hook is told them.
struct RestoreSteps {
    QStringList steps;
    DatabaseCopy::RestoreHook hook()
    {
        return [this](const QString &step) {
            steps << step;
            return true;
        };
    }
    // Every step but those of the tables between the first and the last, which are alike.
    QStringList telling() const
    {
        QStringList out;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const bool table = steps.at(i).startsWith(QLatin1String("table "));
            if (!table || !steps.value(i - 1).startsWith(QLatin1String("table ")) || !steps.value(i + 1).startsWith(QLatin1String("table "))
                || steps.at(i) == QLatin1String("table Recauda"))
                out << steps.at(i);
        }
        return out;
    }
};

// What a database of the program holds that no box takes now, stored before the limits held or
// by an earlier version: a voucher of the year 325 (a slip for 2025), a machine installed on the
// zero date of older programs, a loan of 2.500.000, an amount with five decimals, a counter of
// 10^16, the same breakdown twice without its machine.
QString heldBeforeTheLimits()
{
    return QStringLiteral(
        "INSERT INTO Empresa (Control, Empresa) VALUES ('A', 'OPERADORA');\n"
        "INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ÁLAMO');\n"
        "INSERT INTO Vales (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('00001', '0325-12-15', 'V', 10, 0, 10);\n"
        "INSERT INTO MAQUINAS (Codigo, FechaInsta, Entrada1) VALUES ('M001', '1899-12-30', 1e16);\n"
        "INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('00001', '2026-12-01', 'P', 2500000, 0, 2500000);\n"
        "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-12-01', '00001', 'M001', 0.12345);\n"
        "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tecnico) VALUES ('00001', '2026-12-01', '10:00:00', NULL, 'PEPE');\n"
        "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tecnico) VALUES ('00001', '2026-12-01', '10:00:00', NULL, 'LUIS');\n");
}

// How those values beyond the limits are listed, in order.
QStringList beyondTheLimits()
{
    const QString dates = QStringLiteral("fuera de lo admitido para fechas (del 01/01/1900 al 31/12/2099).");
    const QString amounts = QStringLiteral("fuera de lo admitido para importes (de -1.000.000 € a 1.000.000 €).");
    QStringList lines{
        QStringLiteral("Tabla Vales, clave Id «1»: el campo Fecha tiene «0325-12-15», ") + dates,
        QStringLiteral("Tabla MAQUINAS, clave Codigo «M001»: el campo FechaInsta tiene «1899-12-30», ") + dates,
        QStringLiteral("Tabla MAQUINAS, clave Codigo «M001»: el campo Entrada1 tiene «10000000000000000», fuera de lo admitido para "
                       "un número (menos de 1.000.000.000.000.000 en valor absoluto)."),
        QStringLiteral("Tabla Prestamos, clave Id «1»: el campo Debe tiene «2500000», ") + amounts,
        QStringLiteral("Tabla Prestamos, clave Id «1»: el campo Saldo tiene «2500000», ") + amounts,
        QStringLiteral("Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M001»: el campo EurBruto tiene «0.12345», "
                       "con más de los cuatro decimales de un importe."),
    };
    lines.sort();
    return lines;
}

// How those twins are listed.
QStringList twinsHeld()
{
    return {QStringLiteral("Tabla Averias, clave Cliente «00001», Fecha «2026-12-01», Hora «10:00:00», Maquina vacío: 2 filas con la "
                           "misma clave, que se distinguen por Tecnico («PEPE», «LUIS»).")};
}

QStringList sortedLines(QStringList lines)
{
    lines.sort();
    return lines;
}

} // namespace

// A copy made by the earliest version taken (its tables as that version made them, with the
// name columns' collations of then) is restored with its rows, then brought up to date: every
// table and column this version declares is there, every text column as declared now.
TEST(DatabaseCopyTest, ACopyOfTheEarliestVersionTakenIsRestoredAndBroughtUpToDate)
{
    const QString statements = earliestVersionStatements();
    ASSERT_FALSE(statements.isEmpty());

    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copia_antigua.sqlite"));
    makeDatabase(copy, statements
                           + QStringLiteral("INSERT INTO Empresa (Control, Empresa) VALUES ('A', 'OPERADORA');\n"
                                            "INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ÁLAMO');\n"));

    Schema schema;
    declareAllTables(schema);
    Database db(QStringLiteral("Ravelmon"), sqliteFile(dir.filePath(QStringLiteral("Ravelmon.sqlite"))), &schema);
    db.open();
    db.ensureSchema();
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00009', 'BAR DE HOY')"));

    EXPECT_EQ(copyRefusal(db, copy), QString());
    // The copy's client, not today's (the seeds' own clients put back by the migration aside).
    EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Codigo || ' ' || Local FROM Clientes WHERE Codigo < '9'")),
              QStringList{QStringLiteral("00001 BAR ÁLAMO")});
    EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Empresa FROM Empresa")), QStringList{QStringLiteral("OPERADORA")});
    for (const auto &t : schema.tables()) {
        SCOPED_TRACE(t->name().toStdString());
        ASSERT_TRUE(db.tableExists(t->name()));
        const QStringList have = db.dialect().existingColumns(db.qt(), t->name());
        for (const Column &c : t->columns())
            EXPECT_TRUE(have.contains(c.name, Qt::CaseInsensitive)) << c.name.toStdString();
        EXPECT_FALSE(db.textColumnsOutOfDate(*t));
    }
    EXPECT_EQ(DatabaseCopy(db).check(), QStringList{});
}

// A copy of a database the previous level left, its hopper ledger summed adding the check as that
// level did: restored, it is brought up to this version, and what that put right is kept in the
// restored database until a user has seen it, the restored database's next opening adding nothing.
TEST(DatabaseCopyTest, ACopyOfAnEarlierLevelIsUpgradedAndWhatThatPutRightIsKeptInTheRestoredDatabase)
{
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copia_nivel3.sqlite"));
    {
        Database old(QStringLiteral("nivel3"), sqliteFile(dir.filePath(QStringLiteral("nivel3.sqlite"))), &schema);
        old.open();
        old.ensureSchema();
        execute(old, QStringLiteral("UPDATE VersionMinima SET Nivel = 3"));
        execute(old, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Hopper) VALUES ('M001', 'B', 250)"));
        execute(old, QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Usuario, Saldo) VALUES "
                                    "('M001', '2026-11-01', 'CARGA INICIAL', 100, '00001', 'PC', 100), "
                                    "('M001', '2026-11-01', 'CHEQUEO HOPPER', 100, '00001', 'PC', 200), "
                                    "('M001', '2026-11-10', 'CARGA HOPPER', 50, '00001', 'PC', 250)"));
        DatabaseCopy(old).copyTo(copy);
    }
    Database db(QStringLiteral("Ravelmon"), sqliteFile(dir.filePath(QStringLiteral("Ravelmon.sqlite"))), &schema);
    db.open();
    db.ensureSchema();
    DatabaseCopy(db).restoreFrom(copy);
    const auto told = [](const Database &d) {
        QStringList texts;
        for (const UpgradeNotice &n : unseenUpgradeNotices(d))
            texts << n.text;
        return texts;
    };
    EXPECT_EQ(told(db),
              QStringList{QString::fromUtf8("Esta versión del programa ha recalculado el control de hopper de todas las máquinas: un "
                                            "«CHEQUEO HOPPER» es lo que contiene el hopper, no se suma a lo anterior. Se han corregido "
                                            "las cifras de 1 máquina:\n\nM001: Hopper 250,00 → 150,00")});
    EXPECT_EQ(storedWriteLevel(db), ProgramWriteLevel);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'")).toDouble(), 150.0);
    Database again(QStringLiteral("otraVez"), sqliteFile(dir.filePath(QStringLiteral("Ravelmon.sqlite"))), &schema);
    again.open();
    again.ensureSchema();
    EXPECT_EQ(told(again).size(), 1);
}

// A copy of the earliest version taken holding what that version wrote (copies/earliest_values.sql:
// line ends and tabs pasted into one-line boxes, a word processor's control characters pasted
// into notes, records with every optional field empty, breakdowns without client, machine or
// hour, a sundry invoice without client) is restored with every one of those values as it was.
TEST(DatabaseCopyTest, ACopyOfTheEarliestVersionKeepsEveryValueThatVersionWrote)
{
    const QString values = earliestVersionStatements("earliest_values.sql");
    ASSERT_FALSE(values.isEmpty());
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copia_antigua.sqlite"));
    makeDatabase(copy, earliestVersionStatements() + values);

    // The rows of each table the file fills, in the columns it had then, every value as SQLite
    // quotes it (a text's every character shows).
    std::map<QString, QString> cells;
    std::map<QString, QStringList> stored;
    const auto rowsIn = [&](const Database &db, const QString &table) {
        QStringList rows = columnTexts(db, QStringLiteral("SELECT %1 FROM \"%2\"").arg(cells[table], table));
        rows.sort();
        // The reserved clients a new installation has.
        rows.removeIf([](const QString &r) { return r.startsWith(QLatin1String("'9999")); });
        return rows;
    };
    {
        Database old(QStringLiteral("antigua"), sqliteFile(copy));
        old.open();
        for (const QString &sql : values.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
            const QString table = sql.trimmed().section(QLatin1Char(' '), 2, 2);
            if (table.isEmpty())
                continue;
            QStringList quoted;
            for (const QString &c : columnTexts(old, QStringLiteral("SELECT name FROM pragma_table_info(:t)"), {{QStringLiteral(":t"), table}}))
                quoted << QStringLiteral("quote(\"%1\")").arg(c);
            cells[table] = quoted.join(QStringLiteral(" || '|' || "));
        }
        for (const auto &[table, c] : cells)
            stored[table] = rowsIn(old, table);
    }

    Schema schema;
    declareAllTables(schema);
    Database db(QStringLiteral("Ravelmon"), sqliteFile(dir.filePath(QStringLiteral("Ravelmon.sqlite"))), &schema);
    db.open();
    db.ensureSchema();
    EXPECT_EQ(copyRefusal(db, copy), QString());
    for (const auto &[table, rows] : stored) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_FALSE(rows.isEmpty());
        EXPECT_EQ(rowsIn(db, table), rows);
    }
}

// Only what came after the earliest version taken may be missing from a copy: the migration
// adds it. What that version had may not, and the refusal says which. A column the earliest
// version had and this one dropped goes; one that no version this one knows has (a later
// version's) refuses the copy, which would lose it.
TEST(DatabaseCopyTest, OnlyWhatCameAfterTheEarliestVersionMayBeMissing)
{
    Schema schema;
    schema.table(QStringLiteral("Caja")).text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Nombre"), 30).money(QStringLiteral("Saldo"));
    schema.table(QStringLiteral("Nueva")).integer(QStringLiteral("N")).text(QStringLiteral("M"));
    schema.setEarliestShapes({{QStringLiteral("Caja"), {QStringLiteral("Codigo"), QStringLiteral("Nombre"), QStringLiteral("Viejo")}, {}}});

    QTemporaryDir dir;
    Database db(QStringLiteral("Ravelmon"), sqliteFile(dir.filePath(QStringLiteral("Ravelmon.sqlite"))), &schema);
    db.open();
    db.ensureSchema();

    const char *foreign = "no es una copia de la base de datos del programa";
    const char *later = "es de una versión posterior del programa";
    struct Case {
        const char *name;
        const char *statements;
        const char *kind;      // how a refusal begins; empty: taken
        const char *refusal;
        QStringList codes;     // in Caja once taken
    } const cases[] = {
        {"the earliest version's tables only", "CREATE TABLE Caja (Codigo TEXT, Nombre TEXT);\nINSERT INTO Caja VALUES ('C1', 'UNO');\n", "", "",
         {QStringLiteral("C1")}},
        {"a column the earliest version had", "CREATE TABLE Caja (Codigo TEXT, Saldo REAL);\n", foreign, "falta el campo Nombre de la tabla Caja", {}},
        {"a table the earliest version had", "CREATE TABLE Nueva (N INTEGER);\n", foreign, "falta la tabla Caja", {}},
        {"a later table with fewer columns", "CREATE TABLE Caja (Codigo TEXT, Nombre TEXT);\nCREATE TABLE Nueva (M TEXT);\n", "", "", {}},
        {"a column the earliest version had and this one dropped",
         "CREATE TABLE Caja (Codigo TEXT, Nombre TEXT, Viejo TEXT);\nINSERT INTO Caja VALUES ('C2', 'DOS', 'de antes');\n", "", "",
         {QStringLiteral("C2")}},
        {"a later version's column", "CREATE TABLE Caja (Codigo TEXT, Nombre TEXT, Saldo REAL, Propina REAL);\n", later,
         "la tabla Caja tiene el campo Propina, que esta versión no conoce", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
        QFile::remove(copy);
        makeDatabase(copy, QString::fromUtf8(c.statements));
        const QString refusal = copyRefusal(db, copy);
        if (*c.refusal) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.kind))) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            continue;
        }
        ASSERT_EQ(refusal, QString());
        EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Codigo FROM Caja")), c.codes);
        // Brought up to date at once, with only the columns this version declares.
        EXPECT_EQ(db.dialect().existingColumns(db.qt(), QStringLiteral("Caja")), schema.get(QStringLiteral("Caja")).columnNames());
        EXPECT_EQ(db.dialect().existingColumns(db.qt(), QStringLiteral("Nueva")), schema.get(QStringLiteral("Nueva")).columnNames());
    }
}

// Copies made by the program, then changed as a damaged disk, a technician or another version
// changes them. A copy is restored only as the program's own database: its tables, keys,
// indexes and column definitions as a new installation makes them, whatever the copy declared,
// with the copy's rows; rows that cannot live there refuse it, naming table, key and column,
// and a refusal leaves every row and the schema of the database as they were.
TEST(DatabaseCopyTest, ARestoreTakesWhatTheProgramCanLiveWithOrNothing)
{
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    QStringList newInstallation;
    {
        Database fresh(QStringLiteral("Ravelmon"), sqliteFile(dir.filePath(QStringLiteral("nueva.sqlite"))), &schema);
        fresh.open();
        fresh.ensureSchema();
        newInstallation = storedSchemaOf(fresh);
    }
    const auto ours = databaseWithCollections(dir.filePath(QStringLiteral("Ravelmon.sqlite")), schema);
    Database &db = *ours;
    const QString genuine = dir.filePath(QStringLiteral("genuina.sqlite"));
    DatabaseCopy(db).copyTo(genuine);
    const QString earliest = dir.filePath(QStringLiteral("antigua.sqlite"));
    {
        makeDatabase(earliest, earliestVersionStatements());
        Database old(QStringLiteral("antigua"), sqliteFile(earliest));
        old.open();
        addCollections(old);
    }

    // The file itself changed instead of its rows ("file: ..." among a case's changes).
    const QString live = dir.filePath(QStringLiteral("Ravelmon.sqlite"));
    const auto changeFile = [&](const QString &copy, const QString &change) {
        QFile f(copy);
        if (change == QLatin1String("file: empty")) {
            ASSERT_TRUE(f.resize(0));
        } else if (change == QLatin1String("file: cut in half")) {
            ASSERT_TRUE(f.resize(f.size() / 2));
        } else if (change == QLatin1String("file: text")) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Fecha;Maquina;Bruto\n2026-12-01;M001;100\n");
        } else if (change == QLatin1String("file: another program's database")) {
            ASSERT_TRUE(f.remove());
            makeDatabase(copy, QStringLiteral("CREATE TABLE notas (texto TEXT);\nINSERT INTO notas VALUES ('hola');\n"));
        } else if (change == QLatin1String("file: symbolic link to the database in use")) {
            ASSERT_TRUE(f.remove());
            ASSERT_TRUE(QFile::link(live, copy));
        } else if (change == QLatin1String("file: hard link to the database in use")) {
            ASSERT_TRUE(f.remove());
            ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(copy).constData()), 0);
        } else {
            FAIL() << change.toStdString();
        }
    };

    // Rebuilt as a technician would, with the rows it held.
    const char *withoutKey[] = {"CREATE TABLE RecaudaSinClave AS SELECT * FROM Recauda", "DROP TABLE Recauda",
                                "ALTER TABLE RecaudaSinClave RENAME TO Recauda"};
    struct Case {
        const char *name;
        const QString &base;
        std::vector<const char *> change;   // run on the base
        const char *refusal;                // what it names; empty: restored
    } const cases[] = {
        {"a genuine copy", genuine, {}, ""},
        {"an earlier version's copy", earliest, {}, ""},
        {"a later version's column", genuine, {"ALTER TABLE Recauda ADD COLUMN Propina REAL"},
         "es de una versión posterior del programa y no se ha restaurado: guarda datos que esta versión no conoce y se perderían.\n"
         "la tabla Recauda tiene el campo Propina, que esta versión no conoce"},
        {"a later version's NOT NULL column", genuine, {"ALTER TABLE Recauda ADD COLUMN Sello TEXT NOT NULL DEFAULT 'S'"},
         "la tabla Recauda tiene el campo Sello, que esta versión no conoce"},
        {"a program-named index with another definition", genuine,
         {"DROP INDEX Recauda_iMaquina", "CREATE UNIQUE INDEX Recauda_iMaquina ON Recauda (Maquina, substr(Fecha, 1, 7))"}, ""},
        {"a CHECK constraint", genuine,
         {"PRAGMA writable_schema = ON",
          "UPDATE sqlite_master SET sql = replace(sql, '\"EurBruto\" REAL', '\"EurBruto\" REAL CHECK (\"EurBruto\" >= 0)') WHERE name = 'Recauda'",
          "PRAGMA writable_schema = RESET"},
         ""},
        {"a table without its key", genuine, {withoutKey[0], withoutKey[1], withoutKey[2]}, ""},
        {"duplicate keys", genuine,
         {withoutKey[0], withoutKey[1], withoutKey[2], "INSERT INTO Recauda SELECT * FROM Recauda WHERE Maquina = 'M001'"},
         "sus datos no caben en las tablas del programa.\n"
         "Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M001»: hay otra fila con la misma clave."},
        {"text in an amount", genuine, {"UPDATE Recauda SET EurBruto = 'doce' WHERE Maquina = 'M002'"},
         "Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M002»: el campo EurBruto tiene «doce» donde va un número."},
        {"an amount no money holds", genuine, {"UPDATE Recauda SET EurBruto = 1e300 WHERE Maquina = 'M001'"},
         "Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M001»: el campo EurBruto tiene un número mayor del que admite."},
        {"text in an automatic number", genuine,
         {"CREATE TABLE ValesSinClave AS SELECT * FROM Vales", "DROP TABLE Vales", "ALTER TABLE ValesSinClave RENAME TO Vales",
          "UPDATE Vales SET Id = 'uno'"},
         "Tabla Vales, clave Id «uno»: el campo Id tiene «uno» donde va un número entero."},
        // Rows the program never writes.
        {"a client without its code", genuine, {"UPDATE Clientes SET Codigo = NULL WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo vacío: el campo Codigo, de la clave, está vacío."},
        // A breakdown is saved without its machine or hour as the program lets one be.
        {"a breakdown without its machine and hour", genuine,
         {"INSERT INTO Averias (Cliente, Fecha, Hora, Maquina) VALUES ('00001', '2026-12-01', NULL, NULL)"}, ""},
        // Its key takes the same empty parts twice, as the database copied took them: taken, and
        // listed as twins.
        {"the same breakdown without its machine twice", genuine,
         {"INSERT INTO Averias (Cliente, Fecha, Hora, Maquina) VALUES ('00001', '2026-12-01', '10:00:00', NULL)",
          "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina) VALUES ('00001', '2026-12-01', '10:00:00', NULL)"},
         ""},
        // An empty machine is one value however an earlier version wrote it: taken as such alone,
        // and beside the same breakdown stored without it, twice the same breakdown.
        {"a breakdown whose machine is an empty text", genuine,
         {"INSERT INTO Averias (Cliente, Fecha, Hora, Maquina) VALUES ('00001', '2026-12-01', '10:00:00', '')"}, ""},
        {"the same breakdown with its machine empty as a text and as nothing", genuine,
         {"INSERT INTO Averias (Cliente, Fecha, Hora, Maquina) VALUES ('00001', '2026-12-01', '10:00:00', '')",
          "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina) VALUES ('00001', '2026-12-01', '10:00:00', NULL)"},
         ""},
        // A database a later version opened, whose rows may be in a form this one does not keep.
        {"a later version's write level", genuine, {"UPDATE VersionMinima SET Nivel = Nivel + 1"},
         "es de una versión posterior del programa y no se ha restaurado: su base de datos la usaba una versión más nueva que esta."},
        {"a client's code of blanks", genuine, {"UPDATE Clientes SET Codigo = '     ' WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «     »: el campo Codigo, de la clave, está vacío."},
        {"a client's code empty", genuine, {"UPDATE Clientes SET Codigo = '' WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «»: el campo Codigo, de la clave, está vacío."},
        {"a machine's code empty", genuine, {"INSERT INTO MAQUINAS (Codigo, Tipo) VALUES ('', 'B')"},
         "Tabla MAQUINAS, clave Codigo «»: el campo Codigo, de la clave, está vacío."},
        {"a client without its name", genuine, {"UPDATE Clientes SET Local = NULL WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «00001»: el campo Local no puede estar vacío."},
        {"a client whose name is blanks", genuine, {"UPDATE Clientes SET Local = '  ' WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «00001»: el campo Local no puede estar vacío."},
        {"a collection without its client", genuine, {"UPDATE Recauda SET CodLocal = NULL WHERE Maquina = 'M002'"},
         "Tabla Recauda, clave Fecha «2026-12-01», CodLocal vacío, Maquina «M002»: el campo CodLocal, de la clave, está vacío."},
        {"a NUL in a client's notes", genuine, {"UPDATE Clientes SET Observaciones = 'A' || char(0) || 'B' WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «00001»: el campo Observaciones lleva un carácter nulo."},
        {"no date in a date of the key", genuine, {"UPDATE Recauda SET Fecha = 'basura' WHERE Maquina = 'M002'"},
         "Tabla Recauda, clave Fecha «basura», CodLocal «00001», Maquina «M002»: el campo Fecha tiene «basura» donde va una fecha."},
        {"a day no month has", genuine, {"UPDATE Vales SET Fecha = '2026-02-30' WHERE Id = 1"},
         "Tabla Vales, clave Id «1»: el campo Fecha tiene «2026-02-30» donde va una fecha."},
        // A slip's year a database of the program holds (stored before the limits held): taken,
        // and listed as beyond them.
        {"a year no date box takes", genuine, {"UPDATE Vales SET Fecha = '0325-02-01' WHERE Id = 1"}, ""},
        {"a date not written as the program writes it", genuine, {"UPDATE Vales SET Fecha = '01/12/2026' WHERE Id = 1"},
         "Tabla Vales, clave Id «1»: el campo Fecha tiene «01/12/2026» donde va una fecha."},
        {"an hour not written as the program writes it", genuine, {"UPDATE Recauda SET Hora = '9:30' WHERE Maquina = 'M001'"},
         "Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M001»: el campo Hora tiene «9:30» donde va una hora."},
        {"a name saved in Latin-1", genuine, {"UPDATE Clientes SET Local = CAST(X'434146C9' AS TEXT) WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «00001»: el campo Local no está en UTF-8 (¿guardado en otra codificación?)."},
        {"a terminal command in a name", genuine, {"UPDATE Clientes SET Local = 'BAR' || char(27) || '[2J' WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «00001»: el campo Local lleva un carácter de control (código 27)."},
        {"bytes in a name", genuine, {"UPDATE Clientes SET Local = X'424152' WHERE Codigo = '00001'"},
         "Tabla Clientes, clave Codigo «00001»: el campo Local tiene datos binarios donde va un texto."},
        {"a machine code wider than its column", genuine, {"UPDATE Recauda SET Maquina = 'M00001' WHERE Maquina = 'M001'"},
         "Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M00001»: el campo Maquina tiene «M00001», más largo de "
         "los 4 caracteres que admite."},
        {"notes on several lines and accented names", genuine,
         {"UPDATE Clientes SET Local = 'CAFÉ ÑANDÚ', Observaciones = 'Cierra en agosto' || char(13) || char(10) || 'Llamar antes' || "
          "char(10) || char(9) || 'Pedro' WHERE Codigo = '00001'"},
         ""},
        // What this program or an earlier version writes: a word processor's line break pasted
        // into notes, a name pasted on several lines into a one-line box (before it made one
        // line of a paste), breakdowns saved before their client, machine or hour were known.
        {"control characters pasted into a client's notes", genuine,
         {"UPDATE Clientes SET Observaciones = 'Cierra' || char(11) || 'en agosto' || char(7) || char(31) WHERE Codigo = '00001'"}, ""},
        {"a name pasted on several lines into a one-line box", genuine,
         {"UPDATE Clientes SET Local = 'BAR' || char(13) || char(10) || 'PEPE' || char(9) || 'X' || char(11) WHERE Codigo = '00001'"}, ""},
        {"breakdowns without client, machine, hour or date", genuine,
         {"INSERT INTO Averias (Cliente, Fecha, Estado) VALUES ('00001', '2026-12-01', 'ACTIVA')",
          "INSERT INTO Averias (Fecha, Hora, Maquina) VALUES ('2026-12-01', '10:00:00', 'M001')",
          "INSERT INTO Averias (Estado) VALUES ('ACTIVA')"},
         ""},
        {"a sundry invoice without client", genuine,
         {"INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, FacturaVaria) VALUES ('V-1', '2026-12-01', '', '', 1)"}, ""},
        {"a listing's work table with a longer value, which it cuts", genuine,
         {"INSERT INTO TelemetriaSemMaq (Codigo, Modelo) VALUES ('M0000000001', 'MODELO')"}, ""},
        // Files that are no copy to take.
        {"an empty file", genuine, {"file: empty"}, "está vacío: no es una copia de la base de datos y no se ha restaurado."},
        {"a file that is no database", genuine, {"file: text"},
         "no es una copia de la base de datos del programa y no se ha restaurado: no es un fichero de base de datos."},
        {"a copy cut in half", genuine, {"file: cut in half"},
         "está dañada (cortada o estropeada): no supera la comprobación de integridad y no se ha restaurado."},
        {"another program's database", genuine, {"file: another program's database"},
         "no es una copia de la base de datos del programa y no se ha restaurado:\nno tiene ninguna de las tablas del programa"},
        {"a symbolic link to the database in use", genuine, {"file: symbolic link to the database in use"},
         "es la base de datos en uso, no una copia suya, y no se ha restaurado."},
        {"a hard link to the database in use", genuine, {"file: hard link to the database in use"},
         "es la base de datos en uso, no una copia suya, y no se ha restaurado."},
        {"a stale collation", genuine,
         {"PRAGMA writable_schema = ON",
          "UPDATE sqlite_master SET sql = replace(sql, '\"Local\" TEXT,', '\"Local\" TEXT COLLATE ESPANOL,') WHERE name = 'Clientes'",
          "PRAGMA writable_schema = RESET", "REINDEX Clientes", "DROP INDEX Clientes_iLocal",
          "CREATE INDEX Clientes_iLocal ON Clientes (Local COLLATE ESPANOL_CI)"},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.filePath(QStringLiteral("cambiada.sqlite"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(c.base, copy));
        {
            Database changed(QStringLiteral("cambiada"), sqliteFile(copy));
            changed.open();
            for (const char *sql : c.change)
                if (!QString::fromUtf8(sql).startsWith(QLatin1String("file: ")))
                    execute(changed, QString::fromUtf8(sql));
        }
        for (const char *change : c.change)
            if (QString::fromUtf8(change).startsWith(QLatin1String("file: ")))
                changeFile(copy, QString::fromUtf8(change));
        addTodaysWork(db);
        const QStringList before = everythingIn(db);
        const QString refusal = copyRefusal(db, copy);

        EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(restoreLeftovers(dir.path()), QStringList{});
        if (*c.refusal) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            EXPECT_TRUE(refusal.endsWith(QStringLiteral("No se ha sustituido nada: la base de datos sigue como estaba."))) << refusal.toStdString();
            EXPECT_EQ(everythingIn(db), before);
            continue;
        }
        ASSERT_EQ(refusal, QString());
        // The copy's rows, today's gone, in the tables a new installation has.
        EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Maquina || ' ' || EurBruto FROM Recauda ORDER BY Maquina")),
                  (QStringList{QStringLiteral("M001 100.0"), QStringLiteral("M002 50.0")}));
        EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Codigo FROM Clientes WHERE Codigo = '00009'")), QStringList{});
        EXPECT_EQ(storedSchemaOf(db), newInstallation);
        EXPECT_EQ(DatabaseCopy(db).check(), QStringList{});
        // Raised to this program's write level, or kept at it; an empty part stored one way.
        EXPECT_EQ(storedWriteLevel(db), ProgramWriteLevel);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Averias WHERE Cliente = '' OR Maquina = ''")).toInt(), 0);
        // What the program relies on holds: a second collection of a machine in the month, a
        // negative amount, a new voucher numbered after the copy's; a repeated key refused.
        EXPECT_NO_THROW(execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-12-15', '00001', 'M001', -5)")));
        EXPECT_NO_THROW(execute(db, QStringLiteral("INSERT INTO Vales (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('00001', '2026-12-15', 'V', 1, 0, 11)")));
        EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Id FROM Vales ORDER BY Id")), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        EXPECT_THROW(execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina) VALUES ('2026-12-01', '00001', 'M001')")),
                     DbError);
    }
}

// What a database of the program holds that no box takes now (heldBeforeTheLimits): a copy of
// it, made by the program or the previous version's database itself, restores as this version keeps it when it opens it,
// every row identical; what is beyond the limits and the twins are listed with table, key and
// field after the restore, as the check lists them.
TEST(DatabaseCopyTest, ACopyRestoresIdenticalWhateverItsDatabaseHeldAndListsWhatNoBoxTakes)
{
    const QString heldBefore = heldBeforeTheLimits();
    // The previous version's import stored an empty machine as an empty text.
    const QString previousOnly = QStringLiteral(
        "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tecnico) VALUES ('00001', '2026-12-02', '11:00:00', '', 'ANA');\n");
    const QStringList beyond = beyondTheLimits(), twins = twinsHeld();

    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    // This version's database, copied by the program; the previous version's database itself.
    const QString ours = dir.filePath(QStringLiteral("ours.sqlite")), copy = dir.filePath(QStringLiteral("copia.sqlite"));
    QStringList oursHolds;
    {
        Database db(QStringLiteral("Ravelmon"), sqliteFile(ours), &schema);
        db.open();
        db.ensureSchema();
        makeDatabase(ours, heldBefore);
        oursHolds = everythingIn(db);
        // What the check lists.
        EXPECT_EQ(DatabaseCopy(db).check(), QStringList{});
        EXPECT_EQ(sortedLines(DatabaseCopy(db).valuesBeyondLimits()), beyond);
        EXPECT_EQ(DatabaseCopy(db).keyTwins(), twins);
        DatabaseCopy(db).copyTo(copy);
    }
    const QString previous = dir.filePath(QStringLiteral("anterior.sqlite")), previousOpened = dir.filePath(QStringLiteral("abierta.sqlite"));
    makeDatabase(previous, earliestVersionStatements("previous_schema.sql") + heldBefore + previousOnly);
    ASSERT_TRUE(QFile::copy(previous, previousOpened));
    QStringList previousHolds;
    {
        // As this version keeps it once it opens it.
        Database opened(QStringLiteral("abierta"), sqliteFile(previousOpened), &schema);
        opened.open();
        opened.ensureSchema();
        previousHolds = everythingIn(opened);
        ASSERT_TRUE(previousHolds.contains(QStringLiteral("table VersionMinima: CREATE TABLE \"VersionMinima\" (\"Registro\" INTEGER, "
                                                          "\"Nivel\" INTEGER, PRIMARY KEY (\"Registro\"))")));
    }

    struct Case {
        const char *name;
        QString copy;
        QStringList holds;
    } const cases[] = {
        {"a copy the program made", copy, oursHolds},
        {"the previous version's database", previous, previousHolds},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString live = dir.filePath(QStringLiteral("Ravelmon.sqlite"));
        QFile::remove(live);
        const auto db = databaseWithCollections(live, schema);
        DatabaseCopy::KeptAsStored kept;
        try {
            kept = DatabaseCopy(*db).restoreFrom(c.copy);
        } catch (const UserError &e) {
            ADD_FAILURE() << e.message().toStdString();
            continue;
        }
        EXPECT_EQ(everythingIn(*db), c.holds);
        EXPECT_EQ(sortedLines(kept.beyondLimits), beyond);
        EXPECT_EQ(kept.twins, twins);
        EXPECT_EQ(sortedLines(DatabaseCopy(*db).valuesBeyondLimits()), beyond);
        EXPECT_EQ(DatabaseCopy(*db).keyTwins(), twins);
    }
}

// On a server the check lists the same values beyond the limits and the same twins, with table,
// key and field.
TEST(DatabaseCopyTest, TheCheckOnAServerListsWhatNoBoxTakesAsOnAFile)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    declareAllTables(schema);
    test::SharedDatabase shared(test::SharedDatabase::Kind::Server, schema);
    for (const QString &sql : heldBeforeTheLimits().split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        execute(shared.db(), sql);
    EXPECT_EQ(sortedLines(DatabaseCopy(shared.db()).valuesBeyondLimits()), beyondTheLimits());
    EXPECT_EQ(DatabaseCopy(shared.db()).keyTwins(), twinsHeld());
}

// A copy holding what no database of the program holds (a text where an amount goes, a day no
// month has, a key stored twice where its index takes it once, a name in another encoding) is
// refused naming every one of them at once, in one message; a value beyond its limits beside
// them is none of those and is not named.
TEST(DatabaseCopyTest, ARefusalNamesAtOnceEveryValueNoDatabaseOfTheProgramHolds)
{
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    const auto db = databaseWithCollections(dir.filePath(QStringLiteral("Ravelmon.sqlite")), schema);
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    DatabaseCopy(*db).copyTo(copy);
    {
        Database changed(QStringLiteral("cambiada"), sqliteFile(copy));
        changed.open();
        for (const char *sql : {"CREATE TABLE RecaudaSinClave AS SELECT * FROM Recauda", "DROP TABLE Recauda",
                                "ALTER TABLE RecaudaSinClave RENAME TO Recauda", "INSERT INTO Recauda SELECT * FROM Recauda WHERE Maquina = 'M001'",
                                "UPDATE Recauda SET EurBruto = 'doce' WHERE Maquina = 'M002'",
                                "UPDATE Vales SET Fecha = '2026-02-30', Debe = 2500000 WHERE Id = 1",
                                "UPDATE Clientes SET Local = CAST(X'434146C9' AS TEXT) WHERE Codigo = '00001'"})
            execute(changed, QString::fromUtf8(sql));
    }
    const QStringList before = everythingIn(*db);
    QStringList named = copyRefusal(*db, copy).split(QLatin1Char('\n'));
    ASSERT_EQ(named.size(), 6) << named.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(named.takeFirst(), QStringLiteral("No se ha restaurado la copia %1: sus datos no caben en las tablas del programa.").arg(copy));
    EXPECT_EQ(named.takeLast(), QStringLiteral("No se ha sustituido nada: la base de datos sigue como estaba."));
    named.sort();
    EXPECT_EQ(named, (QStringList{
                         QStringLiteral("Tabla Clientes, clave Codigo «00001»: el campo Local no está en UTF-8 (¿guardado en otra codificación?)."),
                         QStringLiteral("Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M001»: hay otra fila con la misma clave."),
                         QStringLiteral("Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M002»: el campo EurBruto tiene «doce» "
                                        "donde va un número."),
                         QStringLiteral("Tabla Vales, clave Id «1»: el campo Fecha tiene «2026-02-30» donde va una fecha."),
                     }));
    EXPECT_EQ(everythingIn(*db), before);
}

// A restore stopped at any step before the restored file takes the database's name (the copy
// built, brought up to date and checked, the database taken out of WAL mode and locked), or
// cancelled from its progress, leaves every row and the schema as they were, no temporary
// behind and the database in WAL mode, open for work.
TEST(DatabaseCopyTest, ARestoreThatFailsBeforeItsRenameChangesNothing)
{
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    const auto ours = databaseWithCollections(dir.filePath(QStringLiteral("Ravelmon.sqlite")), schema);
    Database &db = *ours;
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    DatabaseCopy(db).copyTo(copy);
    addTodaysWork(db);

    // The steps, from a restore that goes through on a database of its own.
    QStringList steps;
    {
        Database trial(QStringLiteral("Ravelmon"), sqliteFile(dir.filePath(QStringLiteral("Ensayo.sqlite"))), &schema);
        trial.open();
        trial.ensureSchema();
        RestoreSteps seen;
        DatabaseCopy c(trial);
        c.setRestoreHook(seen.hook());
        c.restoreFrom(copy);
        steps = seen.telling();
    }
    ASSERT_EQ(steps.mid(0, 3), (QStringList{QStringLiteral("verified"), QStringLiteral("created"), QStringLiteral("table Avisos")}));
    ASSERT_EQ(steps.mid(steps.size() - 4),
              (QStringList{QStringLiteral("updated"), QStringLiteral("checked"), QStringLiteral("locked"), QStringLiteral("replaced")}));
    ASSERT_TRUE(steps.contains(QStringLiteral("table Recauda")));

    for (const QString &stop : steps.mid(0, steps.size() - 1)) {
        SCOPED_TRACE(stop.toStdString());
        const QStringList before = everythingIn(db);
        const QString refusal = copyRefusal(db, copy, [stop](const QString &step) { return step != stop; });
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("No se ha restaurado la copia ") + copy)) << refusal.toStdString();
        EXPECT_TRUE(refusal.endsWith(QStringLiteral("No se ha sustituido nada: la base de datos sigue como estaba."))) << refusal.toStdString();
        EXPECT_EQ(everythingIn(db), before);
        EXPECT_EQ(restoreLeftovers(dir.path()), QStringList{});
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Ravelmon.sqlite-journal"))));
        EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        execute(db, QStringLiteral("UPDATE Clientes SET Local = 'BAR DE HOY' WHERE Codigo = '00009'"));
    }
    // Cancelled from its progress halfway through the tables: the same.
    const QStringList before = everythingIn(db);
    int told = 0;
    EXPECT_THROW(DatabaseCopy(db).restoreFrom(copy, [&](int done, int total) { return ++told, done < total / 2; }), Cancelled);
    EXPECT_GT(told, 2);
    EXPECT_EQ(everythingIn(db), before);
    EXPECT_EQ(restoreLeftovers(dir.path()), QStringList{});
    EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));

    EXPECT_EQ(copyRefusal(db, copy), QString());
    EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Codigo FROM Clientes WHERE Codigo = '00009'")), QStringList{});
}

// The program killed at any step of a restore: the database it finds at the next start is the
// one it had, or the restored one, whole and sound, never a mix; what the killed run left goes
// at the next restore. The database in use had work in its -wal when the restore began.
TEST(DatabaseCopyTest, ARestoreKilledAtAnyStepLeavesTheOldDatabaseOrTheNewOne)
{
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Ravelmon.sqlite")), pristine = dir.filePath(QStringLiteral("antes.sqlite"));
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    DatabaseCopy(*databaseWithCollections(pristine, schema)).copyTo(copy);
    const auto startFromPristine = [&] {
        for (const char *end : {"", "-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(end));
        return QFile::copy(pristine, file);
    };

    // What the database holds before and after, and the steps, from a restore that goes through.
    QStringList old, restored, steps;
    {
        ASSERT_TRUE(startFromPristine());
        Database db(QStringLiteral("Ravelmon"), sqliteFile(file), &schema);
        db.open();
        addTodaysWork(db);
        old = everythingIn(db);
        RestoreSteps seen;
        DatabaseCopy c(db);
        c.setRestoreHook(seen.hook());
        c.restoreFrom(copy);
        steps = seen.telling();
        restored = everythingIn(db);
    }
    ASSERT_NE(old, restored);
    ASSERT_TRUE(steps.contains(QStringLiteral("replaced")));

    for (const QString &at : steps) {
        SCOPED_TRACE(at.toStdString());
        ASSERT_TRUE(startFromPristine());
        EXPECT_EXIT(
            {
                Database db(QStringLiteral("Ravelmon"), sqliteFile(file), &schema);
                db.open();
                addTodaysWork(db);
                copyRefusal(db, copy, [at](const QString &step) {
                    if (step == at)
                        ::raise(SIGKILL);
                    return true;
                });
                ::_exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        Database next(QStringLiteral("Ravelmon"), sqliteFile(file), &schema);
        next.open();
        EXPECT_EQ(next.integrityProblem(), QString());
        EXPECT_EQ(everythingIn(next), at == QLatin1String("replaced") ? restored : old);
    }
    ASSERT_TRUE(startFromPristine());
    Database db(QStringLiteral("Ravelmon"), sqliteFile(file), &schema);
    db.open();
    EXPECT_EQ(copyRefusal(db, copy), QString());
    EXPECT_EQ(restoreLeftovers(dir.path()), QStringList{});
}

// What a killed restore leaves beside the database (its temporary, as large as the database, and
// a journal file of it) goes at the program's next start. A temporary still locked (a restore
// going on in another instance) stays, and so does every other file of the folder.
TEST(DatabaseCopyTest, WhatAKilledRestoreLeftGoesAtTheNextStart)
{
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    const QString file = paths.aliasConfig(QStringLiteral("Ravelmon")).database;
    const QString folder = QFileInfo(file).absolutePath();
    ASSERT_TRUE(AppPaths::ensureDir(folder));
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    DatabaseCopy(*databaseWithCollections(file, schema)).copyTo(copy);

    EXPECT_EXIT(
        {
            Database db(QStringLiteral("Ravelmon"), sqliteFile(file), &schema);
            db.open();
            copyRefusal(db, copy, [](const QString &step) {
                if (step == QLatin1String("table Recauda"))
                    ::raise(SIGKILL);
                return true;
            });
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const QStringList killed = restoreLeftovers(folder);
    ASSERT_EQ(killed.size(), 1);
    ASSERT_GT(QFileInfo(QDir(folder).filePath(killed.first())).size(), 0);
    // Journals SQLite may leave: one beside the temporary, one whose temporary is gone.
    const QStringList journals{killed.first() + QStringLiteral("-journal"), QStringLiteral("Ravelmon.sqlite.ravelmon-Xy12Zw.part-journal")};
    for (const QString &j : journals)
        ASSERT_TRUE(writeWholeFile(QDir(folder).filePath(j), QByteArray(512, '\0')));
    const QStringList others{QStringLiteral("Ravelmon.sqlite.part"), QStringLiteral("notas.ravelmon-abc.txt"),
                             QStringLiteral("Ravelmon.sqlite.ravelmon-Xy12Zw.part.bak")};
    for (const QString &o : others)
        ASSERT_TRUE(writeWholeFile(QDir(folder).filePath(o), "x"));
    WholeFile going(file);
    ASSERT_TRUE(going.open());
    going.file().close();
    // The folder's files but the database's own (its -wal comes and goes with its connections).
    const auto filesIn = [&folder] {
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.removeIf([](const QString &f) { return f.startsWith(QLatin1String("Ravelmon.sqlite-")); });
        return files;
    };
    const QStringList before = filesIn();

    ScriptedMessageBox msg;
    Clock clock;
    Session session(paths, schema, msg, clock);
    session.openMain();

    QStringList expected = before;
    expected.removeOne(killed.first());
    for (const QString &j : journals)
        expected.removeOne(j);
    EXPECT_EQ(filesIn(), expected);
    EXPECT_TRUE(filesIn().contains(QFileInfo(going.temporaryPath()).fileName()));
    // The database is the one it was, whole.
    EXPECT_EQ(columnTexts(session.db(), QStringLiteral("SELECT Maquina FROM Recauda ORDER BY Maquina")),
              (QStringList{QStringLiteral("M001"), QStringLiteral("M002")}));
}

// A database SQLite cannot read (its header altered) is restored over once no other connection
// holds it: one still open on it (a workstation that had it open in WAL mode) refuses the restore,
// nothing replaced; closed, the copy takes its place and its journal files go with it.
TEST(DatabaseCopyTest, ADatabaseWhoseHeaderIsDamagedIsRestoredOnceNobodyHoldsIt)
{
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ravelmon.sqlite")), copy = dir.filePath(QStringLiteral("copia.sqlite"));
    auto other = std::make_unique<Database>(QStringLiteral("otroPuesto"), sqliteFile(path), &schema);
    other->open();
    other->ensureSchema();
    execute(*other, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ÁLAMO')"));
    DatabaseCopy(*other).copyTo(copy);
    execute(*other, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(16, 'X'));
    }
    Database db(QStringLiteral("Ravelmon"), sqliteFile(path), &schema);
    EXPECT_THROW(db.open(), UnreadableDatabase);
    db.openEvenIfUnreadable();
    const QByteArray damaged = test::fileBytes(path);
    EXPECT_EQ(copyRefusal(db, copy), DatabaseCopy::OthersConnected);
    EXPECT_EQ(test::fileBytes(path), damaged);

    other.reset();
    EXPECT_EQ(copyRefusal(db, copy), QString());
    EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = '00001'")), QStringList{QStringLiteral("BAR ÁLAMO")});
    EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}
