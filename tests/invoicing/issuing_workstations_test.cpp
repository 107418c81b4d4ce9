#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "app/all_tables.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "collections/collection_utilities.h"
#include "invoicing/invoice_editor.h"
#include "invoicing/invoice_issuing.h"
#include "invoicing/invoice_maintenance.h"
#include "invoicing/issuing_undo.h"
#include "parties/clients_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "support/qt_print.h"
#include "support/invariants.h"
#include "support/shared_database.h"
#include "support/workstation.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

const QDate Nov1(2021, 11, 1), Nov10(2021, 11, 10), Nov30(2021, 11, 30);

// A workstation of the office: its own folder (its listings database) on the shared main database.
struct Workstation {
    QTemporaryDir home;
    ScriptedMessageBox msg;
    FixedClock clock{QDateTime(QDate(2021, 12, 1), QTime(9, 0))};
    std::unique_ptr<Session> session;
    std::unique_ptr<InvoiceIssuing> hub;

    Workstation(const Schema &schema, const DbConfig &main)
    {
        session = std::make_unique<Session>(AppPaths(home.path()), schema, msg, clock);
        session->useMainDatabase(main);
        session->openMain();
        hub = std::make_unique<InvoiceIssuing>(*session);
    }
};

IssuingChoice november(const QString &empresa)
{
    IssuingChoice c;
    c.desde = Nov1;
    c.hasta = Nov30;
    c.fechaFra = Nov30;
    c.empresa = empresa;
    return c;
}

class TwoIssuingWorkstations : public ::testing::TestWithParam<test::SharedDatabase::Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == test::SharedDatabase::Kind::Server && !test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        declareAllTables(schema);
        shared = std::make_unique<test::SharedDatabase>(GetParam(), schema);
        Database &db = shared->db();
        execute(db, "INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('A', 'UNA', 21, 10, 6), ('B', 'OTRA', 21, 21, 0)");
        execute(db, "INSERT INTO Clientes (Codigo, Local, Nif, Factura) VALUES ('00001', 'BAR UNO', '11A', 14), "
                    "('00002', 'BAR DOS', '22B', 0), ('00003', 'BAR TRES', '33C', 3)");
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Modelo) VALUES ('0001', 'B', 'M1'), ('0002', 'B', 'M1'), ('0003', 'B', 'M1')");
        execute(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, EurEmpresa, EurTasas) VALUES "
                    "(:d, '00001', '0001', 'B', 'M1', 'A', 100, 40, 45, 15), (:d, '00002', '0002', 'B', 'M1', 'A', 10, 5, 5, 0), "
                    "(:d, '00003', '0003', 'B', 'M1', 'B', 30, 10, 15, 5)",
                {{":d", Nov10}});
        // The user who undoes issuings, here and on the other workstation's process.
        execute(db, "INSERT INTO Usuarios (Usuario, Pass, Nivel, FondoPrincipal, MostrarAccesosRapidos) VALUES ('ANA', 'x', 5, 0, 0)");
        a = std::make_unique<Workstation>(schema, shared->config());
        b = std::make_unique<Workstation>(schema, shared->config());
    }
    // Every issuing, undo and correction of these workstations leaves the office sound.
    void TearDown() override
    {
        if (shared) {
            EXPECT_EQ(test::brokenInvariants(shared->db()), QStringList());
        }
    }
    int count(const char *sql) { return scalar(shared->db(), QString::fromLatin1(sql)).toInt(); }
    // Each row's columns joined by a space.
    QStringList texts(const char *sql)
    {
        QStringList out;
        SqlQuery q(shared->db(), QString::fromLatin1(sql));
        q.exec();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row.join(' ');
        }
        return out;
    }
    // A third workstation, a process of its own, runs one command of the test worker to its end:
    // the line it answers.
    QString other(const QStringList &args)
    {
        QTemporaryDir home;
        test::Workstation w(shared->config(), args, home.path());
        if (!w.waitReady())
            return QStringLiteral("no arranca: ") + w.errors();
        const QString line = w.nextLine();
        EXPECT_TRUE(w.finishedWell()) << w.errors().toStdString();
        return line;
    }
    static void logInAna(Workstation &w) { w.session->logIn(*readUser(w.session->db(), QStringLiteral("ANA"))); }

    Schema schema;
    std::unique_ptr<test::SharedDatabase> shared;
    std::unique_ptr<Workstation> a, b;
};

} // namespace

