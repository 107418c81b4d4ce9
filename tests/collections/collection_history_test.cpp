/*
 * Exercises the corrections of a client's stored collections as the history page of the clients
 * window runs them. Each history test seeds a world of collections into a fresh environment, opens
 * the clients hub on the world's client and history page, and wraps the hub's history dataset in a
 * HistoryCorrections. A Recorder receives the recomputations that object asks for, so tests can
 * check which follow-up ran and in what order. Later tests cover the day consult, the client
 * totals, the reading and access-error texts and the board notes, each on its own seeded
 * environment.
 */
#include <gtest/gtest.h>

#include "collection_world.h"
#include "collections/board_notes.h"
#include "collections/collection_history.h"
#include "collections/day_consult.h"
#include "parties/clients_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/open_request.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;
using ravelmon::test::World;
using ravelmon::test::WorldClient;
using ravelmon::test::WorldMachine;

namespace {

// Every date shares the year 2026, so the log date and the SQL literals below only have to agree
// on month and day.
QDate d(int month, int day) { return QDate(2026, month, day); }

// Writes down which recomputation ran, in order.
struct Recorder : CorrectionRecomputations {
    // Tests compare the whole list, so both the order and any duplicate calls matter.
    QStringList calls;
    // This is what DiferSiguiente reports. Setting it to false shows that a follow-up that does
    // not finish leaves the change marks set.
    bool nextFinishes = true;
    void NuevaDifer() override { calls << QStringLiteral("NuevaDifer"); }
    void CalcuReparto() override { calls << QStringLiteral("CalcuReparto"); }
    bool DiferSiguiente() override
    {
        calls << QStringLiteral("DiferSiguiente");
        return nextFinishes;
    }
    // The returned text is fixed, and no test here checks it.
    QString ModiContadores() override
    {
        calls << QStringLiteral("ModiContadores");
        return QStringLiteral("contadores");
    }
};

// The clients window's history over the world's client, as the history page opens it.
struct History {
    TestEnv env;
    std::unique_ptr<parties::ClientsHub> hub;
    std::unique_ptr<HistoryCorrections> rules;
    Recorder recorder;

