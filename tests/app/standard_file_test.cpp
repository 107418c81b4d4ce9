#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/schema.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ravelmon;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// The sqlite3 command-line tool on `file`: SQLite alone, without anything of the program.
ToolRun sqlite3Tool(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")), {QStringLiteral("-bail"), file, sql});
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

// Three clients and two firms, whose names the tool sorts by bytes: "bar" before "Álamo".
void addRows(const Database &db)
{
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'Zeta'), ('00002', 'Álamo'), ('00003', 'bar')"));
    execute(db, QStringLiteral("INSERT INTO EmpresasVarias (Empresa, CIF) VALUES ('Ñu', 'b1'), ('Oca', 'A2')"));
}

void newFile(const Schema &schema, const DbConfig &config)
{
    Database db(QStringLiteral("Ravelmon"), config, &schema);
    db.open();
    db.ensureSchema();
    addRows(db);
}

// A file as the previous version made it: name columns and case-blind indexes declared with
// the program's own collations.
void previousVersionFile(const Schema &schema, const DbConfig &config)
{
    Database db(QStringLiteral("Ravelmon"), config);
    db.open();
    const SqlDialect &d = db.dialect();
    for (const auto &t : schema.tables()) {
        QString create = d.createTable(*t);
        for (const Column &c : t->columns())
            if (c.isText() && c.kind == TextKind::Name)
                create.replace(QRegularExpression(QRegularExpression::escape(d.quoteName(c.name) + QStringLiteral(" TEXT")) + QStringLiteral("(?=[,)])")),
                               d.quoteName(c.name) + QStringLiteral(" TEXT COLLATE ESPANOL"));
        execute(db, create);
        for (const IndexDef &i : t->indexes()) {
            QString index = d.createIndex(*t, i);
            if (i.caseInsensitive)
                for (const QString &c : i.columns)
                    index.replace(d.quoteName(c) + QLatin1Char(')'), d.quoteName(c) + QStringLiteral(" COLLATE ESPANOL_CI)"));
            execute(db, index);
        }
    }
    // An index a technician added, beside the declared ones.
    execute(db, QStringLiteral("CREATE INDEX tecnico ON Clientes (Local COLLATE ESPANOL, Codigo)"));
    addRows(db);
    // The fault such a file has: a standard tool cannot even check it.
    EXPECT_TRUE(sqlite3Tool(config.database, QStringLiteral("PRAGMA integrity_check")).err.contains(QStringLiteral("no such collation sequence")));
}

} // namespace

// The main database stays a file any SQLite tool can check and change: the sqlite3 tool runs
// the integrity check, a SELECT ordered by a name column and an UPDATE, on a file this version
// makes and on one the previous version made, brought up to date on opening. The program
// still orders names in Spanish afterwards.
TEST(StandardSqliteFile, TheSqlite3ToolChecksReadsAndChangesIt)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        << "the sqlite3 tool is missing (Debian package sqlite3; scripts/ravelmon.sh test installs it)";
    Schema schema;
    declareAllTables(schema);
    const struct {
        const char *name;
        void (*make)(const Schema &, const DbConfig &);
    } cases[] = {
        {"new file", newFile},
        {"file of the previous version, brought up to date on opening", previousVersionFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        DbConfig config;
        config.database = dir.filePath(QStringLiteral("Ravelmon.sqlite"));
        c.make(schema, config);
        {
            Database db(QStringLiteral("Ravelmon"), config, &schema);
            db.open();
            db.ensureSchema();
        }
        const ToolRun check = sqlite3Tool(config.database, QStringLiteral("PRAGMA integrity_check"));
        EXPECT_EQ(check.out, QStringLiteral("ok")) << check.err.toStdString();
        EXPECT_EQ(sqlite3Tool(config.database, QStringLiteral("PRAGMA quick_check")).out, QStringLiteral("ok"));
        const ToolRun select = sqlite3Tool(config.database, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo IN ('00002', '00003') ORDER BY Local"));
        EXPECT_EQ(select.out.split(QLatin1Char('\n')), QStringList({"bar", "Álamo"})) << select.err.toStdString();
        const ToolRun update = sqlite3Tool(config.database, QStringLiteral("UPDATE Clientes SET Local = 'Ábside' WHERE Codigo = '00001'; "
                                                                          "UPDATE EmpresasVarias SET CIF = 'a2' WHERE Empresa = 'Oca'"));
        EXPECT_EQ(update.exitCode, 0) << update.err.toStdString();

        Database again(QStringLiteral("Ravelmon"), config, &schema);
        again.open();
        again.ensureSchema();
        EXPECT_EQ(columnTexts(again, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo < '00004' ORDER BY Local")), QStringList({"Ábside", "Álamo", "bar"}));
        EXPECT_EQ(scalar(again, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%ESPANOL%'")).toInt(), 0);
        EXPECT_EQ(scalar(again, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'EmpresasVarias'")).toInt(),
                  3);   // the key's and the two declared
        if (c.make == previousVersionFile) {
            EXPECT_EQ(scalar(again, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'tecnico'")).toString(),
                      QStringLiteral("CREATE INDEX tecnico ON Clientes (Local, Codigo)"));
        }
    }
}
