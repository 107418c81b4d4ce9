#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <utility>

#include "platform/dataset.h"
#include "platform/errors.h"

using namespace ravelmon;

inline namespace dataset_test {

struct Fixture : ::testing::Test {
    Schema schema;
    std::unique_ptr<Database> db;
    void SetUp() override
    {
        schema.table(QStringLiteral("Cosas"))
            .text(QStringLiteral("Codigo"), 5).required()
            .text(QStringLiteral("Nombre"), 40)
            .money(QStringLiteral("Importe"))
            .date(QStringLiteral("Fecha"))
            .boolean(QStringLiteral("Activo")).defaultValue(true)
            .key({QStringLiteral("Codigo")})
            .index(QStringLiteral("iNombre"), {QStringLiteral("Nombre")});
        schema.table(QStringLiteral("Lineas"))
            .autoInc(QStringLiteral("Id"))
            .text(QStringLiteral("Cosa"), 5)
            .integer(QStringLiteral("N"))
            .key({QStringLiteral("Id")});
        DbConfig c;
        c.database = QStringLiteral(":memory:");
        db = std::make_unique<Database>(QStringLiteral("T"), c, &schema);
        db->open();
        db->ensureSchema();
    }
    void add(Dataset &d, const char *code, const char *name)
    {
        d.appendRecord({{QStringLiteral("Codigo"), QString::fromUtf8(code)}, {QStringLiteral("Nombre"), QString::fromUtf8(name)}});
    }
    // Things A and B, and the lines of the thing current.
    void thingsAndTheirLines(Dataset &m, Dataset &l)
    {
        m.open();
        add(m, "A", "a");
        add(m, "B", "b");
        l.setMaster(&m, {QStringLiteral("Codigo")}, {QStringLiteral("Cosa")});
        l.open();
    }
};

} // namespace

TEST_F(Fixture, WalksInKeyOrIndexOrderAndKeepsEmptyApartFromZero)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.open();
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.eof());
    add(d, "B", "uno");
    add(d, "A", "tres");
    add(d, "C", "dos");
    QStringList seen;
    for (d.first(); !d.eof(); d.next())
        seen << d.field(QStringLiteral("Codigo")).asString();
    EXPECT_EQ(seen, (QStringList{"A", "B", "C"}));
    d.setIndexName(QStringLiteral("iNombre"));
    seen.clear();
    for (d.first(); !d.eof(); d.next())
        seen << d.field(QStringLiteral("Nombre")).asString();
    EXPECT_EQ(seen, (QStringList{"dos", "tres", "uno"}));

    ASSERT_TRUE(d.locate(QStringLiteral("Codigo"), QStringLiteral("A")));
    EXPECT_TRUE(d.isNull(QStringLiteral("Importe")));
    EXPECT_TRUE(d.field(QStringLiteral("Activo")).asBool()); // new-record default
    d.edit();
    d.setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromDouble(0)));
    d.setValue(QStringLiteral("Fecha"), QDate(2026, 2, 28));
    d.post();
    EXPECT_FALSE(d.isNull(QStringLiteral("Importe")));
    EXPECT_EQ(d.field(QStringLiteral("Fecha")).asDate(), QDate(2026, 2, 28));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Fecha FROM Cosas WHERE Codigo = 'A'")).toString(), QStringLiteral("2026-02-28"));
}

TEST_F(Fixture, RefusesDuplicateKeysAndMissingRequiredFields)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.setDuplicateKeyMessage(QStringLiteral("Código repetido"));
    d.open();
    add(d, "A", "x");
    d.append();
    d.setValue(QStringLiteral("Codigo"), QStringLiteral("A"));
    try {
        d.post();
        FAIL() << "duplicate accepted";
    } catch (const DuplicateKeyError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Código repetido"));
    }
    EXPECT_EQ(d.state(), DsState::Insert);
    d.cancel();
    d.append();
    EXPECT_THROW(d.post(), UserError);
    d.cancel();
    EXPECT_EQ(d.recordCount(), 1);
}

TEST_F(Fixture, BeforePostCanRefuseAndNothingIsWritten)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.beforePost.push_back([](Dataset &ds) {
        if (ds.field(QStringLiteral("Nombre")).asString().isEmpty())
            throw Abort();
    });
    d.open();
    d.append();
    d.setValue(QStringLiteral("Codigo"), QStringLiteral("Z"));
    EXPECT_THROW(d.post(), Abort);
    d.cancel();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Cosas")).toInt(), 0);
}

