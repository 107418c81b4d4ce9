#include <gtest/gtest.h>
#include <optional>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "support/shared_database.h"

using namespace ravelmon;

// A record whose key holds an empty part (a breakdown saved without its machine, or with its
// hour emptied) is read, found, changed and deleted like any other, on a database file and on a
// server; a change or a deletion that finds no row says so.
inline namespace empty_key_parts_test {

enum class Engine { File, Server };

struct EmptyKeyCase {
    const char *name;
    Engine engine;
    const char *table;
    QVariantList key;   // the record's key, an empty part as a null value
};

const QVariant none;
const EmptyKeyCase emptyKeyCases[] = {
    {"NoMachine", Engine::File, "Partes", {QStringLiteral("00001"), QDate(2026, 3, 1), QTime(9, 0), none}},
    {"NoHour", Engine::File, "Partes", {QStringLiteral("00001"), QDate(2026, 3, 1), none, QStringLiteral("B001")}},
    {"NothingButTheDate", Engine::File, "Partes", {none, QDate(2026, 3, 1), none, none}},
    {"AnEmptySoleKey", Engine::File, "Sueltos", {none}},
    {"NoMachineOnServer", Engine::Server, "Partes", {QStringLiteral("00001"), QDate(2026, 3, 1), QTime(9, 0), none}},
    {"NoHourOnServer", Engine::Server, "Partes", {QStringLiteral("00001"), QDate(2026, 3, 1), none, QStringLiteral("B001")}},
    {"NothingButTheDateOnServer", Engine::Server, "Partes", {none, QDate(2026, 3, 1), none, none}},
    {"AnEmptySoleKeyOnServer", Engine::Server, "Sueltos", {none}},
};

struct EmptyKeyParts : ::testing::TestWithParam<EmptyKeyCase> {
    void SetUp() override
    {
        if (GetParam().engine == Engine::Server && !test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        schema.table(QStringLiteral("Partes"))
            .text(QStringLiteral("Cliente"), 5)
            .date(QStringLiteral("Fecha"))
            .time(QStringLiteral("Hora"))
            .text(QStringLiteral("Maquina"), 4)
            .text(QStringLiteral("Nota"), 20)
            .key({QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Maquina")})
            .keyMayBeEmpty({QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Maquina")});
        schema.table(QStringLiteral("Sueltos")).text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Nota"), 20)
            .key({QStringLiteral("Codigo")})
            .keyMayBeEmpty({QStringLiteral("Codigo")});
        shared.emplace(GetParam().engine == Engine::File ? test::SharedDatabase::Kind::SqliteFile : test::SharedDatabase::Kind::Server,
                       schema);
        // A neighbour with every part filled, before and after the record in key order.
        const QString table = QString::fromLatin1(GetParam().table);
        const QStringList key = schema.get(table).primaryKey();
        for (const char *code : {"00000", "99999"}) {
            QVariantMap row{{QStringLiteral("Nota"), QStringLiteral("vecino")}};
            for (const QString &k : key)
                row.insert(k, k == QLatin1String("Fecha") ? QVariant(QDate(2026, 3, 1))
                              : k == QLatin1String("Hora") ? QVariant(QTime(9, 0))
                                                           : QVariant(QString::fromLatin1(code).left(k == QLatin1String("Maquina") ? 4 : 5)));
            Dataset d(db(), table);
            d.open();
            d.appendRecord(row);
        }
    }
    Database &db() { return shared->db(); }
    QString table() const { return QString::fromLatin1(GetParam().table); }
    QStringList keyFields() { return schema.get(table()).primaryKey(); }
    // The notes as stored, the record's first (its key has an empty part), then its neighbours'.
    QStringList notes()
    {
        QStringList emptyPart;
        for (const QString &k : keyFields())
            emptyPart << db().dialect().quoteName(k) + QStringLiteral(" IS NULL");
        return columnTexts(db(), QStringLiteral("SELECT Nota FROM %1 ORDER BY CASE WHEN %2 THEN 0 ELSE 1 END, Nota")
                                     .arg(table(), emptyPart.join(QStringLiteral(" OR "))));
    }
    void appendTheRecord(Dataset &d)
    {
        QVariantMap row{{QStringLiteral("Nota"), QStringLiteral("uno")}};
        for (int i = 0; i < keyFields().size(); ++i)
            row.insert(keyFields()[i], GetParam().key[i]);
        d.appendRecord(row);
    }

    Schema schema;
    std::optional<test::SharedDatabase> shared;
};

} // namespace empty_key_parts_test

INSTANTIATE_TEST_SUITE_P(Keys, EmptyKeyParts, ::testing::ValuesIn(emptyKeyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(EmptyKeyParts, TheRecordIsReadFoundChangedAndDeletedLikeAnyOther)
{
    {
        Dataset d(db(), table());
        d.open();
        appendTheRecord(d);
        EXPECT_EQ(d.value(QStringLiteral("Nota")).toString(), QStringLiteral("uno"));
    }
    EXPECT_EQ(notes(), (QStringList{"uno", "vecino", "vecino"}));

    // Read as a grid reads it, and found again by its key.
    Dataset d(db(), table());
    d.open();
    ASSERT_EQ(d.recordCount(), 3);
    QStringList shown;
    for (int r = 0; r < d.recordCount(); ++r)
        shown << d.rowValues(r).value(d.def().columnIndex(QStringLiteral("Nota"))).toString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"uno", "vecino", "vecino"}));
    ASSERT_TRUE(d.locate(keyFields(), GetParam().key, {}));
    EXPECT_EQ(d.value(QStringLiteral("Nota")).toString(), QStringLiteral("uno"));

    // Changed: stored, and still the record shown after the rows are read again.
    d.edit();
    d.setValue(QStringLiteral("Nota"), QStringLiteral("uno bis"));
    d.post();
    EXPECT_EQ(notes(), (QStringList{"uno bis", "vecino", "vecino"}));
    d.refresh();
    EXPECT_EQ(d.value(QStringLiteral("Nota")).toString(), QStringLiteral("uno bis"));

    // A second one with the same key is refused as the same key.
    Dataset other(db(), table());
    other.open();
    EXPECT_THROW(appendTheRecord(other), DuplicateKeyError);
    other.cancel();

    // Deleted: only it.
    d.remove();
    EXPECT_EQ(notes(), (QStringList{"vecino", "vecino"}));
    EXPECT_EQ(d.recordCount(), 2);
}

TEST_P(EmptyKeyParts, AChangeOrADeletionOfARecordDeletedMeanwhileSaysSo)
{
    Dataset d(db(), table());
    d.open();
    appendTheRecord(d);
    const QString gone = QStringLiteral("El registro de %1 ha sido borrado por otro usuario").arg(table());
    const auto deleteElsewhere = [&] {
        Dataset elsewhere(db(), table());
        elsewhere.open();
        ASSERT_TRUE(elsewhere.locate(keyFields(), GetParam().key, {}));
        elsewhere.remove();
    };

    deleteElsewhere();
    d.edit();
    d.setValue(QStringLiteral("Nota"), QStringLiteral("uno bis"));
    try {
        d.post();
        ADD_FAILURE() << "a change of a deleted record was taken as stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), gone);
    }
    d.cancel();
    EXPECT_EQ(notes(), (QStringList{"vecino", "vecino"}));

    appendTheRecord(d);
    deleteElsewhere();
    try {
        d.remove();
        ADD_FAILURE() << "a deletion that deleted nothing said nothing";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), gone);
    }
    // What is stored, shown.
    EXPECT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.value(QStringLiteral("Nota")).toString(), QStringLiteral("vecino"));
    EXPECT_EQ(db().transactionDepth(), 0);
}

// An empty part is one value however it is written: given as an empty text ('' from a file, or
// set by code) it is stored, found and refused as a repeated key as the empty part (null), so
// two rows the windows show alike never hold two keys; an empty text a database of an earlier
// version holds there is made the empty part on opening.
inline namespace empty_key_parts_test {

const QVariant emptyText = QStringLiteral("");
const EmptyKeyCase emptyTextCases[] = {
    {"NoMachineTyped", Engine::File, "Partes", {QStringLiteral("00001"), QDate(2026, 3, 1), QTime(9, 0), emptyText}},
    {"NoClientNoMachineTyped", Engine::File, "Partes", {emptyText, QDate(2026, 3, 1), none, emptyText}},
    {"AnEmptySoleKeyTyped", Engine::File, "Sueltos", {emptyText}},
    {"NoMachineTypedOnServer", Engine::Server, "Partes", {QStringLiteral("00001"), QDate(2026, 3, 1), QTime(9, 0), emptyText}},
    {"NoClientNoMachineTypedOnServer", Engine::Server, "Partes", {emptyText, QDate(2026, 3, 1), none, emptyText}},
    {"AnEmptySoleKeyTypedOnServer", Engine::Server, "Sueltos", {emptyText}},
};

struct EmptyTextKeyParts : EmptyKeyParts {
    // The rows holding an empty text in a part of their key.
    int emptyTexts()
    {
        QStringList cond;
        for (const QString &k : keyFields())
            if (schema.get(table()).column(k)->isText())
                cond << db().dialect().quoteName(k) + QStringLiteral(" = ''");
        return scalar(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table(), cond.join(QStringLiteral(" OR ")))).toInt();
    }
    // The key with its empty parts null.
    QVariantList nullKey() const
    {
        QVariantList key;
        for (const QVariant &v : GetParam().key)
            key << (v == emptyText ? QVariant() : v);
        return key;
    }
};

} // namespace empty_key_parts_test