// Each workstation's preliminary invoices are its own: another one opening the issuing window
// or preparing other clients leaves them as they are, and A's "Grabar" stores them all.
TEST_P(TwoIssuingWorkstations, EachKeepsItsOwnPreliminaryInvoices)
{
    a->hub->begin();
    ASSERT_TRUE(a->hub->prepare(november("A")));
    b->hub->begin();
    ASSERT_TRUE(b->hub->prepare(november("B")));
    EXPECT_EQ(a->hub->TFactuaux().recordCount(), 2);
    EXPECT_EQ(b->hub->TFactuaux().recordCount(), 1);

    EXPECT_EQ(a->hub->save(), 2);
    EXPECT_EQ(b->hub->save(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Facturas"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Recauda WHERE COALESCE(Factura, '') = ''"), 0);

    // Nothing left to store: said so, nothing written.
    EXPECT_EQ(a->hub->save(), 0);
    EXPECT_EQ(a->msg.last(), InvoiceIssuing::NothingToSave);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Facturas"), 3);
}

// Both prepare the same collections: the first "Grabar" invoices them, the second is refused,
// and no collection is ever invoiced twice.
TEST_P(TwoIssuingWorkstations, TheSameCollectionsAreInvoicedOnce)
{
    a->hub->begin();
    b->hub->begin();
    ASSERT_TRUE(a->hub->prepare(november("A")));
    ASSERT_TRUE(b->hub->prepare(november("A")));
    EXPECT_EQ(b->hub->save(), 2);
    EXPECT_THROW(a->hub->save(), UserError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Facturas"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Lineas"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Recauda WHERE Factura LIKE '%*%'"), 2);
    EXPECT_EQ(count("SELECT Factura FROM Empresa WHERE Control = 'A'"), 8);
    // A's drafts wait for A to cancel them.
    EXPECT_EQ(a->hub->TFactuaux().recordCount(), 2);
}

// "Deshacer una emisión" deletes the invoices its question named: another workstation's issuing of
// that company and day, stored while the question waits, is named in a second question; "No"
// there deletes nothing, and the undo asked knowing it deletes the three.
TEST_P(TwoIssuingWorkstations, AnUndoDeletesOnlyTheInvoicesItsQuestionNamed)
{
    a->hub->begin();
    ASSERT_TRUE(a->hub->prepare(november("A")));
    ASSERT_EQ(a->hub->save(), 2);   // 00001/2021/15 with 2021/7, 00002/2021/1 with 2021/8
    execute(shared->db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, EurEmpresa, EurTasas) "
                          "VALUES ('2021-11-12', '00003', '0003', 'B', 'M1', 'A', 20, 8, 10, 2)");
    logInAna(*a);
    bool issued = false;
    a->msg.onShow = [&](const ScriptedMessageBox::Shown &) {
        if (!std::exchange(issued, true)) {
            EXPECT_EQ(other({"issue", "A", "2021-11-01", "2021-11-30", "2021-11-30"}), "grabadas 1");
        }
    };
    a->msg.answer(MsgResult::Yes);
    a->msg.answer(MsgResult::No);
    EXPECT_THROW(IssuingUndo(*a->session).undo(Nov30, "A"), Abort);
    EXPECT_EQ(a->msg.texts(), (QStringList{IssuingUndo::question(Nov30, "A", 2),
                                           "Mientras se preguntaba, otro puesto ha cambiado la emisión: se ha grabado la factura "
                                           "00003/2021/4. No se ha borrado nada.\n\n"
                                               + IssuingUndo::question(Nov30, "A", 3)}));
    EXPECT_EQ(texts("SELECT NumFra, FacturaEmp FROM Facturas ORDER BY NumFra"),
              (QStringList{"00001/2021/15 2021/7", "00002/2021/1 2021/8", "00003/2021/4 2021/9"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Lineas"), 3);

    a->msg.clear();
    EXPECT_EQ(IssuingUndo(*a->session).undo(Nov30, "A").rows.size(), 3);
    EXPECT_EQ(a->msg.texts(), QStringList{IssuingUndo::question(Nov30, "A", 3)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Facturas") + count("SELECT COUNT(*) FROM Lineas")
                  + count("SELECT COUNT(*) FROM Recauda WHERE COALESCE(Factura, '') <> ''"),
              0);
    EXPECT_EQ(texts("SELECT Factura FROM Empresa ORDER BY Control"), (QStringList{"6", "0"}));
    EXPECT_EQ(texts("SELECT Factura FROM Clientes WHERE Codigo < '9' ORDER BY Codigo"), (QStringList{"14", "0", "3"}));
}

// A draft made out to another company in its dialog takes its company number from that
// company's series when saved, and the drafts left to the preparing company close up: no company
// keeps a gap or a number twice, and each company's issuing of the day can be undone.
TEST_P(TwoIssuingWorkstations, ADraftMovedToAnotherCompanyTakesItsNumberFromThatCompanysSeries)
{
    a->hub->begin();
    ASSERT_TRUE(a->hub->prepare(november("A")));   // 00001/2021/15 with 2021/7, 00002/2021/1 with 2021/8
    Dataset &drafts = a->hub->TFactuaux();
    ASSERT_TRUE(drafts.locate("NumFra", "00001/2021/15"));
    drafts.edit();
    drafts.setValue("Control", "B");
    drafts.post();
    EXPECT_EQ(a->hub->save(), 2);
    EXPECT_EQ(texts("SELECT NumFra, Control, FacturaEmp FROM Facturas ORDER BY NumFra"),
              (QStringList{"00001/2021/15 B 2021/1", "00002/2021/1 A 2021/7"}));
    EXPECT_EQ(texts("SELECT Factura FROM Recauda WHERE Empresa = 'A' ORDER BY CodLocal"),
              (QStringList{"00001/2021/15*2021/1", "00002/2021/1*2021/7"}));

    // The other way round: B's draft made out to A continues A's series, never repeats its 2021/1.
    b->hub->begin();
    ASSERT_TRUE(b->hub->prepare(november("B")));   // 00003/2021/4 with 2021/2
    b->hub->TFactuaux().first();
    b->hub->TFactuaux().edit();
    b->hub->TFactuaux().setValue("Control", "A");
    b->hub->TFactuaux().post();
    EXPECT_EQ(b->hub->save(), 1);
    EXPECT_EQ(texts("SELECT NumFra, Control, FacturaEmp FROM Facturas ORDER BY NumFra"),
              (QStringList{"00001/2021/15 B 2021/1", "00002/2021/1 A 2021/7", "00003/2021/4 A 2021/8"}));
    EXPECT_EQ(texts("SELECT Factura FROM Empresa ORDER BY Control"), (QStringList{"8", "1"}));

    logInAna(*a);
    EXPECT_EQ(IssuingUndo(*a->session).refusal(Nov30, "B"), QString());
    EXPECT_EQ(IssuingUndo(*a->session).undo(Nov30, "B").rows.size(), 1);
    EXPECT_EQ(texts("SELECT Factura FROM Empresa ORDER BY Control"), (QStringList{"8", "0"}));
}

// Another workstation's sundry invoice takes the number a draft was given: "Grabar" says what
// happened (other invoices stored since the drafts were made) and how to go on, never that a
// counter is to be corrected; generated again, the drafts continue the series.
TEST_P(TwoIssuingWorkstations, ADraftWhoseNumberAnotherWorkstationTookSaysWhatHappened)
{
    a->hub->begin();
    ASSERT_TRUE(a->hub->prepare(november("A")));   // 00002/2021/1 among them
    EXPECT_EQ(other({"save-sundry", "G", "A", "00002", "2021-11-30", "121"}), "grabada 00002/2021/1");
    try {
        a->hub->save();
        ADD_FAILURE() << "saved";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), "Se han grabado otras facturas desde que se prepararon estas y su numeración ya no es válida. "
                               "Cancele y genere de nuevo las facturas previas.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Facturas"), 1);
    a->hub->cancel();
    ASSERT_TRUE(a->hub->prepare(november("A")));
    EXPECT_EQ(a->hub->save(), 2);
    EXPECT_EQ(texts("SELECT NumFra FROM Facturas ORDER BY NumFra"), (QStringList{"00001/2021/15", "00002/2021/1", "00002/2021/2"}));
}

// "Mantenimiento de Facturas" with changes kept for two invoices, one of them deleted by another
// workstation's undo: "Grabar" tells it once and shows the rows as stored, the other change still
// kept; the next "Grabar" stores it.
TEST_P(TwoIssuingWorkstations, TheInvoiceMaintenanceTellsOnceThatAnotherWorkstationDeletedAnInvoice)
{
    a->hub->begin();
    for (const char *local : {"00001", "00002"}) {
        IssuingChoice c = november("A");
        c.local = QString::fromLatin1(local);
        c.fechaFra = c.local == "00001" ? Nov30.addDays(-1) : Nov30;
        ASSERT_TRUE(a->hub->prepare(c));
        ASSERT_EQ(a->hub->save(), 1);
    }
    InvoiceMaintenance m(*b->session);
    m.begin();
    InvoiceListChoice c;
    c.desde = Nov1;
    c.hasta = Nov30;
    ASSERT_TRUE(m.buildList(c));
    Dataset &list = m.TFacturas();
    for (const char *numFra : {"00001/2021/15", "00002/2021/1"}) {
        ASSERT_TRUE(list.locate("NumFra", QString::fromLatin1(numFra)));
        list.edit();
        list.setValue("Titular", "NUEVO TITULAR");
        list.post();
    }
    EXPECT_EQ(other({"undo-issuing", "A", "2021-11-30"}), "deshecha 1");
    try {
        m.save();
        ADD_FAILURE() << "saved";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), "El registro de Facturas ha sido borrado por otro usuario");
    }
    EXPECT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.field("NumFra").asString(), "00001/2021/15");
    EXPECT_EQ(list.field("Titular").asString(), "NUEVO TITULAR");
    EXPECT_NO_THROW(m.save());
    EXPECT_EQ(texts("SELECT NumFra, Titular FROM Facturas"), QStringList{"00001/2021/15 NUEVO TITULAR"});
}