TEST_F(Fixture, DetailFollowsItsMaster)
{
    Dataset m(*db, QStringLiteral("Cosas"));
    Dataset l(*db, QStringLiteral("Lineas"));
    thingsAndTheirLines(m, l);
    m.first();
    l.appendRecord({{QStringLiteral("N"), 1}});
    l.appendRecord({{QStringLiteral("N"), 2}});
    EXPECT_EQ(l.recordCount(), 2);
    EXPECT_EQ(l.field(QStringLiteral("Cosa")).asString(), QStringLiteral("A"));
    m.next();
    EXPECT_EQ(l.recordCount(), 0);
    l.appendRecord({{QStringLiteral("N"), 3}});
    m.first();
    EXPECT_EQ(l.recordCount(), 2);
    l.last();
    l.remove();
    EXPECT_EQ(l.recordCount(), 1);
    EXPECT_EQ(l.field(QStringLiteral("N")).asInt(), 1);
}

TEST_F(Fixture, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction t(*db);
        execute(*db, QStringLiteral("INSERT INTO Cosas (Codigo) VALUES ('Q')"));
    }
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Cosas")).toInt(), 0);
    {
        Transaction t(*db);
        execute(*db, QStringLiteral("INSERT INTO Cosas (Codigo) VALUES (:c)"), {{QStringLiteral(":c"), QStringLiteral("D'Or")}});
        t.commit();
    }
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Codigo FROM Cosas")).toString(), QStringLiteral("D'Or"));
}

TEST_F(Fixture, OpeningAddsMissingColumns)
{
    execute(*db, QStringLiteral("DROP TABLE Lineas"));
    execute(*db, QStringLiteral("CREATE TABLE Lineas (Id INTEGER PRIMARY KEY AUTOINCREMENT, Cosa TEXT)"));
    db->ensureSchema();
    Dataset l(*db, QStringLiteral("Lineas"));
    l.open();
    l.appendRecord({{QStringLiteral("Cosa"), QStringLiteral("A")}, {QStringLiteral("N"), 7}});
    EXPECT_EQ(l.field(QStringLiteral("N")).asInt(), 7);
}

TEST_F(Fixture, RemovingARecordNotYetStoredDropsIt)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.open();
    for (const bool tableEmpty : {true, false}) {
        SCOPED_TRACE(tableEmpty ? "empty table" : "one row stored");
        if (!tableEmpty)
            add(d, "A", "a");
        d.append();
        d.setValue(QStringLiteral("Codigo"), QStringLiteral("Z"));
        d.remove();
        EXPECT_EQ(d.state(), DsState::Browse);
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Cosas")).toInt(), tableEmpty ? 0 : 1);
    }
}

TEST_F(Fixture, PostingARowDeletedMeanwhileFails)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.open();
    add(d, "A", "uno");
    d.edit();
    d.setValue(QStringLiteral("Nombre"), QStringLiteral("cambiado"));
    execute(*db, QStringLiteral("DELETE FROM Cosas"));
    EXPECT_THROW(d.post(), RecordDeletedError);
    // Nothing left to store it into: the typing goes, and the cursor shows the rows as stored.
    EXPECT_EQ(d.state(), DsState::Browse);
    EXPECT_TRUE(d.isEmpty());
    d.checkBrowseMode();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Cosas")).toInt(), 0);
}

TEST_F(Fixture, AMasterLeavesARecordWhoseDetailRowWasDeletedMeanwhileAndTellsIt)
{
    // Every move of the master: the detail's typing dropped, the master goes where it was sent,
    // and the deletion is told after the move.
    struct Move { const char *name; std::function<void(Dataset &)> move; };
    const Move moves[] = {
        {"next", [](Dataset &m) { m.next(); }},
        {"last", [](Dataset &m) { m.last(); }},
        {"moveTo", [](Dataset &m) { m.moveTo(1); }},
        {"locate", [](Dataset &m) { m.locate({QStringLiteral("Codigo")}, {QStringLiteral("B")}, {}); }},
    };
    Dataset m(*db, QStringLiteral("Cosas"));
    Dataset l(*db, QStringLiteral("Lineas"));
    thingsAndTheirLines(m, l);
    for (const Move &mv : moves) {
        SCOPED_TRACE(mv.name);
        execute(*db, QStringLiteral("DELETE FROM Lineas"));
        execute(*db, QStringLiteral("INSERT INTO Lineas (Cosa, N) VALUES ('A', 1), ('B', 2)"));
        m.first();
        l.refresh();
        l.edit();
        l.setValue(QStringLiteral("N"), 5);
        execute(*db, QStringLiteral("DELETE FROM Lineas WHERE Cosa = 'A'"));
        EXPECT_THROW(mv.move(m), RecordDeletedError);
        EXPECT_EQ(m.field(QStringLiteral("Codigo")).asString(), QStringLiteral("B"));
        EXPECT_EQ(l.state(), DsState::Browse);
        EXPECT_EQ(l.field(QStringLiteral("N")).asInt(), 2);
        // Back on the first: nothing of the dead row, and the master moves without a word.
        m.first();
        EXPECT_TRUE(l.isEmpty());
    }
}

