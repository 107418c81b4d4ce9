/*
 * Drives the new collection entry against a seeded world of one client and machine: picking a date
 * and time, typing or fetching readings, working out the figures, saving and cancelling. Desk
 * seeds the world, opens the client and that client's machines and builds the entry; FetchDesk
 * replaces the board lookup with a recorder that returns a prepared reading or throws.
 * SharedOffice and SharedDesk put several workstations on one database file. Each test calls pick
 * before fetch, save or cancel, and checks what the entry shows, what it keeps in its own rows and
 * what reaches the shared tables.
 */
#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "collection_world.h"
#include "collections/cash_count.h"
#include "collections/collection_arithmetic.h"
#include "collections/collection_save.h"
#include "collections/collection_utilities.h"
#include "collections/new_collection.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::World;

namespace {

// Fixed so the seeded history's gap to it is known: worldB's earlier collection is ten days
// before, which is the Dias the pick test expects.
QDate today() { return QDate(2026, 12, 13); }

int countOf(Database &db, const QString &sql, const QVariantMap &binds = {}) { return scalar(db, sql, binds).toInt(); }

// The clients window's two tables as the entry sees them: the client, and its machines with
// the grid's current one.
struct Desk {
    // Seeds first so the datasets open on the world; the machines are narrowed to the world's
    // client, so locate in later tests moves only among that client's machines.
    explicit Desk(const World &w)
    {
        test::seedWorld(env.db(), w);
        clientes.open();
        EXPECT_TRUE(clientes.findKey({test::WorldClient}));
        maquinas.setFilter(QStringLiteral("Local = :l"), {{QStringLiteral(":l"), test::WorldClient}});
        maquinas.open();
        entry = std::make_unique<NewCollectionEntry>(env.session(), clientes, maquinas);
    }
    // Declared before the datasets, whose initializers call env.db(); members are built in
    // declaration order, so moving it down would hand them an unbuilt environment.
    test::TestEnv env;
    Dataset clientes{env.db(), QStringLiteral("Clientes")};
    Dataset maquinas{env.db(), QStringLiteral("MAQUINAS")};
    // Declared after the datasets, so it is destroyed before them.
    std::unique_ptr<NewCollectionEntry> entry;
    Database &db() { return env.db(); }
    QVariant reca(const char *c) { return entry->reca().value(QLatin1String(c)); }
};

// The seeded machine: type B with readings at 1000 in and 400 out and a step of 0.2, so a reading
// of 1500 and 600 gives (500 - 200) × 0.2 = 60 gross; over overrides or adds single fields.
QVariantMap machineB(const QVariantMap &over = {})
{
    QVariantMap m{{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 0.2}, {"LibN3", 0.2},
                  {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}, {"IMEI", "351234"}};
    for (auto it = over.begin(); it != over.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

World worldB(const QVariantMap &over = {})
{
    // One earlier collection of 100 gross, so the machine has a history before today's pick.
    return {.machine = machineB(over), .history = {{.fecha = QDate(2026, 12, 3), .eurBruto = 100.0}}};
}

CoinReading boardReading(qlonglong in, qlonglong out)
{
    CoinReading r;
    r.entrada = in;
    r.salida = out;
    // Counts 1 to 9 by denomination index, so ContEnt050 reads 3 from index 2 and ContEnt010 reads
    // 1 from index 0 in the tests below.
    r.ent = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    return r;
}

void countersRow(Database &db, const QString &local, qlonglong ent010)
{
    // A counters row for the world's machine on today's date under the given client code, as a
    // collection or check made elsewhere would leave it.
    execute(db, QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt010) VALUES (:f, :m, :l, :e)"),
            {{QStringLiteral(":f"), today()}, {QStringLiteral(":m"), test::WorldMachine}, {QStringLiteral(":l"), local},
             {QStringLiteral(":e"), ent010}});
}

TEST(NewCollectionPick, ATakenKeyIsRefusedAndWhatIsStoredStays)
{
    World w = worldB();
    w.history.push_back({.fecha = today(), .eurBruto = 55.0});
    Desk d(w);
    // The counters row and the stored collection exist before the pick, so the test can check that
    // the refusal leaves both untouched.
    countersRow(d.db(), test::WorldClient, 42);
    EXPECT_FALSE(d.entry->pick(today(), QString()));
    EXPECT_EQ(d.env.msg().texts(), QStringList{NewCollectionEntry::Existing});
    EXPECT_FALSE(d.entry->entering());
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = :f AND EurBruto = 55"),
                      {{QStringLiteral(":f"), today()}}),
              1);
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT ContEnt010 FROM ContadoresGPRS")), 42);
    // Reca gets no row from a refused pick.
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Reca")), 0);
}

