/*
 * Tests InvoiceMaintenance, the hub behind the invoice list. The tests cover which invoices a
 * filter lists, how edits are kept in memory until they are saved or cancelled, key checks on a
 * kept date, how company and format choices fill the print settings, and clearing of the PDF
 * folder. The fixture fixes the clock, adds two companies with different formats and copy counts,
 * creates the hub and calls begin(). Helpers read the listed rows through the hub's TFacturas
 * dataset and stored values straight from the database, so a test can compare what is shown with
 * what is written.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "invoicing/invoice_maintenance.h"
#include "invoicing/invoice_world.h"
#include "platform/app_paths.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

const QDate Nov1(2021, 11, 1), Nov15(2021, 11, 15), Nov30(2021, 11, 30), Dec1(2021, 12, 1);

struct InvoiceMaintenanceTest : ::testing::Test {
    // The fixed clock is what makes empty period dates mean the 15th, which the "empty dates are
    // today" case relies on.
    test::TestEnv env{QDateTime(QDate(2021, 11, 15), QTime(9, 0))};
    std::unique_ptr<InvoiceMaintenance> hub;

    void SetUp() override
    {
        // Company A uses format 0 with two expense copies and B uses format 3 with one; the
        // settings test switches between them.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, FactuFormato, FactuCopiasGas) VALUES ('A', 'UNA', 0, 2), "
                                         "('B', 'OTRA', 3, 1)"));
        hub = std::make_unique<InvoiceMaintenance>(env.session());
        hub->begin();
    }
    // The listed invoices as "NumFra@CodLocal".
    QStringList listed()
    {
        QStringList out;
        Dataset &f = hub->TFacturas();
        // A closed dataset gives an empty list instead of being walked.
        if (!f.isActive())
            return out;
        for (f.first(); !f.eof(); f.next())
            out << f.field("NumFra").asString() + '@' + f.field("CodLocal").asString();
        return out;
    }
    QString stored(const QString &numFra, const QString &field)
    {
        // Reads the table, not the dataset, so pending in-memory edits are not seen here.
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM Facturas WHERE NumFra = :n").arg(field), {{":n", numFra}}).toString();
    }
    void edit(const QString &numFra, const QString &field, const QVariant &v)
    {
        Dataset &f = hub->TFacturas();
        // Moves the cursor to that invoice, and fails the test if it is not listed.
        ASSERT_TRUE(f.locate("NumFra", numFra));
        f.edit();
        f.setValue(field, v);
        f.post();
    }
};

} // namespace

TEST_F(InvoiceMaintenanceTest, TheListTakesThePeriodTheClientsTheCompanyAndTheServicesOptionButNeverASundryInvoice)
{
    // The last argument sets amount columns. Invoice 3 has them all at zero and invoice 5 has
    // none, so both count as without services.
    test::addInvoice(env.db(), "1", Nov1, "00001", "ServicioB=10");
    test::addInvoice(env.db(), "2", Nov30, "00002", "ServicioA=5");
    test::addInvoice(env.db(), "3", Nov15, "00003", "ServicioB=0,ServicioA=0,ServicioJ=0");
    test::addInvoice(env.db(), "4", Dec1, "00001", "ServicioJ=1");
    test::addInvoice(env.db(), "5", Nov15, "00001");   // no amounts at all
    // Moves invoice 2 to company B, for the company case.
    execute(env.db(), QStringLiteral("UPDATE Facturas SET Control = 'B' WHERE NumFra = '2'"));
    // A sundry invoice inside the period, which no case lists.
    execute(env.db(), QStringLiteral("INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, FacturaVaria) "
                                     "VALUES ('V', '2021-11-15', '00001', 'BAR', 1)"));
    struct Case {
        const char *name;
        InvoiceListChoice choice;
        QStringList expected;
    } cases[] = {
        {"a period, both ends in", {Nov1, Nov30}, {"1@00001", "2@00002", "3@00003", "5@00001"}},
        {"empty dates are today", {}, {"3@00003", "5@00001"}},
        {"one client", {Nov1, Dec1, "00001"}, {"1@00001", "4@00001", "5@00001"}},
        {"one client wins over a selection", {Nov1, Dec1, "00003", {"00001", "00002"}}, {"3@00003"}},
        {"a selection of clients", {Nov1, Dec1, {}, {"00002", "00003"}}, {"2@00002", "3@00003"}},
        {"a company", {Nov1, Dec1, {}, {}, "B"}, {"2@00002"}},
        {"without services left out", {Nov1, Dec1, {}, {}, {}, true}, {"1@00001", "2@00002", "4@00001"}},
    };
    for (const Case &c : cases) {
        // Called before each build so that the previous case's choice does not carry over.
        hub->initialize();
        hub->buildList(c.choice);
        EXPECT_EQ(listed(), c.expected) << c.name;
    }
}

TEST_F(InvoiceMaintenanceTest, AnEmptyPeriodSaysSoAndLeavesTheListClosed)
{
    test::addInvoice(env.db(), "1", Nov1, "00001");
    // No invoice falls on that day, so buildList returns false and tells the user.
    EXPECT_FALSE(hub->buildList({Dec1, Dec1}));
    EXPECT_FALSE(hub->listOpen());
    EXPECT_EQ(env.msg().texts(), QStringList{"No existen Facturas de este periodo"});
}

TEST_F(InvoiceMaintenanceTest, GrabarWritesEveryPendingChangeCancelarNoneAndAFailingWriteNone)
{
    for (const char *n : {"1", "2"})
        test::addInvoice(env.db(), n, Nov15, "0000" + QString::fromLatin1(n));
    test::addLine(env.db(), "1", Nov15, "0001", "B", "1", "1");
    const QDate moved(2021, 11, 20);

    // Kept in memory: the list shows them, the table does not have them.
    ASSERT_TRUE(hub->buildList({Nov1, Nov30}));
    edit("1", "Titular", "ANA");
    edit("1", "Fecha", moved);
    edit("2", "Titular", "BEA");
    // Three edits on two invoices make two pending rows, because edits to the same row merge.
    EXPECT_EQ(hub->TFacturas().pendingCount(), 2);
    // The cursor stays on invoice 2, whose edited holder the dataset already shows.
    EXPECT_EQ(hub->TFacturas().field("Titular").asString(), QStringLiteral("BEA"));
    EXPECT_EQ(stored("1", "Titular"), QString());

    // Cancelling drops all pending changes and closes the list.
    hub->cancelChanges();
    EXPECT_FALSE(hub->listOpen());
    EXPECT_EQ(stored("1", "Titular") + stored("2", "Titular"), QString());

    // A failing write: another user changed invoice 2 meanwhile, so neither is written.
    ASSERT_TRUE(hub->buildList({Nov1, Nov30}));
    edit("1", "Titular", "ANA");
    edit("1", "Fecha", moved);
    edit("2", "Titular", "BEA");
    // The row now differs from what the dataset read, so the save throws DbError.
    execute(env.db(), QStringLiteral("UPDATE Facturas SET Titular = 'OTRO' WHERE NumFra = '2'"));
    EXPECT_THROW(hub->save(), DbError);
    EXPECT_EQ(stored("1", "Titular"), QString());
    // Invoice 1's line is still under the old date, so the date move was not written either.
    EXPECT_EQ(test::linesOf(env.db(), "1", Nov15), QStringList{"0001"});
    // Both changes stay pending after the failed save.
    EXPECT_EQ(hub->TFacturas().pendingCount(), 2);

    // Putting back the value the dataset read lets the same pending changes save.
    execute(env.db(), QStringLiteral("UPDATE Facturas SET Titular = NULL WHERE NumFra = '2'"));
    hub->save();
    EXPECT_TRUE(hub->listOpen());
    EXPECT_EQ(hub->TFacturas().pendingCount(), 0);
    EXPECT_EQ(stored("1", "Titular") + stored("2", "Titular"), QStringLiteral("ANABEA"));
    EXPECT_EQ(stored("1", "Fecha").left(10), QStringLiteral("2021-11-20"));
    // Moving the invoice's date also moved its line to the new date.
    EXPECT_EQ(test::linesOf(env.db(), "1", moved), QStringList{"0001"});
}

TEST_F(InvoiceMaintenanceTest, AKeptDateThatRepeatsAnotherInvoicesKeyIsRefusedAtOnce)
{
    test::addInvoice(env.db(), "1", Nov15, "00001");
    test::addInvoice(env.db(), "1", Nov30, "00001");
    ASSERT_TRUE(hub->buildList({Nov1, Nov30}));
    Dataset &f = hub->TFacturas();
    f.first();
    f.edit();
    f.setValue("Fecha", Nov30);
    // post() refuses the repeated key at once instead of at save.
    EXPECT_THROW(f.post(), DuplicateKeyError);
    EXPECT_EQ(f.state(), DsState::Edit);
    // The row stays in Edit state and nothing is queued.
    EXPECT_EQ(f.pendingCount(), 0);
}

TEST_F(InvoiceMaintenanceTest, TheCompanysSettingsAndConceptsFollowTheChoices)
{
    // Company B gets machine detail, zero expense copies, a format-4 concept with XXX and YYY
    // placeholders, a NULL general concept and a concept per establishment.
    execute(env.db(), QStringLiteral("UPDATE Empresa SET FactuDetalleMaq = 1, FactuCopiasGas = 0, ConcepFra4 = 'Recibo XXX a YYY', ConcepFra = NULL, "
                                     "ConcepFraLocal = 'Del XXX al YYY' WHERE Control = 'B'"));
    test::addInvoice(env.db(), "1", Nov15, "00001");
    const InvoicePrintSettings &s = hub->settings();
    // With the starting company, sending is allowed.
    EXPECT_TRUE(s.sendEnabled());

    // Choosing B loads its settings; its stored format 3 maps to Formato4, which does not allow
    // sending.
    hub->chooseListCompany("B");
    EXPECT_EQ(s.formato, int(InvoicePrintSettings::Formato4));
    EXPECT_FALSE(s.sendEnabled());
    EXPECT_TRUE(s.detalleMaq);
    EXPECT_EQ(s.copiasGastos, 0);
    ASSERT_TRUE(hub->buildList({Nov1, Nov30}));
    EXPECT_TRUE(s.verIva && s.verFdo);
    // XXX and YYY become the first and last days of the period, written as dd/MM/yyyy.
    EXPECT_EQ(s.concepto, QStringLiteral("Recibo 01/11/2021 a 30/11/2021"));
    EXPECT_EQ(s.conceptoLocal, QStringLiteral("Del 01/11/2021 al 30/11/2021"));
    // Missing concepts are stored as empty texts.
    EXPECT_EQ(scalar(env.db(), "SELECT ConcepFraEmpresa IS NOT NULL FROM Empresa WHERE Control = 'B'").toInt(), 1);

    // Switching to Formato2 clears machine detail and the concept, and allows sending again.
    hub->chooseFormat(InvoicePrintSettings::Formato2);
    EXPECT_FALSE(s.detalleMaq);
    EXPECT_TRUE(s.sendEnabled());
    EXPECT_EQ(s.concepto, QString());
}

TEST_F(InvoiceMaintenanceTest, ThePdfFolderGoesAtEachShowingWithoutFollowingLinks)
{
    const QString pdf = env.session().paths().pdfFacturasDir();
    const QString outside = env.root() + "/outside";
    ASSERT_TRUE(QDir().mkpath(pdf + "/sub"));
    ASSERT_TRUE(QDir().mkpath(outside));
    for (const QString &f : {pdf + "/01-2021-1.pdf", pdf + "/sub/x.pdf", outside + "/keep.pdf"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link inside the folder that points to a directory outside it.
    ASSERT_TRUE(QFile::link(outside, pdf + "/link"));
    EXPECT_EQ(hub->begin(), QStringList{});
    // The whole folder is gone, subfolder and link included, while the link's target keeps its
    // file.
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.pdf"));
    // With no folder left, begin() still returns an empty list.
    EXPECT_EQ(hub->begin(), QStringList{});
}