    // The world is seeded before the hub opens its tables, so the hub sees those rows. The client
    // and page are chosen before the rules are built because the rules take the hub's history
    // dataset as it stands then. The recorder is attached last.
    explicit History(const World &w)
    {
        test::seedWorld(env.db(), w);
        hub = std::make_unique<parties::ClientsHub>(env.session());
        hub->openMainTables();
        hub->locateClient(WorldClient);
        hub->showPage(parties::PageHistorico);
        rules = std::make_unique<HistoryCorrections>(env.session(), hub->THistoricoRec());
        rules->setRecomputations(&recorder);
    }
    Dataset &h() { return hub->THistoricoRec(); }
    // The lookup is by date and the world's machine. It returns false when no row matches, which
    // is why every caller asserts on it.
    bool at(const QDate &fecha) { return h().locate(QStringList{"Fecha", "Maquina"}, {fecha, WorldMachine}, {}); }
    // This counts the audit rows. Each stored correction is expected to add exactly one.
    int logRows() { return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Log")).toInt(); }
};

// Three collections of the machine here: 1 Dec, 5 Dec and (when asked) a later one on 10 Dec.
World worldOf(const QVariantMap &edited, bool later, const QString &imei = {})
{
    // Paso and LibN3 are both 0.2, which is the rate used in the theoretical-amount arithmetic
    // further down.
    World w;
    w.machine = {{"Tipo", "B"}, {"IMEI", imei}, {"Paso", 0.2}, {"LibN3", 0.2}};
    w.history.push_back({.fecha = d(12, 1), .eurBruto = 50.0, .more = {{"Entrada", 1000.0}, {"Salida", 400.0}}});
    // The fixed amounts are inserted after the caller's columns, so a caller can add columns but
    // cannot override these. The split is built to balance: 100 gross minus 20 taxes equals 30
    // company plus 50 local.
    QVariantMap row = edited;
    row.insert("Entrada", 1500.0);
    row.insert("Salida", 600.0);
    row.insert("EurEmpresa", 30.0);
    row.insert("EurLocal", 50.0);
    row.insert("EurTasas", 20.0);
    w.history.push_back({.fecha = d(12, 5), .eurBruto = 100.0, .more = row});
    if (later)
        w.history.push_back({.fecha = d(12, 10), .eurBruto = 70.0});
    return w;
}

// What the cash count hands back after storing a count of a stored collection.
QVariantMap countPick(bool amountsChanged, bool splitPending, QVariantMap columns)
{
    // The two flag keys come from the pick constants and are added to whatever columns the caller
    // passes. A count can therefore carry no columns at all and still report its flags.
    columns.insert(QString::fromUtf8(pick::AmountsChanged), amountsChanged);
    columns.insert(QString::fromUtf8(pick::SplitPending), splitPending);
    return columns;
}

// ---------------------------------------------------------------------------------------------
// Which collections may be corrected, and how much of them.

struct EditCase {
    const char *name;
    // This is the reading-type code of the edited collection. The case names pair 1 with
    // Bluetooth, 4 with GPRS and 5 with manual, which agrees with readingTypeText below. A null
    // value means the reading is unknown.
    QVariant ctrLec1;
    bool later;
    // A non-empty value marks the collection as invoiced.
    QString factura;
    // A non-empty IMEI marks the machine as fitted with a board.
    QString imei;
    bool edits;
    QString message;
    bool locked;
};
// This lets gtest print the case name instead of raw bytes when a case fails.
void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

class HistoryEdit : public ::testing::TestWithParam<EditCase> {};

// The test always works on the 5 Dec collection. editAllowed and startEdit must agree, and the
// dataset is in edit only when the edit started. isLatest is only meaningful once editing, so it
// is checked just then.
TEST_P(HistoryEdit, RefusalsAndTheLockOfAnOlderCollectionOfABoardFittedMachine)
{
    const auto &c = GetParam();
    History t(worldOf({{"CtrLec1", c.ctrLec1}, {"Factura", c.factura}}, c.later, c.imei));
    ASSERT_TRUE(t.at(d(12, 5)));
    EXPECT_EQ(t.rules->editAllowed(), c.edits);
    EXPECT_EQ(t.rules->startEdit(), c.edits);
    EXPECT_EQ(t.h().isEditing(), c.edits);
    EXPECT_EQ(t.env.msg().last(), c.message);
    EXPECT_EQ(t.rules->locked(), c.locked);
    if (c.edits) {
        EXPECT_EQ(t.rules->isLatest(), !c.later);
    }
}

// In these cases, Bluetooth or GPRS readings with a later collection are refused, and so are
// invoiced collections. When both refusals apply, the later-collections message is the one shown.
// An older collection of a board-fitted machine still edits but is locked when its reading is
// manual or unknown. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryEdit,
    ::testing::Values(
        EditCase{"ManualOlderNoBoard", 5.0, true, "", "", true, "", false},
        EditCase{"ManualOlderWithBoardIsLocked", 5.0, true, "", "IMEI1", true, "", true},
        EditCase{"ManualLatestWithBoardIsOpen", 5.0, false, "", "IMEI1", true, "", false},
        EditCase{"UnknownReadingOlderWithBoardIsLocked", QVariant(), true, "", "IMEI1", true, "", true},
        EditCase{"BluetoothWithLaterRefused", 1.0, true, "", "", false, HistoryCorrections::LaterCollections, false},
        EditCase{"GprsWithLaterRefused", 4.0, true, "", "IMEI1", false, HistoryCorrections::LaterCollections, false},
        EditCase{"GprsLatestIsOpen", 4.0, false, "", "IMEI1", true, "", false},
        EditCase{"InvoicedRefused", 5.0, false, "F1*E1", "", false, HistoryCorrections::Invoiced, false},
        EditCase{"BluetoothLaterAndInvoicedSaysLater", 1.0, true, "F1*E1", "", false, HistoryCorrections::LaterCollections,
                 false}),
    [](const auto &info) { return std::string(info.param.name); });

// With the user and right set up this way, every entry point stays silent. startEdit fails, and
// the notes and cash-count returns do not put the row into edit. No message is shown and nothing
// is recomputed.
TEST(HistoryEdit, WithoutTheModifyRightNothingEditsAndNothingIsSaid)
{
    History t(worldOf({}, false));
    t.env.addUser(QStringLiteral("ANA"), 1);
    t.env.login(QStringLiteral("ANA"));
    t.env.setRight(115, 0, 5);
    ASSERT_TRUE(t.at(d(12, 5)));
    EXPECT_FALSE(t.rules->editAllowed());
    EXPECT_FALSE(t.rules->startEdit());
    t.rules->notesReturned();
    t.rules->cashCountReturned(countPick(true, true, {}));
    EXPECT_FALSE(t.h().isEditing());
    EXPECT_TRUE(t.env.msg().shown().empty());
    EXPECT_TRUE(t.recorder.calls.isEmpty());
}

// On the first collection, the edit still starts but warns, with the client named, that there is
// nothing earlier to recompute against. TAntesRec stays closed and tienePosterior is true because
// 5 Dec follows.
TEST(HistoryEdit, FirstCollectionHereWarnsThatNothingWillBeRecomputedAndTheEditGoesOn)
{
    History t(worldOf({}, false));
    ASSERT_TRUE(t.at(d(12, 1)));
    EXPECT_TRUE(t.rules->startEdit());
    EXPECT_EQ(t.env.msg().last(), HistoryCorrections::noEarlierMessage(WorldClient));
    EXPECT_FALSE(t.rules->TAntesRec().isActive());
    EXPECT_TRUE(t.rules->tienePosterior());

    // The edited one of 5 Dec: the preceding collection is 1 Dec, here.
    t.h().cancel();
    ASSERT_TRUE(t.at(d(12, 5)));
    // The message log is cleared so that the empty check only sees what the second startEdit
    // shows.
    t.env.msg().clear();
    EXPECT_TRUE(t.rules->startEdit());
    EXPECT_TRUE(t.env.msg().shown().empty());
    // On 5 Dec, TAntesRec opens on the 1 Dec row and tienePosterior is false because no later
    // collection exists.
    ASSERT_TRUE(t.rules->TAntesRec().isActive());
    EXPECT_EQ(t.rules->TAntesRec().field("Fecha").asDate(), d(12, 1));
    EXPECT_FALSE(t.rules->tienePosterior());
}

// ---------------------------------------------------------------------------------------------
// The post: audit row and stamps in the row's transaction.

TEST(HistoryPost, EveryPostLogsAndStampsTheAccessAlsoWithoutChanges)
{
    // CtrAcc1 starts at 1, and each post adds one, giving 1 → 2 → 3. Each post also sets CtrErr1
    // to 6, the code accessErrorText reads as modified from PC, and stamps the session's date and
    // time.
    History t(worldOf({{"CtrAcc1", 1.0}}, false));
    t.env.addUser(QStringLiteral("ANA"), 5);
    t.env.login(QStringLiteral("ANA"));
    ASSERT_TRUE(t.at(d(12, 5)));
    // Both posts carry no change, yet each one writes a log row.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(t.rules->startEdit());
        t.h().post();
    }
    EXPECT_EQ(t.h().field("CtrAcc1").asFloat(), 3.0);
    EXPECT_EQ(t.h().field("CtrErr1").asFloat(), 6.0);
    EXPECT_EQ(t.h().field("CtrAcc2").asDate(), t.env.session().today());
    EXPECT_EQ(t.h().field("CtrAcc2t").asTime(), QTime(10, 0));
    EXPECT_EQ(t.logRows(), 2);
    SqlQuery q(t.env.db(), QStringLiteral("SELECT Fecha, Usuario, Concepto FROM Log"));
    q.exec();
    ASSERT_TRUE(q.next());
    // The log is dated with the session's today, 13 Dec. Usuario is the logged-in user.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("ANA"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Modificada Recaudación Máquina M001 de Fecha 05/12/2026"));
    // Nothing changed in the amounts: no follow-up.
    EXPECT_TRUE(t.recorder.calls.isEmpty());
}

