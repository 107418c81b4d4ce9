#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "collections/data_export.h"
#include "collections/data_import.h"
#include "collections/ravelmon_file.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/errors.h"
#include "support/stored_rows.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

inline namespace stored_values_test {

// A value on one side of what a column may hold.
struct ValueCase {
    QString table, column;
    QString what;    // the value, in words
    QVariant value;
    bool taken;      // as the column's description says
};

// For every table a RAVELMON file carries, and every rule its columns' descriptions give, the
// first column the rule applies to and a value on each side of it: nothing in a required
// column, in a key part that may not be empty and in one that may; blanks in a required text; a text as wide as
// its column, and one character more; line ends, tabs and a word processor's line break in a
// one-line text; an escape sequence in a one-line text and in a note.
std::vector<ValueCase> valueCases(const Schema &schema)
{
    std::vector<ValueCase> out;
    for (const TransferTable &tt : transferTables()) {
        const TableDef &t = schema.get(tt.table);
        QSet<QString> given;
        const auto add = [&](const char *rule, const Column &c, const char *what, const QVariant &v, bool taken) {
            const int width = c.type == ColType::Text && !c.cut ? c.maxChars() : 0;
            if (given.contains(QLatin1String(rule)) || (width > 0 && !v.isNull() && v.toString().size() > width && taken))
                return;
            given.insert(QLatin1String(rule));
            out.push_back({t.name(), c.name, QString::fromUtf8(what), v, taken});
        };
        for (const Column &c : t.columns()) {
            if (c.type == ColType::AutoInc || c.type == ColType::Graphic)
                continue;
            if (c.required)
                add("a required field empty refused", c, "vacío", {}, false);
            else if (!c.takesNull())
                add("a key part empty refused", c, "vacío", {}, false);
            else if (c.keyPart)
                add("null key part taken", c, "vacío", {}, true);
            if (!c.isText())
                continue;
            if (!c.takesBlank())
                add("blanks refused", c, "en blanco", QStringLiteral("   "), false);
            if (c.type == ColType::Text && !c.cut) {
                add("its width taken", c, "tan largo como el campo", test::lettersText(c.maxChars()), true);
                add("past its width refused", c, "un carácter más largo", test::lettersText(c.maxChars() + 1), false);
            }
            if (c.severalLines) {
                add("controls in a note taken", c, "una nota con controles", QStringLiteral("A\u001b[2J\u0007B\u000bC"), true);
            } else {
                add("line ends taken", c, "saltos de línea", QStringLiteral("A\r\nB\tC\u000bD"), true);
                add("an escape refused", c, "una secuencia de escape", QStringLiteral("A\u001b[2J"), false);
            }
        }
    }
    return out;
}

DbConfig sqliteFile(const QString &path)
{
    DbConfig c;
    c.database = path;
    return c;
}

// The restore's word on a copy holding `row` in `def`'s table, alone: empty when taken.
QString restoreVerdict(const TableDef &def, const QVariantMap &row, const QString &folder)
{
    Schema one;
    one.table(def.name()) = def;
    const QString copy = folder + QStringLiteral("/copia.sqlite"), target = folder + QStringLiteral("/Ravelmon.sqlite");
    QFile::remove(copy);
    {
        Database made(QStringLiteral("copia"), sqliteFile(copy), &one);
        made.open();
        made.ensureSchema();
    }
    {
        // Written past the program's own checks, as another tool would.
        Database c(QStringLiteral("copia"), sqliteFile(copy));
        c.open();
        QStringList names, marks;
        QVariantMap binds;
        for (auto it = row.begin(); it != row.end(); ++it) {
            names << c.dialect().quoteName(it.key());
            marks << QStringLiteral(":c%1").arg(marks.size());
            binds.insert(marks.last(), it.value());
        }
        execute(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(def.name(), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))), binds);
    }
    Database db(QStringLiteral("Ravelmon"), sqliteFile(target), &one);
    db.open();
    db.ensureSchema();
    try {
        DatabaseCopy(db).restoreFrom(copy);
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

// A RAVELMON file holding `row` in `def`'s table, alone.
QString fileWith(const TableDef &def, const QVariantMap &row, const QString &folder)
{
    const QString path = folder + QStringLiteral("/fichero.rvm");
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        RavelmonHeader h;
        h.installation = QStringLiteral("OTRA");
        h.company = QStringLiteral("E1");
        h.from = h.to = QDate(2026, 11, 30);
        h.created = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
        h.counts = {{def.name(), 0}};
        RavelmonWriter w(f, h);
        const std::vector<const Column *> columns = transferColumns(def);
        w.beginTable(def.name(), columns);
        std::vector<QVariant> values;
        for (const Column *c : columns)
            values.push_back(row.value(c->name));
        w.row(values);
        w.finish();
    }
    return path;
}

