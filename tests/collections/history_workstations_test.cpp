#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

#include "app/all_tables.h"
#include "collections/cash_count.h"
#include "collections/collection_deletion.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "collections/new_collection.h"
#include "invoicing/invoice_issuing.h"
#include "platform/session.h"
#include "platform/database.h"
#include "platform/money.h"
#include "support/case_name.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/saves/after_save_drivers.h"
#include "support/shared_database.h"
#include "support/workstation.h"

using namespace ravelmon;
using namespace ravelmon::collections;

// A machine's stored collections corrected or deleted in the history of one workstation while
// another saves a new collection of the machine, on the test MariaDB server. Whatever the order
// the two end up in, the machine holds the counters of its latest collection, each collection's
// days count from the one before it, and the machine's hopper is its start plus its ledger.
inline namespace history_workstations_test {

const QString HistoryMachine = QStringLiteral("M001");
const QString HistoryClient = QStringLiteral("00001");

// A B machine installed on 1 Jan with 500 in its hopper, collected by hand here on 1 and 5 Dec;
// it holds the 5 Dec readings. `ctrLec1`: how the 5 Dec collection was read.
void seedHistoryMachine(Database &db, double ctrLec1)
{
    test::addSaver(db);
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, FactuFallos) VALUES ('00001', 'BAR UNO', 'S')"));
    execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'UNA', 1)"));
    execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo, Empresa, Paso, LibN3, Margen, FechaInsta, "
                               "Entrada1, Salida1, Hopper) VALUES ('M001', 'B', 'SI', '00001', 'MOD', 'A', 1, 1, 50, '2026-01-01', "
                               "1500, 580, 500)"));
    execute(db, QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Entrada, Salida) "
                               "VALUES ('M001', '2026-01-01', '00001', 0, 0)"));
    execute(db, QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Saldo, Local) "
                               "VALUES ('M001', '2026-01-01', 'CARGA INICIAL', 500, 500, '00001')"));
    const QString collection = QStringLiteral(
        "INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, EurBruto, Entrada, Salida, Dias, DiasMedias, Diferencia, TPendiente, "
        "CtrAcc1, CtrLec1) VALUES (:f, '09:00:00', '00001', 'M001', :b, :e, :s, :d, :d, 0, 0, 1, :l)");
    execute(db, collection, {{":f", QDate(2026, 12, 1)}, {":b", 600}, {":e", 1000}, {":s", 400}, {":d", 334}, {":l", 5}});
    execute(db, collection, {{":f", QDate(2026, 12, 5)}, {":b", 320}, {":e", 1500}, {":s", 580}, {":d", 4}, {":l", ctrLec1}});
}

// What is wrong with the machine after both workstations: empty when every rule holds. The
// hopper started at 0 before its ledger's first row.
QStringList faults(Database &db)
{
    QStringList out;
    SqlQuery c(db, QStringLiteral("SELECT Fecha, Entrada, Salida, Dias, DiasMedias FROM Recauda WHERE Maquina = 'M001' ORDER BY Fecha"));
    c.exec();
    QDate before;
    double entrada = 0, salida = 0;
    while (c.next()) {
        const QDate fecha = c.value(0).toDate();
        if (before.isValid() && (c.value(3).toInt() != before.daysTo(fecha) || c.value(4).toInt() != before.daysTo(fecha)))
            out << QStringLiteral("la recaudación del %1 cuenta %2 (%3 para medias) días desde la anterior, del %4")
                       .arg(fecha.toString(Qt::ISODate), c.value(3).toString(), c.value(4).toString(), before.toString(Qt::ISODate));
        before = fecha;
        entrada = c.value(1).toDouble();
        salida = c.value(2).toDouble();
    }
    SqlQuery m(db, QStringLiteral("SELECT Entrada1, Salida1, Hopper FROM MAQUINAS WHERE Codigo = 'M001'"));
    m.exec();
    m.next();
    if (m.value(0).toDouble() != entrada || m.value(1).toDouble() != salida)
        out << QStringLiteral("la máquina tiene los contadores %1/%2, y su última recaudación %3/%4")
                   .arg(m.value(0).toString(), m.value(1).toString())
                   .arg(entrada)
                   .arg(salida);
    const Money ledger = Money::fromDb(scalar(db, QStringLiteral("SELECT SUM(Importe) FROM Hopper WHERE Maquina = 'M001'")));
    const Money hopper = Money::fromDb(m.value(2));
    if (hopper != ledger)
        out << QStringLiteral("el hopper de la máquina es %1 y su control suma %2").arg(hopper.toString(), ledger.toString());
    return out;
}

