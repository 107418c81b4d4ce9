#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>

#include "app/all_tables.h"
#include "collections/cash_count.h"
#include "collections/collection_arithmetic.h"
#include "collections/collection_utilities.h"
#include "collections/new_collection.h"
#include "machines/hopper_ledger.h"
#include "machines/machine_installation.h"
#include "machines/machine_ledgers.h"
#include "machines/machine_mass_update.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "support/qt_print.h"
#include "support/case_name.h"
#include "support/invariants.h"
#include "support/saves/after_save_drivers.h"
#include "support/shared_database.h"
#include "support/stored_rows.h"
#include "support/test_env.h"
#include "support/workstation.h"

using namespace ravelmon;

// One machine in the hands of two workstations on one server: new collections of two days, a
// new collection and a load voucher, a device's posting and a save in the machine window. Each
// pair stores both or refuses one with its message, and afterwards the machine keeps the
// counters of its latest collection, each collection's days count from the one before it, and
// the machine's hopper is its start plus its hopper ledger.
inline namespace machine_workstations_test {

const QString Machine = QStringLiteral("M001");
const QString Client = QStringLiteral("00001");

// The client, the machine (type B, steps of 1, hopper 100, counters 1000/500) and its
// collection of 1 December (1000/500), on a database of the test server.
struct ServerOffice {
    Schema schema;
    std::optional<test::SharedDatabase> shared;
    QTemporaryDir home;

    bool open()
    {
        if (!test::SharedDatabase::serverAvailable())
            return false;
        declareAllTables(schema);
        shared.emplace(test::SharedDatabase::Kind::Server, schema);
        test::seedWorld(db());
        test::seedFirstHopperLoad(db());
        execute(db(), QStringLiteral("UPDATE MAQUINAS SET Paso = 1, LibN3 = 1, Margen = 50, FechaInsta = '2026-01-01' WHERE Codigo = 'M001'"));
        return true;
    }
    Database &db() { return shared->db(); }

    std::unique_ptr<test::Workstation> start(const QStringList &args)
    {
        return std::make_unique<test::Workstation>(shared->config(), args, home.path());
    }

    // What is wrong with the machine: its counters apart from its latest collection's, a
    // collection whose days do not count from the one before it, its hopper apart from its
    // start plus its ledger.
    QStringList faults()
    {
        QStringList out;
        SqlQuery q(db(), QStringLiteral("SELECT Fecha, Entrada, Salida, Dias, DiasMedias FROM Recauda WHERE Maquina = :m ORDER BY Fecha"));
        q.bind(QStringLiteral(":m"), Machine).exec();
        QDate before;
        QVariant entrada, salida;
        while (q.next()) {
            const QDate fecha = q.value(0).toDate();
            if (before.isValid()) {
                const double days = double(before.daysTo(fecha));
                if (q.value(3).toDouble() != days || q.value(4).toDouble() != days)
                    out << QStringLiteral("%1: Dias %2, DiasMedias %3, debe contar %4 desde %5")
                               .arg(fecha.toString(Qt::ISODate), q.value(3).toString(), q.value(4).toString())
                               .arg(days)
                               .arg(before.toString(Qt::ISODate));
            }
            before = fecha;
            entrada = q.value(1);
            salida = q.value(2);
        }
        SqlQuery m(db(), QStringLiteral("SELECT Entrada1, Salida1, Hopper FROM MAQUINAS WHERE Codigo = :m"));
        m.bind(QStringLiteral(":m"), Machine).exec();
        m.next();
        if (m.value(0).toDouble() != entrada.toDouble() || m.value(1).toDouble() != salida.toDouble())
            out << QStringLiteral("contadores de la máquina %1/%2, los de su última recaudación %3/%4")
                       .arg(m.value(0).toString(), m.value(1).toString(), entrada.toString(), salida.toString());
        const Money ledger = machines::HopperLedger(db()).balance(Machine);
        if (Money::fromDb(m.value(2)) != ledger)
            out << QStringLiteral("MAQUINAS.Hopper %1, el saldo de su control de hopper es %2").arg(Money::fromDb(m.value(2)).toString(), ledger.toString());
        return out;
    }

    int rows(const QString &table) { return scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

    // What "Comprobar recaudaciones con máquinas" lists, run at a workstation of the office.
    QList<QStringList> checked()
    {
        test::addSaver(db());
        test::TestEnv env;
        env.session().useMainDatabase(shared->config());
        env.session().openMain();
        test::logInSaver(env.session());
        return collections::CollectionUtilities(env.session()).checkCollections().rows;
    }

    // What is stored of the machine and what moves with it, table by table.
    QStringList machineRows()
    {
        static const QStringList tables{"MAQUINAS", "Recauda", "Hopper", "CargasMaq", "GastosMaq", "Arqueos", "Instala", "ValesCarga"};
        QStringList out;
        for (const QString &t : test::everyRowOf(db(), schema))
            if (tables.contains(t.section(QLatin1Char(':'), 0, 0)))
                out << t;
        return out;
    }

    // Waits until `n` connections wait for what another holds, or `w` has ended.
    bool waitFor(int n, test::Workstation &w)
    {
        while (shared->waiting() < n)
            if (w.ended(10))
                return false;
        return true;
    }
};

// A new collection entered on a workstation: picked and typed, not saved yet.
std::unique_ptr<test::Workstation> entered(ServerOffice &o, const char *fecha, int entrada, int salida, const QString &bruto = {})
{
    auto w = o.start({QStringLiteral("save-collection"), Client, Machine, QLatin1String(fecha), QString::number(entrada),
                      QString::number(salida), bruto});
    EXPECT_TRUE(w->waitReady()) << w->errors().toStdString();
    EXPECT_EQ(w->nextLine(), QStringLiteral("elegida")) << w->errors().toStdString();
    return w;
}

// The lines a worker prints up to its last: the messages shown, then how the save ended.
QStringList answered(test::Workstation &w, const QStringList &last)
{
    QStringList lines;
    for (;;) {
        const QString line = w.nextLine();
        lines << (line.isEmpty() ? QStringLiteral("(sin respuesta) ") + w.errors() : line);
        if (line.isEmpty() || last.contains(line))
            return lines;
    }
}

QStringList savedCollection(test::Workstation &w)
{
    w.send("go");
    return answered(w, {QStringLiteral("guardada"), QStringLiteral("no guardada")});
}

QString message(const QString &text) { return QStringLiteral("mensaje: ") + text; }

// A save refused because the machine changed since the pick: what it said, from the message's
// head to "no guardada", with the figures it names in between.
QStringList toldOtherFigures(test::Workstation &w)
{
    const QStringList lines = savedCollection(w);
    EXPECT_EQ(lines.value(0), message(collections::NewCollectionEntry::FiguresChanged));
    EXPECT_EQ(lines.value(lines.size() - 2), collections::NewCollectionEntry::FiguresChangedEnd);
    EXPECT_EQ(lines.last(), QStringLiteral("no guardada"));
    return lines.mid(1, lines.size() - 3);
}

// The machine installed at client 00002 by a worker (`more`: the rest of its arguments) while
// `held` holds what it needs: once it waits, `held` is committed; what it said at the end.
QString installedOnceFree(ServerOffice &o, const QStringList &more, std::optional<Transaction> &held)
{
    auto installation = o.start(QStringList{QStringLiteral("install"), Machine, QStringLiteral("00002"), QStringLiteral("2026-12-13")} + more);
    if (!installation->waitReady())
        return installation->errors();
    installation->send("go");
    if (!o.waitFor(1, *installation))
        return QStringLiteral("no esperó a la máquina: ") + installation->errors();
    held->commit();
    held.reset();
    return installation->nextLine();
}

struct MachineInTwoHands : ::testing::Test {
    void SetUp() override
    {
        if (!o.open())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    }
    ServerOffice o;
};

// The pairs of a device's posting and a save in the machine window.
struct WindowSave {
    const char *name;
    const char *command;   // the worker's
    const char *table;
    int rowsAfter;         // the table's rows once both are stored
};

void PrintTo(const WindowSave &w, std::ostream *os) { *os << w.name; }

struct PostingAndWindow : MachineInTwoHands, ::testing::WithParamInterface<WindowSave> {};

} // namespace machine_workstations_test

// Two workstations pick the machine for two days after its collection of 1 December; one saves,
// then the other. The later day saved first: the earlier one finds it under the machine's lock
// and is refused as one workstation alone is, in the day step's words, said once; the machine
// keeps the later readings. The earlier day saved first: the later one counts its days, gross
// and difference from it, as one workstation alone would have, and says so before it stores
// them: its first "Grabar" shows the figures now, the second stores them.
TEST_F(MachineInTwoHands, NewCollectionsOfTwoDaysSavedOneAfterTheOther)
{
    auto later = entered(o, "2026-12-05", 3000, 900);
    auto earlier = entered(o, "2026-12-04", 2000, 700);
    EXPECT_EQ(savedCollection(*later), QStringList{QStringLiteral("guardada")});
    const QString question = collections::CollectionArithmetic::TaxDaysWarning;
    EXPECT_EQ(savedCollection(*earlier), (QStringList{message(question), QStringLiteral("no guardada")}));
    EXPECT_EQ(o.rows(QStringLiteral("Recauda")), 2);
    EXPECT_EQ(o.faults(), QStringList());
}

TEST_F(MachineInTwoHands, AnEarlierDaySavedFirstIsTheLaterOnesPreviousCollection)
{
    auto later = entered(o, "2026-12-05", 3000, 900);
    auto earlier = entered(o, "2026-12-04", 2000, 700);
    EXPECT_EQ(savedCollection(*earlier), QStringList{QStringLiteral("guardada")});
    EXPECT_EQ(o.rows(QStringLiteral("Recauda")), 2);
    EXPECT_EQ(toldOtherFigures(*later), (QStringList{QStringLiteral("EurBruto: se mostraba 1.600,00, ahora 800,00"),
                                                     QStringLiteral("DiasMedias: se mostraba 4, ahora 1"),
                                                     QStringLiteral("MediaDia: se mostraba 400,00, ahora 800,00"),
                                                     QStringLiteral("EurEmpresa: se mostraba 800,00, ahora 400,00"),
                                                     QStringLiteral("EurLocal: se mostraba 800,00, ahora 400,00")}));
    EXPECT_EQ(savedCollection(*later), QStringList{QStringLiteral("guardada")});
    EXPECT_EQ(o.rows(QStringLiteral("Recauda")), 3);
    EXPECT_EQ(o.faults(), QStringList());
    // The gross counts the entries since 4 December once: 1000 in, 200 out.
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Fecha = '2026-12-05'"))).toString(), QStringLiteral("800,00"));
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT Diferencia FROM Recauda WHERE Fecha = '2026-12-05'"))).toString(), QStringLiteral("0,00"));
}

// Two workstations pick the machine after its collection of 18 December (3000/600): one for 22
// December (5000/1000), the other for 21 December (4000/800); then both save, in either order.
// Whichever goes first, the machine keeps the readings of its latest collection, each day counts
// from the one before it, and the check of collections against machines finds nothing.
struct TwoDaysOrder {
    const char *name;
    bool laterFirst;
};

void PrintTo(const TwoDaysOrder &o, std::ostream *os) { *os << o.name; }

struct TwoDaysSavedAtOnce : MachineInTwoHands, ::testing::WithParamInterface<TwoDaysOrder> {};

TEST_P(TwoDaysSavedAtOnce, KeepTheLatestReadingsAndTheCheckFindsNothing)
{
    EXPECT_EQ(savedCollection(*entered(o, "2026-12-18", 3000, 600)), QStringList{QStringLiteral("guardada")});
    auto a = entered(o, "2026-12-22", 5000, 1000);
    auto b = entered(o, "2026-12-21", 4000, 800);
    const QString question = collections::CollectionArithmetic::TaxDaysWarning;
    if (GetParam().laterFirst) {
        EXPECT_EQ(savedCollection(*a), QStringList{QStringLiteral("guardada")});
        EXPECT_EQ(savedCollection(*b), (QStringList{message(question), QStringLiteral("no guardada")}));
    } else {
        EXPECT_EQ(savedCollection(*b), QStringList{QStringLiteral("guardada")});
        toldOtherFigures(*a);
        EXPECT_EQ(savedCollection(*a), QStringList{QStringLiteral("guardada")});
    }
    EXPECT_EQ(o.faults(), QStringList());
    EXPECT_EQ(o.checked(), QList<QStringList>());
    EXPECT_EQ(scalar(o.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS WHERE Codigo = 'M001'")).toDouble(), 5000.0);
    EXPECT_EQ(scalar(o.db(), QStringLiteral("SELECT Salida1 FROM MAQUINAS WHERE Codigo = 'M001'")).toDouble(), 1000.0);
    EXPECT_EQ(scalar(o.db(), QStringLiteral("SELECT Dias FROM Recauda WHERE Fecha = '2026-12-22'")).toInt(), GetParam().laterFirst ? 4 : 1);
}

INSTANTIATE_TEST_SUITE_P(MachineInTwoHands, TwoDaysSavedAtOnce,
                         ::testing::Values(TwoDaysOrder{"LaterDayFirst", true}, TwoDaysOrder{"EarlierDayFirst", false}),
                         [](const ::testing::TestParamInfo<TwoDaysOrder> &i) { return std::string(i.param.name); });

// A correction of the machine's latest collection (1 December, its entries 1000 → 1100) is saved
// while another workstation has picked the machine for 5 December: the new collection counts its
// gross from the corrected readings, as one picked after the correction would (1900 in, 400 out),
// once it has shown them.
TEST_F(MachineInTwoHands, ANewCollectionCountsFromTheLatestAsCorrectedMeanwhile)
{
    test::addSaver(o.db());
    auto collection = entered(o, "2026-12-05", 3000, 900);
    auto correction = o.start({QStringLiteral("correct-collection"), Client, Machine, QStringLiteral("2026-12-01"), QStringLiteral("1100"),
                               QStringLiteral("500")});
    ASSERT_TRUE(correction->waitReady()) << correction->errors().toStdString();
    ASSERT_EQ(correction->nextLine(), QStringLiteral("editando")) << correction->errors().toStdString();
    correction->send("go");
    EXPECT_EQ(answered(*correction, {QStringLiteral("guardada"), QStringLiteral("no guardada")}).last(), QStringLiteral("guardada"));
    EXPECT_TRUE(toldOtherFigures(*collection).contains(QStringLiteral("EurBruto: se mostraba 1.600,00, ahora 1.500,00")));
    EXPECT_EQ(savedCollection(*collection).last(), QStringLiteral("guardada"));
    EXPECT_EQ(o.faults(), QStringList());
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Fecha = '2026-12-05'"))).toString(), QStringLiteral("1.500,00"));
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT Diferencia FROM Recauda WHERE Fecha = '2026-12-05'"))).toString(), QStringLiteral("0,00"));
}

// Two workstations pick the machine for 13 December. The other fetches the board's counters,
// counts the cash and saves; this one then presses "Cancelar", with or without its own "Grabar"
// refused first as a repeated key: the other's collection keeps its counters and its count.
struct CancelBeside {
    const char *name;
    bool savedFirst;
};

void PrintTo(const CancelBeside &c, std::ostream *os) { *os << c.name; }

struct CancelBesideAnotherCollection : MachineInTwoHands, ::testing::WithParamInterface<CancelBeside> {};

TEST_P(CancelBesideAnotherCollection, LeavesTheOthersCountersAndCount)
{
    execute(o.db(), QStringLiteral("UPDATE MAQUINAS SET IMEI = '351234' WHERE Codigo = 'M001'"));
    auto mine = entered(o, "2026-12-13", 3000, 900);
    {
        test::TestEnv env;
        env.session().useMainDatabase(o.shared->config());
        env.session().openMain();
        Dataset clientes(env.db(), QStringLiteral("Clientes")), maquinas(env.db(), QStringLiteral("MAQUINAS"));
        clientes.open();
        ASSERT_TRUE(clientes.findKey({Client}));
        maquinas.open();
        ASSERT_TRUE(maquinas.findKey({Machine}));
        collections::NewCollectionEntry other(env.session(), clientes, maquinas);
        other.setReadingSource([](const QString &, const QDate &, const QTime &) {
            collections::CoinReading r;
            r.entrada = 3000;
            r.salida = 900;
            r.ent[0] = 7;
            return std::optional(r);
        });
        ASSERT_TRUE(other.pick(QDate(2026, 12, 13), QStringLiteral("11:00")));
        ASSERT_TRUE(other.fetch()) << env.msg().last().toStdString();
        collections::CashCount count(env.session(), collections::CashCount::Mode::NewCollection, other.reca().currentRecord(), true,
                                     &other.ownRows());
        ASSERT_TRUE(count.store({{QStringLiteral("10cts"), 5.0}}));
        ASSERT_TRUE(other.save()) << env.msg().last().toStdString();
    }
    if (GetParam().savedFirst) {
        EXPECT_EQ(savedCollection(*mine), (QStringList{message(QStringLiteral("Clave duplicada en Recauda")), QStringLiteral("no guardada")}));
    }
    mine->send("cancelar");
    EXPECT_EQ(mine->nextLine(), QStringLiteral("cancelada")) << mine->errors().toStdString();
    EXPECT_EQ(o.rows(QStringLiteral("Recauda WHERE Fecha = '2026-12-13'")), 1);
    EXPECT_EQ(o.rows(QStringLiteral("ContadoresGPRS WHERE Fecha = '2026-12-13' AND ContEnt010 = 7")), 1);
    EXPECT_EQ(o.rows(QStringLiteral("Arqueos WHERE Fecha = '2026-12-13' AND `10cts` = 5")), 1);
    EXPECT_EQ(o.faults(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(MachineInTwoHands, CancelBesideAnotherCollection,
                         ::testing::Values(CancelBeside{"Cancelled", false}, CancelBeside{"RefusedThenCancelled", true}),
                         [](const ::testing::TestParamInfo<CancelBeside> &i) { return std::string(i.param.name); });

// The new-collection window was opened, its machine list read (1000/500), before another
// workstation stored the machine's collection of 5 December (3000/900). A pick afterwards counts
// from the machine as stored: it shows those readings, and the figures it shows are stored as
// they are, without a word.
TEST_F(MachineInTwoHands, APickCountsFromACollectionStoredSinceTheWindowOpened)
{
    auto mine = o.start({QStringLiteral("enter-collection"), Client, Machine, QStringLiteral("2026-12-13"), QStringLiteral("3200"),
                         QStringLiteral("940")});
    ASSERT_TRUE(mine->waitReady()) << mine->errors().toStdString();
    EXPECT_EQ(savedCollection(*entered(o, "2026-12-05", 3000, 900)), QStringList{QStringLiteral("guardada")});
    mine->send("elegir");
    EXPECT_EQ(mine->nextLine(), QStringLiteral("elegida")) << mine->errors().toStdString();
    EXPECT_EQ(mine->nextLine(), QStringLiteral("mostrado 3000/900 160,00 80,00 80,00"));
    EXPECT_EQ(savedCollection(*mine), QStringList{QStringLiteral("guardada")});
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT EurEmpresa FROM Recauda WHERE Fecha = '2026-12-13'"))).toString(),
              QStringLiteral("80,00"));
    EXPECT_EQ(o.faults(), QStringList());
}

// A load voucher saved in the machine window holds the machine while a new collection that moves
// the hopper (1,00 over the counters) is saved: the collection waits, then reads the hopper with
// the voucher in it.
TEST_F(MachineInTwoHands, ANewCollectionWaitsForALoadVoucherAndKeepsItInTheHopper)
{
    auto collection = entered(o, "2026-12-05", 1100, 550, QStringLiteral("51"));
    auto voucher = o.start({QStringLiteral("save-voucher"), Machine, QStringLiteral("1"), QStringLiteral("hold")});
    ASSERT_TRUE(voucher->waitReady()) << voucher->errors().toStdString();
    voucher->send("go");
    ASSERT_EQ(voucher->nextLine(), QStringLiteral("escrita")) << voucher->errors().toStdString();
    collection->send("go");
    ASSERT_TRUE(o.waitFor(1, *collection)) << "the collection did not wait for the voucher";
    voucher->send("go");
    EXPECT_EQ(voucher->nextLine(), QStringLiteral("guardada"));
    EXPECT_EQ(answered(*collection, {QStringLiteral("guardada"), QStringLiteral("no guardada")}), QStringList{QStringLiteral("guardada")});
    EXPECT_EQ(o.faults(), QStringList());
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'"))).toString(), QStringLiteral("100,00"));
}

// A device's posting (a collection that moves the machine's hopper, a loan, a load voucher)
// waits for a client ledger another workstation holds; meanwhile a voucher or an expense of the
// machine is saved in the machine window. The window's save waits for the posting, and once
// the ledger is free both are stored.
TEST_P(PostingAndWindow, WaitForEachOtherAndBothAreStored)
{
    const WindowSave &w = GetParam();
    std::unique_ptr<Database> other = o.shared->connect();
    std::optional<Transaction> ledger(std::in_place, *other);
    other->lockUntilEnd(lockName(parties::ledgerInfo(parties::LedgerKind::PrestamosRec).table, Client));

    // The machine window open on the machine.
    auto window = o.start({QLatin1String(w.command), Machine, QStringLiteral("1")});
    ASSERT_TRUE(window->waitReady()) << window->errors().toStdString();
    auto posting = o.start({QStringLiteral("post-batch"), QStringLiteral("003"), Machine, Client, QStringLiteral("2026-12-05")});
    ASSERT_TRUE(posting->waitReady()) << posting->errors().toStdString();
    ASSERT_TRUE(o.waitFor(1, *posting)) << posting->errors().toStdString();
    window->send("go");
    EXPECT_TRUE(o.waitFor(2, *window)) << "the window's save did not wait for the posting";
    ledger.reset();

    EXPECT_EQ(posting->nextLine(), QStringLiteral("grabadas 1")) << posting->errors().toStdString();
    EXPECT_EQ(window->nextLine(), QStringLiteral("guardada")) << window->errors().toStdString();
    EXPECT_EQ(o.rows(QStringLiteral("Recauda")), 2);
    EXPECT_EQ(o.rows(QLatin1String(w.table)), w.rowsAfter);
    EXPECT_EQ(o.faults(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(MachineInTwoHands, PostingAndWindow,
                         ::testing::Values(WindowSave{"LoadVoucher", "save-voucher", "CargasMaq", 2},
                                           WindowSave{"Expense", "save-expense", "GastosMaq", 1}),
                         [](const ::testing::TestParamInfo<WindowSave> &i) { return std::string(i.param.name); });

// An installation at another client, its pending tax moved to the origin client, is asked while
// another workstation holds the machine and stores a collection's readings (1200/600) and a
// pending tax of 25 (it was 10): the installation waits, then moves the 25 stored, the machine
// keeps none, and its history row holds the readings stored.
TEST_F(MachineInTwoHands, AnInstallationMovesThePendingTaxStoredOnceItHoldsTheMachine)
{
    test::addSaver(o.db());
    execute(o.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00002', 'BAR DOS')"));
    execute(o.db(), QStringLiteral("UPDATE MAQUINAS SET TasaPdte = 10 WHERE Codigo = 'M001'"));
    std::unique_ptr<Database> other = o.shared->connect();
    std::optional<Transaction> collecting(std::in_place, *other);
    other->lockAllUntilEnd(machines::machineLocks(Machine));
    execute(*other, QStringLiteral("UPDATE MAQUINAS SET TasaPdte = 25, Entrada1 = 1200, Salida1 = 600 WHERE Codigo = 'M001'"));

    EXPECT_EQ(installedOnceFree(o, {}, collecting), QStringLiteral("guardada"));

    const QString vouchers = parties::ledgerInfo(parties::LedgerKind::ValesCarga).table;
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT SUM(Debe) - SUM(Haber) FROM %1 WHERE Cliente = '00001' AND Concepto LIKE 'TASAS%'")
                                               .arg(vouchers)))
                  .toString(),
              QStringLiteral("25,00"));
    EXPECT_EQ(Money::fromDb(scalar(o.db(), QStringLiteral("SELECT TasaPdte FROM MAQUINAS WHERE Codigo = 'M001'"))).toString(), QStringLiteral("0,00"));
    EXPECT_EQ(scalar(o.db(), QStringLiteral("SELECT Entrada FROM Instala WHERE Maquina = 'M001' AND CodLocal = '00002'")).toDouble(), 1200.0);
    EXPECT_EQ(scalar(o.db(), QStringLiteral("SELECT Salida FROM Instala WHERE Maquina = 'M001' AND CodLocal = '00002'")).toDouble(), 600.0);
}

// An installation that moves the machine's voucher balance (5) to another machine whose own is 3
// is asked while that machine is held and given a voucher of 4: the installation waits, and the
// balance it writes there follows the voucher (3 + 4 + 5).
TEST_F(MachineInTwoHands, AnInstallationMovesTheVoucherBalanceOntoTheDestinationsAsStored)
{
    test::addSaver(o.db());
    execute(o.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00002', 'BAR DOS')"));
    execute(o.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo, Empresa, Hopper) "
                                   "VALUES ('M002', 'B', 'SI', '00001', 'MOD', 'A', 0)"));
    execute(o.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Debe, Saldo) VALUES "
                                   "('M001', '2026-12-02', '10:00:00', 'CARGA HOPPER', 5, 5), ('M002', '2026-12-02', '10:00:00', 'CARGA HOPPER', 3, 3)"));
    const QString destination = QStringLiteral("M002");
    std::unique_ptr<Database> other = o.shared->connect();
    std::optional<Transaction> voucher(std::in_place, *other);
    other->lockAllUntilEnd(machines::machineLocks(destination));
    execute(*other, QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Debe, Saldo) "
                                   "VALUES ('M002', '2026-12-03', '10:00:00', 'CARGA HOPPER', 4, 7)"));

    EXPECT_EQ(installedOnceFree(o, {destination}, voucher), QStringLiteral("guardada"));

    SqlQuery last(o.db(), QStringLiteral("SELECT Debe, Saldo FROM CargasMaq WHERE Maquina = 'M002' ORDER BY Fecha DESC, Hora DESC, Id DESC"));
    last.exec();
    ASSERT_TRUE(last.next());
    EXPECT_EQ(Money::fromDb(last.value(0)).toString(), QStringLiteral("5,00"));
    EXPECT_EQ(Money::fromDb(last.value(1)).toString(), QStringLiteral("12,00"));
}

// "Recalcular saldos" walks the client's loans and the machine's vouchers while a device's
// posting (a collection, a loan and a voucher of that client and machine) has begun to take the
// machine: the two wait for each other in turn, and both are done.
TEST_F(MachineInTwoHands, RecomputingTheBalancesAndAPostingTakeTurns)
{
    test::addSaver(o.db());
    execute(o.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES ('M001', '2026-12-02', 'CARGA HOPPER', 5, 5)"));
    parties::appendMovement(o.db(), parties::LedgerKind::PrestamosRec, Client,
                            {QDate(2026, 12, 2), QStringLiteral("PRESTAMO"), Money::fromInt(3), Money(), QTime()});
    // The posting holds the machine's first locks and waits for its hopper's.
    std::unique_ptr<Database> other = o.shared->connect();
    std::optional<Transaction> hopper(std::in_place, *other);
    other->lockUntilEnd(lockName(QStringLiteral("Hopper"), Machine));
    auto posting = o.start({QStringLiteral("post-batch"), QStringLiteral("003"), Machine, Client, QStringLiteral("2026-12-05")});
    ASSERT_TRUE(posting->waitReady()) << posting->errors().toStdString();
    ASSERT_TRUE(o.waitFor(1, *posting)) << posting->errors().toStdString();
    auto utility = o.start({QStringLiteral("recompute-balances"), QStringLiteral("-")});
    ASSERT_TRUE(utility->waitReady()) << utility->errors().toStdString();
    utility->send("go");
    ASSERT_TRUE(o.waitFor(2, *utility)) << utility->errors().toStdString();
    hopper.reset();

    EXPECT_EQ(posting->nextLine().toStdString(), "grabadas 1");
    EXPECT_EQ(utility->nextLine().toStdString(), "hecho");
    EXPECT_EQ(o.faults(), QStringList());
}

// Every other writer of the machine's counters, days or hopper takes the machine's locks before
// it reads: while another workstation holds the machine (here the lock a collection's save or
// correction holds), each waits, is told the database is busy past the wait, and writes nothing.
TEST_F(MachineInTwoHands, EveryOtherWriterOfTheMachineWaitsForItsCollection)
{
    test::addSaver(o.db());
    execute(o.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00002', 'BAR DOS')"));
    execute(o.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES ('M001', '2026-12-02', 'CARGA HOPPER', 5, 5)"));
    execute(o.db(), QStringLiteral("UPDATE MAQUINAS SET TasaPdte = 10 WHERE Codigo = 'M001'"));
    const QDate day(2026, 12, 13);
    machines::InstallChoices choices;
    choices.fecha = day;
    choices.borrarHopper = true;
    const struct {
        const char *name;
        std::function<void(Session &)> write;
    } writers[] = {
        {"installation at another client", [&](Session &s) { machines::MachineInstallation(s).install(Machine, QStringLiteral("00002"), choices); }},
        {"withdrawal to the warehouse",
         [&](Session &s) { machines::MachineInstallation(s).withdraw(machines::InstallMode::Almacen, Machine, choices); }},
        {"cash count of a past collection",
         [](Session &s) {
             collections::CashCount(s, collections::CashCount::Mode::History,
                                    {{QStringLiteral("Maquina"), Machine}, {QStringLiteral("CodLocal"), Client},
                                     {QStringLiteral("Fecha"), QDate(2026, 12, 1)}, {QStringLiteral("EurBruto"), 100.0},
                                     {QStringLiteral("Factura"), QString()}, {QStringLiteral("CtrLec1"), 5.0}})
                 .store({{QStringLiteral("Hopper"), 70.0}});
         }},
        {"pending taxes cleared on every machine",
         [](Session &s) { machines::runMassUpdate(s, machines::MassUpdate::ClearPendingTaxes, {}, {}); }},
        {"a load voucher's hopper row",
         [](Session &s) {
             machines::mirrorLoadVoucher(s.db(), nullptr, scalar(s.db(), QStringLiteral("SELECT MIN(Id) FROM CargasMaq")).toLongLong(),
                                         QStringLiteral("ANA"));
         }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.name);
        test::TestEnv env;
        env.session().useMainDatabase(o.shared->config());
        env.session().openMain();
        test::logInSaver(env.session());
        env.db().setBusyTimeoutMs(300);
        const QStringList stored = o.machineRows();

        std::unique_ptr<Database> other = o.shared->connect();
        std::optional<Transaction> collecting(std::in_place, *other);
        other->lockUntilEnd(lockName(QStringLiteral("Recauda"), Machine));
        QString told;
        try {
            w.write(env.session());
            told = env.msg().last();
        } catch (const UserError &e) {
            told = e.message();
        }
        collecting.reset();
        EXPECT_TRUE(told.contains(QStringLiteral("ocupada por otro puesto"))) << told.toStdString();
        EXPECT_EQ(o.machineRows(), stored);
    }
}

// Two workstations enter the machine's collection of 13 December at this client (the same slip,
// or two tries at one): each fetches the board's counters ("gprs N": N coins of 0,10 in),
// counts the cash ("arqueo HOPPER B50", "arqueo -" deletes) and stores or cancels. What an entry
// fetched and counted is its own until its "Grabar" stores it with its collection: no other
// entry shows, changes or deletes it, and no fetch, Cancel or deletion of another collection
// reaches it. Afterwards the collection stored holds its own counters and count, whatever the
// other did, and every invariant holds.
inline namespace machine_workstations_test {

struct EntryStep {
    char who;            // 'A', 'B': the two entries; 'H': another workstation deletes the day's collection in the history
    const char *line;    // what the entry is told
    const char *first;   // the first line it prints (what its count shows), when it matters
    const char *last;    // how it ends
};

struct OwnRowsCase {
    const char *name;
    std::vector<EntryStep> steps;
    const char *stored;   // the day as stored afterwards (dayAsStored)
};

void PrintTo(const OwnRowsCase &c, std::ostream *os) { *os << c.name; }

struct EntriesOfOneDay : MachineInTwoHands, ::testing::WithParamInterface<OwnRowsCase> {};

// The lines a step prints, up to how it ended.
QStringList stepLines(test::Workstation &w, const char *line)
{
    w.send(line);
    return answered(w, {QStringLiteral("hecho"), QStringLiteral("no hecho"), QStringLiteral("guardada"), QStringLiteral("no guardada"),
                        QStringLiteral("cancelada")});
}

// The day's collection (its Fijo), the board's counters (ContEnt010) and the cash count
// (Hopper/50 euro notes) stored for the machine, "-" where there is none, every row of the day;
// and the machine's last counted hopper.
QString dayAsStored(Database &db)
{
    const auto each = [&db](const QString &sql, const std::function<QString(SqlQuery &)> &shown) {
        SqlQuery q(db, sql);
        q.exec();
        QStringList out;
        while (q.next())
            out << shown(q);
        return out.isEmpty() ? QStringLiteral("-") : out.join(QLatin1Char('+'));
    };
    const auto money = [](const QVariant &v) { return Money::fromDb(v).toString(); };
    return QStringLiteral("Fijo %1, contadores %2, arqueo %3, HopperAut %4")
        .arg(each(QStringLiteral("SELECT Fijo FROM Recauda WHERE Fecha = '2026-12-13'"), [&](SqlQuery &q) { return money(q.value(0)); }),
             each(QStringLiteral("SELECT ContEnt010 FROM ContadoresGPRS WHERE Fecha = '2026-12-13'"),
                  [](SqlQuery &q) { return q.value(0).toString(); }),
             each(QStringLiteral("SELECT Hopper, `50Euros` FROM Arqueos WHERE Fecha = '2026-12-13'"),
                  [&](SqlQuery &q) { return money(q.value(0)) + QLatin1Char('/') + money(q.value(1)); }),
             each(QStringLiteral("SELECT HopperAut FROM MAQUINAS WHERE Codigo = 'M001'"), [&](SqlQuery &q) { return money(q.value(0)); }));
}

TEST_P(EntriesOfOneDay, KeepTheirCountersAndCountToThemselves)
{
    execute(o.db(), QStringLiteral("UPDATE MAQUINAS SET IMEI = '351234' WHERE Codigo = 'M001'"));
    auto a = entered(o, "2026-12-13", 3000, 900);
    auto b = entered(o, "2026-12-13", 3000, 900);
    QSet<char> fetched;
    for (const EntryStep &step : GetParam().steps) {
        SCOPED_TRACE(std::string(1, step.who) + ": " + step.line);
        if (step.who == 'H') {
            test::addSaver(o.db());
            auto h = o.start({QStringLiteral("delete-collection"), Client, Machine, QStringLiteral("2026-12-13")});
            ASSERT_TRUE(h->waitReady()) << h->errors().toStdString();
            EXPECT_EQ(answered(*h, {QStringLiteral("guardada"), QStringLiteral("no guardada")}).last(), QStringLiteral("guardada"));
            continue;
        }
        test::Workstation &w = step.who == 'A' ? *a : *b;
        const QStringList lines = stepLines(w, step.line);
        if (step.first) {
            EXPECT_EQ(lines.first().toStdString(), step.first);
        }
        EXPECT_EQ(lines.last().toStdString(), step.last) << lines.join(QLatin1Char('\n')).toStdString();
        if (QByteArray(step.line).startsWith("gprs") && lines.last() == QLatin1String("hecho"))
            fetched << step.who;
        if (QByteArray(step.line) == "grabar" && lines.last() == QLatin1String("guardada")) {
            // What it says of the board's counters is what it stored.
            EXPECT_EQ(lines.contains(message(collections::CollectionSave::ReadingStoredEverywhere)), fetched.contains(step.who))
                << lines.join(QLatin1Char('\n')).toStdString();
        }
    }
    EXPECT_EQ(dayAsStored(o.db()).toStdString(), GetParam().stored);
    EXPECT_EQ(test::brokenInvariants(o.db()).join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    MachineInTwoHands, EntriesOfOneDay,
    ::testing::Values(
        // A's "Arqueo" after B stored its count: A sees and changes only its own; its "-" deletes
        // only its own; its "Grabar" is refused as a repeated key, and it cancels.
        OwnRowsCase{"ACountBesideAnotherStoredOne",
                    {{'B', "arqueo 100 200", "mostrado vacío", "hecho"},
                     {'B', "grabar", nullptr, "guardada"},
                     {'A', "arqueo", "mostrado vacío", "hecho"},
                     {'A', "arqueo 60 50", "mostrado vacío", "hecho"},
                     {'A', "arqueo -", "mostrado 60,00 50,00", "hecho"},
                     {'A', "arqueo -", "mostrado vacío", "no hecho"},
                     {'A', "grabar", nullptr, "no guardada"},
                     {'A', "cancelar", nullptr, "cancelada"}},
                    "Fijo 100,00, contadores -, arqueo 100,00/200,00, HopperAut 100,00"},
        // B fetched, then A fetched; B stores, A cancels.
        OwnRowsCase{"AFetchAfterAnothers",
                    {{'B', "gprs 7", nullptr, "hecho"},
                     {'A', "gprs 9", nullptr, "hecho"},
                     {'B', "grabar", nullptr, "guardada"},
                     {'A', "cancelar", nullptr, "cancelada"}},
                    "Fijo 0,00, contadores 7, arqueo -, HopperAut 0,00"},
        // A counted; B's entry shows none of it, counts and stores; A cancels.
        OwnRowsCase{"ACountAnotherEntrySees",
                    {{'A', "arqueo 30 40", "mostrado vacío", "hecho"},
                     {'B', "arqueo 100 200", "mostrado vacío", "hecho"},
                     {'B', "grabar", nullptr, "guardada"},
                     {'A', "cancelar", nullptr, "cancelada"}},
                    "Fijo 100,00, contadores -, arqueo 100,00/200,00, HopperAut 100,00"},
        // Both entries from the same slip: the same reading and count; B stores, A cancels.
        OwnRowsCase{"TwoEntriesOfTheSameSlip",
                    {{'A', "gprs 7", nullptr, "hecho"},
                     {'A', "arqueo 100 200", "mostrado vacío", "hecho"},
                     {'B', "gprs 7", nullptr, "hecho"},
                     {'B', "arqueo 100 200", "mostrado vacío", "hecho"},
                     {'B', "grabar", nullptr, "guardada"},
                     {'A', "cancelar", nullptr, "cancelada"}},
                    "Fijo 100,00, contadores 7, arqueo 100,00/200,00, HopperAut 100,00"},
        // A fetched and counted; B stores the day's collection, another workstation deletes it
        // from the history; A's "Grabar" stores A's collection with A's counters and count.
        OwnRowsCase{"StoredAfterAnothersCollectionWasDeleted",
                    {{'A', "gprs 7", nullptr, "hecho"},
                     {'A', "arqueo 100 200", "mostrado vacío", "hecho"},
                     {'B', "grabar", nullptr, "guardada"},
                     {'H', "", nullptr, ""},
                     {'A', "grabar", nullptr, "guardada"}},
                    "Fijo 100,00, contadores 7, arqueo 100,00/200,00, HopperAut 100,00"}),
    test::ByCaseName());

} // namespace machine_workstations_test