TEST_F(Fixture, MoneyColumnsHoldExactMoneyAndStoreThePlainNumber)
{
    struct Case { const char *code; QVariant typed; int64_t units; };
    const Case cases[] = {
        {"A", QVariant::fromValue(Money::fromUnits(12345678)), 12345678},   // 1234,5678
        {"B", QVariant(0.1 + 0.2), 3000},                                   // a double sum comes in as 0,30
        {"C", QVariant::fromValue(Money::fromUnits(-1)), -1},
        {"D", QVariant::fromValue(Money::fromUnits(10000000000)), 10000000000},             // the most an amount holds
    };
    {
        Dataset d(*db, QStringLiteral("Cosas"));
        d.open();
        for (const auto &c : cases)
            d.appendRecord({{QStringLiteral("Codigo"), QString::fromUtf8(c.code)}, {QStringLiteral("Importe"), c.typed}});
    }
    Dataset d(*db, QStringLiteral("Cosas"));
    d.open();
    for (const auto &c : cases) {
        ASSERT_TRUE(d.findKey({QString::fromUtf8(c.code)}));
        EXPECT_EQ(d.value(QStringLiteral("Importe")).metaType(), QMetaType::fromType<Money>()) << c.code;
        EXPECT_EQ(d.field(QStringLiteral("Importe")).asMoney().units(), c.units) << c.code;
        // Storage is unchanged: a plain REAL.
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT typeof(Importe) FROM Cosas WHERE Codigo = :c"),
                         {{QStringLiteral(":c"), QString::fromUtf8(c.code)}}).toString(), QStringLiteral("real"));
    }

    // A row another program wrote with a float artefact reads as exact money, and so does a sum.
    execute(*db, QStringLiteral("INSERT INTO Cosas (Codigo, Importe) VALUES ('E', :i), ('F', :j)"),
            {{QStringLiteral(":i"), 0.1 + 0.2}, {QStringLiteral(":j"), 0.7}});
    d.refresh();
    ASSERT_TRUE(d.findKey({QStringLiteral("E")}));
    EXPECT_EQ(d.field(QStringLiteral("Importe")).asMoney(), Money::fromUnits(3000));
    EXPECT_EQ(d.field(QStringLiteral("Importe")).displayText(), QStringLiteral("0,30"));
    const QVariant sum = scalar(*db, QStringLiteral("SELECT SUM(Importe) FROM Cosas WHERE Codigo IN ('B', 'E', 'F')"));
    EXPECT_EQ(Money::fromDb(sum), Money::fromUnits(13000));

    // Setting the same amount again is no change; a different one is.
    int changes = 0;
    d.onFieldChange.push_back([&](Dataset &, const QString &) { ++changes; });
    d.edit();
    d.setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromUnits(3000)));
    EXPECT_EQ(changes, 0);
    d.setValue(QStringLiteral("Importe"), 0.31);
    EXPECT_EQ(changes, 1);
    d.post();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Importe FROM Cosas WHERE Codigo = 'E'")).toDouble(), 0.31);
}