// What a worker said from its word to go on to its end ("guardada" or "no guardada").
QStringList said(test::Workstation &w)
{
    QStringList out;
    for (QString line = w.nextLine(); !line.isEmpty(); line = w.nextLine()) {
        out << line;
        if (line.endsWith(QLatin1String("guardada")))
            break;
    }
    return out;
}

QString stored(Database &db, const QString &sql) { return scalar(db, sql).toString(); }

// The machine's database of its own on the test server.
struct HistoryOffice {
    explicit HistoryOffice(double ctrLec1)
    {
        declareAllTables(schema);
        shared.emplace(test::SharedDatabase::Kind::Server, schema);
        seedHistoryMachine(shared->db(), ctrLec1);
    }
    Database &db() { return shared->db(); }
    const DbConfig &config() const { return shared->config(); }

    Schema schema;
    std::optional<test::SharedDatabase> shared;
};

// The first thing a worker says once its database is open (its errors when it cannot).
QString firstWord(test::Workstation &w) { return w.waitReady() ? w.nextLine() : w.errors(); }

// The new collection another workstation enters for 12 Dec: 500 in, 120 out, 390 counted.
const QStringList NewCollectionOf12Dec{QStringLiteral("save-collection"), HistoryClient, HistoryMachine,
                                       QStringLiteral("2026-12-12"), QStringLiteral("2000"), QStringLiteral("700"),
                                       QStringLiteral("390")};

struct Correction {
    const char *name;
    double ctrLec1;
    QStringList said;
    QString counters5Dec;       // as stored afterwards
    QString difference12Dec;    // the new collection's Diferencia afterwards
};

class CorrectionBeforeANewCollection : public ::testing::TestWithParam<Correction> {};

} // namespace history_workstations_test

// The 5 Dec collection, the machine's latest when its correction to 1550/600 begins, is saved
// after the other workstation stored the 12 Dec one: it is no longer the latest. Read by hand it
// is saved as the correction of an earlier collection: the 12 Dec collection is recomputed
// against it and the machine keeps the 12 Dec counters. Read by a device it cannot be corrected
// any more, as when the edit finds a later collection.
TEST_P(CorrectionBeforeANewCollection, IsDecidedAsLatestOrNotWhenSaved)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    const Correction &c = GetParam();
    HistoryOffice office(c.ctrLec1);
    test::Workstation a(office.config(), {QStringLiteral("correct-collection"), HistoryClient, HistoryMachine, QStringLiteral("2026-12-05"),
                                          QStringLiteral("1550"), QStringLiteral("600")});
    ASSERT_EQ(firstWord(a), QStringLiteral("editando")) << a.errors().toStdString();
    test::Workstation b(office.config(), NewCollectionOf12Dec);
    ASSERT_EQ(firstWord(b), QStringLiteral("elegida")) << b.errors().toStdString();
    b.send("grabar");
    EXPECT_EQ(said(b), QStringList{QStringLiteral("guardada")}) << b.errors().toStdString();
    a.send("grabar");
    EXPECT_EQ(said(a), c.said) << a.errors().toStdString();

    EXPECT_EQ(faults(office.db()), QStringList());
    EXPECT_EQ(stored(office.db(), QStringLiteral("SELECT CONCAT(Entrada, '/', Salida) FROM Recauda WHERE Fecha = '2026-12-05'")),
              c.counters5Dec);
    EXPECT_EQ(Money::fromDb(scalar(office.db(), QStringLiteral("SELECT Diferencia FROM Recauda WHERE Fecha = '2026-12-12'"))).toString(),
              c.difference12Dec);
}