INSTANTIATE_TEST_SUITE_P(Keys, EmptyTextKeyParts, ::testing::ValuesIn(emptyTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(EmptyTextKeyParts, IsTheEmptyPartStoredFoundAndRefusedAsTwice)
{
    Dataset d(db(), table());
    d.open();
    appendTheRecord(d);
    EXPECT_EQ(emptyTexts(), 0);
    EXPECT_EQ(notes(), (QStringList{"uno", "vecino", "vecino"}));
    // Found by either form of its key.
    for (const QVariantList &key : {GetParam().key, nullKey()}) {
        d.first();
        ASSERT_TRUE(d.locate(keyFields(), key, {}));
        EXPECT_EQ(d.value(QStringLiteral("Nota")).toString(), QStringLiteral("uno"));
    }
    // The same record given with its empty parts null is the same key.
    Dataset other(db(), table());
    other.open();
    QVariantMap row{{QStringLiteral("Nota"), QStringLiteral("otra")}};
    for (int i = 0; i < keyFields().size(); ++i)
        row.insert(keyFields()[i], nullKey()[i]);
    EXPECT_THROW(other.appendRecord(row), DuplicateKeyError);
    other.cancel();

    // What an earlier version stored as an empty text is the empty part once the database opens.
    QStringList toText;
    for (const QString &k : keyFields())
        if (schema.get(table()).column(k)->isText())
            toText << db().dialect().quoteName(k) + QStringLiteral(" = CASE WHEN %1 IS NULL THEN '' ELSE %1 END").arg(db().dialect().quoteName(k));
    execute(db(), QStringLiteral("UPDATE %1 SET %2 WHERE Nota = 'uno'").arg(table(), toText.join(QStringLiteral(", "))));
    ASSERT_EQ(emptyTexts(), 1);
    db().ensureSchema();
    EXPECT_EQ(emptyTexts(), 0);
    EXPECT_EQ(notes(), (QStringList{"uno", "vecino", "vecino"}));
}

// A server database made while the breakdowns' key refused an empty part (its primary key) is
// brought up to date on opening: its rows kept, its key still one row per key.
TEST(EmptyKeyPartsOnServer, AnEarlierTableTakesAnEmptyPartAndKeepsItsRows)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema earlier;
    earlier.table(QStringLiteral("Partes")).text(QStringLiteral("Maquina"), 4).time(QStringLiteral("Hora")).text(QStringLiteral("Nota"), 20)
        .key({QStringLiteral("Maquina"), QStringLiteral("Hora")});
    test::SharedDatabase shared(test::SharedDatabase::Kind::Server, earlier);
    execute(shared.db(), QStringLiteral("ALTER TABLE Partes MODIFY Maquina VARCHAR(6) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL"));
    execute(shared.db(), QStringLiteral("INSERT INTO Partes (Maquina, Hora, Nota) VALUES ('B00001', '09:00:00', 'antes')"));
    EXPECT_THROW(execute(shared.db(), QStringLiteral("INSERT INTO Partes (Maquina, Hora, Nota) VALUES (NULL, '09:00:00', 'x')")), DbError);

    Schema now;
    now.table(QStringLiteral("Partes")).text(QStringLiteral("Maquina"), 4).time(QStringLiteral("Hora")).text(QStringLiteral("Nota"), 20)
        .key({QStringLiteral("Maquina"), QStringLiteral("Hora")})
        .keyMayBeEmpty({QStringLiteral("Maquina"), QStringLiteral("Hora")});
    shared.db().setSchema(&now);
    shared.db().ensureSchema();
    shared.db().ensureSchema();   // once brought up to date, left as it is

    Dataset d(shared.db(), QStringLiteral("Partes"));
    d.open();
    d.appendRecord({{QStringLiteral("Hora"), QTime(9, 0)}, {QStringLiteral("Nota"), QStringLiteral("sin máquina")}});
    EXPECT_EQ(columnTexts(shared.db(), QStringLiteral("SELECT CONCAT(COALESCE(Maquina, '(vacío)'), ' ', Nota) FROM Partes ORDER BY Nota")),
              (QStringList{QStringLiteral("B00001 antes"), QStringLiteral("(vacío) sin máquina")}));
    // One row per key, also one holding an empty part.
    EXPECT_THROW(d.appendRecord({{QStringLiteral("Hora"), QTime(9, 0)}, {QStringLiteral("Nota"), QStringLiteral("otra")}}), DuplicateKeyError);
    d.cancel();
    EXPECT_THROW(execute(shared.db(), QStringLiteral("INSERT INTO Partes (Maquina, Hora, Nota) VALUES ('B00001', '09:00:00', 'x')")), DbError);
}

// A workstation opening the database while another holds a breakdown (its save under way) waits
// for the row no longer than a save waits, not the server's own limit (50 s): it starts, the
// empty text in that row left for an opening that finds it free.
TEST(EmptyKeyPartsOnServer, AnOpeningWaitsForARowHeldNoLongerThanASave)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    schema.table(QStringLiteral("Partes")).text(QStringLiteral("Maquina"), 4).time(QStringLiteral("Hora")).text(QStringLiteral("Nota"), 20)
        .key({QStringLiteral("Maquina"), QStringLiteral("Hora")})
        .keyMayBeEmpty({QStringLiteral("Maquina"), QStringLiteral("Hora")});
    test::SharedDatabase shared(test::SharedDatabase::Kind::Server, schema);
    execute(shared.db(), QStringLiteral("INSERT INTO Partes (Maquina, Hora, Nota) VALUES ('', '09:00:00', 'antes')"));
    const auto emptyTexts = [&] { return scalar(shared.db(), QStringLiteral("SELECT COUNT(*) FROM Partes WHERE Maquina = ''")).toInt(); };

    const std::unique_ptr<Database> saving = shared.connect();
    {
        Transaction held(*saving);
        execute(*saving, QStringLiteral("UPDATE Partes SET Nota = 'guardando' WHERE Hora = '09:00:00'"));
        const std::unique_ptr<Database> opening = shared.connect();
        opening->setBusyTimeoutMs(300);
        EXPECT_NO_THROW(opening->ensureSchema());
        EXPECT_EQ(emptyTexts(), 1);
    }
    // The row free: the next opening makes it the empty part.
    const std::unique_ptr<Database> next = shared.connect();
    next->ensureSchema();
    EXPECT_EQ(emptyTexts(), 0);
    EXPECT_EQ(columnTexts(shared.db(), QStringLiteral("SELECT Nota FROM Partes WHERE Maquina IS NULL")), QStringList{QStringLiteral("antes")});
}