// An issued invoice made out to another company in "Consulta de Factura", opened from
// "Mantenimiento de Facturas" or from the clients window's invoices: refused, whichever path,
// so B's series never holds A's 2021/7 beside its own.
TEST_P(TwoIssuingWorkstations, AnIssuedInvoiceKeepsTheCompanyWhoseSeriesNumberedIt)
{
    execute(shared->db(), "UPDATE Empresa SET Factura = 6 WHERE Control = 'B'");
    a->hub->begin();
    ASSERT_TRUE(a->hub->prepare(november("A")));
    ASSERT_EQ(a->hub->save(), 2);
    b->hub->begin();
    ASSERT_TRUE(b->hub->prepare(november("B")));
    ASSERT_EQ(b->hub->save(), 1);
    const QStringList issued{"00001/2021/15 A 2021/7", "00002/2021/1 A 2021/8", "00003/2021/4 B 2021/7"};
    ASSERT_EQ(texts("SELECT NumFra, Control, FacturaEmp FROM Facturas ORDER BY NumFra"), issued);

    parties::ClientsHub clients(*a->session);
    clients.openMainTables();
    ASSERT_TRUE(clients.locateClient(QStringLiteral("00001")));
    clients.showPage(parties::PageFacturas);
    InvoiceMaintenance m(*b->session);
    m.begin();
    InvoiceListChoice period;
    period.desde = Nov1;
    period.hasta = Nov30;
    ASSERT_TRUE(m.buildList(period));
    const struct {
        const char *path;
        Dataset &invoices;
        InvoiceSource source;
    } paths[] = {{"clients window", *clients.TFacturas(), InvoiceSource::ClientInvoices},
                 {"maintenance", m.TFacturas(), InvoiceSource::Maintenance}};
    for (const auto &p : paths) {
        SCOPED_TRACE(p.path);
        ASSERT_TRUE(p.invoices.locate("NumFra", "00001/2021/15"));
        InvoiceEditor e(*(p.source == InvoiceSource::Maintenance ? b : a)->session, p.invoices, p.source);
        e.begin();
        p.invoices.edit();
        p.invoices.setValue("Control", "B");
        try {
            e.save();
            ADD_FAILURE() << "saved";
        } catch (const UserError &x) {
            EXPECT_EQ(x.message(), "La factura 00001/2021/15 lleva el número 2021/7 de la empresa A: no puede pasar a la empresa B. "
                                   "Cancele; para facturarla a la empresa B, deshaga antes su emisión con «Deshacer una "
                                   "emisión», en las utilidades de la empresa, y emítala de nuevo con la empresa B.");
        }
        EXPECT_TRUE(p.invoices.isEditing());
        e.cancel();
        e.finish();
        m.save();
        EXPECT_EQ(texts("SELECT NumFra, Control, FacturaEmp FROM Facturas ORDER BY NumFra"), issued);
    }
}