// A grid reads a composite-key table by pages: every row in the cursor's order, and a row that
// moved within the table after the keys were read still shows at its place.
TEST(DatasetPages, RowsOfACompositeKeyFilteredTableComeInOrderAcrossPages)
{
    Schema schema;
    schema.table(QStringLiteral("Pares"))
        .text(QStringLiteral("A"), 5).required()
        .integer(QStringLiteral("B")).required()
        .integer(QStringLiteral("V"))
        .key({QStringLiteral("A"), QStringLiteral("B")})
        .index(QStringLiteral("iV"), {QStringLiteral("V")});
    DbConfig c;
    c.database = QStringLiteral(":memory:");
    Database db(QStringLiteral("T"), c, &schema);
    db.open();
    db.ensureSchema();
    for (int i = 0; i < 150; ++i)
        execute(db, QStringLiteral("INSERT INTO Pares (A, B, V) VALUES (:a, :b, :v)"),
                {{QStringLiteral(":a"), i % 2 ? QStringLiteral("X") : QStringLiteral("Y")}, {QStringLiteral(":b"), i},
                 {QStringLiteral(":v"), 1000 - i}});
    Dataset d(db, QStringLiteral("Pares"));
    d.setIndexName(QStringLiteral("iV"));
    d.setFilter(QStringLiteral("A = :a"), {{QStringLiteral(":a"), QStringLiteral("X")}});
    d.open();
    ASSERT_EQ(d.recordCount(), 75);
    // Another connection's change after the keys were read: row 70 now sorts first.
    execute(db, QStringLiteral("UPDATE Pares SET V = 1 WHERE A = 'X' AND B = 9"));
    QList<int> bs;
    for (int r = 0; r < d.recordCount(); ++r)
        bs << d.rowValues(r).value(1).toInt();
    QList<int> expected;
    for (int i = 149; i >= 1; i -= 2)
        expected << i;
    EXPECT_EQ(bs, expected);
}

TEST_F(Fixture, LeavingAnUnchangedEditCancelsItWhenAskedAndPostsAChangedOne)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.open();
    add(d, "A", "uno");
    add(d, "B", "dos");
    int posts = 0;
    d.beforePost.push_back([&](Dataset &) { ++posts; });
    d.setCancelUnchangedOnLeave(true);
    d.first();
    d.edit();
    d.setValue(QStringLiteral("Nombre"), QStringLiteral("otro"));
    d.setValue(QStringLiteral("Nombre"), QStringLiteral("uno"));   // back as it was read
    EXPECT_FALSE(d.isModified());
    d.next();
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(d.isEditing());
    d.edit();
    d.setValue(QStringLiteral("Nombre"), QStringLiteral("tres"));
    EXPECT_TRUE(d.isModified());
    d.prior();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Nombre FROM Cosas WHERE Codigo = 'B'")).toString(), QStringLiteral("tres"));
    // Without the option a navigation posts even an unchanged edit, as before.
    d.setCancelUnchangedOnLeave(false);
    d.edit();
    d.next();
    EXPECT_EQ(posts, 2);
}

// Cached updates: a kept edit shows in the cursor and in a later edit, but the table has it only
// once applied; an edit back to what is stored keeps nothing; rows are never added or removed.
TEST_F(Fixture, KeptEditsShowInTheCursorAndReachTheTableOnlyWhenApplied)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.open();
    add(d, "A", "uno");
    add(d, "B", "dos");
    auto stored = [&](const char *code) {
        return scalar(*db, QStringLiteral("SELECT Nombre FROM Cosas WHERE Codigo = :c"), {{QStringLiteral(":c"), QString::fromLatin1(code)}})
            .toString();
    };
    d.setCachedUpdates(true);
    std::vector<std::pair<QString, QString>> applied;   // name as stored -> as it will be
    d.onApplyChange.push_back([&](Dataset &, const QVariantMap &was, const QVariantMap &now) {
        applied.emplace_back(was.value("Nombre").toString(), now.value("Nombre").toString());
    });
    auto rename = [&](const char *code, const char *name) {
        ASSERT_TRUE(d.locate("Codigo", QString::fromLatin1(code)));
        d.edit();
        d.setValue("Nombre", QString::fromLatin1(name));
        d.post();
    };
    rename("A", "UNO");
    rename("A", "UNO!");
    EXPECT_EQ(d.storedValue("Nombre").toString(), QStringLiteral("uno"));
    rename("B", "DOS");
    rename("B", "dos");   // back as stored: nothing kept for it
    EXPECT_EQ(d.pendingCount(), 1);
    d.first();
    EXPECT_EQ(d.field("Nombre").asString(), QStringLiteral("UNO!"));
    EXPECT_EQ(stored("A"), QStringLiteral("uno"));
    EXPECT_THROW(d.append(), UserError);
    EXPECT_THROW(d.remove(), UserError);

    d.applyUpdates();
    EXPECT_EQ(stored("A"), QStringLiteral("UNO!"));
    EXPECT_EQ(applied, (std::vector<std::pair<QString, QString>>{{"uno", "UNO!"}}));
    EXPECT_EQ(d.pendingCount(), 0);

    rename("B", "otro");
    d.cancelUpdates();
    EXPECT_EQ(stored("B"), QStringLiteral("dos"));
    EXPECT_EQ(d.field("Nombre").asString(), QStringLiteral("dos"));
}

