#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/mail.h"

namespace ravelmon {
class Session;
namespace invoicing {

// The PDF file of an invoice: its number with every character but letters, digits, "-" and
// "_" turned into "-" ("01/2021/15" -> "01-2021-15.pdf").
QString invoicePdfFileName(const QString &numFra);

// The invoicing company's mail texts (table `Empresa`).
struct InvoiceMailCompany {
    QString asunto;      // `EMailAsunto`, "ZZ" standing for the establishment
    QString mensaje;     // `EMailMensaje`, likewise
    QString empresa;     // the company's name
    QString mail2;       // the copy address
    QStringList pies;    // `Pie1` .. `Pie8`
};
InvoiceMailCompany invoiceMailCompany(Session &s, const QString &control);

QString invoiceMailSubject(const InvoiceMailCompany &c, const QString &nomCliente);
// The text, three line breaks, then the eight footer lines one per line.
QString invoiceMailBody(const InvoiceMailCompany &c, const QString &nomCliente);
// A client's `EMail`: one address, or two separated by ";" (blanks trimmed, empty ones dropped).
QStringList invoiceAddresses(const QString &email);

// The invoice being sent and its addressee: its client, or the holder of an invoice made out
// to a holder (a sundry income invoice), whom the texts and the empty-addresses line then name.
struct InvoiceToSend {
    QString numFra, codLocal, nomCliente;
    QDate fecha;
    QString clientName;   // `Clientes.Local`
    QString email;        // the addressee's
    QString holderDni, holderName;   // set only when the invoice goes to a holder
};

// Sends invoices as PDF attachments through the mail service. One object per send (one
// invoice or a batch): it starts "Emails_Vacios.txt" afresh and counts the invoices whose
// client has no address.
class InvoiceMailer {
public:
    using WritePdf = std::function<void(const QString &path)>;
    InvoiceMailer(Session &s, MailService mail, InvoiceMailCompany company);

    // Writes the invoice's PDF (by `writePdf`), mails it to the client's first address, stamps
    // the send date, mails its second address (a failure there is let go) and the company's copy
    // address. An addressee without an address gets a line in the empty-addresses file instead. A
    // failure of the first address or the copy throws MailError with the server's reason; what
    // was stamped before stays.
    void send(const InvoiceToSend &invoice, const WritePdf &writePdf);

    // The texts and copy address of the company of the invoices sent next (a batch may mix them).
    void setCompany(InvoiceMailCompany company) { company_ = std::move(company); }

    int withoutEmail() const { return withoutEmail_; }
    QString emptyAddressesFile() const;
    // The message for a mail that did not leave.
    static QString failureMessage(const MailError &e);

private:
    // The mail leaves on a worker thread; the windows keep painting meanwhile.
    void sendOffThread(const MailMessage &message) const;
    QString writeOnce(const InvoiceToSend &invoice, const WritePdf &writePdf);
    void stampSendDate(const InvoiceToSend &invoice);
    // The empty-addresses file written whole again with the lines so far.
    void writeEmptyAddresses() const;

    Session &s_;
    MailService mail_;
    InvoiceMailCompany company_;
    int withoutEmail_ = 0;
    QByteArray emptyAddresses_;
};

} // namespace invoicing
} // namespace ravelmon