INSTANTIATE_TEST_SUITE_P(
    ReadBy, CorrectionBeforeANewCollection,
    ::testing::Values(
        // 12 Dec against the corrected 5 Dec: 390 counted, (2000 - 1550) - (700 - 600) = 350 by
        // the counters.
        Correction{"Hand", 5,
                   {QStringLiteral("mensaje: ") + HistoryCorrections::HopperAfterNext, QStringLiteral("guardada")},
                   QStringLiteral("1550/600"), QStringLiteral("40,00")},
        Correction{"Device", 4,
                   {QStringLiteral("mensaje: ") + HistoryCorrections::LaterCollections, QStringLiteral("no guardada")},
                   QStringLiteral("1500/580"), QStringLiteral("10,00")}),
    test::ByCaseName());

// The machine's latest collection (5 Dec) deleted while the other workstation saves one of
// 12 Dec: the deletion has read the machine's collections and found none after 5 Dec when the
// new collection's save comes. That save waits for the deletion: the 1 Dec counters go back into
// the machine, then the 12 Dec collection counts its days from 1 Dec, shows its figures so
// counted before it stores them, and gives the machine its own counters.
TEST(DeletionOfTheLatestCollection, AndANewCollectionSavedMeanwhileTakeTurns)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    HistoryOffice office(5);
    test::Workstation a(office.config(), {QStringLiteral("delete-collection"), HistoryClient, HistoryMachine, QStringLiteral("2026-12-05"),
                                          QStringLiteral("hold")});
    ASSERT_EQ(firstWord(a), QStringLiteral("leidas")) << a.errors().toStdString();
    test::Workstation b(office.config(), NewCollectionOf12Dec);
    ASSERT_EQ(firstWord(b), QStringLiteral("elegida")) << b.errors().toStdString();
    b.send("grabar");
    // B's save either ends at once, nothing holding it back, or waits for what A holds.
    while (!b.ended(10) && !office.shared->someoneWaits()) {
    }
    a.send("seguir");
    EXPECT_EQ(said(a), (QStringList{QStringLiteral("mensaje: ") + CollectionDeletion::AskDelete,
                                    QStringLiteral("mensaje: ") + HistoryRecomputations::countersMessage(HistoryMachine),
                                    QStringLiteral("guardada")}))
        << a.errors().toStdString();
    const QStringList told = said(b);
    EXPECT_EQ(told.value(0), QStringLiteral("mensaje: ") + NewCollectionEntry::FiguresChanged) << b.errors().toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("DiasMedias: se mostraba 7, ahora 11"))) << told.join('\n').toStdString();
    EXPECT_EQ(told.last(), QStringLiteral("no guardada"));
    b.send("grabar");
    EXPECT_EQ(said(b), QStringList{QStringLiteral("guardada")}) << b.errors().toStdString();

    EXPECT_EQ(faults(office.db()), QStringList());
    EXPECT_EQ(stored(office.db(), QStringLiteral("SELECT GROUP_CONCAT(Fecha ORDER BY Fecha) FROM Recauda")),
              QStringLiteral("2026-12-01,2026-12-12"));
}

