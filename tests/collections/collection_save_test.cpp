/*
 * Tests saving a newly entered collection. A Reca dataset row is filled over a seeded world and
 * written by CollectionSave::save. The test then reads back MAQUINAS, the Recauda row, the
 * machine's Hopper ledger, Ingresos and PrestamosRec, checks the returned message and asks the
 * invariant checker for anything broken. Perundal control columns switch on the income row and
 * automatic hopper closing, while the request carries the window tag, a loan repayment and an
 * optional board reading. Further tests make the last write fail to show every table rolled back
 * and the entry still saveable, and store codes containing quotes.
 */
#include <gtest/gtest.h>

#include "collection_world.h"
#include "collections/collection_save.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "support/case_name.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::World;

namespace {

const QVariant Empty;
QDate d(int month, int day) { return QDate(2026, month, day); }
// Every case saves the collection of 13 Dec; the same date keys the stored row and any repayment
// row.
QDate collectionDate() { return d(12, 13); }

QVariantMap with(QVariantMap base, const QVariantMap &over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// A B machine in service: last readings 1000/400, hopper 500 with 150 found at the last check.
QVariantMap machineB(const QVariantMap &over = {})
{
    // Hopper 500 is the ledger balance, HopperAut 150 the last counted amount, and the machine
    // holds 7 of tax pending.
    return with({{"Tipo", "B"}, {"Activo", "SI"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Margen", 50},
                 {"FechaInsta", d(1, 1)}, {"Hopper", 500.0}, {"HopperAut", 150.0}, {"TasaPdte", 7.0},
                 {"TipoTasa", "Diaria"}, {"ImporteTasa", 1.2}},
                over);
}

// The entry as the window leaves it before the save: readings, computed amounts, nothing counted.
QVariantMap entryB(const QVariantMap &over = {})
{
    // Nothing is counted by default: Fijo, pending movement and difference are all 0, with 12 of
    // tax both due and typed.
    return with({{"Tipo", "B"}, {"Recaudador", "COB1"}, {"Entrada", 1200.0}, {"Salida", 500.0}, {"EurBruto", 100.0},
                 {"EurTasas", 12.0}, {"TasaPdte", 12.0}, {"EurEmpresa", 44.0}, {"EurLocal", 44.0}, {"Fijo", 0.0},
                 {"TPendiente", 0.0}, {"Diferencia", 0.0}},
                over);
}

// One hopper ledger row; the defaulted equality lets EXPECT_EQ compare whole vectors, and PrintTo
// makes a mismatch readable.
struct Row {
    QString concepto;
    double importe;
    bool operator==(const Row &) const = default;
};
void PrintTo(const Row &r, std::ostream *os) { *os << r.concepto.toStdString() << " " << r.importe; }

struct Case {
    const char *name;
    World world;
    QVariantMap entry;
    QVariantMap control;                 // Perundal columns
    // The cases call tag 1 a negative day count and tag 0 a zero one; it decides whether the
    // entry's readings become the machine's.
    int windowTag = 0;
    // A repayment of 0 writes no row on the repayment ledger.
    double repayment = 0;
    // Left default-constructed, it carries no board reading.
    CoinReading reading;
    QVariantMap machine;                 // MAQUINAS columns after the save; null = empty
    QVariantMap stored;                  // Recauda columns after the save
    std::vector<Row> hopperRows;         // the machine's ledger rows, in ledger order
    QVariantMap income;                  // the Ingresos row; empty map = none
    QVariantMap repaymentRow;            // the last PrestamosRec row; empty map = none written
    QString message;
    bool readingsApart = false;          // the machine keeps readings other than the collection's
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Fills the nine entry and nine paid coin counters with 1 to 9 and 11 to 19. Expecting M010 1 and
// B50 9, or M010SAL 11 and B50SAL 19, then proves the first and last slots reached the right
// columns.
CoinReading reading(qlonglong in, qlonglong out)
{
    CoinReading r;
    r.entrada = in;
    r.salida = out;
    r.ent = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    r.pagadas = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    return r;
}

// Runs one SELECT per expected column. A null expectation wants NULL; doubles and ints go through
// Money::fromDb and compare exactly; dates compare as dates; anything else compares as text. An
// empty expectation map checks nothing, which is how a case leaves a table unchecked.
void expectColumns(Database &db, const QString &table, const QString &where, const QVariantMap &binds,
                   const QVariantMap &expect, const char *caseName)
{
    for (auto it = expect.begin(); it != expect.end(); ++it) {
        SCOPED_TRACE(std::string(caseName) + " / " + table.toStdString() + "." + it.key().toStdString());
        // Column, table and condition are spliced into the SQL text and only the binds are
        // parameters, so where is meant to pick out the one row being checked.
        const QVariant got = scalar(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(it.key(), table, where), binds);
        const QVariant &want = it.value();
        if (want.isNull()) {
            EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
        } else if (want.typeId() == QMetaType::Double || want.typeId() == QMetaType::Int) {
            EXPECT_EQ(Money::fromDb(got).toDouble(), want.toDouble());
        } else if (want.typeId() == QMetaType::QDate) {
            EXPECT_EQ(got.toDate(), want.toDate());
        } else {
            EXPECT_EQ(got.toString(), want.toString());
        }
    }
}

// The ledger rows since the world's first load.
std::vector<Row> hopperRows(Database &db)
{
    // Only rows dated after the world's opening load count, ordered by date and then by Id within
    // a day.
    SqlQuery q(db, QStringLiteral("SELECT Concepto, Importe FROM Hopper WHERE Maquina = :m AND Fecha > :o ORDER BY Fecha, Id"));
    q.bind(QStringLiteral(":m"), test::WorldMachine).bind(QStringLiteral(":o"), test::WorldOpening).exec();
    std::vector<Row> out;
    while (q.next())
        out.push_back({q.value(0).toString(), Money::fromDb(q.value(1)).toDouble()});
    return out;
}

// Every row of the tables a save writes, to show that a failed one left them as they were.
QStringList snapshot(Database &db)
{
    QStringList out;
    // The six tables are read in a fixed order, with each row flattened to table:cell|cell. Two
    // snapshots are equal only when every table holds the same rows in the order SELECT returns
    // them.
    for (const char *t : {"Recauda", "MAQUINAS", "Hopper", "Ingresos", "PrestamosRec", "Clientes"}) {
        SqlQuery q(db, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t)));
        q.exec();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// env is declared before reca and members are built in declaration order, so reca's initializer
// receives a live database; swapping the two members would break this.
struct Saved {
    test::TestEnv env;
    Dataset reca{env.db(), QStringLiteral("Reca")};
    SaveOutcome outcome;
};

void prepare(Saved &s, const Case &k)
{
    Database &db = s.env.db();
    test::seedWorld(db, k.world);
    // Each control column is set on every Perundal row, since the UPDATE has no WHERE.
    for (auto it = k.control.begin(); it != k.control.end(); ++it)
        execute(db, QStringLiteral("UPDATE Perundal SET %1 = :v").arg(it.key()), {{QStringLiteral(":v"), it.value()}});
    // The client's repayment ledger already holds a loan of 100.
    execute(db, QStringLiteral("INSERT INTO PrestamosRec (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                               "VALUES (:c, :f, 'PRESTAMO', 100, 0, 100)"),
            {{QStringLiteral(":c"), test::WorldClient}, {QStringLiteral(":f"), d(11, 1)}});
    // Opening and appending leaves the dataset in insert state. The picked key is set before the
    // case's entry, so the entry's values win on any shared column.
    s.reca.open();
    s.reca.append();
    // The 10:30 hour reappears as the CtrAcc2t stamp and as HoraUltChequeo after a hopper count.
    const QVariantMap picked{{"Fecha", collectionDate()}, {"Hora", QTime(10, 30)}, {"CodLocal", test::WorldClient},
                             {"Maquina", test::WorldMachine}};
    for (const auto &values : {picked, k.entry})
        for (auto it = values.begin(); it != values.end(); ++it)
            s.reca.setValue(it.key(), it.value());
}

// The repayment date is always the collection date, which is how the expected repayment row is
// found again.
SaveRequest requestOf(const Case &k)
{
    SaveRequest r;
    r.windowTag = k.windowTag;
    r.repayment = Money::fromDouble(k.repayment);
    r.repaymentDate = collectionDate();
    r.reading = k.reading;
    return r;
}

class SaveCase : public testing::TestWithParam<Case> {};

TEST_P(SaveCase, WritesWhatTheCollectionCarries)
{
    const Case &k = GetParam();
    Saved s;
    prepare(s, k);
    Database &db = s.env.db();
    // The outcome's message tells where a board reading was stored, and stays as the case's empty
    // message when there is none.
    s.outcome = CollectionSave(db).save(s.reca, requestOf(k));

    const QVariantMap key{{QStringLiteral(":m"), test::WorldMachine}};
    expectColumns(db, QStringLiteral("MAQUINAS"), QStringLiteral("Codigo = :m"), key, k.machine, k.name);
    // Every save must stamp these four Recauda columns: 5, 1, the collection date and the picked
    // 10:30. with lets a case's own stored map override them.
    const QVariantMap stamps{{"CtrLec1", 5}, {"CtrAcc1", 1}, {"CtrAcc2", collectionDate()}, {"CtrAcc2t", "10:30:00"}};
    expectColumns(db, QStringLiteral("Recauda"), QStringLiteral("Maquina = :m AND Fecha = :f"),
                  {{QStringLiteral(":m"), test::WorldMachine}, {QStringLiteral(":f"), collectionDate()}},
                  with(stamps, k.stored), k.name);
    EXPECT_EQ(hopperRows(db), k.hopperRows) << k.name;
    // Ingresos starts empty, so an expected income row means exactly one row and none means zero.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Ingresos")).toInt(), k.income.isEmpty() ? 0 : 1) << k.name;
    expectColumns(db, QStringLiteral("Ingresos"), QStringLiteral("1 = 1"), {}, k.income, k.name);
    // The seeded loan is the one existing row, so 1 means no repayment was written and 2 means one
    // was. Worked: 100 owed less a repayment of 25 leaves a Saldo of 75.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM PrestamosRec")).toInt(), k.repaymentRow.isEmpty() ? 1 : 2)
        << k.name;
    expectColumns(db, QStringLiteral("PrestamosRec"), QStringLiteral("Fecha = :f"), {{QStringLiteral(":f"), collectionDate()}},
                  k.repaymentRow, k.name);
    EXPECT_EQ(s.outcome.message, k.message) << k.name;

    // The office is sound; readings the machine keeps apart from its latest collection are what
    // the check of collections against machines is there to list.
    QStringList broken = test::brokenInvariants(db);
    // Only lines of that one check are dropped; any other broken invariant still fails the case.
    if (k.readingsApart)
        broken.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("Comprobar recaudaciones con máquinas: ")); });
    EXPECT_EQ(broken, QStringList()) << k.name;
}

const QString Everywhere = CollectionSave::ReadingStoredEverywhere;
const QString OnlyHere = CollectionSave::ReadingStoredOnlyInCollection;

// Cases are named by their name field. Worked hopper numbers: a counted 120 against a last count
// of 150 writes an unload of -30 and takes Hopper from 500 to 470. A pending 10 with a difference
// of 14 writes 4 and -14, leaving 490. A pending -6 with a difference of -8 writes -2 and 8,
// leaving 506. A fixed tax of 30 on a gross of 0 raises the machine's pending from 37 to 67.
INSTANTIATE_TEST_SUITE_P(
    NewCollection, SaveCase,
    testing::Values(
        Case{.name = "machine not in service: only the collection, with its taxes as entered",
             .world = {.machine = machineB({{"Activo", "NO"}})},
             .entry = entryB({{"Fijo", 120.0}, {"TPendiente", 10.0}, {"EurBruto", 0.0}}),
             .machine = {{"Entrada1", 1000}, {"Hopper", 500}, {"HopperAut", 150}, {"TasaPdte", 7}, {"FechaRevisado", Empty}},
             .stored = {{"EurTasas", 12}, {"TasaPdte", 12}, {"Entrada", 1200}, {"Fijo", 120}}},
        Case{.name = "negative day count (window tag 1): the machine keeps its newer readings",
             .world = {.machine = machineB({{"EntradaAJ2", 70}})},
             .entry = entryB({{"EntradaAJ2", 90}}),
             .windowTag = 1,
             .machine = {{"Entrada1", 1000}, {"Salida1", 400}, {"EntradaAJ2", 70}, {"TasaPdte", 0}},
             .readingsApart = true},
        Case{.name = "zero day count (window tag 0): the readings become the machine's",
             .world = {.machine = machineB({{"EntradaAJ2", 70}, {"EntradaAJ3", 30}})},
             .entry = entryB({{"EntradaAJ2", 90}, {"EntradaAJ3", 0}}),
             .machine = {{"Entrada1", 1200}, {"Salida1", 500}, {"EntradaAJ2", 90}, {"EntradaAJ3", 30}}},
        Case{.name = "hopper counted as 0 is no count",
             .world = {.machine = machineB()},
             .entry = entryB(),
             .control = {{"HopperAutomatico", 1}},
             .machine = {{"HopperAut", 150}, {"Hopper", 500}, {"FechaRevisado", Empty}}},
        Case{.name = "hopper found lower: the collector unloaded",
             .world = {.machine = machineB()},
             .entry = entryB({{"Fijo", 120.0}}),
             .machine = {{"HopperAut", 120}, {"Hopper", 470}, {"FechaRevisado", collectionDate()}, {"HoraUltChequeo", "10:30:00"}},
             .hopperRows = {{"DESCARGA DE RECAUDADOR", -30}}},
        Case{.name = "hopper found higher: the collector loaded; an empty last count is 0",
             .world = {.machine = machineB({{"HopperAut", Empty}})},
             .entry = entryB({{"Fijo", 30.0}}),
             .machine = {{"HopperAut", 30}, {"Hopper", 530}},
             .hopperRows = {{"CARGA DE RECAUDADOR", 30}}},
        Case{.name = "collector's load on a machine without a counted hopper moves no ledger",
             .world = {.machine = machineB({{"Tipo", "X"}})},
             .entry = entryB({{"Tipo", "X"}, {"Fijo", 120.0}, {"TPendiente", 10.0}, {"Diferencia", 14.0}}),
             // Its Hopper is its ledger's balance, as for every machine with a hopper ledger.
             .machine = {{"HopperAut", 120}, {"Hopper", 0}}},
        Case{.name = "pending movement with recoveries: adjustment and difference rows",
             .world = {.machine = machineB()},
             .entry = entryB({{"TPendiente", 10.0}, {"Diferencia", 14.0}}),
             .machine = {{"Hopper", 490}},
             .hopperRows = {{"FALTA POR RECUPERACION", 4}, {"SOBRA EN RECAUDACION", -14}}},
        Case{.name = "pending movement short: adjustment surplus and a shortfall row",
             .world = {.machine = machineB()},
             .entry = entryB({{"TPendiente", -6.0}, {"Diferencia", -8.0}}),
             .machine = {{"Hopper", 506}},
             .hopperRows = {{"SOBRA POR AJUSTE", -2}, {"FALTA EN RECAUDACION", 8}}},
        Case{.name = "gross 0, daily tax: nothing charged, the whole due stays pending",
             .world = {.machine = machineB()},
             .entry = entryB({{"EurBruto", 0.0}, {"EurTasas", 19.0}, {"TasaPdte", 19.0}}),
             .machine = {{"TasaPdte", 19}},
             .stored = {{"EurTasas", 0}, {"TasaPdte", 19}}},
        Case{.name = "gross 0, fixed tax: the due plus one more fixed amount stays pending",
             .world = {.machine = machineB({{"TipoTasa", "Fija"}, {"ImporteTasa", 30.0}})},
             .entry = entryB({{"EurBruto", 0.0}, {"EurTasas", 37.0}, {"TasaPdte", 37.0}}),
             .machine = {{"TasaPdte", 67}},
             .stored = {{"EurTasas", 0}, {"TasaPdte", 37}}},
        Case{.name = "gross 0, weekly tax: like the daily one",
             .world = {.machine = machineB({{"TipoTasa", "Semanal"}, {"ImporteTasa", 10.0}})},
             .entry = entryB({{"EurBruto", 0.0}, {"EurTasas", 17.0}, {"TasaPdte", 17.0}}),
             .machine = {{"TasaPdte", 17}},
             .stored = {{"EurTasas", 0}, {"TasaPdte", 17}}},
        Case{.name = "empty gross: no tax charged, the fixed amount is not added",
             .world = {.machine = machineB({{"TipoTasa", "Fija"}, {"ImporteTasa", 30.0}})},
             .entry = entryB({{"EurBruto", Empty}, {"EurTasas", 37.0}, {"TasaPdte", 37.0}}),
             .machine = {{"TasaPdte", 37}},
             .stored = {{"EurTasas", 0}}},
        Case{.name = "tax typed below the due: the rest stays pending",
             .world = {.machine = machineB()},
             .entry = entryB({{"EurTasas", 15.0}, {"TasaPdte", 20.0}}),
             .machine = {{"TasaPdte", 5}},
             .stored = {{"EurTasas", 15}, {"TasaPdte", 5}}},
        Case{.name = "tax typed above the due: negative on the collection, the machine's left as it was",
             .world = {.machine = machineB()},
             .entry = entryB({{"EurTasas", 25.0}, {"TasaPdte", 20.0}}),
             .machine = {{"TasaPdte", 7}},
             .stored = {{"EurTasas", 25}, {"TasaPdte", -5}}},
        Case{.name = "tax as due: nothing pending",
             .world = {.machine = machineB()},
             .entry = entryB({{"EurTasas", 20.0}, {"TasaPdte", 20.0}}),
             .machine = {{"TasaPdte", 0}},
             .stored = {{"TasaPdte", 0}}},
        Case{.name = "income row: operator's share plus tax, not the gross",
             .world = {.machine = machineB()},
             .entry = entryB({{"EurEmpresa", 40.0}, {"EurTasas", 10.0}, {"TasaPdte", 10.0}}),
             .control = {{"IngresosConRecauda", 1}},
             .income = {{"Fecha", collectionDate()}, {"Importe", 50}, {"Local", "00001"},
                        {"Concepto", "RECAUDACIÓN: BAR PRUEBA"}, {"Observaciones", "RECAUDACIÓN DÍA: 13/12/2026 00:00:00"}}},
        Case{.name = "income row of a gross 0: the tax as typed",
             .world = {.machine = machineB()},
             .entry = entryB({{"EurBruto", 0.0}, {"EurEmpresa", 0.0}, {"EurTasas", 12.0}}),
             .control = {{"IngresosConRecauda", 1}},
             .income = {{"Importe", 12}}},
        Case{.name = "loan repayment: a row on the repayment ledger",
             .world = {.machine = machineB()},
             .entry = entryB(),
             .repayment = 25,
             .repaymentRow = {{"Concepto", "2. DEVOLUCIÓN PRESTAMO"}, {"Haber", 25}, {"Debe", 0}, {"Saldo", 75}}},
        Case{.name = "board reading, no later collection: into the machine, with its coin counters",
             .world = {.machine = machineB()},
             .entry = entryB(),
             .windowTag = 1,
             .reading = reading(5000, 3000),
             .machine = {{"Entrada1", 5000}, {"Salida1", 3000}, {"M010", 1}, {"B50", 9}, {"M010SAL", 11}, {"B50SAL", 19}},
             .message = Everywhere,
             .readingsApart = true},
        Case{.name = "board reading of an inactive machine still reaches it",
             .world = {.machine = machineB({{"Activo", "NO"}})},
             .entry = entryB(),
             .reading = reading(5000, 0),
             .machine = {{"Entrada1", 5000}, {"Salida1", 0}, {"M2", 5}},
             .message = Everywhere},
        Case{.name = "board reading with a later collection elsewhere: the collection only",
             .world = {.machine = machineB(), .history = {test::PastCollection{.fecha = d(12, 20), .codLocal = "00002"}}},
             .entry = entryB(),
             .windowTag = 1,
             .reading = reading(5000, 3000),
             .machine = {{"Entrada1", 1000}, {"Salida1", 400}, {"M010", Empty}},
             .stored = {{"Entrada", 1200}},
             .message = OnlyHere},
        Case{.name = "automatic closing: first closing, then the check row; the hopper is what was counted",
             .world = {.machine = machineB()},
             .entry = entryB({{"Fijo", 120.0}}),
             .control = {{"HopperAutomatico", 1}},
             .machine = {{"HopperAut", 120}, {"Hopper", 120}},
             .hopperRows = {{"DESCARGA DE RECAUDADOR", -30}, {"REGULARIZACION VERSION", -470}, {"CHEQUEO HOPPER", 120}}},
        Case{.name = "automatic closing of a machine without a counted hopper: no check row",
             .world = {.machine = machineB({{"Tipo", "X"}})},
             .entry = entryB({{"Tipo", "X"}, {"Fijo", 120.0}}),
             .control = {{"HopperAutomatico", 1}},
             .machine = {{"HopperAut", 120}, {"Hopper", 0}}}),
    test::ByCaseName());

// Every kind of write is switched on, then a trigger aborts the update of M010. The save must
// throw DbError, leave the six tables matching the snapshot, close every transaction and keep the
// dataset in insert state. Once the trigger is dropped, the same entry saves normally.
TEST(CollectionSave, AFailureAtTheLastWriteLeavesEveryTableAsItWas)
{
    Case k{.name = "everything, failing at the board reading",
           .world = {.machine = machineB()},
           .entry = entryB({{"Fijo", 120.0}, {"TPendiente", 10.0}, {"Diferencia", 14.0}}),
           .control = {{"IngresosConRecauda", 1}, {"HopperAutomatico", 1}},
           .repayment = 25,
           .reading = reading(5000, 3000)};
    Saved s;
    prepare(s, k);
    Database &db = s.env.db();
    // The board's coin counters are the save's last write.
    execute(db, QStringLiteral("CREATE TRIGGER fail_last BEFORE UPDATE OF M010 ON MAQUINAS "
                               "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    // Taken after the loan and the trigger are in place, so only the save's own writes could
    // change it.
    const QStringList before = snapshot(db);
    EXPECT_THROW(CollectionSave(db).save(s.reca, requestOf(k)), DbError);
    EXPECT_EQ(snapshot(db), before);
    // A depth of 0 shows the failed save left no transaction open.
    EXPECT_EQ(db.transactionDepth(), 0);
    // The entry is still there to save again once the fault is gone.
    EXPECT_EQ(s.reca.state(), DsState::Insert);
    execute(db, QStringLiteral("DROP TRIGGER fail_last"));
    // The same dataset and request are saved again, and exactly one Recauda row results.
    const SaveOutcome out = CollectionSave(db).save(s.reca, requestOf(k));
    EXPECT_EQ(out.message, CollectionSave::ReadingStoredEverywhere);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt(), 1);
}

// Codes M'1 and B'AR contain quotes, and the stored row of 20 Dec is a later collection. The board
// reading is therefore reported as kept only in the collection, Recauda ends with two rows for
// M'1, and the machine's Entrada1 becomes the entry's 20 rather than the reading's 30.
TEST(CollectionSave, ACodeWithAQuoteIsStoredAsTyped)
{
    test::TestEnv env;
    Database &db = env.db();
    execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Entrada1, Salida1) VALUES ('M''1', 'B', 'SI', 10, 5)"));
    execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina) VALUES (:f, 'B''AR', 'M''1')"),
            {{QStringLiteral(":f"), d(12, 20)}});
    Dataset reca(db, QStringLiteral("Reca"));
    reca.open();
    reca.append();
    for (const auto &[c, v] : std::initializer_list<std::pair<const char *, QVariant>>{
             {"Fecha", collectionDate()}, {"CodLocal", "B'AR"}, {"Maquina", "M'1"}, {"Tipo", "B"}, {"Entrada", 20.0}})
        reca.setValue(QLatin1String(c), v);
    // Only the reading is set; every other request field stays as default-constructed.
    SaveRequest r;
    r.reading = reading(30, 20);
    EXPECT_EQ(CollectionSave(db).save(reca, r).message, CollectionSave::ReadingStoredOnlyInCollection);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Maquina = 'M''1'")).toInt(), 2);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Entrada1 FROM MAQUINAS WHERE Codigo = 'M''1'")).toDouble(), 20.0);
}

} // namespace
