/*
 * Tests InvoiceOutput, which prints or mails the invoices of an InvoiceMaintenance list, and
 * SundryInvoiceOutput, which does the same for the invoices listed by SundryInvoices. Each fixture
 * starts the test SMTP server, builds a fresh database and wires the output to its list. The
 * presenter callback only records each document's name and mode, so `presented` shows what would
 * have been printed. In these tests, modes 0 and 1 go to the presenter and mode 2 mails. Results
 * are read from the received mails, the FechaEnvio column, the messages shown to the user and the
 * file that lists clients without an address.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "invoicing/invoice_mail.h"
#include "invoicing/invoice_maintenance.h"
#include "invoicing/invoice_output.h"
#include "invoicing/invoice_world.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/smtp_server.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

// Every invoice in these tests has this date, and openList filters on this day alone.
const QDate Day(2021, 11, 30);
// The message shown when a send ends.
const QString Sent = QStringLiteral("Envio de facturas finalizado.");

// The maintenance list of November with its output, mailing to the test server; each test's
// mails carry its token in the establishment's name.
struct InvoiceOutputTest : test::SmtpServerTest {
    std::unique_ptr<test::TestEnv> env;
    std::unique_ptr<InvoiceMaintenance> list;
    std::unique_ptr<InvoiceOutput> out;
    QStringList presented;

    void SetUp() override
    {
        test::SmtpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env = std::make_unique<test::TestEnv>();
        execute(env->db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, FactuFormato, FactuCopiasGas, FactuCopiasIng, Pie1) "
                                          "VALUES ('A', 'OPERADORA', 0, 2, 1, 'Pie uno')"));
        list = std::make_unique<InvoiceMaintenance>(env->session());
        out = std::make_unique<InvoiceOutput>(env->session(), *list, [this](InvoiceDocument &d, int mode) {
            // Records, for example, "TFFacturas2Gasto 0" instead of showing the document.
            presented << d.name() + QLatin1Char(' ') + QString::number(mode);
        });
        out->setMailAccount(account);
    }
    // An invoice of a client of its own, mailed to `email`.
    void addInvoice(const QString &numFra, const QString &local, const QString &email, bool sent = false)
    {
        // With sent set, FechaEnvio is filled in, and the batch tests expect such invoices to be
        // skipped.
        test::addInvoice(env->db(), numFra, Day, local,
                         QStringLiteral("RecaudaB=10,TotalB=10") + (sent ? QStringLiteral(",FechaEnvio='2021-12-01'") : QString()));
        // Putting the token in the establishment name makes it reach each mail's subject.
        execute(env->db(), QStringLiteral("UPDATE Facturas SET NomCliente = :n WHERE NumFra = :f"),
                {{":n", QStringLiteral("BAR ") + token}, {":f", numFra}});
        // The client row holds the address the invoice is mailed to, keyed by the establishment
        // code.
        execute(env->db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Email) VALUES (:c, :l, :e)"),
                {{":c", local}, {":l", QStringLiteral("LOCAL ") + local}, {":e", email}});
    }
    void openList(int formato = 0)
    {
        list->begin();
        list->chooseListCompany(QStringLiteral("A"));
        execute(env->db(), QStringLiteral("UPDATE Empresa SET FactuFormato = :f"), {{":f", formato}});
        // Chosen again after the update so the settings read the format just written.
        list->chooseListCompany(QStringLiteral("A"));
        list->chooseInvoicingCompany(QStringLiteral("A"));
        // The list covers only Day and company A, with no services filter.
        ASSERT_TRUE(list->buildList({Day, Day, {}, {}, QStringLiteral("A"), false}));
    }
    QStringList sendDates()
    {
        // One line per invoice: its number and its send date, or "-" when unsent.
        return columnTexts(env->db(), QStringLiteral("SELECT NumFra || ' ' || COALESCE(substr(FechaEnvio, 1, 10), '-') FROM Facturas ORDER BY NumFra"));
    }
    static QByteArray envelopeTo(const QByteArray &mail)
    {
        // 15 is the length of "X-Envelope-To: ".
        const int at = mail.indexOf("X-Envelope-To: ") + 15;
        return mail.mid(at, mail.indexOf("\r\n", at) - at);
    }
    QList<QByteArray> recipients()
    {
        QList<QByteArray> to;
        for (const QByteArray &m : received())
            to << envelopeTo(m);
        // Sorted, because the recipients are compared as a set and not in arrival order.
        std::sort(to.begin(), to.end());
        return to;
    }
};

} // namespace

TEST_F(InvoiceOutputTest, ASendMailsThePdfToEachAddressStampsItAndSaysSo)
{
    addInvoice(QStringLiteral("01/2021/1"), QStringLiteral("00001"), QStringLiteral(" a@x.es ; b@y.es "));
    addInvoice(QStringLiteral("01/2021/2"), QStringLiteral("00002"), QStringLiteral("c@x.es;"));
    openList();
    list->TFacturas().first();
    // Mode 2 mails the invoice under the list's cursor, with A as the invoicing company.
    out->one(2, QStringLiteral("A"));
    EXPECT_EQ(env->msg().last(), Sent);
    EXPECT_EQ(recipients(), (QList<QByteArray>{"a@x.es", "b@y.es"}));
    QFile f(env->session().paths().pdfFacturasDir() + QStringLiteral("/01-2021-1.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    QProcess text;
    // The PDF's text, extracted by pdftotext, must contain the invoice number.
    text.start(QStringLiteral("pdftotext"), {f.fileName(), QStringLiteral("-")});
    text.waitForFinished(30000);
    EXPECT_TRUE(text.readAllStandardOutput().contains("01/2021/1"));
    for (const QByteArray &m : received()) {
        EXPECT_TRUE(m.contains("filename=\"01-2021-1.pdf\""));
        // The same file to both, under a subject made of the establishment's name.
        EXPECT_TRUE(m.contains(bytes.toBase64().left(60)));
        EXPECT_TRUE(m.contains("Subject: Factura: BAR " + token.toLatin1()));
    }
    // Only the mailed invoice is stamped.
    EXPECT_EQ(sendDates(), (QStringList{"01/2021/1 2026-12-13", "01/2021/2 -"}));
    // One address followed by ";" is one mail.
    list->TFacturas().next();
    out->one(2, QStringLiteral("A"));
    // The second invoice adds a single recipient.
    EXPECT_EQ(recipients(), (QList<QByteArray>{"a@x.es", "b@y.es", "c@x.es"}));
    EXPECT_EQ(sendDates(), (QStringList{"01/2021/1 2026-12-13", "01/2021/2 2026-12-13"}));
    // Mailing never calls the presenter.
    EXPECT_TRUE(presented.isEmpty());
}

// The list shows the send date a send stored at once, a single send as a whole batch does, and
// stays on the invoice the user was on.
TEST_F(InvoiceOutputTest, TheListShowsTheSendDateEverySendStored)
{
    for (const char *n : {"1", "2", "3"})
        addInvoice(QStringLiteral("01/2021/") + QLatin1String(n), QStringLiteral("0000") + QLatin1String(n),
                   QStringLiteral("f%1@x.es").arg(QLatin1String(n)));
    openList();
    Dataset &l = list->TFacturas();
    const auto shown = [&l] {
        return l.field(QStringLiteral("NumFra")).asString() + QLatin1Char(' ') + formatDate(l.field(QStringLiteral("FechaEnvio")).asDate());
    };
    l.first();
    l.next();
    // Sends only the second invoice; the list then shows its date and keeps the cursor on it.
    out->one(2, QStringLiteral("A"));
    EXPECT_EQ(shown(), QStringLiteral("01/2021/2 13/12/2026"));
    l.first();
    // The first invoice, not sent yet, shows the empty-date text.
    EXPECT_EQ(shown(), QStringLiteral("01/2021/1 ") + EmptyDateText);
    // The batch sends the two unsent invoices, and each row then shows its date.
    out->all(2, QStringLiteral("A"));
    QStringList all;
    for (l.first(); !l.eof(); l.next())
        all << shown();
    EXPECT_EQ(all, (QStringList{"01/2021/1 13/12/2026", "01/2021/2 13/12/2026", "01/2021/3 13/12/2026"}));
}

TEST_F(InvoiceOutputTest, ABatchSendsEveryUnsentInvoiceTheCopyAndListsTheClientsWithoutAddress)
{
    // Every mailed invoice also goes to this copy address.
    execute(env->db(), QStringLiteral("UPDATE Empresa SET Mail2 = 'copia@operadora.es'"));
    addInvoice(QStringLiteral("01/2021/1"), QStringLiteral("00001"), QStringLiteral("a@x.es"));
    addInvoice(QStringLiteral("01/2021/2"), QStringLiteral("00002"), QString());
    addInvoice(QStringLiteral("01/2021/3"), QStringLiteral("00003"), QStringLiteral("c@x.es"), true);
    openList();
    out->all(2, QStringLiteral("A"));
    // The copy address appears twice: the invoice whose client has no address still sends its
    // copy, while the invoice already sent goes to nobody.
    EXPECT_EQ(recipients(), (QList<QByteArray>{"a@x.es", "copia@operadora.es", "copia@operadora.es"}));
    // The invoice without an address stays unstamped, and the one sent before keeps its earlier
    // date.
    EXPECT_EQ(sendDates(), (QStringList{"01/2021/1 2026-12-13", "01/2021/2 -", "01/2021/3 2021-12-01"}));
    const QString file = env->session().paths().programDir() + QStringLiteral("/Emails_Vacios.txt");
    EXPECT_EQ(env->msg().last(), QStringLiteral("Algunas facturas no han podido ser enviadas por no disponer de email de destino.\r\n"
                                                "Se ha generado un documento de texto en: ") + file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each line holds the establishment code and its Local name, ending in CRLF.
    EXPECT_EQ(f.readAll(), QByteArray("00002 LOCAL 00002\r\n"));
    // The list has its own filter back.
    EXPECT_EQ(list->TFacturas().recordCount(), 3);

    // Sent now, all of them: nothing to do, whether printing or mailing.
    execute(env->db(), QStringLiteral("UPDATE Facturas SET FechaEnvio = '2021-12-01'"));
    // Printing (1) and mailing (2) give the same message when nothing is unsent.
    for (int mode : {1, 2}) {
        env->msg().clear();
        out->all(mode, QStringLiteral("A"));
        EXPECT_EQ(env->msg().texts(), QStringList{"No se ha enviado ninguna factura porque todas tienen fecha de envío."}) << mode;
    }
    EXPECT_TRUE(presented.isEmpty());
}

// "Cancelar" in the progress stops the batch before the next invoice; what went keeps its date.
TEST_F(InvoiceOutputTest, ACancelledBatchStopsBetweenInvoicesAndSaysHowFarItWentAndWhatWasLeft)
{
    addInvoice(QStringLiteral("01/2021/1"), QStringLiteral("00001"), QStringLiteral("a@x.es"));
    addInvoice(QStringLiteral("01/2021/2"), QStringLiteral("00002"), QStringLiteral("b@x.es"));
    addInvoice(QStringLiteral("01/2021/3"), QStringLiteral("00003"), QStringLiteral("c@x.es"));
    openList();
    QList<std::pair<int, int>> calls;
    out->setProgress([&](int done, int total) {
        calls << std::pair{done, total};
        // The callback gets the invoices done and the total, and returning false stops the batch;
        // here it goes on only before the first invoice.
        return done < 1;   // the user presses "Cancelar" while the first one goes
    });
    out->all(2, QStringLiteral("A"));
    // Only the first invoice went out.
    EXPECT_EQ(recipients(), QList<QByteArray>{"a@x.es"});
    EXPECT_EQ(sendDates(), (QStringList{"01/2021/1 2026-12-13", "01/2021/2 -", "01/2021/3 -"}));
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {3, 3}}));   // the last one closes it
    // The message counts what was sent and names the unsent invoices in list order.
    EXPECT_EQ(env->msg().texts(), QStringList{"Envío cancelado: se han enviado 1 de 3 facturas.\r\nSin enviar: 01/2021/2, 01/2021/3."});
}

TEST_F(InvoiceOutputTest, AServerThatCannotBeReachedStopsTheBatchWithTheReasonAndStampsNothing)
{
    addInvoice(QStringLiteral("01/2021/1"), QStringLiteral("00001"), QStringLiteral("a@x.es"));
    addInvoice(QStringLiteral("01/2021/2"), QStringLiteral("00002"), QStringLiteral("b@x.es"));
    openList();
    MailAccount down = account;
    // Port 1 makes the connection fail.
    down.port = 1;
    out->setMailAccount(down);
    out->all(2, QStringLiteral("A"));
    // A single message, though two invoices were pending, because the batch stops at the first
    // failure.
    ASSERT_EQ(env->msg().texts().size(), 1);
    EXPECT_TRUE(env->msg().last().startsWith(QStringLiteral("No se ha podido enviar el correo por %1:1: ").arg(down.host)))
        << env->msg().last().toStdString();
    // The prefix appears once even though the reason follows it.
    EXPECT_EQ(env->msg().last().count(QStringLiteral("No se ha podido enviar el correo")), 1) << env->msg().last().toStdString();
    EXPECT_EQ(sendDates(), (QStringList{"01/2021/1 -", "01/2021/2 -"}));
    EXPECT_EQ(list->TFacturas().recordCount(), 2) << "the list's filter is given back";
    // A refused first address is a failure too.
    out->setMailAccount(account);
    // Every client now has the address the test server refuses.
    execute(env->db(), QStringLiteral("UPDATE Clientes SET Email = 'rechazo@x.es'"));
    env->msg().clear();
    out->one(2, QStringLiteral("A"));
    // The refusal's 550 code reaches the user's message, and nothing is stamped.
    EXPECT_TRUE(env->msg().last().contains(QStringLiteral("550"))) << env->msg().last().toStdString();
    EXPECT_EQ(sendDates(), (QStringList{"01/2021/1 -", "01/2021/2 -"}));
}

TEST_F(InvoiceOutputTest, WhatEachFormatPrintsAndMails)
{
    addInvoice(QStringLiteral("01/2021/1"), QStringLiteral("00001"), QStringLiteral("a@x.es"));
    // A line with amounts 10 and 5 under the invoice.
    test::addLine(env->db(), QStringLiteral("01/2021/1"), Day, QStringLiteral("0001"), QStringLiteral("B"), QStringLiteral("10"), QStringLiteral("5"));
    // Formato 2: the expense document goes by mail; the income one is only ever printed.
    openList(1);
    out->one(0, QStringLiteral("A"));
    out->one(1, QStringLiteral("A"));
    // Each print mode presents the expense document and then the income one, passing the mode
    // through.
    EXPECT_EQ(presented, (QStringList{"TFFacturas2Gasto 0", "TFFacturas2Ingreso 0", "TFFacturas2Gasto 1", "TFFacturas2Ingreso 1"}));
    presented.clear();
    out->one(2, QStringLiteral("A"));
    // Only the expense document is mailed, so nothing is presented.
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_EQ(recipients(), QList<QByteArray>{"a@x.es"});
    EXPECT_EQ(env->msg().last(), Sent);

    // No copies: nothing printed nor mailed, and the send says so.
    execute(env->db(), QStringLiteral("UPDATE Empresa SET FactuCopiasGas = 0, FactuCopiasIng = 0"));
    // Reopening the list reloads the company's settings, here with format 0.
    openList(0);
    env->msg().clear();
    out->one(1, QStringLiteral("A"));
    out->one(2, QStringLiteral("A"));
    EXPECT_TRUE(presented.isEmpty());
    // Only the mail attempt says anything; printing with no copies is silent.
    EXPECT_EQ(env->msg().texts(), QStringList{"No se ha enviado ninguna factura: la empresa de facturación tiene 0 copias de facturas."});
    // Still just the mail from the first half.
    EXPECT_EQ(received().size(), 1);
}

TEST_F(InvoiceOutputTest, NoCompanyOrNoListIsSaidAndNothingHappens)
{
    addInvoice(QStringLiteral("01/2021/1"), QStringLiteral("00001"), QStringLiteral("a@x.es"));
    // begin() without buildList leaves no list open.
    list->begin();
    out->one(1, QString());
    out->all(2, QString());
    out->one(0, QStringLiteral("A"));
    // Without a company, one() and all() each refuse, with slightly different texts; with a
    // company, mode 0 reports the empty list instead.
    EXPECT_EQ(env->msg().texts(), (QStringList{"DEBE INTRODUCIR EMPRESA DE FACTURACION", "DEBE INTRODUCIR EMPRESA DE FACTURACIÓN",
                                               "No hay ninguna factura en la lista: pulse \"Filtrar lista\" primero"}));
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_TRUE(received().isEmpty());
}

namespace {

// Sundry invoices of two companies, listed by the sundry window's hub and mailed to the test
// server; the companies' subjects carry the test's token.
struct SundryOutputTest : test::SmtpServerTest {
    std::unique_ptr<test::TestEnv> env;
    std::unique_ptr<SundryInvoices> hub;
    std::unique_ptr<SundryInvoiceOutput> out;

    void SetUp() override
    {
        test::SmtpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env = std::make_unique<test::TestEnv>();
        // Both companies use a subject carrying the token, A is the default company, and only B
        // has a copy address.
        execute(env->db(), "INSERT INTO Empresa (Control, Empresa, IvaS, Factura, EmpresaPredeterminada, EMailAsunto, Mail2) VALUES "
                           "('A', 'UNA', 21, 0, 1, :a, NULL), ('B', 'OTRA', 21, 0, 0, :a, 'copia@otra.es')",
                {{":a", QStringLiteral("Fra. ZZ ") + token}});
        // ANA SL is the invoice holder of two establishments, the second one with an address;
        // EVA of none.
        execute(env->db(), "INSERT INTO Clientes (Codigo, Local, Nif, Titular, Factura, Email) VALUES "
                           "('00001', 'BAR UNO', '11A', 'PEPE', 0, 'a@x.es'), ('00002', 'BAR DOS', '12345678Z', 'ANA SL', 0, ' '), "
                           "('00003', 'BAR TRES', '12345678Z', 'ANA SL', 0, 'ana@x.es')");
        // EVA is a holder with no establishment, so no address can be found for her invoices.
        execute(env->db(), "INSERT INTO Titulares (Dni, Titular) VALUES ('12345678Z', 'ANA SL'), ('87654321X', 'EVA')");
        hub = std::make_unique<SundryInvoices>(env->session());
        // The output works on the hub's sundry dataset, so it sends what that list holds.
        out = std::make_unique<SundryInvoiceOutput>(env->session(), hub->TFacturasVarias());
        out->setMailAccount(account);
    }
    QString save(SundryType t, const QString &destino, const QString &empresa)
    {
        // Returns the number the hub gave the new invoice.
        return hub->save(test::sundryEntry(t, destino, empresa, Day));
    }
    QStringList sendDates()
    {
        return columnTexts(env->db(), QStringLiteral("SELECT NumFra || ' ' || COALESCE(substr(FechaEnvio, 1, 10), '-') FROM Facturas ORDER BY NumFra"));
    }
    // Recipient and subject of each mail, sorted.
    QStringList mails()
    {
        QStringList out;
        for (const QByteArray &m : received()) {
            const int at = m.indexOf("Subject: ") + 9;
            out << QString::fromUtf8(InvoiceOutputTest::envelopeTo(m) + ' ' + m.mid(at, m.indexOf("\r\n", at) - at))
                       .remove(QLatin1Char(' ') + token);
        }
        out.sort();
        return out;
    }
};

} // namespace

TEST_F(SundryOutputTest, OneExpenseInvoiceGoesAsItsPdfToTheEstablishmentAndIsStamped)
{
    // An expense invoice is numbered after its establishment's code.
    ASSERT_EQ(save(SundryType::Gastos, "00001", "A"), "00001/2021/1");
    ASSERT_TRUE(hub->buildList({SundryType::Gastos}));
    out->sendOne();
    EXPECT_EQ(env->msg().texts(), QStringList{Sent});
    // "ZZ" in the company subject became the establishment's name.
    EXPECT_EQ(mails(), QStringList{"a@x.es Fra. BAR UNO"});
    QFile f(env->session().paths().pdfFacturasDir() + QStringLiteral("/00001-2021-1.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    ASSERT_EQ(received().size(), 1);
    EXPECT_TRUE(received()[0].contains("filename=\"00001-2021-1.pdf\""));
    EXPECT_TRUE(received()[0].contains(pdf.toBase64().left(60)));
    // The sent invoice is stamped.
    EXPECT_EQ(sendDates(), QStringList{"00001/2021/1 2026-12-13"});
}

TEST_F(SundryOutputTest, AllUnsentIncomeInvoicesGoToTheirHoldersUnderTheirCompanyAndAHolderWithoutAddressIsListed)
{
    // Income invoices are numbered per company, so A's count starts at 1 after B's invoice.
    ASSERT_EQ(save(SundryType::Ingresos, "12345678Z", "B"), "B/2021/1");
    ASSERT_EQ(save(SundryType::Ingresos, "87654321X", "A"), "A/2021/1");
    ASSERT_EQ(save(SundryType::Ingresos, "12345678Z", "A"), "A/2021/2");
    // Marked as sent, so the batch leaves this invoice alone.
    execute(env->db(), "UPDATE Facturas SET FechaEnvio = '2021-12-01' WHERE NumFra = 'A/2021/2'");
    ASSERT_TRUE(hub->buildList({SundryType::Ingresos}));
    out->sendAll();
    // Company B copies its invoices to its own address; A has none.
    EXPECT_EQ(mails(), (QStringList{"ana@x.es Fra. ANA SL", "copia@otra.es Fra. ANA SL"}));
    EXPECT_EQ(sendDates(), (QStringList{"A/2021/1 -", "A/2021/2 2021-12-01", "B/2021/1 2026-12-13"}));
    const QString file = env->session().paths().programDir() + QStringLiteral("/Emails_Vacios.txt");
    EXPECT_EQ(env->msg().texts(), QStringList{QStringLiteral("Algunas facturas no han podido ser enviadas por no disponer de email de "
                                                             "destino.\r\nSe ha generado un documento de texto en: ") + file});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The line holds the holder's Dni and name.
    EXPECT_EQ(f.readAll(), QByteArray("87654321X EVA\r\n"));
    EXPECT_EQ(out->withoutEmail(), 1);

    // The holder without an address alone; then nothing is left unsent.
    Dataset &l = hub->TFacturasVarias();
    // Walks the list to EVA's invoice.
    for (l.first(); !l.eof() && l.field("NumFra").asString() != "A/2021/1"; l.next()) {
    }
    ASSERT_FALSE(l.eof());
    env->msg().clear();
    out->sendOne();
    // A single send to a holder without an address gives its own message, with no file.
    EXPECT_EQ(env->msg().texts(), QStringList{"La factura no ha podido ser enviada por no disponer de email de destino"});
    execute(env->db(), "UPDATE Facturas SET FechaEnvio = '2021-12-01'");
    env->msg().clear();
    out->sendAll();
    EXPECT_EQ(env->msg().texts(), QStringList{"No se ha enviado ninguna factura porque todas tienen fecha de envío."});
    // Still only the two mails of the first batch.
    EXPECT_EQ(received().size(), 2);
}