// Moving away from an unchanged edit ends it without writing anything. Moving away from a changed
// one stores that row, which here is 1 Dec after prior(), and logs it once.
TEST(HistoryPost, MovingToAnotherRowSavesOnlyAChangedCorrection)
{
    History t(worldOf({}, false));
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().prior();
    EXPECT_FALSE(t.h().isEditing());
    EXPECT_EQ(t.logRows(), 0);
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Recaudador", QStringLiteral("R2"));
    t.h().next();
    EXPECT_EQ(t.logRows(), 1);
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT Recaudador FROM Recauda WHERE Fecha = '2026-12-01'")).toString(),
              QStringLiteral("R2"));
}

// The row is changed directly in the database, so the post fails with RecordChangedError. Nothing
// from the failed post remains: there is no log row, CtrErr1 is still null, and the dataset shows
// the stored 90.
TEST(HistoryPost, AFailedPostLeavesNoLogRowAndShowsTheStoredRow)
{
    History t(worldOf({}, false));
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("EurBruto", QVariant::fromValue(Money::fromInt(120)));
    // Another workstation saves the same collection meanwhile: what it stored shows.
    execute(t.env.db(), QStringLiteral("UPDATE Recauda SET EurBruto = 90 WHERE Fecha = '2026-12-05'"));
    EXPECT_THROW(t.h().post(), RecordChangedError);
    EXPECT_EQ(t.logRows(), 0);
    EXPECT_FALSE(t.h().isEditing());
    EXPECT_EQ(t.h().field("EurBruto").asMoney(), Money::fromInt(90));
    EXPECT_TRUE(scalar(t.env.db(), QStringLiteral("SELECT CtrErr1 FROM Recauda WHERE Fecha = '2026-12-05'")).isNull());
}

