/*
 * Checks the invoice mail helpers and InvoiceMailer against the test SMTP server. The first test
 * covers only text functions: PDF file names, the subject and body built from the company's texts,
 * and splitting an address field. The fixture adds one invoice to a fresh database. It gives
 * InvoiceMailer a PDF writer that writes the test's token and counts its calls, and it reads the
 * stored FechaEnvio back. The other tests check who each received mail went to, what it carried,
 * whether the invoice was stamped, and how missing addresses and refused addresses are reported.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "invoicing/invoice_mail.h"
#include "invoicing/invoice_world.h"
#include "platform/app_paths.h"
#include "platform/session.h"
#include "support/smtp_server.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

TEST(InvoiceMailTexts, NamesSubjectBodyAndAddressesFollowTheCompanysTexts)
{
    // Each slash becomes a hyphen and ".pdf" is appended.
    EXPECT_EQ(invoicePdfFileName("01/2021/15"), QStringLiteral("01-2021-15.pdf"));
    // Going by the expected name, spaces, the backslash, dots and the non-ASCII letter each become
    // one hyphen, while letters, digits and the underscore are kept.
    EXPECT_EQ(invoicePdfFileName("A B\\..ñ_1"), QStringLiteral("A-B----_1.pdf"));

    // The subject and message are left empty and no copy address is set. Of the eight footer
    // lines, some are empty; the body still keeps each one as its own CRLF line.
    InvoiceMailCompany c{{}, {}, "OPERADORA", {}, {"P1", "P2", "", "", "", "", "", "P8"}};
    EXPECT_EQ(invoiceMailSubject(c, "BAR UNO"), QStringLiteral("Factura: BAR UNO"));
    EXPECT_EQ(invoiceMailBody(c, "BAR UNO"),
              QStringLiteral("Le remitimos adjunta la factura de OPERADORA: BAR UNO\r\n\r\n\r\nP1\r\nP2\r\n\r\n\r\n\r\n\r\n\r\nP8"));
    // Custom texts use "ZZ" where the establishment's name goes, as the expected subject and body
    // show.
    c.asunto = "Fra. ZZ";
    c.mensaje = "Hola ZZ";
    EXPECT_EQ(invoiceMailSubject(c, "BAR UNO"), QStringLiteral("Fra. BAR UNO"));
    EXPECT_TRUE(invoiceMailBody(c, "BAR UNO").startsWith(QStringLiteral("Hola BAR UNO\r\n")));

    // Each pair is a raw address field and the list it splits into: addresses are split on
    // semicolons, trimmed, and empty pieces are dropped.
    const std::pair<const char *, QStringList> addresses[] = {
        {" a@x.es ; b@y.es ", {"a@x.es", "b@y.es"}}, {"a@x.es;", {"a@x.es"}}, {"", {}}, {" a@x.es", {"a@x.es"}}};
    for (const auto &[email, expected] : addresses)
        EXPECT_EQ(invoiceAddresses(QString::fromLatin1(email)), expected) << email;
}

inline namespace invoice_mail_test {

struct InvoiceMailerTest : test::SmtpServerTest {
    std::unique_ptr<test::TestEnv> env;
    // Counts the writer's calls, so a test can check that one PDF serves every mail of a send.
    int pdfsWritten = 0;

    void SetUp() override
    {
        test::SmtpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env = std::make_unique<test::TestEnv>();
        // The number, date and establishment here must match invoice() below, so that a send
        // stamps this row.
        test::addInvoice(env->db(), "01/2021/15", QDate(2021, 11, 30), "00001");
    }
    InvoiceMailer::WritePdf pdfWriter()
    {
        return [this](const QString &path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The token makes the attachment unique to this test, so its base64 form can be
            // searched for in the received mails.
            f.write("%PDF " + token.toLatin1());
            ++pdfsWritten;
        };
    }
    InvoiceToSend invoice(const QString &email)
    {
        return {"01/2021/15", "00001", "BAR 00001", QDate(2021, 11, 30), "BAR UNO", email};
    }
    QString sendDate()
    {
        // Keeps only the date part of FechaEnvio; an unstamped row gives an empty string.
        return scalar(env->db(), QStringLiteral("SELECT FechaEnvio FROM Facturas")).toString().left(10);
    }
    InvoiceMailCompany company(const QString &mail2 = {})
    {
        return {QStringLiteral("Factura ZZ ") + token, {}, "OPERADORA", mail2, {"Pie uno", "", "", "", "", "", "", "Pie ocho"}};
    }
};

QByteArray envelopeTo(const QByteArray &mail)
{
    // 15 is the length of "X-Envelope-To: ", so at points to the address, which runs to the end of
    // that header line.
    const int at = mail.indexOf("X-Envelope-To: ") + 15;
    return mail.mid(at, mail.indexOf("\r\n", at) - at);
}

// The decoded text part of a received mail.
QByteArray bodyOf(const QByteArray &mail)
{
    const QByteArray mark = "Content-Transfer-Encoding: base64\r\n\r\n";
    const int from = mail.indexOf(mark) + mark.size();
    // The encoded text ends at the next MIME boundary line; its line breaks are removed before
    // decoding.
    return QByteArray::fromBase64(mail.mid(from, mail.indexOf("\r\n--", from) - from).replace("\r\n", ""));
}

} // namespace

TEST_F(InvoiceMailerTest, EachAddressOfTheClientAndTheCopyAddressGetTheSamePdfAndTheSendIsStamped)
{
    InvoiceMailer m(env->session(), MailService(account), company("copia@operadora.es"));
    m.send(invoice(" a@x.es ; b@y.es "), pdfWriter());
    const auto got = received();
    // Three mails: one for each of the two client addresses and one for the company's copy
    // address.
    ASSERT_EQ(got.size(), 3);
    QList<QByteArray> to;
    for (const QByteArray &mail : got) {
        to << envelopeTo(mail);
        EXPECT_TRUE(mail.contains(QByteArray("%PDF " + token.toLatin1()).toBase64()));
        EXPECT_TRUE(mail.contains("filename=\"01-2021-15.pdf\""));
        const QByteArray footer = "OPERADORA: BAR 00001\r\n\r\n\r\nPie uno\r\n\r\n\r\n\r\n\r\n\r\n\r\nPie ocho";
        EXPECT_EQ(bodyOf(mail).right(footer.size()), footer);
    }
    // Sorted because the order in which the server keeps the mails is not part of what is checked.
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (QList<QByteArray>{"a@x.es", "b@y.es", "copia@operadora.es"}));
    // One PDF is written for all three mails.
    EXPECT_EQ(pdfsWritten, 1);
    EXPECT_EQ(sendDate(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(m.withoutEmail(), 0);
}

TEST_F(InvoiceMailerTest, AClientWithoutAddressIsListedAndTheCopyStillGoes)
{
    InvoiceMailer m(env->session(), MailService(account), company("copia@operadora.es"));
    m.send(invoice("  "), pdfWriter());
    EXPECT_EQ(m.withoutEmail(), 1);
    QFile f(m.emptyAddressesFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("00001 BAR UNO\r\n"));
    ASSERT_EQ(received().size(), 1);
    EXPECT_EQ(envelopeTo(received()[0]), QByteArray("copia@operadora.es"));
    // With no client address the invoice stays unstamped, even though the copy went out.
    EXPECT_EQ(sendDate(), QString());
    // A new send starts the list afresh.
    InvoiceMailer again(env->session(), MailService(account), company());
    EXPECT_EQ(QFile(again.emptyAddressesFile()).size(), 0);
}

TEST_F(InvoiceMailerTest, AFirstAddressThatFailsStopsWithTheReasonAndStampsNothingButASecondOneIsLetGo)
{
    {
        InvoiceMailer m(env->session(), MailService(account), company());
        try {
            m.send(invoice("rechazo@x.es"), pdfWriter());
            // Reaching this line means the refused address did not throw.
            ADD_FAILURE() << "sent";
        } catch (const MailError &e) {
            // Said once, with the server it could not send through.
            const QString said = InvoiceMailer::failureMessage(e);
            EXPECT_TRUE(said.startsWith(QStringLiteral("No se ha podido enviar el correo por "))) << said.toStdString();
            EXPECT_EQ(said.count(QStringLiteral("No se ha podido enviar el correo")), 1) << said.toStdString();
            // A failure before the server (an attachment that cannot be read) gets the words once too.
            EXPECT_EQ(InvoiceMailer::failureMessage(MailError(QStringLiteral("No se puede leer f.pdf"))),
                      QStringLiteral("No se ha podido enviar el correo: No se puede leer f.pdf"));
            // The server's 550 reply code is carried in the error's own message.
            EXPECT_TRUE(e.message().contains(QStringLiteral("550"))) << e.message().toStdString();
        }
        EXPECT_EQ(sendDate(), QString());
    }
    InvoiceMailer m(env->session(), MailService(account), company());
    // The first address is accepted, so the later refusal does not throw, the invoice is stamped,
    // and only one mail arrives.
    m.send(invoice("a@x.es;rechazo@x.es"), pdfWriter());
    EXPECT_EQ(sendDate(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(received().size(), 1);
}