// What a window still holds typed is written before the record is saved or left, even by a
// leave that would cancel an edit with nothing changed; a source that refuses stops the save
// and the leave, the record kept in edit. A source whose owner is gone is not asked.
TEST_F(Fixture, TypingStillInABoxIsTakenBeforeASaveOrALeave)
{
    Dataset d(*db, QStringLiteral("Cosas"));
    d.open();
    add(d, "A", "uno");
    add(d, "B", "dos");
    d.setCancelUnchangedOnLeave(true);
    QString typed = QStringLiteral("tecleado");
    bool refuse = false;
    auto owner = std::make_unique<QObject>();
    d.addTypingSource(owner.get(), [&] {
        if (refuse)
            throw Abort();
        if (!typed.isEmpty())
            d.setValue(QStringLiteral("Nombre"), std::exchange(typed, QString()));
    });
    d.first();
    d.edit();
    d.next();   // nothing changed but what is still typed
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Nombre FROM Cosas WHERE Codigo = 'A'")).toString(), QStringLiteral("tecleado"));

    d.edit();
    refuse = true;
    EXPECT_THROW(d.post(), Abort);
    EXPECT_THROW(d.prior(), Abort);
    EXPECT_EQ(d.state(), DsState::Edit);
    EXPECT_EQ(d.recNo(), 1);

    owner.reset();
    d.post();
    EXPECT_EQ(d.state(), DsState::Browse);
}

// A master closed (its window going) while a row is typed under it: the row is stored first,
// while the master is still there for the row's save to read (a balance walked under it); a row
// its save refuses keeps the master open and itself being typed.
TEST_F(Fixture, ClosingAMasterStoresTheRowTypedUnderItFirstOrStaysOpen)
{
    Dataset m(*db, QStringLiteral("Cosas"));
    Dataset l(*db, QStringLiteral("Lineas"));
    thingsAndTheirLines(m, l);
    m.first();
    bool refuse = true;
    QString under;   // the master's record as the row's save saw it
    l.beforePost.push_back([&](Dataset &) {
        if (refuse)
            throw Abort();
        under = m.isActive() ? m.field(QStringLiteral("Codigo")).asString() : QStringLiteral("(cerrado)");
    });
    l.append();
    l.setValue(QStringLiteral("N"), 7);
    EXPECT_THROW(m.close(), Abort);
    EXPECT_TRUE(m.isActive());
    EXPECT_EQ(l.state(), DsState::Insert);
    EXPECT_EQ(l.value(QStringLiteral("N")).toInt(), 7);

    refuse = false;
    m.close();
    EXPECT_FALSE(m.isActive());
    EXPECT_EQ(under, QStringLiteral("A"));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Cosa FROM Lineas WHERE N = 7")).toString(), QStringLiteral("A"));
}