struct FollowUpCase {
    const char *name;
    bool later;             // the machine has a later collection
    // This is copied into the recorder's nextFinishes.
    bool nextFinishes;
    QStringList calls;
    QString message;
    // When true, both the amounts mark and TAntesRec are expected to be cleared after the post.
    bool marksCleared;
};
void PrintTo(const FollowUpCase &c, std::ostream *os) { *os << c.name; }

class HistoryFollowUp : public ::testing::TestWithParam<FollowUpCase> {};

// Changing Entrada sets the amounts mark. When a later collection exists, the post calls
// DiferSiguiente and shows HopperAfterNext only if that call finishes. Otherwise it calls
// ModiContadores and shows HopperAfterLatest.
TEST_P(HistoryFollowUp, ChangedAmountsRecomputeTheNextCollectionOrTheMachine)
{
    const auto &c = GetParam();
    History t(worldOf({}, c.later));
    t.recorder.nextFinishes = c.nextFinishes;
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Entrada", 1600.0);
    EXPECT_TRUE(t.rules->importesCambiados());
    t.h().post();
    EXPECT_EQ(t.recorder.calls, c.calls);
    EXPECT_EQ(t.env.msg().last(), c.message);
    EXPECT_EQ(!t.rules->importesCambiados(), c.marksCleared);
    EXPECT_EQ(!t.rules->TAntesRec().isActive(), c.marksCleared);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryFollowUp,
    ::testing::Values(
        FollowUpCase{"LaterCollection", true, true, {"DiferSiguiente"}, HistoryCorrections::HopperAfterNext, true},
        FollowUpCase{"LaterCollectionStoppedEarly", true, false, {"DiferSiguiente"}, "", false},
        FollowUpCase{"LatestCollection", false, true, {"ModiContadores"}, HistoryCorrections::HopperAfterLatest, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Changes to the collector, Play10 or the company share leave the mark clear, while a gross change
// sets it, and cancel clears it again. A post with only a collector change therefore runs no
// follow-up.
TEST(HistoryFollowUp, CollectorPlayAndSplitLeaveTheMarkClearAndCancelClearsIt)
{
    History t(worldOf({}, true));
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Recaudador", QStringLiteral("R2"));
    t.h().setValue("Play10", QVariant::fromValue(Money::fromInt(3)));
    t.h().setValue("EurEmpresa", QVariant::fromValue(Money::fromInt(40)));
    EXPECT_FALSE(t.rules->importesCambiados());
    t.h().setValue("EurBruto", QVariant::fromValue(Money::fromInt(101)));
    EXPECT_TRUE(t.rules->importesCambiados());
    t.h().cancel();
    EXPECT_FALSE(t.rules->importesCambiados());

    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("Recaudador", QStringLiteral("R2"));
    t.h().post();
    EXPECT_TRUE(t.recorder.calls.isEmpty());
}

// With no recomputations attached, a gross change still posts. No follow-up message appears, and
// the mark is cleared anyway.
TEST(HistoryFollowUp, WithoutRecomputationsAPostRunsNoFollowUp)
{
    History t(worldOf({}, false));
    t.rules->setRecomputations(nullptr);
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("EurBruto", QVariant::fromValue(Money::fromInt(120)));
    t.h().post();
    EXPECT_TRUE(t.env.msg().shown().empty());
    EXPECT_FALSE(t.rules->importesCambiados());
}

// ---------------------------------------------------------------------------------------------
// Field exits.

TEST(HistoryExits, OnlyTheLatestCollectionRecomputesWhileCompanyAndLocalAlwaysBalance)
{
    // Each field lists the recomputations its exit triggers on the latest collection and on an
    // older one. Only Dias and Faltas recompute on an older collection. Empresa and Local never
    // recompute.
    struct Exit {
        HistoryField field;
        QStringList latest, older;
    };
    const Exit exits[] = {
        {HistoryField::Bruto, {"CalcuReparto", "NuevaDifer"}, {}},
        {HistoryField::Recaudador, {"CalcuReparto", "NuevaDifer"}, {}},
        {HistoryField::Entrada, {"NuevaDifer"}, {}},
        {HistoryField::Salida, {"NuevaDifer"}, {}},
        {HistoryField::Tasas, {"CalcuReparto"}, {}},
        {HistoryField::Dias, {"CalcuReparto"}, {"CalcuReparto"}},
        {HistoryField::Faltas, {"CalcuReparto"}, {"CalcuReparto"}},
        {HistoryField::Empresa, {}, {}},
        {HistoryField::Local, {}, {}},
    };
    for (bool later : {false, true}) {
        History t(worldOf({}, later));
        ASSERT_TRUE(t.at(d(12, 5)));
        for (const Exit &e : exits) {
            // This exit happens while browsing, before startEdit, and it must record nothing. The
            // clear below only drops what startEdit itself may have triggered.
            t.rules->fieldLeft(e.field);   // browsing: nothing
            ASSERT_TRUE(t.rules->startEdit());
            t.recorder.calls.clear();
            t.rules->fieldLeft(e.field);
            EXPECT_EQ(t.recorder.calls, later ? e.older : e.latest) << int(e.field) << " later " << later;
            t.h().cancel();
        }
        // 100 gross, 20 taxes: company 30 gives local 50; local 45 gives company 35.
        ASSERT_TRUE(t.rules->startEdit());
        t.h().setValue("EurEmpresa", QVariant::fromValue(Money::fromInt(30)));
        // Leaving Empresa sets the local share to gross minus taxes minus company. Leaving Local
        // does the reverse for the company share.
        t.rules->fieldLeft(HistoryField::Empresa);
        EXPECT_EQ(t.h().field("EurLocal").asMoney(), Money::fromInt(50));
        t.h().setValue("EurLocal", QVariant::fromValue(Money::fromInt(45)));
        t.rules->fieldLeft(HistoryField::Local);
        EXPECT_EQ(t.h().field("EurEmpresa").asMoney(), Money::fromInt(35));
        t.h().cancel();
    }
}

// A count returned while browsing puts the row into edit and copies its columns in. AmountsChanged
// sets the mark. With SplitPending set, CalcuReparto runs after NuevaDifer, and repartoPendiente
// reads false afterwards.
TEST(HistoryCashCount, ItsReturnPutsTheCountIntoTheRowInEditSetsTheMarksAndRecomputes)
{
    History t(worldOf({}, true));
    ASSERT_TRUE(t.at(d(12, 5)));
    t.rules->cashCountReturned(countPick(true, true, {{"EurBruto", 105.0}, {"Fijo", 5.0}, {"Picos", 1.0}}));
    ASSERT_TRUE(t.h().isEditing());
    EXPECT_EQ(t.h().field("EurBruto").asMoney(), Money::fromInt(105));
    EXPECT_EQ(t.h().field("Fijo").asMoney(), Money::fromInt(5));
    EXPECT_TRUE(t.rules->importesCambiados());
    EXPECT_FALSE(t.rules->repartoPendiente());
    EXPECT_EQ(t.recorder.calls, (QStringList{"NuevaDifer", "CalcuReparto"}));
    // A second count during the same edit goes into the row too.
    t.rules->cashCountReturned(countPick(true, false, {{"EurBruto", 110.0}}));
    EXPECT_EQ(t.h().field("EurBruto").asMoney(), Money::fromInt(110));
    t.h().post();
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Fecha = '2026-12-05'")).toDouble(), 110.0);
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT Fijo FROM Recauda WHERE Fecha = '2026-12-05'")).toDouble(), 5.0);
    // DiferSiguiente runs last because the 10 Dec collection follows the edited one.
    EXPECT_EQ(t.recorder.calls.last(), QStringLiteral("DiferSiguiente"));
    EXPECT_FALSE(t.rules->importesCambiados());

    // A count that changed nothing leaves the row browsing.
    t.recorder.calls.clear();
    // A count that reports no change neither starts an edit nor recomputes anything.
    t.rules->cashCountReturned(countPick(false, false, {}));
    EXPECT_FALSE(t.h().isEditing());
    EXPECT_TRUE(t.recorder.calls.isEmpty());
}

TEST(HistoryView, TheSwitchCancelsAnEditAndFiltersToTheRowsMachine)
{
    World w = worldOf({}, false);
    History t(w);
    // This adds a second machine's collection for the same client and date, so the unfiltered
    // history has 3 rows.
    execute(t.env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-12-05', '00001', 'M002', 10)"));
    t.h().refresh();
    EXPECT_EQ(t.h().recordCount(), 3);
    ASSERT_TRUE(t.at(d(12, 5)));
    ASSERT_TRUE(t.rules->startEdit());
    t.h().setValue("EurBruto", QVariant::fromValue(Money::fromInt(1)));
    // Switching to one machine cancels the pending gross change, which is why 100 is still stored.
    // It closes TAntesRec, filters to M001's 2 rows and disables the navigator. Switching back
    // restores all 3 rows.
    t.rules->setViewOne(true);
    EXPECT_FALSE(t.h().isEditing());
    EXPECT_FALSE(t.rules->TAntesRec().isActive());
    EXPECT_EQ(t.h().recordCount(), 2);
    EXPECT_FALSE(t.rules->navigatorEnabled());
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Fecha = '2026-12-05' AND Maquina = 'M001'")).toDouble(), 100.0);
    t.rules->setViewOne(false);
    EXPECT_EQ(t.h().recordCount(), 3);
    EXPECT_TRUE(t.rules->navigatorEnabled());
}

TEST(HistoryTheoretical, AgainstThePreviousCollectionOrTheInstallationAndNothingWithoutOne)
{
    History t(worldOf({}, false));
    ASSERT_TRUE(t.at(d(12, 5)));
    // The 1 Dec collection precedes this one, yet without any installation row there is no
    // theoretical amount.
    EXPECT_EQ(t.rules->theoretical(), std::nullopt);
    execute(t.env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Entrada, Salida) "
                                       "VALUES ('M001', '2026-11-01', '00001', 900, 300)"));
    // (1500 - 1000) x 0,20 - (600 - 400) x 0,20
    EXPECT_EQ(t.rules->theoretical(), Money::fromInt(60));
    // Installed after the 1 Dec collection: the installation's counters are the previous ones.
    execute(t.env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Entrada, Salida) "
                                       "VALUES ('M001', '2026-12-02', '00001', 1200, 500)"));
    // The 2 Dec installation lies after the 1 Dec collection, so its counters 1200 and 500 replace
    // 1000 and 400.
    EXPECT_EQ(t.rules->theoretical(), Money::fromInt(40));   // 300 x 0,20 - 100 x 0,20
    ASSERT_TRUE(t.at(d(12, 1)));
    // On 1 Dec the result matches the 2 Dec installation's counters: (1000 − 1200) × 0,20 − (400 −
    // 500) × 0,20 = −40 + 20 = −20.
    EXPECT_EQ(t.rules->theoretical(), Money::fromInt(-20));
}