// The same statements on either engine: a database file is enough.
class TwoIssuingWorkstationsOnAFile : public TwoIssuingWorkstations {};

// B corrects one of the collections A prepared: A's "Grabar" is refused with nothing stored
// (the invoice would hold the old amount and stamp the corrected collection), and prepared again
// the invoice holds the corrected amount.
TEST_P(TwoIssuingWorkstationsOnAFile, ACollectionCorrectedMeanwhileIsNotInvoicedWithItsOldAmounts)
{
    const struct {
        const char *column;
        double corrected;
    } corrections[] = {{"EurBruto", 250}, {"EurLocal", 41}, {"EurEmpresa", 44}, {"EurTasas", 16}};
    a->hub->begin();
    for (const auto &c : corrections) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(a->hub->prepare(november("A")));
        const QString column = QString::fromLatin1(c.column);
        const QVariant was = scalar(shared->db(), QStringLiteral("SELECT %1 FROM Recauda WHERE Maquina = '0001'").arg(column));
        execute(b->session->db(), QStringLiteral("UPDATE Recauda SET %1 = :v WHERE Maquina = '0001'").arg(column), {{":v", c.corrected}});
        try {
            a->hub->save();
            ADD_FAILURE() << "saved";
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), "La recaudación del 10/11/2021 de la máquina 0001 en el cliente 00001 se ha corregido desde que "
                                   "se prepararon las facturas. No se ha grabado ninguna factura: cancele y genere de nuevo las "
                                   "facturas previas.");
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM Facturas") + count("SELECT COUNT(*) FROM Lineas"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Recauda WHERE COALESCE(Factura, '') <> ''"), 0);
        EXPECT_EQ(count("SELECT Factura FROM Empresa WHERE Control = 'A'"), 6);
        EXPECT_EQ(count("SELECT Factura FROM Clientes WHERE Codigo = '00001'"), 14);
        a->hub->cancel();
        execute(b->session->db(), QStringLiteral("UPDATE Recauda SET %1 = :v WHERE Maquina = '0001'").arg(column), {{":v", was}});
    }
    execute(b->session->db(), "UPDATE Recauda SET EurBruto = 250 WHERE Maquina = '0001'");
    ASSERT_TRUE(a->hub->prepare(november("A")));
    EXPECT_EQ(a->hub->save(), 2);
    EXPECT_EQ(count("SELECT RecaudaB FROM Facturas WHERE CodLocal = '00001'"), 250);
}