TEST(NewCollectionPick, PanelsFocusAndCaptionsFollowTheMachine)
{
    struct Row {
        const char *name;
        QVariantMap machine;
        CounterPanel panel;
        QStringList captions;
        EntryFocus focus;
    } rows[] = {
        {"B machine", {}, CounterPanel::B, {}, EntryFocus::NewEntrada},
        {"J with no counters", {{"Tipo", "J"}, {"NContadores", 0}}, CounterPanel::B, {}, EntryFocus::None},
        {"J with one counter", {{"Tipo", "J"}, {"NContadores", 1}, {"Paso", 0.2}}, CounterPanel::J1, {"Cont. 0,2"},
         EntryFocus::FirstJCounter},
        {"A with three counters",
         {{"Tipo", "A"}, {"NContadores", 3}, {"Paso", 1.0}, {"PasoAJ2", 0.5}, {"PasoAJ3", 20.0}},
         CounterPanel::J3,
         {"Cont. 1", "Cont. 0,5", "Cont. 20"},
         EntryFocus::FirstJCounter},
    };
    // A fresh desk per row, so no pick carries over to the next machine.
    for (const auto &r : rows) {
        Desk d(worldB(r.machine));
        ASSERT_TRUE(d.entry->pick(today(), QString())) << r.name;
        EXPECT_EQ(d.entry->panel(), r.panel) << r.name;
        // Captions show each counter's step with a decimal comma, e.g. Paso 0.2 as 'Cont. 0,2'; a
        // B machine and a J with no counters get none.
        EXPECT_EQ(d.entry->panelCaptions(), r.captions) << r.name;
        EXPECT_EQ(d.entry->focus(), r.focus) << r.name;
        EXPECT_TRUE(d.entry->entering()) << r.name;
    }
}

// The time typed, completed as typed ("10:00:" is how the box gives 1000), or the time of the
// pick when none is typed; what is not an hour is refused with a message, never replaced.
TEST(NewCollectionPick, TheTimeTypedOrThePickTime)
{
    // Blank, a mask of spaces and colons, or bare colons all fall back to the test environment's
    // pick time, 10:00; a partial time is completed with zeros, so '7::' is 07:00.
    const std::pair<const char *, QTime> rows[] = {
        {"", QTime(10, 0)}, {"  :  :  ", QTime(10, 0)}, {"::", QTime(10, 0)}, {"09:15", QTime(9, 15)},
        {"18:40:05", QTime(18, 40, 5)}, {"11:30:", QTime(11, 30)}, {"7::", QTime(7, 0)}};
    for (const auto &[typed, expected] : rows) {
        Desk d(worldB());
        ASSERT_TRUE(d.entry->pick(today(), QLatin1String(typed)));
        EXPECT_EQ(d.reca("Hora").toTime(), expected) << typed;
        EXPECT_TRUE(d.env.msg().texts().isEmpty()) << typed;
    }
    // The refusal quotes what was typed, without the colon the box's mask leaves after it.
    const std::pair<const char *, const char *> refused[] = {{"25:99:00", "25:99:00"}, {"ab", "ab"}, {"10:3:", "10:3"}};
    for (const auto &[typed, quoted] : refused) {
        Desk d(worldB());
        EXPECT_FALSE(d.entry->pick(today(), QLatin1String(typed))) << typed;
        // A refused time leaves the entry idle, as a taken key does.
        EXPECT_FALSE(d.entry->entering()) << typed;
        EXPECT_EQ(d.env.msg().texts(), QStringList{QStringLiteral("'%1' no es una hora válida").arg(QLatin1String(quoted))}) << typed;
    }
}