// ---------------------------------------------------------------------------------------------
// Day consult.

TEST(DayConsult, ADayWithSeveralMachinesListsThemAllWithTheirTotals)
{
    TestEnv env;
    test::seedWorld(env.db(), worldOf({}, false));
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Modelo, Permiso) VALUES ('M002', '00001', 'RULETA', 'P-22')"));
    execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurTasas, EurEmpresa, EurLocal) "
                                     "VALUES ('2026-12-05', '00001', 'M002', 40.5, 10, 15.25, 15.25), "
                                     "('2026-12-05', '00002', 'M003', 999, 9, 9, 9)"));
    // The M003 row belongs to client 00002, so it is left out, and its 999 never reaches the
    // totals.
    DayConsult c(env.session());
    c.consult(WorldClient, d(12, 5), QTime(9, 0), QStringLiteral("M002"));
    ASSERT_TRUE(c.active());
    Dataset &r = c.recaux();
    // The two rows are M001 and M002. The copy is positioned on the machine passed in, with its
    // model and permit joined from MAQUINAS.
    EXPECT_EQ(r.recordCount(), 2);
    EXPECT_EQ(r.field("Maquina").asString(), QStringLiteral("M002"));
    EXPECT_EQ(r.field("vModelo").asString(), QStringLiteral("RULETA"));
    EXPECT_EQ(r.field("vPermiso").asString(), QStringLiteral("P-22"));
    // The totals sum M001's and M002's amounts: gross 100 + 40,50 = 140,50, taxes 20 + 10 = 30,
    // company 30 + 15,25 = 45,25 and local 50 + 15,25 = 65,25.
    EXPECT_EQ(c.totals().bruto, Money::fromCents(14050));
    EXPECT_EQ(c.totals().tasas, Money::fromInt(30));
    EXPECT_EQ(c.totals().empresa, Money::fromCents(4525));
    EXPECT_EQ(c.totals().local, Money::fromCents(6525));

    // Another day replaces the copy.
    c.consult(WorldClient, d(12, 1), QTime(9, 0), WorldMachine);
    EXPECT_EQ(c.recaux().recordCount(), 1);
    EXPECT_EQ(c.totals().bruto, Money::fromInt(50));
    // Leaving closes the copy and resets the totals to an empty Money.
    c.leave();
    EXPECT_FALSE(c.active());
    EXPECT_FALSE(c.recaux().isActive());
    EXPECT_EQ(c.totals().bruto, Money());
}