// A corrects the collection of 0001 in the clients window's history while B issues its
// invoice: saved after B's "Grabar", the correction is refused, nothing stored, the row still in
// edit as typed, and the invoice and its collection hold the same amount.
TEST_P(TwoIssuingWorkstationsOnAFile, ACorrectionSavedAfterTheCollectionWasInvoicedIsRefused)
{
    parties::ClientsHub clients(*a->session);
    clients.openMainTables();
    ASSERT_TRUE(clients.locateClient(QStringLiteral("00001")));
    clients.showPage(parties::PageHistorico);
    Dataset &h = clients.THistoricoRec();
    collections::HistoryCorrections rules(*a->session, h);
    collections::HistoryRecomputations recomputations(*a->session, rules);
    rules.setRecomputations(&recomputations);
    ASSERT_TRUE(h.locate(QStringList{QStringLiteral("Fecha"), QStringLiteral("Maquina")}, {Nov10, QStringLiteral("0001")}, {}));
    ASSERT_TRUE(rules.startEdit()) << a->msg.last().toStdString();
    h.setValue(QStringLiteral("EurBruto"), 250.0);
    rules.fieldLeft(collections::HistoryField::Bruto);

    b->hub->begin();
    ASSERT_TRUE(b->hub->prepare(november("A")));
    ASSERT_EQ(b->hub->save(), 2);
    try {
        h.post();
        ADD_FAILURE() << "saved";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), collections::HistoryCorrections::Invoiced
                                   + QStringLiteral("\n\nSu factura 00001/2021/15 se ha emitido mientras se corregía: no se "
                                                    "ha grabado la corrección. Cancele la edición; para corregirla, deshaga antes la "
                                                    "emisión de su factura con «Deshacer una emisión», en las utilidades de la empresa."));
    }
    EXPECT_TRUE(h.isEditing());
    EXPECT_EQ(h.value(QStringLiteral("EurBruto")).toDouble(), 250.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Log") + count("SELECT COALESCE(CtrAcc1, 0) FROM Recauda WHERE Maquina = '0001'"), 0);
    EXPECT_EQ(count("SELECT EurBruto FROM Recauda WHERE Maquina = '0001'"), 100);
    EXPECT_EQ(count("SELECT RecaudaB FROM Facturas WHERE CodLocal = '00001'"), 100);
    h.cancel();
    collections::CollectionUtilities checks(*a->session);
    EXPECT_EQ(checks.checkCollections().rows, QList<QStringList>{});
    EXPECT_EQ(checks.recomputeBalances().rows, QList<QStringList>{});
}

