/*
 * Drives collection corrections and deletions through a client's history, as the clients window
 * holds it, against small seeded worlds. Each world has one machine, its collections, its
 * installations and its hopper ledger. The History fixture loads a world and opens the hub on the
 * chosen client's history page. It then wires HistoryCorrections, HistoryRecomputations and
 * CollectionDeletion over that one dataset. Corrections go through startEdit, setValue and the
 * dataset's post, and deletions go through run. The results are read back as strings (collection
 * rows, ledger rows, the machine's readings) and compared whole, and the destructor checks the
 * invariants for worlds that keep them.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "collection_world.h"
#include "collections/collection_deletion.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "machines/hopper_ledger.h"
#include "parties/clients_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "support/qt_print.h"
#include "support/case_name.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::WorldMachine;
namespace hopper = ravelmon::machines::hopper;

namespace {

// A null value, stored as a collection's counted hopper (Fijo) to leave it empty.
const QVariant Empty;
// The code of the second client, which History's constructor inserts before any world is seeded.
const QString Other = QStringLiteral("00002");
// Every date in these worlds falls in 2026, so d(12, 5) is 5 Dec 2026.
QDate d(int month, int day) { return QDate(2026, month, day); }

// A past collection of the world's machine: more holds further Recauda columns by name, and the
// gross and client default to 50 and the world's client.
test::PastCollection at(QDate fecha, QVariantMap more, QVariant gross = 50.0, QString client = test::WorldClient)
{
    return {.fecha = fecha, .codLocal = std::move(client), .eurBruto = std::move(gross), .more = std::move(more)};
}

// A B machine collected here on 1, 5 and 10 Dec, each time with its hopper counted; the 10 Dec
// save booked a collector's load of 10 and a shortfall of 5, and a load voucher of 20 was
// mirrored that day. The machine holds the 10 Dec readings.
test::World machineWorld()
{
    test::World w;
    // The counters 1300/550 equal the 10 Dec readings. Hopper 500 and HopperAut 90 are what
    // machine() shows as "hopper 500,00 counted 90,00", and MachineBefore checks an unchanged
    // machine against them.
    w.machine = {{"Tipo", "B"}, {"Paso", 1.0}, {"LibN3", 1.0}, {"Margen", 50}, {"FechaInsta", d(1, 1)},
                 {"Entrada1", 1300.0}, {"Salida1", 550.0}, {"EntradaAJ2", 7}, {"Hopper", 500.0}, {"HopperAut", 90.0},
                 {"FechaRevisado", d(12, 10)}, {"HoraUltChequeo", QTime(9, 0)}};
    // Fijo is each collection's counted hopper (100, 80, 90), the figure the hopper changes are
    // measured from. The 10 Dec collection took 95 and the others the default 50.
    w.history = {at(d(12, 1), {{"Entrada", 1000.0}, {"Salida", 400.0}, {"Fijo", 100.0}}),
                 at(d(12, 5), {{"Entrada", 1100.0}, {"Salida", 450.0}, {"Fijo", 80.0}, {"Recaudador", "R1"}}),
                 at(d(12, 10),
                    {{"Entrada", 1300.0}, {"Salida", 550.0}, {"Fijo", 90.0}, {"Recaudador", "R2"}, {"Diferencia", -5.0},
                     {"TPendiente", -5.0}},
                    95.0)};
    w.installations = {{.fecha = d(1, 1), .entrada = 0.0, .salida = 0.0}};
    // The 5 Dec rows stay in every deletion case below. The 10 Dec surplus of -3 belongs to the
    // other client, and no case removes it.
    w.ledger = {{d(12, 5), hopper::DescargaRecaudador, -20},  {d(12, 5), hopper::RecuperacionHopper, -7},
                {d(12, 10), hopper::CargaRecaudador, 10},     {d(12, 10), hopper::FaltaEnRecaudacion, 5},
                {d(12, 10), hopper::CargaHopper, 20},         {d(12, 10), hopper::SobraEnRecaudacion, -3, Other}};
    return w;
}

// The clients window's history of a client with the real recomputations and deletion.
struct History {
    test::TestEnv env;
    std::unique_ptr<parties::ClientsHub> hub;
    // The correction rules work on the hub's history dataset itself, so a post on h() runs their
    // follow-up.
    std::unique_ptr<HistoryCorrections> rules;
    std::unique_ptr<HistoryRecomputations> recomputations;
    std::unique_ptr<CollectionDeletion> deletion;
    // Every correction and deletion ends with the office sound; a test whose world is not sets
    // this off.
    bool endsSound = true;

    explicit History(const test::World &w, const std::function<void(Database &)> &more = {},
                     const QString &client = test::WorldClient)
    {
        // 00002 exists before seeding, so the world's rows for Other and the extra setup can refer
        // to it.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, FactuFallos) VALUES ('00002', 'OTRO', 'S')"));
        test::seedWorld(env.db(), w);
        // The extra setup runs after seeding but before the hub opens its tables, so the rows and
        // triggers it adds are in place when the history loads.
        if (more)
            more(env.db());
        // Level 9 here; the tests that check rights log in a level 1 or level 2 user instead.
        env.addUser(QStringLiteral("ADMIN"), 9);
        env.login(QStringLiteral("ADMIN"));
        hub = std::make_unique<parties::ClientsHub>(env.session());
        hub->openMainTables();
        hub->locateClient(client);
        hub->showPage(parties::PageHistorico);
        rules = std::make_unique<HistoryCorrections>(env.session(), hub->THistoricoRec());
        recomputations = std::make_unique<HistoryRecomputations>(env.session(), *rules);
        // The recomputations take the rules at construction, and the rules get the recomputations
        // only afterwards, so this link must follow both constructions.
        rules->setRecomputations(recomputations.get());
        // The deletion works through the same rules, whose marks the deletion tests read after a
        // run.
        deletion = std::make_unique<CollectionDeletion>(env.session(), *rules);
    }
    ~History()
    {
        // Worlds left unsound on purpose turn this check off, such as one naming an invoice that
        // is not stored or one with a reading below the previous one.
        if (endsSound) {
            EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
        }
    }
    Dataset &h() { return hub->THistoricoRec(); }
    // Finds the history row of the world's machine on that date; the tests assert the result
    // before editing or deleting.
    bool at(const QDate &fecha) { return h().locate(QStringList{"Fecha", "Maquina"}, {fecha, WorldMachine}, {}); }
    QVariant value(const QString &sql) { return scalar(env.db(), sql); }

    // What the deletion and the recomputation may touch, as text a failure shows whole.
    QStringList collections()
    {
        QStringList out;
        // Each row reads "date client Diferencia TPendiente Premios", e.g. "2026-12-10 00001 55 55
        // 67", ordered by date then client so the tests can index rows.
        SqlQuery q(env.db(), QStringLiteral("SELECT Fecha, CodLocal, Diferencia, TPendiente, Premios FROM Recauda ORDER BY Fecha, CodLocal"));
        q.exec();
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                       q.value(3).toString(), q.value(4).toString());
        return out;
    }
    // The hopper ledger since the world's first load.
    QStringList ledger()
    {
        QStringList out;
        // Only rows after the world's opening date are read, and mid(5) drops the year, so
        // "2026-12-05" shows as "12-05". Seeded rows have no user and end in a space, while
        // rebuilt ones name the collector or the logged-in user.
        SqlQuery q(env.db(), QStringLiteral("SELECT Fecha, Concepto, Importe, Local, Usuario FROM Hopper WHERE Fecha > :o ORDER BY Fecha, Id"));
        q.bind(QStringLiteral(":o"), test::WorldOpening).exec();
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(q.value(0).toString().mid(5), q.value(1).toString(),
                                                       Money::fromDb(q.value(2)).toString(), q.value(3).toString(),
                                                       q.value(4).toString());
        return out;
    }
    std::string machine()
    {
        // Reads the first MAQUINAS row, each world's one machine. Money comes out with a decimal
        // comma, as in "hopper 500,00", and an empty EntradaAJ2 leaves "1700/500/ hopper".
        SqlQuery q(env.db(), QStringLiteral("SELECT Entrada1, Salida1, EntradaAJ2, Hopper, HopperAut, FechaRevisado, HoraUltChequeo "
                                            "FROM MAQUINAS"));
        q.exec();
        q.next();
        return QStringLiteral("%1/%2/%3 hopper %4 counted %5 on %6 %7")
            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), Money::fromDb(q.value(3)).toString(),
                 Money::fromDb(q.value(4)).toString(), q.value(5).toString(), q.value(6).toString())
            .toStdString();
    }
    int rows(const QString &table, const QString &client)
    {
        // The table name is spliced into the text, while the client is bound.
        return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CodLocal = :c").arg(table), {{":c", client}}).toInt();
    }
};

// ---------------------------------------------------------------------------------------------
// A correction carried into the next collection or the machine, through the history's post.

TEST(CorrectionFollowUp, AMiddleCollectionCorrectedRecomputesAndStoresTheNextOne)
{
    History t(machineWorld());
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Entrada", 1150.0);   // 50 more entries than stored: the next collection counts 50 less
    t.rules->fieldLeft(HistoryField::Entrada);
    t.h().post();
    // 10 Dec against 5 Dec: (150 - 100) = 50 counted, 95 in hand: 45; hopper 80 -> 90: +10;
    // payout 100 / 150.
    EXPECT_EQ(t.collections()[2], QStringLiteral("2026-12-10 00001 55 55 67"));
    // The last message shown is HopperAfterNext, the one the follow-up of a collection with a
    // later one ends with.
    EXPECT_EQ(t.env.msg().last(), HistoryCorrections::HopperAfterNext);
    // The correction writes exactly one Log row.
    EXPECT_EQ(t.value("SELECT COUNT(*) FROM Log").toInt(), 1);
    // The history shows the stored values of the next collection.
    ASSERT_TRUE(t.at(d(12, 10)));
    EXPECT_EQ(t.h().field("Diferencia").asMoney(), Money::fromInt(55));
    // Correcting a middle collection leaves the machine's counters, hopper, count and count date
    // as they were.
    EXPECT_EQ(t.machine(), std::string("1300/550/7 hopper 500,00 counted 90,00 on 2026-12-10 09:00:00"));
}

TEST(CorrectionFollowUp, TheLatestCorrectedGivesTheMachineItsCountersOnly)
{
    History t(machineWorld());
    ASSERT_TRUE(t.at(d(12, 10)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Entrada", 1310.0);
    t.h().setValue("Salida", 560.0);
    t.h().post();
    // Only the counters take the corrected readings; the hopper, its count and the count date
    // stay.
    EXPECT_EQ(t.machine(), std::string("1310/560/7 hopper 500,00 counted 90,00 on 2026-12-10 09:00:00"));
    // The counters message comes before HopperAfterLatest, and nothing else is shown.
    EXPECT_EQ(t.env.msg().texts(),
              (QStringList{HistoryRecomputations::countersMessage(WorldMachine), HistoryCorrections::HopperAfterLatest}));
}

TEST(CorrectionFollowUp, TheNextCollectionAtAnotherClientIsLeftAlone)
{
    test::World w = machineWorld();
    // The 10 Dec collection moves to the other client, so the 5 Dec one has no next collection at
    // this client.
    w.history.back().codLocal = Other;
    History t(w);
    const QStringList before = t.collections();
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Entrada", 1150.0);
    t.h().post();
    // From index 2 on is the other client's 10 Dec row; rows 0 and 1 belong to this client and are
    // not compared.
    EXPECT_EQ(t.collections().mid(2), before.mid(2));
    // Stopped early: nothing said, the marks wait for the next edit.
    EXPECT_TRUE(t.env.msg().shown().empty());
    EXPECT_TRUE(t.rules->importesCambiados());
}

TEST(CorrectionFollowUp, AFailedFollowUpLeavesTheCorrectedRowAndItsLogUnwritten)
{
    History t(machineWorld(), [](Database &db) {
        // The trigger aborts any update of the 10 Dec row, so recomputing the next collection
        // fails inside the save.
        execute(db, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Recauda WHEN OLD.Fecha = '2026-12-10' "
                                   "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    });
    const QStringList before = t.collections();
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Entrada", 1150.0);
    EXPECT_THROW(t.h().post(), DbError);
    EXPECT_EQ(t.collections(), before);
    // 1100 is the reading from before the edit, so the correction was not stored without its
    // follow-up.
    EXPECT_EQ(t.value("SELECT Entrada FROM Recauda WHERE Fecha = '2026-12-05'").toDouble(), 1100.0);
    // No Log row either: the log write is undone with the rest.
    EXPECT_EQ(t.value("SELECT COUNT(*) FROM Log").toInt(), 0);
}

// Another workstation stores a later collection, or deletes the later one, while a correction is
// being typed: the save, not the start of the edit, decides which follow-up runs.
TEST(CorrectionFollowUp, LatestOrNotIsDecidedByTheSave)
{
    struct Flip {
        const char *name;
        QDate edited;
        QStringList meanwhile;   // what the other workstation stores
        std::string machine;
        QStringList said;
    };
    // Editing 10 Dec while a 12 Dec collection gets stored makes it a middle one at save time, so
    // the machine keeps the other workstation's 1400/600. Editing 5 Dec after 10 Dec is deleted
    // makes it the latest, so the machine takes 1150, its 1100 plus 50.
    const Flip flips[] = {
        {"a later collection stored", d(12, 10),
         {"INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, EurBruto, Entrada, Salida) "
          "VALUES ('2026-12-12', '09:00:00', '00001', 'M001', 60, 1400, 600)",
          "UPDATE MAQUINAS SET Entrada1 = 1400, Salida1 = 600"},
         "1400/600/7 hopper 500,00 counted 90,00 on 2026-12-10 09:00:00",
         {HistoryCorrections::HopperAfterNext}},
        {"the later collection deleted", d(12, 5),
         {"DELETE FROM Recauda WHERE Fecha = '2026-12-10'", "UPDATE MAQUINAS SET Entrada1 = 1100, Salida1 = 450"},
         "1150/450/7 hopper 500,00 counted 90,00 on 2026-12-10 09:00:00",
         {HistoryRecomputations::countersMessage(WorldMachine), HistoryCorrections::HopperAfterLatest}},
    };
    for (const Flip &f : flips) {
        SCOPED_TRACE(f.name);
        History t(machineWorld());
        ASSERT_TRUE(t.at(f.edited));
        ASSERT_TRUE(t.rules->startEdit());
        // Adds 50 to whichever reading the edited row holds: 1300 becomes 1350 on 10 Dec, 1100
        // becomes 1150 on 5 Dec.
        t.h().setValue("Entrada", t.h().field("Entrada").asFloat() + 50);
        for (const QString &sql : f.meanwhile)
            execute(t.env.db(), sql);
        // Earlier messages are cleared, so only what the save shows is compared.
        t.env.msg().clear();
        t.h().post();
        EXPECT_EQ(t.machine(), f.machine);
        EXPECT_EQ(t.env.msg().texts(), f.said);
    }
}

// ---------------------------------------------------------------------------------------------
// Deletion.

struct DeleteCase {
    const char *name;
    QDate fecha;
    QString client = test::WorldClient;
    // Changes machineWorld before it is seeded.
    std::function<void(test::World &)> world = {};
    // Runs on the built fixture, after the side rows are in and before the collections and ledger
    // are read as they were.
    std::function<void(History &)> before = {};
    // Whether run should report the collection deleted, with its row gone and one Log row written.
    bool deleted = true;
    QStringList messages = {};         // after the question
    std::string machine = {};          // empty: as it was
    QStringList ledger = {};           // empty: as it was
    QString next = {};                 // the next collection's stored row; empty: as it was
    bool invoiceStored = true;         // off: the collection names an invoice the world lacks
};
// Lets gtest print a case by its name.
void PrintTo(const DeleteCase &c, std::ostream *os) { *os << c.name; }

class Deletion : public ::testing::TestWithParam<DeleteCase> {};

// machineWorld's machine as machine() renders it.
const std::string MachineBefore = ("1300/550/7 hopper 500,00 counted 90,00 on 2026-12-10 09:00:00");

TEST_P(Deletion, CascadeAndFollowUpAllOrNothing)
{
    const DeleteCase &c = GetParam();
    test::World w = machineWorld();
    if (c.world)
        c.world(w);
    // The client whose side rows for the same machine and day must survive.
    const QString other = c.client == Other ? test::WorldClient : Other;
    History t(w, [&](Database &db) {
        // The collection's side rows, and another client's of the same machine and day.
        execute(db, QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal) VALUES ('M001', :f, :c)"),
                {{":f", c.fecha}, {":c", c.client}});
        execute(db, QStringLiteral("INSERT INTO ContadoresGPRS (CodMaq, Fecha, CodLocal) VALUES ('M001', :f, :c)"),
                {{":f", c.fecha}, {":c", c.client}});
        // Two AuxPlaca and two RecaudaVarios rows for the deleted collection's client, and one of
        // each for the other client.
        for (const QString &client : {c.client, c.client, other}) {
            execute(db, QStringLiteral("INSERT INTO AuxPlaca (Fecha, Maquina, CodLocal, memo1) VALUES (:f, 'M001', :c, 'n')"),
                    {{":f", c.fecha}, {":c", client}});
            execute(db, QStringLiteral("INSERT INTO RecaudaVarios (Fecha, Maquina, CodLocal) VALUES (:f, 'M001', :c)"),
                    {{":f", c.fecha}, {":c", client}});
        }
    }, c.client);
    t.endsSound = c.invoiceStored;
    if (c.before)
        c.before(t);
    const QStringList collectionsBefore = t.collections();
    const QStringList ledgerBefore = t.ledger();
    ASSERT_TRUE(t.at(c.fecha));

    bool threw = false;
    try {
        // run returns whether the collection was deleted. A DbError is recorded instead and
        // matched against the case name at the end.
        EXPECT_EQ(t.deletion->run(), c.deleted);
    } catch (const DbError &) {
        threw = true;
    }
    QStringList said = t.env.msg().texts();
    // The confirmation question is dropped only when it comes first, so cases refused before any
    // question compare the same way.
    if (!said.isEmpty() && said.front() == CollectionDeletion::AskDelete)
        said.removeFirst();
    EXPECT_EQ(said, c.messages);

    // Counts the client's rows on that date; the ISO date and the client code are spliced into the
    // text.
    const bool gone = t.value(QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = '%1' AND CodLocal = '%2'")
                                  .arg(c.fecha.toString(Qt::ISODate), c.client))
                          .toInt()
                      == 0;
    EXPECT_EQ(gone, c.deleted);
    EXPECT_EQ(t.value("SELECT COUNT(*) FROM Log").toInt(), c.deleted ? 1 : 0);
    // The client's own side rows go (the first note only); another client's stay.
    EXPECT_EQ(t.rows("Arqueos", c.client), c.deleted ? 0 : 1);
    EXPECT_EQ(t.rows("ContadoresGPRS", c.client), c.deleted ? 0 : 1);
    EXPECT_EQ(t.rows("AuxPlaca", c.client), c.deleted ? 1 : 2);
    EXPECT_EQ(t.rows("RecaudaVarios", c.client), c.deleted ? 0 : 2);
    EXPECT_EQ(t.rows("AuxPlaca", other), 1);
    EXPECT_EQ(t.rows("RecaudaVarios", other), 1);

    EXPECT_EQ(t.machine(), c.machine.empty() ? MachineBefore : c.machine);
    EXPECT_EQ(t.ledger(), c.ledger.isEmpty() ? ledgerBefore : c.ledger);
    QStringList expected = collectionsBefore;
    if (c.deleted)
        expected.removeAll(expected.filter(c.fecha.toString(Qt::ISODate) + QLatin1Char(' ') + c.client).value(0));
    if (!c.next.isEmpty())
        expected.replaceInStrings(QRegularExpression(QStringLiteral("^") + c.next.left(16) + QStringLiteral(".*")), c.next);
    EXPECT_EQ(t.collections(), expected);
    // The history stands on a stored row again, and the marks are clear.
    EXPECT_FALSE(t.h().isEditing());
    EXPECT_FALSE(t.rules->tienePosterior());
    // Only cases whose name starts with "failure" may throw.
    EXPECT_EQ(threw, QString::fromUtf8(c.name).startsWith(QLatin1String("failure")));
}

// Stored in Factura by the invoice cases; no invoice is stored for it, hence invoiceStored is off
// there.
const QString Invoice = QStringLiteral("00001/2026/1*2026/1");
// The 5 Dec ledger rows, kept in every case, even when the 5 Dec collection itself is deleted.
const QStringList LedgerOf5 = {"12-05 DESCARGA DE RECAUDADOR -20,00 00001 ", "12-05 RECUPERACION HOPPER -7,00 00001 "};

// Deleting the latest takes its collector load of 10 and shortfall of 5 off the machine's hopper,
// 500 to 485. Deleting 5 Dec instead removes those rows and rebuilds 10 Dec's as -10 and 65: 500 -
// 15 - 10 + 65 = 540. With the 20 Nov count the rebuilt rows are -5 and 60, giving 540 again.
INSTANTIATE_TEST_SUITE_P(
    Cases, Deletion,
    ::testing::Values(
        DeleteCase{.name = "the only collection at a client",
                   .fecha = d(12, 12),
                   .client = Other,
                   .world = [](test::World &w) { w.history.push_back(at(d(12, 12), {{"Entrada", 1400.0}, {"Salida", 600.0}}, 60.0, Other)); },
                   .messages = {CollectionDeletion::noEarlierMessage(Other)},
                   .ledger = LedgerOf5 + QStringList{"12-10 CARGA DE RECAUDADOR 10,00 00001 ", "12-10 FALTA EN RECAUDACION 5,00 00001 ",
                                                     "12-10 CARGA HOPPER 20,00 00001 ", "12-10 SOBRA EN RECAUDACION -3,00 00002 "}},
        DeleteCase{.name = "the latest: its own non-load rows out, the preceding collection's state into the machine",
                   .fecha = d(12, 10),
                   .messages = {HistoryRecomputations::countersMessage(WorldMachine)},
                   .machine = std::string("1100/450/7 hopper 485,00 counted 80,00 on 2026-12-05 09:00:00"),
                   .ledger = LedgerOf5 + QStringList{"12-10 CARGA HOPPER 20,00 00001 ", "12-10 SOBRA EN RECAUDACION -3,00 00002 "}},
        // 10 Dec against 1 Dec: 150 counted, 95 in hand: -55; hopper 100 -> 90: -65; payout 150 / 300.
        DeleteCase{.name = "a middle one: the next recomputed and its collector and shortfall rows rebuilt",
                   .fecha = d(12, 5),
                   .messages = {CollectionDeletion::HopperKept},
                   .machine = std::string("1300/550/7 hopper 540,00 counted 90,00 on 2026-12-10 09:00:00"),
                   .ledger = LedgerOf5 + QStringList{"12-10 CARGA HOPPER 20,00 00001 ", "12-10 SOBRA EN RECAUDACION -3,00 00002 ",
                                                     "12-10 DESCARGA DE RECAUDADOR -10,00 00001 R2",
                                                     "12-10 FALTA EN RECAUDACION 65,00 00001 ADMIN"},
                   .next = QStringLiteral("2026-12-10 00001 -65 -65 50")},
        DeleteCase{.name = "a middle one whose preceding collection has no counted hopper: the last count before the next",
                   .fecha = d(12, 5),
                   .world = [](test::World &w) {
                       // 1 Dec loses its counted hopper and a 20 Nov collection counting 95 is
                       // added, so the last count before 10 Dec is 95.
                       w.history.front().more.remove("Fijo");
                       w.history.insert(w.history.begin(), at(d(11, 20), {{"Entrada", 900.0}, {"Salida", 350.0}, {"Fijo", 95.0}}));
                   },
                   .messages = {CollectionDeletion::HopperKept},
                   // 10 Dec against 1 Dec: -55 as above; hopper 95 (20 Nov) -> 90: -60, counted once.
                   .machine = std::string("1300/550/7 hopper 540,00 counted 90,00 on 2026-12-10 09:00:00"),
                   .ledger = LedgerOf5 + QStringList{"12-10 CARGA HOPPER 20,00 00001 ", "12-10 SOBRA EN RECAUDACION -3,00 00002 ",
                                                     "12-10 DESCARGA DE RECAUDADOR -5,00 00001 R2",
                                                     "12-10 FALTA EN RECAUDACION 60,00 00001 ADMIN"},
                   .next = QStringLiteral("2026-12-10 00001 -60 -60 50")},
        DeleteCase{.name = "a middle one whose next has an empty counted hopper: the next's rows stay",
                   .fecha = d(12, 5),
                   .world = [](test::World &w) { w.history.back().more.insert("Fijo", Empty); },
                   .messages = {CollectionDeletion::HopperKept},
                   .next = QStringLiteral("2026-12-10 00001 -55 -55 50")},
        DeleteCase{.name = "failure after the log row: nothing changed",
                   .fecha = d(12, 10),
                   .before = [](History &t) {
                       // The trigger refuses every Recauda delete, so the deletion fails after its
                       // Log row is written. The checks then find no Log row and no change.
                       execute(t.env.db(), QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Recauda BEGIN SELECT RAISE(ABORT, 'no'); END"));
                   },
                   .deleted = false},
        DeleteCase{.name = "level 1 is refused",
                   .fecha = d(12, 10),
                   .before = [](History &t) {
                       // A level 1 user takes ADMIN's place before the deletion runs.
                       t.env.addUser(QStringLiteral("ANA"), 1);
                       t.env.login(QStringLiteral("ANA"));
                   },
                   .deleted = false,
                   .messages = {CollectionDeletion::NotAuthorised}},
        DeleteCase{.name = "not confirmed",
                   .fecha = d(12, 10),
                   .before = [](History &t) { t.env.msg().answer(MsgResult::No); },
                   .deleted = false},
        DeleteCase{.name = "read by the device with later collections",
                   .fecha = d(12, 5),
                   .world = [](test::World &w) { w.history[1].more.insert("CtrLec1", 4.0); },
                   .deleted = false,
                   .messages = {CollectionDeletion::LaterCollections}},
        // Its invoice holds its money: the issuing is undone first.
        DeleteCase{.name = "an invoiced collection is refused",
                   .fecha = d(12, 10),
                   .world = [](test::World &w) { w.history.back().more.insert("Factura", Invoice); },
                   .deleted = false,
                   .messages = {CollectionDeletion::invoicedMessage(Invoice)},
                   .invoiceStored = false},
        DeleteCase{.name = "invoiced on another workstation while the question waits",
                   .fecha = d(12, 10),
                   .before = [](History &t) {
                       // The hook invoices the 10 Dec collection while the question is on screen,
                       // so the refusal shows the invoice is checked again after the answer.
                       t.env.msg().onShow = [&t](const ScriptedMessageBox::Shown &m) {
                           if (m.text == CollectionDeletion::AskDelete)
                               execute(t.env.db(), QStringLiteral("UPDATE Recauda SET Factura = :i WHERE Fecha = '2026-12-10'"),
                                       {{":i", Invoice}});
                       };
                   },
                   .deleted = false,
                   .messages = {CollectionDeletion::invoicedMessage(Invoice)},
                   .invoiceStored = false}),
    test::ByCaseName());

TEST(DeletionRights, ALevelTwoUserMayDeleteAndTheLogNamesTheCollection)
{
    History t(machineWorld());
    t.env.addUser(QStringLiteral("ANA"), 2);
    t.env.login(QStringLiteral("ANA"));
    ASSERT_TRUE(t.at(d(12, 10)));
    // A level 2 user is allowed to delete.
    EXPECT_TRUE(t.deletion->run());
    // The Log row holds the user and a concept naming the machine and the date as dd/MM/yyyy.
    EXPECT_EQ(t.value("SELECT Usuario || ' ' || Concepto FROM Log").toString(),
              QStringLiteral("ANA Borrada Recaudación Máquina M001 de Fecha 10/12/2026"));
    // The history now stands on the collection before.
    EXPECT_EQ(t.h().field("Fecha").asDate(), d(12, 5));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The change of the hopper counted once, whether or not the collection the next one is now
// measured against had its hopper counted.

namespace {

// Q counted 100 on 1 Dec, P1 (5 Dec) and P2 (8 Dec) took nothing, N (10 Dec) counted 80 with
// its counters giving 500 and 520 in the box: saved with a difference of 0 and the collector's
// 20 out of the hopper.
test::World hopperChangeWorld(bool referenceCounted)
{
    test::World w;
    w.machine = {{"Tipo", "B"}, {"Paso", 1.0}, {"LibN3", 1.0}, {"Margen", 50}, {"FechaInsta", d(1, 1)},
                 {"Entrada1", 1700.0}, {"Salida1", 500.0}, {"Hopper", 80.0}, {"HopperAut", 80.0},
                 {"FechaRevisado", d(12, 10)}, {"HoraUltChequeo", QTime(9, 0)}};
    // P1 and P2 read 1200/500 either way. counted gives them Q's count of 100, so N's hopper
    // change is 100 to 80 with or without it.
    QVariantMap nothing{{"Entrada", 1200.0}, {"Salida", 500.0}};
    QVariantMap counted = nothing;
    counted.insert("Fijo", 100.0);
    w.history = {at(d(12, 1), {{"Entrada", 1000.0}, {"Salida", 400.0}, {"Fijo", 100.0}}),
                 at(d(12, 5), referenceCounted ? counted : nothing, 0.0),
                 at(d(12, 8), referenceCounted ? counted : nothing, 0.0),
                 at(d(12, 10), {{"Entrada", 1700.0}, {"Salida", 500.0}, {"Fijo", 80.0}, {"Recaudador", "R2"}, {"Diferencia", 0.0},
                                {"TPendiente", 0.0}, {"Premios", 0.0}},
                    520.0)};
    w.installations = {{.fecha = d(1, 1), .entrada = 0.0, .salida = 0.0}};
    // A load of 100 less the collector's 20 leaves 80, the machine's hopper and N's count.
    w.ledger = {{d(11, 1), hopper::CargaInicial, 100}, {d(12, 10), hopper::DescargaRecaudador, -20}};
    return w;
}

struct HopperChangeCase {
    const char *name;
    bool referenceCounted;
    bool deletion;       // else P2's entry counter corrected from 1200 to 1190
    QString next;        // N's stored row afterwards
};
void PrintTo(const HopperChangeCase &c, std::ostream *os) { *os << c.name; }

class HopperChange : public ::testing::TestWithParam<HopperChangeCase> {};

} // namespace

TEST_P(HopperChange, IsCountedOnceAgainstTheLastCountBeforeTheNextCollection)
{
    const HopperChangeCase &c = GetParam();
    History t(hopperChangeWorld(c.referenceCounted));
    // P2 (8 Dec) is the collection deleted or corrected in every case.
    ASSERT_TRUE(t.at(d(12, 8)));
    if (c.deletion) {
        ASSERT_TRUE(t.deletion->run());
        // The collector's movement rebuilt against the same count; no surplus booked; the
        // ledger and the machine hold what the hopper holds.
        EXPECT_EQ(t.ledger(), (QStringList{"11-01 CARGA INICIAL 100,00 00001 ", "12-10 DESCARGA DE RECAUDADOR -20,00 00001 R2"}));
        // EntradaAJ2 is not set in this world, hence the empty third reading.
        EXPECT_EQ(t.machine(), std::string("1700/500/ hopper 80,00 counted 80,00 on 2026-12-10 09:00:00"));
    } else {
        // The typed reading is below the previous collection's, which the check of collections
        // against machines lists.
        t.endsSound = false;
        ASSERT_TRUE(t.rules->startEdit());
        t.h().setValue("Entrada", 1190.0);
        t.rules->fieldLeft(HistoryField::Entrada);
        t.h().post();
    }
    // filter keeps only N's row.
    EXPECT_EQ(t.collections().filter("2026-12-10"), QStringList{c.next});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HopperChange,
    ::testing::Values(
        // 520 in the box for 500 counted, and 20 came out of the hopper: nothing left over.
        HopperChangeCase{"DeletionReferenceNotCounted", false, true, "2026-12-10 00001 0 0 0"},
        HopperChangeCase{"DeletionReferenceCounted", true, true, "2026-12-10 00001 0 0 0"},
        // 510 counted now: 10 more in the box, less the 20 from the hopper.
        HopperChangeCase{"CorrectionReferenceNotCounted", false, false, "2026-12-10 00001 -10 -10 0"},
        HopperChangeCase{"CorrectionReferenceCounted", true, false, "2026-12-10 00001 -10 -10 0"}),
    [](const auto &info) { return std::string(info.param.name); });

// No collection before the next one counted its hopper: the ledger's balance before it stands
// for the missing count. Deleting the middle collection books the collector's 30 out of the
// hopper again (190 loaded, 160 counted), not the whole count as a load of 160.
TEST(HopperChange, WithNoCountBeforeTheLedgersBalanceStandsForIt)
{
    test::World w;
    w.machine = {{"Tipo", "B"}, {"Paso", 1.0}, {"LibN3", 1.0}, {"Margen", 50}, {"FechaInsta", d(1, 1)},
                 {"Entrada1", 1300.0}, {"Salida1", 550.0}, {"Hopper", 160.0}, {"HopperAut", 160.0},
                 {"FechaRevisado", d(12, 10)}, {"HoraUltChequeo", QTime(9, 0)}};
    w.history = {at(d(12, 1), {{"Entrada", 1000.0}, {"Salida", 400.0}}),
                 at(d(12, 5), {{"Entrada", 1100.0}, {"Salida", 450.0}}),
                 at(d(12, 10), {{"Entrada", 1300.0}, {"Salida", 550.0}, {"Fijo", 160.0}, {"Recaudador", "R2"}, {"Diferencia", 0.0},
                                {"TPendiente", 0.0}},
                    150.0)};
    w.installations = {{.fecha = d(1, 1), .entrada = 0.0, .salida = 0.0}};
    // The ledger holds 190 before N and 160 after the collector's 30, equal to N's count and the
    // machine's hopper.
    w.ledger = {{d(11, 1), hopper::CargaInicial, 190}, {d(12, 10), hopper::DescargaRecaudador, -30}};
    History t(w);
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.deletion->run());
    EXPECT_EQ(t.ledger(), (QStringList{"11-01 CARGA INICIAL 190,00 00001 ", "12-10 DESCARGA DE RECAUDADOR -30,00 00001 R2"}));
    // The machine's hopper stays at 160.
    EXPECT_EQ(Money::fromDb(t.value(QStringLiteral("SELECT Hopper FROM MAQUINAS"))), Money::fromInt(160));
}