// A record is saved only as the restore of a copy takes it back: a key part left empty is
// refused unless the table says a record may leave it so, and a required text of blanks is no
// value.
TEST(DatasetSave, AKeyPartIsFilledUnlessItMayBeEmpty)
{
    Schema schema;
    schema.table(QStringLiteral("Partes"))
        .text(QStringLiteral("Cliente"), 5)
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("Nombre"), 20).required()
        .key({QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Hora")})
        .keyMayBeEmpty({QStringLiteral("Hora")});
    DbConfig c;
    c.database = QStringLiteral(":memory:");
    Database db(QStringLiteral("T"), c, &schema);
    db.open();
    db.ensureSchema();
    Dataset d(db, QStringLiteral("Partes"));
    d.open();
    const struct {
        const char *name;
        QVariantMap record;
        const char *refusal;   // empty: saved
    } cases[] = {
        {"without its hour, which may be empty",
         {{QStringLiteral("Cliente"), QStringLiteral("00001")}, {QStringLiteral("Fecha"), QDate(2026, 12, 1)}, {QStringLiteral("Nombre"), QStringLiteral("A")}}, ""},
        {"without its client", {{QStringLiteral("Fecha"), QDate(2026, 12, 1)}, {QStringLiteral("Nombre"), QStringLiteral("A")}},
         "Debe rellenar el campo Cliente"},
        {"without its date", {{QStringLiteral("Cliente"), QStringLiteral("00001")}, {QStringLiteral("Nombre"), QStringLiteral("A")}},
         "Debe rellenar el campo Fecha"},
        {"a required name of blanks",
         {{QStringLiteral("Cliente"), QStringLiteral("00002")}, {QStringLiteral("Fecha"), QDate(2026, 12, 1)}, {QStringLiteral("Nombre"), QStringLiteral("  ")}},
         "Debe rellenar el campo Nombre"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        QString refusal;
        try {
            d.appendRecord(k.record);
        } catch (const UserError &e) {
            refusal = e.message();
            d.cancel();
        }
        EXPECT_EQ(refusal, QString::fromUtf8(k.refusal));
    }
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Partes")).toInt(), 1);
}

// A detail record begun under a new master record, before the master has its number: saving
// the master stores the detail after it, under the number the save gave the master (never
// refused for a link the user cannot fill, nor stored without one); dropping the new master
// drops what was typed under it, with no word.
TEST(DatasetDetail, ADetailBegunUnderANewMasterFollowsItsSaveOrGoesWithItsCancel)
{
    Schema schema;
    schema.table(QStringLiteral("Padres")).autoInc(QStringLiteral("Id")).text(QStringLiteral("Nombre"), 20).key({QStringLiteral("Id")});
    schema.table(QStringLiteral("Hijos"))
        .autoInc(QStringLiteral("Id"))
        .integer(QStringLiteral("Padre")).required()
        .text(QStringLiteral("Texto"), 20)
        .key({QStringLiteral("Id")});
    DbConfig c;
    c.database = QStringLiteral(":memory:");
    Database db(QStringLiteral("T"), c, &schema);
    db.open();
    db.ensureSchema();
    execute(db, QStringLiteral("INSERT INTO Padres (Nombre) VALUES ('UNO')"));
    Dataset padres(db, QStringLiteral("Padres"));
    Dataset hijos(db, QStringLiteral("Hijos"));
    padres.open();
    hijos.setMaster(&padres, {QStringLiteral("Id")}, {QStringLiteral("Padre")});
    hijos.open();
    const auto begin = [&](const char *texto) {
        padres.append();
        padres.setValue(QStringLiteral("Nombre"), QStringLiteral("NUEVO"));
        hijos.append();
        hijos.setValue(QStringLiteral("Texto"), QString::fromLatin1(texto));
    };

    begin("DROPPED");
    padres.cancel();
    EXPECT_EQ(hijos.state(), DsState::Browse);
    EXPECT_EQ(padres.field(QStringLiteral("Nombre")).asString(), QStringLiteral("UNO"));

    begin("KEPT");
    padres.post();
    const qlonglong id = padres.value(QStringLiteral("Id")).toLongLong();
    EXPECT_EQ(padres.field(QStringLiteral("Nombre")).asString(), QStringLiteral("NUEVO"));
    EXPECT_EQ(hijos.state(), DsState::Browse);
    EXPECT_EQ(hijos.field(QStringLiteral("Texto")).asString(), QStringLiteral("KEPT"));
    EXPECT_EQ(hijos.value(QStringLiteral("Padre")).toLongLong(), id);
    EXPECT_EQ(hijos.recordCount(), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Padre || ' ' || Texto FROM Hijos")).toString(), QStringLiteral("%1 KEPT").arg(id));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Hijos")).toInt(), 1);
}