// B issues the invoice of 0001's collection after A's history was read and before A begins to
// correct it: the edit is refused at once, saying the invoice was issued before it began.
TEST_P(TwoIssuingWorkstationsOnAFile, ACorrectionBegunAfterTheCollectionWasInvoicedIsRefusedSayingSo)
{
    parties::ClientsHub clients(*a->session);
    clients.openMainTables();
    ASSERT_TRUE(clients.locateClient(QStringLiteral("00001")));
    clients.showPage(parties::PageHistorico);
    Dataset &h = clients.THistoricoRec();
    collections::HistoryCorrections rules(*a->session, h);
    collections::HistoryRecomputations recomputations(*a->session, rules);
    rules.setRecomputations(&recomputations);
    ASSERT_TRUE(h.locate(QStringList{QStringLiteral("Fecha"), QStringLiteral("Maquina")}, {Nov10, QStringLiteral("0001")}, {}));

    b->hub->begin();
    ASSERT_TRUE(b->hub->prepare(november("A")));
    ASSERT_EQ(b->hub->save(), 2);
    EXPECT_FALSE(rules.startEdit());
    EXPECT_EQ(a->msg.last(), collections::HistoryCorrections::Invoiced
                                 + QStringLiteral("\n\nSu factura 00001/2021/15 se emitió antes de empezar la corrección, después "
                                                  "de leerse esta ventana. Para corregirla, deshaga antes la emisión de su factura "
                                                  "con «Deshacer una emisión», en las utilidades de la empresa."));
    EXPECT_FALSE(h.isEditing());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Log"), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, TwoIssuingWorkstations,
                         ::testing::Values(test::SharedDatabase::Kind::SqliteFile, test::SharedDatabase::Kind::Server),
                         [](const ::testing::TestParamInfo<test::SharedDatabase::Kind> &i) {
                             return std::string(i.param == test::SharedDatabase::Kind::Server ? "MariaDB" : "SQLite");
                         });

INSTANTIATE_TEST_SUITE_P(Database, TwoIssuingWorkstationsOnAFile, ::testing::Values(test::SharedDatabase::Kind::SqliteFile),
                         [](const ::testing::TestParamInfo<test::SharedDatabase::Kind> &) { return std::string("SQLite"); });