TEST(HistoryTotals, TheClientsAccumulatedGrossAndCompany)
{
    TestEnv env;
    test::seedWorld(env.db(), worldOf({}, true));
    // The gross sums all three collections, 50 + 100 + 70 = 220. The company share comes only from
    // 5 Dec, the sole row seeded with EurCompany. A client with no collections gets an empty
    // Money.
    const auto [bruto, empresa] = HistoryCorrections::clientTotals(env.session(), WorldClient);
    EXPECT_EQ(bruto, Money::fromInt(220));
    EXPECT_EQ(empresa, Money::fromInt(30));
    EXPECT_EQ(HistoryCorrections::clientTotals(env.session(), QStringLiteral("00009")).first, Money());
}

// ---------------------------------------------------------------------------------------------
// Read report and board notes.

TEST(ReadReport, TextsOfTheTwoCodeTables)
{
    const std::pair<QVariant, const char *> readings[] = {
        {QVariant(), "DESCONOCIDA"}, {0.0, "MANUAL"}, {1.0, "BLUETOOTH"}, {2.0, "MANUAL POR ... "}, {3.0, "CABLE"},
        {4.0, "GPRS"}, {5.0, "MANUAL - PC"}, {9.0, ""}};
    for (const auto &[code, text] : readings)
        EXPECT_EQ(readingTypeText(code), QString::fromUtf8(text)) << code.toString().toStdString();
    const std::pair<QVariant, const char *> errors[] = {
        {QVariant(), ""}, {0.0, ""}, {1.0, "Conexión con dispositivo"}, {6.0, "Modificada desde PC"},
        {7.0, "Posible error corte GPRS"}, {8.0, ""}};
    for (const auto &[code, text] : errors)
        EXPECT_EQ(accessErrorText(code), QString::fromUtf8(text)) << code.toString().toStdString();
}