// A detail typed under a new master record is stored only with it: after the master's save
// succeeds and in its transaction, whether the master is saved, left (a move, a window going) or
// the detail is left first (its page going). A save refused, the master's or the detail's, stores
// neither and keeps both typed; the master then dropped drops the detail with it. Nothing is ever
// stored under a master record that is not stored, nor under another master's.
TEST(DatasetDetail, ADetailTypedUnderANewMasterIsStoredOnlyWithIt)
{
    enum class Action { SaveMaster, LeaveMaster, LeaveDetail };
    struct Case {
        const char *name;
        Action action;
        const char *codigo;
        const char *nombre;
        const char *texto;
        const char *refusal;   // null: stored
    };
    const Case cases[] = {
        {"saved", Action::SaveMaster, "777", "NUEVO", "AVERIA", nullptr},
        {"left", Action::LeaveMaster, "777", "NUEVO", "AVERIA", nullptr},
        {"its detail left", Action::LeaveDetail, "777", "NUEVO", "AVERIA", nullptr},
        {"saved, a key another record has", Action::SaveMaster, "001", "NUEVO", "AVERIA", "Clave duplicada en Padres"},
        {"its detail left, a key another record has", Action::LeaveDetail, "001", "NUEVO", "AVERIA", "Clave duplicada en Padres"},
        {"left, a field of its own empty", Action::LeaveMaster, "777", "", "AVERIA", "Debe rellenar el campo Nombre"},
        {"saved, a field of the detail empty", Action::SaveMaster, "777", "NUEVO", "", "Debe rellenar el campo Texto"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Schema schema;
        schema.table(QStringLiteral("Padres")).text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Nombre"), 20).required()
            .key({QStringLiteral("Codigo")});
        schema.table(QStringLiteral("Hijos"))
            .autoInc(QStringLiteral("Id"))
            .text(QStringLiteral("Padre"), 5).required()
            .text(QStringLiteral("Texto"), 20).required()
            .key({QStringLiteral("Id")});
        DbConfig config;
        config.database = QStringLiteral(":memory:");
        Database db(QStringLiteral("T"), config, &schema);
        db.open();
        db.ensureSchema();
        execute(db, QStringLiteral("INSERT INTO Padres (Codigo, Nombre) VALUES ('001', 'UNO')"));
        Dataset padres(db, QStringLiteral("Padres"));
        Dataset hijos(db, QStringLiteral("Hijos"));
        padres.open();
        hijos.setMaster(&padres, {QStringLiteral("Codigo")}, {QStringLiteral("Padre")});
        hijos.open();
        const QString rows = QStringLiteral("SELECT COALESCE(p.Nombre, '(ninguno)') || ': ' || h.Texto FROM Hijos h "
                                            "LEFT JOIN Padres p ON p.Codigo = h.Padre ORDER BY h.Id");
        const auto masters = [&] { return columnTexts(db, QStringLiteral("SELECT Codigo FROM Padres ORDER BY Codigo")); };

        padres.append();
        padres.setValue(QStringLiteral("Codigo"), QString::fromLatin1(c.codigo));
        padres.setValue(QStringLiteral("Nombre"), QString::fromLatin1(c.nombre));
        hijos.append();
        hijos.setValue(QStringLiteral("Texto"), QString::fromLatin1(c.texto));
        QString told;
        try {
            c.action == Action::SaveMaster    ? padres.post()
            : c.action == Action::LeaveMaster ? padres.checkBrowseMode()
                                              : hijos.checkBrowseMode();
        } catch (const UserError &e) {
            told = e.message();
        }
        if (!c.refusal) {
            EXPECT_EQ(told, QString());
            EXPECT_EQ(masters(), (QStringList{QStringLiteral("001"), QStringLiteral("777")}));
            EXPECT_EQ(columnTexts(db, rows), QStringList{QStringLiteral("NUEVO: AVERIA")});
            EXPECT_EQ(padres.state(), DsState::Browse);
            EXPECT_EQ(hijos.state(), DsState::Browse);
            EXPECT_EQ(hijos.recordCount(), 1);
            continue;
        }
        EXPECT_EQ(told, QString::fromLatin1(c.refusal));
        EXPECT_EQ(masters(), QStringList{QStringLiteral("001")});
        EXPECT_EQ(columnTexts(db, rows), QStringList{});
        // Both as typed, to be put right or dropped.
        EXPECT_EQ(padres.state(), DsState::Insert);
        EXPECT_EQ(padres.value(QStringLiteral("Codigo")).toString(), QString::fromLatin1(c.codigo));
        EXPECT_EQ(hijos.state(), DsState::Insert);
        EXPECT_EQ(hijos.value(QStringLiteral("Texto")).toString(), QString::fromLatin1(c.texto));
        padres.cancel();
        EXPECT_EQ(hijos.state(), DsState::Browse);
        EXPECT_EQ(masters(), QStringList{QStringLiteral("001")});
        EXPECT_EQ(columnTexts(db, rows), QStringList{});
    }
}