TEST(NewCollectionPick, TakesTheClientsAndMachinesValuesAndComputesTheDays)
{
    // Dias 10 is the gap to worldB's earlier collection; the expected 20 for EurTasas and TasaPdte
    // equals ImporteTasa 2 times those 10 days.
    World w = worldB({{"Empresa", "EMP"}, {"Modelo", "MOD"}, {"ImporteTasa", 2.0}, {"PorcenJack", 5.0}});
    w.client = {{"Recaudador", "COB1"}, {"Zona", "NORTE"}, {"Comercial", "VEN"}};
    Desk d(w);
    // GrupoModelo is expected from this Modelos row, found by the machine's Modelo.
    execute(d.db(), QStringLiteral("INSERT INTO Modelos (Codigo, GrupoModelo) VALUES ('MOD', 'GRUPO')"));
    ASSERT_TRUE(d.entry->pick(today(), QStringLiteral("11:00")));
    const QVariantMap expect{{"Recaudador", "COB1"}, {"Zona", "NORTE"}, {"Comercial", "VEN"}, {"Empresa", "EMP"},
                             {"Tipo", "B"}, {"Modelo", "MOD"}, {"GrupoModelo", "GRUPO"}, {"Dias", "10"},
                             {"EurTasas", "20"}, {"TasaPdte", "20"}, {"Margen", "50"}};
    for (auto it = expect.begin(); it != expect.end(); ++it)
        EXPECT_EQ(d.reca(it.key().toLatin1().constData()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_TRUE(d.entry->jackpotShown());
    // 0 here, and 1 in the backdated test, where the pick warned.
    EXPECT_EQ(d.entry->windowTag(), 0);
}

TEST(NewCollectionEntry, TypedReadingsComputedAndSavedOneMachineAfterAnother)
{
    World w = worldB();
    Desk d(w);
    // A second machine of the same client with its own readings and a step of 1, so 80 in and 20
    // out give (80 - 50) - (20 - 10) = 20 gross.
    execute(d.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Tipo, Activo, Entrada1, Salida1, Paso, LibN3, Margen, "
                                   "FechaInsta) VALUES ('M002', :l, 'B', 'SI', 50, 10, 1, 1, 40, :i)"),
            {{QStringLiteral(":l"), test::WorldClient}, {QStringLiteral(":i"), QDate(2026, 1, 1)}});
    // Refreshed so the filtered grid includes the new machine, then moved back to the first one
    // for the first entry.
    d.maquinas.refresh();
    ASSERT_TRUE(d.maquinas.locate(QStringLiteral("Codigo"), test::WorldMachine));
    ASSERT_TRUE(d.entry->pick(today(), QString()));
    d.entry->reca().setValue(QStringLiteral("Entrada"), 1500.0);
    d.entry->reca().setValue(QStringLiteral("Salida"), 600.0);
    // readingLeft works out the gross: (1500 - 1000) - (600 - 400) = 300 credits at 0.2 each, 60.
    d.entry->readingLeft();
    EXPECT_EQ(d.reca("EurBruto").toDouble(), 60.0);
    // amountsLeft splits the gross; with Margen 50 the company's share is half of 60, 30.
    d.entry->amountsLeft();
    EXPECT_EQ(d.reca("EurEmpresa").toDouble(), 30.0);
    // After the save the entry is idle again and the machine's last entry reading becomes the 1500
    // just saved.
    ASSERT_TRUE(d.entry->save());
    EXPECT_FALSE(d.entry->entering());
    EXPECT_TRUE(d.env.msg().texts().isEmpty());
    EXPECT_EQ(d.maquinas.value(QStringLiteral("Entrada1")).toDouble(), 1500.0);

    // The same entry object serves the next machine: locate moves the grid and pick starts over.
    ASSERT_TRUE(d.maquinas.locate(QStringLiteral("Codigo"), QStringLiteral("M002")));
    ASSERT_TRUE(d.entry->pick(today(), QString()));
    d.entry->reca().setValue(QStringLiteral("Entrada"), 80.0);
    d.entry->reca().setValue(QStringLiteral("Salida"), 20.0);
    d.entry->readingLeft();
    d.entry->amountsLeft();
    ASSERT_TRUE(d.entry->save());
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = :f"), {{QStringLiteral(":f"), today()}}), 2);
    EXPECT_EQ(scalar(d.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Maquina = 'M002'")).toDouble(), 20.0);
}

TEST(NewCollectionEntry, CloseIsRefusedWhileEnteringAndTriggersWaitForAnEntry)
{
    Desk d(worldB());
    // With nothing picked, amountsLeft changes nothing and close is allowed.
    d.entry->amountsLeft();   // idle: nothing happens
    EXPECT_TRUE(d.entry->requestClose());
    ASSERT_TRUE(d.entry->pick(today(), QString()));
    // While entering, close is refused with the Unfinished message and the entry stays open; only
    // cancel allows it again.
    EXPECT_FALSE(d.entry->requestClose());
    EXPECT_EQ(d.env.msg().last(), NewCollectionEntry::Unfinished);
    EXPECT_TRUE(d.entry->entering());
    d.entry->cancel();
    EXPECT_FALSE(d.entry->entering());
    EXPECT_TRUE(d.entry->requestClose());
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = :f"), {{QStringLiteral(":f"), today()}}), 0);
}

TEST(NewCollectionEntry, AFailedSaveShowsTheErrorAndKeepsTheEntry)
{
    Desk d(worldB());
    // A trigger that aborts every insert into Recauda makes the save fail after the entry is
    // complete.
    execute(d.db(), QStringLiteral("CREATE TRIGGER no_room BEFORE INSERT ON Recauda BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    ASSERT_TRUE(d.entry->pick(today(), QString()));
    d.entry->reca().setValue(QStringLiteral("Entrada"), 1500.0);
    EXPECT_FALSE(d.entry->save());
    ASSERT_EQ(d.env.msg().shown().size(), 1u);
    EXPECT_EQ(d.env.msg().shown().back().kind, MsgKind::Error);
    EXPECT_TRUE(d.env.msg().last().contains(QStringLiteral("Recauda"))) << d.env.msg().last().toStdString();
    EXPECT_TRUE(d.entry->entering());
    EXPECT_EQ(d.reca("Entrada").toDouble(), 1500.0);
    // The machine's Entrada1 stays at 1000, so the failed save changed nothing on the machine
    // either.
    EXPECT_EQ(scalar(d.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS WHERE Codigo = :m"),
                     {{QStringLiteral(":m"), test::WorldMachine}})
                  .toDouble(),
              1000.0);
    // With the trigger gone, the same kept entry saves without being entered again.
    execute(d.db(), QStringLiteral("DROP TRIGGER no_room"));
    EXPECT_TRUE(d.entry->save());
}

// A collection dated before the machine's latest one at the client: the pick warns, and the save
// is refused in the same words (not as the days column's limit), with nothing stored.
TEST(NewCollectionEntry, ABackdatedCollectionIsRefusedInTheDayStepsWords)
{
    World w = worldB();
    // A stored collection two days after today makes today's pick earlier than the machine's
    // latest.
    w.history.push_back({.fecha = today().addDays(2), .eurBruto = 80.0});
    Desk d(w);
    ASSERT_TRUE(d.entry->pick(today(), QString()));
    EXPECT_EQ(d.env.msg().texts(), QStringList{CollectionArithmetic::TaxDaysWarning});
    EXPECT_EQ(d.entry->windowTag(), 1);
    d.entry->reca().setValue(QStringLiteral("Entrada"), 1500.0);
    d.entry->readingLeft();
    d.entry->amountsLeft();
    d.env.msg().clear();
    // Messages are cleared first so only the save's own refusal is counted.
    EXPECT_FALSE(d.entry->save());
    ASSERT_EQ(d.env.msg().shown().size(), 1u);
    EXPECT_EQ(d.env.msg().last(), CollectionArithmetic::TaxDaysWarning);
    EXPECT_TRUE(d.entry->entering());
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = :f"), {{QStringLiteral(":f"), today()}}), 0);
    EXPECT_EQ(scalar(d.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS WHERE Codigo = :m"), {{QStringLiteral(":m"), test::WorldMachine}})
                  .toDouble(),
              1000.0);
}

// Another workstation stores a later collection of the machine after the pick: the save is
// refused in the day step's words, said once, as the refusal it is.
TEST(NewCollectionEntry, ALaterCollectionStoredSinceThePickIsRefusedOnce)
{
    Desk d(worldB());
    ASSERT_TRUE(d.entry->pick(today(), QString()));
    d.entry->reca().setValue(QStringLiteral("Entrada"), 1500.0);
    d.entry->readingLeft();
    d.entry->amountsLeft();
    // Inserted straight into the shared table after the pick and the typed readings, as another
    // workstation would.
    execute(d.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES (:f, :l, :m, 80)"),
            {{QStringLiteral(":f"), today().addDays(2)}, {QStringLiteral(":l"), test::WorldClient}, {QStringLiteral(":m"), test::WorldMachine}});
    d.env.msg().clear();
    EXPECT_FALSE(d.entry->save());
    ASSERT_EQ(d.env.msg().texts(), QStringList{CollectionArithmetic::TaxDaysWarning});
    // Said once, and as an error rather than as the pick's warning.
    EXPECT_EQ(d.env.msg().shown().front().kind, MsgKind::Error);
    EXPECT_TRUE(d.entry->entering());
}

// ---- fetching the board's counters -------------------------------------------------------

struct FetchDesk : Desk {
    // The reading source is swapped for a recorder, so fetch never reaches a server: each call is
    // logged, throws UserError when failure is set and otherwise returns next, which is empty
    // unless a test sets it.
    explicit FetchDesk(const World &w = worldB()) : Desk(w)
    {
        entry->setReadingSource([this](const QString &m, const QDate &f, const QTime &h) -> std::optional<CoinReading> {
            asked.push_back({m, f, h});
            if (failure)
                throw UserError(*failure);
            return next;
        });
    }
    struct Asked {
        QString machine;
        QDate fecha;
        QTime hora;
    };
    std::vector<Asked> asked;
    std::optional<CoinReading> next;
    std::optional<QString> failure;
};

TEST(NewCollectionFetch, AReadingFillsTheCountersStoresTheCoinRowAndComputesTheGross)
{
    FetchDesk d;
    ASSERT_TRUE(d.entry->pick(today(), QStringLiteral("09:30")));
    d.next = boardReading(1500, 600);
    ASSERT_TRUE(d.entry->fetch());
    // One lookup per fetch, asked with the time typed at the pick.
    ASSERT_EQ(d.asked.size(), 1u);
    EXPECT_EQ(d.asked[0].hora, QTime(9, 30));
    EXPECT_EQ(d.reca("Entrada").toDouble(), 1500.0);
    // Gross from the fetched 1500 and 600, as in the typed case: 60.
    EXPECT_EQ(d.reca("EurBruto").toDouble(), 60.0);
    EXPECT_EQ(d.entry->focus(), EntryFocus::ImporteBruto);
    // The row is the entry's own until its save: nothing shared is written.
    Database &own = d.entry->ownRows();
    EXPECT_EQ(countOf(own, QStringLiteral("SELECT ContEnt050 FROM ContadoresGPRS")), 3);
    // Index 2 of boardReading is 3, in ContEnt050; ContEnt100 gets nothing, and Hopper200 reads as
    // 0.
    EXPECT_TRUE(scalar(own, QStringLiteral("SELECT ContEnt100 FROM ContadoresGPRS")).isNull());
    EXPECT_EQ(scalar(own, QStringLiteral("SELECT Hopper200 FROM ContadoresGPRS")).toDouble(), 0.0);
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 0);

    // A second fetch of the same entry replaces its own row.
    d.next = boardReading(1600, 650);
    // Changing index 2 shows which row the second fetch left: 33 rather than 3.
    d.next->ent[2] = 33;
    ASSERT_TRUE(d.entry->fetch());
    EXPECT_EQ(countOf(own, QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 1);
    EXPECT_EQ(countOf(own, QStringLiteral("SELECT ContEnt050 FROM ContadoresGPRS")), 33);

    // The save moves the entry's row to the shared table under the collection's client and time
    // and empties the own rows.
    ASSERT_TRUE(d.entry->save());
    EXPECT_EQ(d.env.msg().last(), CollectionSave::ReadingStoredEverywhere);
    EXPECT_EQ(scalar(d.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS")).toDouble(), 1600.0);
    // Stored with the collection, as the collection's.
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT ContEnt050 FROM ContadoresGPRS WHERE CodLocal = :l AND Hora = '09:30:00'"),
                      {{QStringLiteral(":l"), test::WorldClient}}),
              33);
    EXPECT_EQ(countOf(own, QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 0);
}

TEST(NewCollectionFetch, RefusalsLeaveTheEntryAsItWas)
{
    struct Row {
        const char *name;
        QVariantMap machine;
        // Defaults: the question answered Yes, nothing returned, nothing thrown, one lookup.
        MsgResult answer = MsgResult::Yes;
        std::optional<CoinReading> reading;
        std::optional<QString> failure;
        bool anotherClientsRow = false;
        QStringList shown;
        int asked = 1;
    };
    const QString failed = QStringLiteral("No se ha podido conectar con el servidor de telemetría");
    // Answering No or a machine with an empty IMEI stop before any lookup; the other rows ask
    // once.
    const Row rows[] = {
        {.name = "answered No", .answer = MsgResult::No, .shown = {NewCollectionEntry::AskFetch}, .asked = 0},
        {.name = "no board",
         .machine = {{"IMEI", ""}},
         .shown = {NewCollectionEntry::AskFetch, NewCollectionEntry::NoBoard},
         .asked = 0},
        {.name = "no reading at or before the moment", .shown = {NewCollectionEntry::AskFetch, NewCollectionEntry::NoReading}},
        {.name = "server down or refusing", .failure = failed, .shown = {NewCollectionEntry::AskFetch, failed}},
        {.name = "another client's collection holds the row",
         .reading = boardReading(1500, 600),
         .anotherClientsRow = true,
         .shown = {NewCollectionEntry::AskFetch, NewCollectionEntry::CountersOfAnotherClient}},
    };
    for (const auto &r : rows) {
        FetchDesk d(worldB(r.machine));
        // A row of another client for the machine today, seeded before the pick.
        if (r.anotherClientsRow)
            countersRow(d.db(), QStringLiteral("00002"), 42);
        ASSERT_TRUE(d.entry->pick(today(), QString())) << r.name;
        // The answer is set after the pick, so it is given only to the fetch's question.
        d.env.msg().answer(r.answer);
        d.next = r.reading;
        d.failure = r.failure;
        EXPECT_FALSE(d.entry->fetch()) << r.name;
        EXPECT_EQ(d.env.msg().texts(), r.shown) << r.name;
        EXPECT_EQ(int(d.asked.size()), r.asked) << r.name;
        EXPECT_EQ(d.reca("Entrada").toDouble(), 0.0) << r.name;
        // No reading is kept in the entry, whatever the refusal.
        EXPECT_FALSE(d.entry->reading().fetched()) << r.name;
        EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS WHERE CodLocal = :l"),
                          {{QStringLiteral(":l"), test::WorldClient}}),
                  0)
            << r.name;
        // The only shared row left is the other client's seeded one.
        EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), r.anotherClientsRow ? 1 : 0) << r.name;
    }
}

TEST(NewCollectionFetch, CancelRemovesOnlyTheRowThisEntryWrote)
{
    FetchDesk d;
    countersRow(d.db(), QStringLiteral("00002"), 42);   // the machine was collected elsewhere today
    // Moved to yesterday, so this fetch does not meet it as another client's row for today and
    // goes through.
    execute(d.db(), QStringLiteral("UPDATE ContadoresGPRS SET Fecha = :f"), {{QStringLiteral(":f"), today().addDays(-1)}});
    ASSERT_TRUE(d.entry->pick(today(), QString()));
    d.next = boardReading(1500, 600);
    ASSERT_TRUE(d.entry->fetch());
    EXPECT_EQ(countOf(d.entry->ownRows(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 1);
    d.entry->cancel();
    EXPECT_EQ(countOf(d.entry->ownRows(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 0);
    EXPECT_FALSE(d.entry->entering());
    // Cancel removes only the entry's own row; the older shared row keeps its 42.
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 1);
    EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT ContEnt010 FROM ContadoresGPRS")), 42);
}

// The world on a database file several workstations share.
struct SharedOffice {
    SharedOffice()
    {
        // All tables are declared into the schema the shared file is created with.
        declareAllTables(schema);
        // Kept in an optional so it is built only after the schema is filled; a SQLite file lets
        // separate desks' connections see each other's writes.
        shared.emplace(test::SharedDatabase::Kind::SqliteFile, schema);
        test::seedWorld(db(), worldB());
    }
    Database &db() { return shared->db(); }
    Schema schema;
    std::optional<test::SharedDatabase> shared;
};

// A workstation's entry on the shared database.
struct SharedDesk {
    explicit SharedDesk(SharedOffice &office)
    {
        // Each desk opens its own session on the shared file's configuration before building its
        // datasets on that session's database, which is why they are optional members.
        env.session().useMainDatabase(office.shared->config());
        env.session().openMain();
        clientes.emplace(env.db(), QStringLiteral("Clientes"));
        maquinas.emplace(env.db(), QStringLiteral("MAQUINAS"));
        clientes->open();
        EXPECT_TRUE(clientes->findKey({test::WorldClient}));
        maquinas->open();
        EXPECT_TRUE(maquinas->findKey({test::WorldMachine}));
        entry = std::make_unique<NewCollectionEntry>(env.session(), *clientes, *maquinas);
        // Returns a copy of next at the time of each fetch, so setting next after construction is
        // enough.
        entry->setReadingSource([this](const QString &, const QDate &, const QTime &) { return std::optional(next); });
    }
    // Afterwards the collections check lists nothing and the balances need no correction.
    void expectSound()
    {
        CollectionUtilities checks(env.session());
        EXPECT_EQ(checks.checkCollections().rows, QList<QStringList>{});
        EXPECT_EQ(checks.recomputeBalances().rows, QList<QStringList>{});
    }
    test::TestEnv env;
    std::optional<Dataset> clientes, maquinas;
    std::unique_ptr<NewCollectionEntry> entry;
    CoinReading next;
};

// A collection picked and typed before another workstation writes to the shared file is saved,
// not refused as busy: nothing the entry read is held open.
TEST(NewCollectionEntry, SavedAfterAnotherWorkstationWroteToTheSharedFile)
{
    SharedOffice office;
    SharedDesk mine(office);
    ASSERT_TRUE(mine.entry->pick(today(), QStringLiteral("09:30")));
    mine.entry->reca().setValue(QStringLiteral("Entrada"), 1500.0);
    mine.entry->reca().setValue(QStringLiteral("Salida"), 600.0);
    mine.entry->readingLeft();
    mine.entry->amountsLeft();
    // Written through the office's connection, outside this desk's session, between the typing and
    // the save.
    execute(office.db(), QStringLiteral("INSERT INTO Log (Fecha, Hora, Usuario, Concepto) VALUES ('2026-12-13', '09:00:00', 'OTRO', 'X')"));
    EXPECT_TRUE(mine.entry->save()) << mine.env.msg().last().toStdString();
    EXPECT_EQ(countOf(office.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = '2026-12-13'")), 1);
    mine.expectSound();
}

// Both workstations pick the machine for today at this client; the other fetches the board's
// counters and saves its collection. This one's fetch afterwards takes no reading and leaves
// that collection's counters row as it is, said once; its "Grabar" is refused as before.
TEST(NewCollectionFetch, ACollectionStoredMeanwhileUnderTheKeyKeepsItsCounters)
{
    SharedOffice office;
    // Two desks, each with its own session on the same file.
    SharedDesk mine(office), other(office);
    ASSERT_TRUE(mine.entry->pick(today(), QStringLiteral("09:30")));
    ASSERT_TRUE(other.entry->pick(today(), QStringLiteral("11:00")));
    other.next = boardReading(1500, 600);
    ASSERT_TRUE(other.entry->fetch());
    // The other's save stores its collection with its counters, ContEnt010 from boardReading's
    // index 0, which is 1.
    ASSERT_TRUE(other.entry->save()) << other.env.msg().last().toStdString();

    mine.next = boardReading(1600, 650);
    // 42 marks this desk's reading: if it reached the shared table, ContEnt010 would read 42
    // instead of 1.
    mine.next.ent[0] = 42;
    mine.env.msg().clear();
    EXPECT_FALSE(mine.entry->fetch());
    EXPECT_EQ(mine.env.msg().texts(), (QStringList{NewCollectionEntry::AskFetch, NewCollectionEntry::CountersOfAStoredCollection}));
    EXPECT_FALSE(mine.entry->reading().fetched());
    EXPECT_EQ(mine.entry->reca().value(QStringLiteral("Entrada")).toDouble(), 0.0);
    EXPECT_EQ(countOf(office.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 1);
    EXPECT_EQ(countOf(office.db(), QStringLiteral("SELECT ContEnt010 FROM ContadoresGPRS")), 1);

    // The save still meets the other's collection under the same key.
    EXPECT_FALSE(mine.entry->save());
    EXPECT_EQ(mine.env.msg().last(), QStringLiteral("Clave duplicada en Recauda"));
    mine.entry->cancel();
    EXPECT_EQ(countOf(office.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 1);
    mine.expectSound();
}

// "Grabar" stores the entry's own counters and count with its collection, deciding holding the
// machine what stands for the machine and day since the fetch and the count: another client's
// collection's row refuses the save (nothing stored, the entry kept, to be cancelled); a row of
// this client that no collection owns (a hopper check of the machine window that day) is
// replaced by the collection's.
TEST(NewCollectionSave, StoresTheEntrysOwnCountersAndCountAsTheyStandAtTheSave)
{
    // Each case runs a fetch and a count in the entry's own rows, then another workstation's SQL,
    // then a save.
    const struct {
        const char *name;
        const char *meanwhile;   // another workstation's, between the count and "Grabar"
        QString told;            // the save's refusal; empty: stored
    } cases[] = {
        {"nothing", "", {}},
        {"this client's rows without a collection",
         "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt010) VALUES ('2026-12-13', 'M001', '00001', 42);"
         "INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', '2026-12-13', '00001', 9)",
         {}},
        {"another client's counters",
         "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt010) VALUES ('2026-12-13', 'M001', '00002', 42)",
         CollectionSave::CountersOfAnotherClient},
        {"another client's count",
         "INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', '2026-12-13', '00002', 9)",
         CollectionSave::CashCountOfAnotherClient},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FetchDesk d;
        ASSERT_TRUE(d.entry->pick(today(), QStringLiteral("09:30")));
        d.next = boardReading(1500, 600);
        ASSERT_TRUE(d.entry->fetch());
        // The count is stored into the entry's own rows, passed as the last argument, not into the
        // shared database.
        CashCount count(d.env.session(), CashCount::Mode::NewCollection, d.entry->reca().currentRecord(), true, &d.entry->ownRows());
        ASSERT_TRUE(count.store({{QStringLiteral("Hopper"), 5.0}}));
        // Statements split at semicolons; an empty string runs nothing.
        for (const QString &sql : QString::fromUtf8(c.meanwhile).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            execute(d.db(), sql);
        d.env.msg().clear();
        // An empty told means the save succeeds and reports the reading stored everywhere;
        // otherwise it is refused with told and the entry stays open.
        EXPECT_EQ(d.entry->save(), c.told.isEmpty());
        EXPECT_EQ(d.env.msg().last(), c.told.isEmpty() ? CollectionSave::ReadingStoredEverywhere : c.told);
        EXPECT_EQ(d.entry->entering(), !c.told.isEmpty());
        const int collections = countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = '2026-12-13'"));
        EXPECT_EQ(collections, c.told.isEmpty() ? 1 : 0);
        if (c.told.isEmpty()) {
            // The collection's own rows replaced this client's: ContEnt010 1 from boardReading
            // instead of 42, Hopper 5 instead of 9.
            EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT ContEnt010 FROM ContadoresGPRS WHERE Fecha = '2026-12-13'")), 1);
            EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT Hopper FROM Arqueos WHERE Fecha = '2026-12-13'")), 5);
        } else {
            // What stood there stays, and the entry keeps its own.
            EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS WHERE CodLocal = '00001'")), 0);
            EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Arqueos WHERE CodLocal = '00001'")), 0);
            // The entry still holds one counters row and one count, ready for cancel.
            EXPECT_EQ(countOf(d.entry->ownRows(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), 1);
            EXPECT_EQ(countOf(d.entry->ownRows(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")), 1);
        }
        // Joined so a broken invariant prints as text in the failure.
        EXPECT_EQ(test::brokenInvariants(d.db()).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// The collection before this one (5 Dec, the machine's latest, whose hopper check the machine
// held) is deleted by another workstation after the pick and the fetch, the gross typed over:
// the machine goes back to 1 Dec's readings and check. "Grabar" works every figure out again
// and shows each that changed, the payout too ((1500 - 1000) / (4000 - 3000) where the pick
// showed (1500 - 1200) / (4000 - 3500)); the next "Grabar" stores it, with the board counters
// naming the machine's last check as it stands at the save.
TEST(NewCollectionSave, FiguresAndTheLastCheckAreThoseAtTheSaveWhateverTheGrossCameFrom)
{
    // Readings at 3500 in and 1200 out with step 1; the history gives two earlier collections, the
    // later one matching these readings.
    const QVariantMap machine{{"Tipo", "B"}, {"Entrada1", 3500.0}, {"Salida1", 1200.0}, {"Paso", 1.0}, {"LibN3", 1.0},
                              {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}, {"HopperAut", 120.0},
                              {"FechaRevisado", QDate(2026, 12, 5)}, {"HoraUltChequeo", QTime(9, 0)}, {"IMEI", "351234"}};
    FetchDesk d(World{.machine = machine,
                      .history = {{.fecha = QDate(2026, 12, 1), .eurBruto = 300.0,
                                   .more = {{"Entrada", 3000.0}, {"Salida", 1000.0}, {"Fijo", 100.0}}},
                                  {.fecha = QDate(2026, 12, 5), .eurBruto = 300.0,
                                   .more = {{"Entrada", 3500.0}, {"Salida", 1200.0}, {"Fijo", 120.0}}}}});
    ASSERT_TRUE(d.entry->pick(today(), QStringLiteral("09:30")));
    d.next = boardReading(4000, 1500);
    ASSERT_TRUE(d.entry->fetch());
    // 60 is 300 / 500 as a percentage.
    EXPECT_EQ(d.reca("Premios").toDouble(), 60.0);
    // The gross is typed over the fetched one, 480, which the save keeps.
    d.entry->reca().setValue(QStringLiteral("EurBruto"), 480.0);
    d.entry->amountsLeft();
    // Another workstation's deletion of 5 Dec: the machine takes 1 Dec's readings and check.
    execute(d.db(), QStringLiteral("DELETE FROM Recauda WHERE Fecha = '2026-12-05'"));
    // The machine is set back as the deletion would leave it: the earlier readings, hopper and
    // check date.
    execute(d.db(), QStringLiteral("UPDATE MAQUINAS SET Entrada1 = 3000, Salida1 = 1000, HopperAut = 100, FechaRevisado = '2026-12-01'"));

    d.env.msg().clear();
    // The first save works the figures out again; the payout is now 500 / 1000, 50, so the save is
    // refused and lists the change.
    EXPECT_FALSE(d.entry->save());
    EXPECT_TRUE(d.env.msg().last().contains(QStringLiteral("\nPremios: se mostraba 60, ahora 50\n"))) << d.env.msg().last().toStdString();
    // The second save finds nothing changed since the first and stores.
    ASSERT_TRUE(d.entry->save()) << d.env.msg().last().toStdString();
    EXPECT_EQ(scalar(d.db(), QStringLiteral("SELECT Premios FROM Recauda WHERE Fecha = :f"), {{QStringLiteral(":f"), today()}}).toDouble(), 50.0);
    EXPECT_EQ(scalar(d.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Fecha = :f"), {{QStringLiteral(":f"), today()}}).toDouble(), 480.0);
    // The counters row takes the machine's check date as the UPDATE left it, not the one read at
    // the pick.
    EXPECT_EQ(scalar(d.db(), QStringLiteral("SELECT FUltArqHopper FROM ContadoresGPRS WHERE Fecha = :f"), {{QStringLiteral(":f"), today()}})
                  .toDate(),
              QDate(2026, 12, 1));
    EXPECT_EQ(test::brokenInvariants(d.db()), QStringList());
}

// "Cancelar" drops what this entry fetched and counted, which never left it. The rows of the
// machine and day that another entry stored stay: another client's, another workstation's for
// this client (both collecting the machine that day), also beside this entry's own.
TEST(NewCollectionEntry, CancelRemovesOnlyWhatThisEntryStored)
{
    const struct {
        const char *name;
        bool own;                // the entry fetches the counters and stores its count
        const char *meanwhile;   // another workstation's, before "Cancelar"
        int left;                // rows of each table afterwards
    } cases[] = {
        {"its own rows", true, "", 0},
        {"another entry's for this client", false,
         "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt010) VALUES ('2026-12-13', 'M001', '00001', 42);"
         "INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', '2026-12-13', '00001', 5)",
         1},
        {"another client's", false,
         "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt010) VALUES ('2026-12-13', 'M001', '00002', 42);"
         "INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', '2026-12-13', '00002', 5)",
         1},
        {"its own, beside another entry's for this client", true,
         "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt010) VALUES ('2026-12-13', 'M001', '00001', 42);"
         "INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', '2026-12-13', '00001', 5)",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FetchDesk d;
        ASSERT_TRUE(d.entry->pick(today(), QStringLiteral("09:30")));
        if (c.own) {
            d.next = boardReading(1500, 600);
            ASSERT_TRUE(d.entry->fetch());
            CashCount count(d.env.session(), CashCount::Mode::NewCollection, d.entry->reca().currentRecord(), true,
                            &d.entry->ownRows());
            ASSERT_TRUE(count.store({{QStringLiteral("Hopper"), 5.0}}));
            // The count stays in the entry's own rows until a save, so the shared table has none.
            EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")), 0);
        }
        for (const QString &sql : QString::fromUtf8(c.meanwhile).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            execute(d.db(), sql);
        d.entry->cancel();
        EXPECT_FALSE(d.entry->entering());
        // Another entry's rows stay after cancel: 0 only when the entry's own were the only ones.
        EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")), c.left);
        EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")), c.left);
        // No row with a ContEnt010 other than 42 means nothing of this entry's own reading reached
        // the shared table.
        EXPECT_EQ(countOf(d.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS WHERE ContEnt010 <> 42")), 0);
        EXPECT_EQ(countOf(d.entry->ownRows(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")), 0);
    }
}

} // namespace
