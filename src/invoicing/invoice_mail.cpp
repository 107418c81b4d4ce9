/*
 * Builds and mails invoice PDFs. The billing company's subject, message and eight footers are read
 * once, and the client or holder name is filled into them. An invoice's address field yields up to
 * two recipients, and the PDF is written under the invoice folder. InvoiceMailer counts invoices
 * that have no address and keeps a text of them, rewriting a file with each one. send mails the
 * first address, stamps the send date and tries the second address, then copies the mail to the
 * company's second mail when one is set.
 */
#include "invoice_mail.h"

#include <QDir>
#include <QFile>

#include "invoicing/invoice_layouts.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/off_thread.h"
#include "platform/private_file.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

QString invoicePdfFileName(const QString &numFra)
{
    // Anything but ASCII letters, digits, '-' and '_' becomes '-': "A/12 ñ" gives "A-12--.pdf", so
    // the same number always maps to the same file.
    QString name = numFra;
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('-');
    return name + QStringLiteral(".pdf");
}

InvoiceMailCompany invoiceMailCompany(Session &s, const QString &control)
{
    InvoiceMailCompany c;
    SqlQuery q(s.db(), QStringLiteral("SELECT * FROM Empresa WHERE Control = :c"));
    q.bind(QStringLiteral(":c"), control).exec(QStringLiteral("leyendo la empresa de facturación"));
    // With no company row every field stays empty, so the subject and body fall back to their
    // defaults and no company copy is sent.
    if (!q.next())
        return c;
    c.asunto = q.value(QStringLiteral("EMailAsunto")).toString();
    c.mensaje = q.value(QStringLiteral("EMailMensaje")).toString();
    c.empresa = q.value(QStringLiteral("Empresa")).toString();
    c.mail2 = q.value(QStringLiteral("Mail2")).toString().trimmed();
    for (int i = 1; i <= 8; ++i)
        c.pies << q.value(QStringLiteral("Pie%1").arg(i)).toString();
    return c;
}

QString invoiceMailSubject(const InvoiceMailCompany &c, const QString &nomCliente)
{
    QString subject = c.asunto;
    subject.replace(QStringLiteral("ZZ"), nomCliente);
    // The default is chosen after the "ZZ" replacement, and only when the stored subject was
    // empty.
    return subject.isEmpty() ? QStringLiteral("Factura: ") + nomCliente : subject;
}

QString invoiceMailBody(const InvoiceMailCompany &c, const QString &nomCliente)
{
    QString body = c.mensaje;
    body.replace(QStringLiteral("ZZ"), nomCliente);
    if (body.isEmpty())
        body = QStringLiteral("Le remitimos adjunta la factura de ") + c.empresa + QStringLiteral(": ") + nomCliente;
    QStringList pies = c.pies;
    // The list is padded to exactly eight footers and trimmed to eight, so the body always ends
    // with eight lines, empty ones included.
    while (pies.size() < 8)
        pies << QString();
    return body + QStringLiteral("\r\n\r\n\r\n") + pies.mid(0, 8).join(QStringLiteral("\r\n"));
}

QStringList invoiceAddresses(const QString &email)
{
    QStringList out;
    const int semi = email.indexOf(QLatin1Char(';'));
    // Only the first ';' splits, so "a@x;b@y;c@z" gives "a@x" and "b@y;c@z". Blank parts are
    // dropped, and an empty field gives no address.
    const QStringList parts = semi < 0 ? QStringList{email} : QStringList{email.left(semi), email.mid(semi + 1)};
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

InvoiceMailer::InvoiceMailer(Session &s, MailService mail, InvoiceMailCompany company)
    : s_(s), mail_(std::move(mail)), company_(std::move(company))
{
    // Each send lists only its own clients without an address.
    QDir().mkpath(s_.paths().programDir());
    // Writing the still-empty text truncates any earlier file; a failure throws UserError from the
    // constructor.
    writeEmptyAddresses();
}

void InvoiceMailer::writeEmptyAddresses() const
{
    // Rewritten whole at each line: a send that stops halfway still leaves every line so far.
    QString why;
    if (!writeWholeFile(emptyAddressesFile(), emptyAddresses_, &why))
        throw UserError(QStringLiteral("No se puede escribir %1: %2").arg(emptyAddressesFile(), why));
}

QString InvoiceMailer::emptyAddressesFile() const { return s_.paths().programDir() + QStringLiteral("/Emails_Vacios.txt"); }

QString InvoiceMailer::failureMessage(const MailError &e)
{
    // A failure of the server's already begins with these words (and names the server).
    const QString lead = QStringLiteral("No se ha podido enviar el correo");
    return e.message().startsWith(lead) ? e.message() : lead + QStringLiteral(": ") + e.message();
}

QString InvoiceMailer::writeOnce(const InvoiceToSend &invoice, const WritePdf &writePdf)
{
    const QString folder = s_.paths().pdfFacturasDir();
    if (!QDir().mkpath(folder))
        throw UserError(QStringLiteral("No se puede crear la carpeta %1").arg(folder));
    // The folder is created before the path is formed, and a failure throws before writePdf runs.
    const QString path = folder + QLatin1Char('/') + invoicePdfFileName(invoice.numFra);
    writePdf(path);
    return path;
}

void InvoiceMailer::stampSendDate(const InvoiceToSend &invoice)
{
    QVariantMap binds = invoiceKeyBinds({invoice.numFra, invoice.codLocal, invoice.nomCliente, invoice.fecha});
    // The row is found by number, local, client name and date; only its FechaEnvio changes.
    binds.insert(QStringLiteral(":hoy"), s_.today());
    execute(s_.db(), QStringLiteral("UPDATE Facturas SET FechaEnvio = :hoy") + invoiceKeyCondition(s_.db().dialect()), binds);
}

void InvoiceMailer::sendOffThread(const MailMessage &message) const
{
    waitOffThread([&] { mail_.send(message); });
}

void InvoiceMailer::send(const InvoiceToSend &invoice, const WritePdf &writePdf)
{
    const bool toHolder = !invoice.holderDni.isEmpty();
    const QString name = toHolder ? invoice.holderName : invoice.nomCliente;
    const QString subject = invoiceMailSubject(company_, name);
    const QString body = invoiceMailBody(company_, name);
    const QStringList addresses = invoiceAddresses(invoice.email);
    QString pdf;
    if (!addresses.isEmpty()) {
        pdf = writeOnce(invoice, writePdf);
        // If this send throws, stampSendDate is skipped and no copy goes to mail2.
        sendOffThread({{addresses[0]}, {}, subject, body, {pdf}, false});
        stampSendDate(invoice);
        if (addresses.size() > 1) {
            try {
                sendOffThread({{addresses[1]}, {}, subject, body, {pdf}, false});
            } catch (const MailError &) {
                // The invoice reached its first address: it counts as sent.
            }
        }
    } else {
        ++withoutEmail_;
        // A holder is listed by DNI and name, and a client by local code and client name.
        const QString line = toHolder ? invoice.holderDni + QLatin1Char(' ') + invoice.holderName
                                      : invoice.codLocal + QLatin1Char(' ') + invoice.clientName;
        emptyAddresses_ += line.toUtf8() + "\r\n";
        writeEmptyAddresses();
    }
    if (!company_.mail2.isEmpty()) {
        // An invoice without an address still gets its PDF written here when the company has a
        // second mail.
        if (pdf.isEmpty())
            pdf = writeOnce(invoice, writePdf);
        sendOffThread({{company_.mail2}, {}, subject, body, {pdf}, false});
    }
}

} // namespace ravelmon::invoicing