// The import's word on a RAVELMON file holding `row` in `def`'s table: empty when taken.
QString importVerdict(Session &s, const TableDef &def, const QVariantMap &row, const QString &folder)
{
    const QString path = fileWith(def, row, folder);
    try {
        checkRavelmonFile(s, path);
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

} // namespace stored_values_test

// What a column may hold is described once, with its table; the restore of a copy and the
// import of a file judge a value by that description alike: over every table a file carries,
// a value on each side of every rule is taken by both, or refused by both naming its field.
TEST(StoredValues, TheRestoreAndTheImportTakeAndRefuseAlike)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 5);
    env.login(QStringLiteral("Ana"));
    QTemporaryDir dir;
    const std::vector<ValueCase> cases = valueCases(env.session().schema());
    ASSERT_GT(cases.size(), transferTables().size() * 3);
    for (const ValueCase &c : cases) {
        SCOPED_TRACE((c.table + QLatin1Char('.') + c.column + QStringLiteral(": ") + c.what).toStdString());
        const TableDef &def = env.session().schema().get(c.table);
        QVariantMap row;
        for (const Column &col : def.columns())
            if (col.type != ColType::AutoInc && col.type != ColType::Graphic)
                row.insert(col.name, test::emptiestValue(col));
        row.insert(c.column, c.value);

        const QString restored = restoreVerdict(def, row, dir.path());
        const QString imported = importVerdict(env.session(), def, row, dir.path());
        if (c.taken) {
            EXPECT_EQ(restored, QString());
            EXPECT_EQ(imported, QString());
            continue;
        }
        EXPECT_TRUE(restored.contains(QStringLiteral("Tabla %1").arg(c.table)) && restored.contains(QStringLiteral("el campo %1").arg(c.column)))
            << restored.toStdString();
        EXPECT_TRUE(imported.contains(QStringLiteral("campo %1 de la tabla %2").arg(c.column, c.table))) << imported.toStdString();
    }
}

// A breakdown noted before its hour was known, already here, is found here when a file brings
// it again: already here, not added a second time.
TEST(StoredValues, ABreakdownWithAnEmptyKeyPartIsFoundHere)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 5);
    env.login(QStringLiteral("Ana"));
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00007', 'BAR SIETE')"));
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local) VALUES ('0001', '00007')"));
    execute(env.db(), QStringLiteral("INSERT INTO Averias (Cliente, Fecha, Maquina, Estado) VALUES ('00007', '2026-11-30', '0001', 'ACTIVA')"));
    const TableDef &averias = env.session().schema().get(QStringLiteral("Averias"));
    QTemporaryDir dir;
    const QString file = fileWith(averias,
                                  {{QStringLiteral("Cliente"), QStringLiteral("00007")}, {QStringLiteral("Fecha"), QDate(2026, 11, 30)},
                                   {QStringLiteral("Maquina"), QStringLiteral("0001")}, {QStringLiteral("Estado"), QStringLiteral("ACTIVA")}},
                                  dir.path());
    const ImportPlan plan = checkRavelmonFile(env.session(), file);
    ASSERT_NE(plan.table(QStringLiteral("Averias")), nullptr);
    EXPECT_EQ(plan.table(QStringLiteral("Averias"))->present, 1);
    EXPECT_EQ(plan.table(QStringLiteral("Averias"))->fresh, 0);
    importRavelmonFile(env.session(), plan, true);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Averias")).toInt(), 1);
}