TEST(BoardNotes, OnlyTheCollectionsOwnNotesAndUnsavedTextKeptOrDroppedOnClose)
{
    TestEnv env;
    test::seedWorld(env.db(), worldOf({}, false));
    // Both notes share the date and machine, but only the one whose CodLocal is the world's client
    // belongs to this collection.
    execute(env.db(), QStringLiteral("INSERT INTO AuxPlaca (Fecha, Hora, CodLocal, Maquina, memo1) VALUES "
                                     "('2026-12-05', '09:00:00', '00001', 'M001', 'propia'), "
                                     "('2026-12-05', '18:00:00', '00002', 'M001', 'de otro local')"));
    {
        BoardNotes n(env.session(), d(12, 5), WorldMachine, WorldClient);
        n.open();
        EXPECT_EQ(n.notes().recordCount(), 1);
        EXPECT_EQ(n.notes().field("memo1").asString(), QStringLiteral("propia"));
        EXPECT_EQ(n.clientName(), QStringLiteral("BAR PRUEBA"));
        EXPECT_EQ(n.machineModel(), QStringLiteral("MOD"));
        EXPECT_TRUE(n.mayEdit());
        n.notes().edit();
        n.notes().setValue("memo1", QStringLiteral("cambiada"));
        // Answering No to the save question drops the edit. The stored text stays the same, and
        // closing still closes the notes dataset.
        env.msg().answer(MsgResult::No);
        n.closing();
        EXPECT_EQ(env.msg().last(), BoardNotes::AskSave);
        EXPECT_FALSE(n.notes().isActive());
    }
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT memo1 FROM AuxPlaca WHERE CodLocal = '00001'")).toString(),
              QStringLiteral("propia"));
    {
        BoardNotes n(env.session(), d(12, 5), WorldMachine, WorldClient);
        n.open();
        n.notes().edit();
        n.notes().setValue("memo1", QStringLiteral("cambiada"));
        n.closing();   // Yes
        // Delete asks; No keeps it.
        n.open();
        env.msg().answer(MsgResult::No);
        EXPECT_THROW(n.notes().remove(), Abort);
        EXPECT_EQ(env.msg().last(), BoardNotes::AskDelete);
        EXPECT_EQ(n.notes().recordCount(), 1);
    }
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT memo1 FROM AuxPlaca WHERE CodLocal = '00001'")).toString(),
              QStringLiteral("cambiada"));

    // Another client's collection of the same day shows no notes of this one, and without the
    // right nothing changes.
    env.addUser(QStringLiteral("ANA"), 1);
    env.login(QStringLiteral("ANA"));
    env.setRight(115, 0, 5);
    // A different client on the same day and machine matches none of these notes. Under the right
    // set just above, mayEdit is false.
    BoardNotes other(env.session(), d(12, 5), WorldMachine, QStringLiteral("00003"));
    other.open();
    EXPECT_TRUE(other.notes().isEmpty());
    EXPECT_FALSE(other.mayEdit());
}

} // namespace
