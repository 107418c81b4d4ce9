#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "support/expected_file.h"

using namespace ravelmon;

namespace {

DbConfig sqliteFile(const QString &path)
{
    DbConfig c;
    c.database = path;
    return c;
}

QString copyRefusal(Database &db, const QString &copy)
{
    try {
        DatabaseCopy(db).restoreFrom(copy);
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

} // namespace

// A copy made by the earliest version taken (its tables as that version made them, with the
// name columns' collations of then) is restored with its rows, then brought up to date: every
// table and column this version declares is there, every text column as declared now.
TEST(DatabaseCopyTest, ACopyOfTheEarliestVersionTakenIsRestoredAndBroughtUpToDate)
{
    QFile dump(test::sourceFolder(__FILE__) + QStringLiteral("/copies/earliest_schema.sql"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << dump.fileName().toStdString();
    QString statements;
    for (const QString &line : QString::fromUtf8(dump.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("--")))
            statements += line + QLatin1Char('\n');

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

// Only what came after the earliest version taken may be missing from a copy: the migration
// adds it. What that version had may not, and the refusal says which.
TEST(DatabaseCopyTest, OnlyWhatCameAfterTheEarliestVersionMayBeMissing)
{
    Schema schema;
    schema.table(QStringLiteral("Caja")).text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Nombre"), 30).money(QStringLiteral("Saldo"));
    schema.table(QStringLiteral("Nueva")).integer(QStringLiteral("N"));
    schema.setEarliestShapes({{QStringLiteral("Caja"), {QStringLiteral("Codigo"), QStringLiteral("Nombre")}, {}}});

    QTemporaryDir dir;
    Database db(QStringLiteral("Ravelmon"), sqliteFile(dir.filePath(QStringLiteral("Ravelmon.sqlite"))), &schema);
    db.open();
    db.ensureSchema();

    struct Case {
        const char *name;
        const char *statements;
        const char *refusal;   // empty: taken
        QStringList codes;     // in Caja once taken
    } const cases[] = {
        {"the earliest version's tables only", "CREATE TABLE Caja (Codigo TEXT, Nombre TEXT);\nINSERT INTO Caja VALUES ('C1', 'UNO');\n", "",
         {QStringLiteral("C1")}},
        {"a column the earliest version had", "CREATE TABLE Caja (Codigo TEXT, Saldo REAL);\n", "falta el campo Nombre de la tabla Caja", {}},
        {"a table the earliest version had", "CREATE TABLE Nueva (N INTEGER);\n", "falta la tabla Caja", {}},
        {"a later table with fewer columns", "CREATE TABLE Caja (Codigo TEXT, Nombre TEXT);\nCREATE TABLE Nueva (Otra TEXT);\n", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
        QFile::remove(copy);
        makeDatabase(copy, QString::fromUtf8(c.statements));
        const QString refusal = copyRefusal(db, copy);
        if (*c.refusal) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("no es una copia de la base de datos del programa"))) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            continue;
        }
        ASSERT_EQ(refusal, QString());
        EXPECT_EQ(columnTexts(db, QStringLiteral("SELECT Codigo FROM Caja")), c.codes);
        // Brought up to date at once.
        EXPECT_TRUE(db.dialect().existingColumns(db.qt(), QStringLiteral("Caja")).contains(QStringLiteral("Saldo")));
        EXPECT_TRUE(db.tableExists(QStringLiteral("Nueva")));
        EXPECT_TRUE(db.dialect().existingColumns(db.qt(), QStringLiteral("Nueva")).contains(QStringLiteral("N")));
    }
}