// The cash count of the 5 Dec collection, the machine's latest when it opens (its hopper amount
// editable), is stored with a hopper of 70 after the other workstation has stored a later
// collection of the machine, deleted this one or issued its invoice: it is refused, saying why,
// and nothing is written: no count, and the machine keeps its hopper and its last check
// (500/150). A count deleted after the invoice was issued is refused alike, and stays.
inline namespace history_workstations_test {

struct CountAfterAnother {
    const char *name;
    double ctrLec1;
    const char *meanwhile;   // the other workstation's statement; none: it issues the client's December invoice
    QString told;
    bool deleting = false;   // the count, stored before it opened, is deleted ("-" → "Sí") instead
};

// Another workstation issues the client's invoice of December, its collections in it.
void issueDecember(HistoryOffice &office)
{
    execute(office.db(),
            QStringLiteral("UPDATE Clientes SET Factura = 1, Nif = '11A' WHERE Codigo = '00001'"));
    execute(office.db(), QStringLiteral("UPDATE Recauda SET Empresa = 'A', Tipo = 'B'"));
    QTemporaryDir home;
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2026, 12, 31), QTime(9, 0)));
    Session s(AppPaths(home.path()), office.schema, msg, clock);
    s.useMainDatabase(office.config());
    s.openMain();
    invoicing::InvoiceIssuing issuing(s);
    issuing.begin();
    invoicing::IssuingChoice c;
    c.desde = QDate(2026, 12, 1);
    c.hasta = QDate(2026, 12, 31);
    c.fechaFra = QDate(2026, 12, 31);
    c.empresa = QStringLiteral("A");
    ASSERT_TRUE(issuing.prepare(c)) << msg.last().toStdString();
    EXPECT_EQ(issuing.save(), 1) << msg.last().toStdString();
}

void PrintTo(const CountAfterAnother &c, std::ostream *os) { *os << c.name; }

class CashCountOfAPastCollection : public ::testing::TestWithParam<CountAfterAnother> {};

} // namespace history_workstations_test

TEST_P(CashCountOfAPastCollection, IsDecidedWhenStored)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    const CountAfterAnother &c = GetParam();
    HistoryOffice office(c.ctrLec1);
    execute(office.db(), QStringLiteral("UPDATE MAQUINAS SET HopperAut = 150 WHERE Codigo = 'M001'"));
    if (c.deleting)
        execute(office.db(),
                QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', '2026-12-05', '00001', 150)"));
    test::Workstation a(office.config(), {QStringLiteral("count-collection"), HistoryClient, HistoryMachine, QStringLiteral("2026-12-05"),
                                          c.deleting ? QStringLiteral("-") : QStringLiteral("70")});
    ASSERT_TRUE(a.waitReady()) << a.errors().toStdString();
    if (c.meanwhile) {
        execute(office.db(), QString::fromUtf8(c.meanwhile));
    } else {
        issueDecember(office);
    }
    a.send("grabar");
    QStringList told{QStringLiteral("mensaje: ") + c.told, QStringLiteral("no guardada")};
    if (c.deleting)
        told.prepend(QStringLiteral("mensaje: ") + CashCount::AskDelete);
    EXPECT_EQ(said(a).join(QLatin1Char('\n')).toStdString(), told.join(QLatin1Char('\n')).toStdString()) << a.errors().toStdString();
    EXPECT_EQ(stored(office.db(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")), c.deleting ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(stored(office.db(), QStringLiteral("SELECT CONCAT(Hopper, '/', HopperAut) FROM MAQUINAS WHERE Codigo = 'M001'")),
              QStringLiteral("500/150"));
    if (!c.meanwhile) {
        EXPECT_EQ(test::brokenInvariants(office.db()), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, CashCountOfAPastCollection,
    ::testing::Values(
        CountAfterAnother{"ALaterCollection", 5,
                          "INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, EurBruto, Entrada, Salida, Dias, DiasMedias, CtrLec1) "
                          "VALUES ('2026-12-12', '09:00:00', '00001', 'M001', 0, 1500, 580, 7, 7, 5)",
                          CashCount::HopperOfAnEarlierCollection},
        CountAfterAnother{"ALaterCollectionOfADevicesOne", 4,
                          "INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, EurBruto, Entrada, Salida, Dias, DiasMedias, CtrLec1) "
                          "VALUES ('2026-12-12', '09:00:00', '00001', 'M001', 0, 1500, 580, 7, 7, 5)",
                          CashCount::LaterCollections},
        CountAfterAnother{"ItsDeletion", 5, "DELETE FROM Recauda WHERE Fecha = '2026-12-05'", CashCount::CollectionGone},
        CountAfterAnother{"ItsInvoice", 5, nullptr, CashCount::Invoiced},
        CountAfterAnother{"ItsInvoiceBeforeTheCountIsDeleted", 5, nullptr, CashCount::Invoiced, true}),
    test::ByCaseName());
