#pragma once

// The output operations of the invoice maintenance window: preview, print or mail the list's
// current invoice, or every unsent invoice of the list, in the layouts the invoicing company's
// settings choose (invoice_layouts.h); and the mail of the sundry invoices' list. A mailed
// invoice travels as a PDF in the program's PDF folder through the installation's mail account
// (invoice_mail.h); its send date is written straight to the table, not as a pending change of
// the list.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "invoicing/invoice_layouts.h"
#include "platform/mail.h"

namespace ravelmon {
class Dataset;
class Session;
namespace invoicing {

class InvoiceMaintenance;
class InvoiceMailer;

// What mailing invoices shares whichever list they come from: the account, each invoice's
// addressee and PDF, a mail that did not leave, and how a send ends.
class InvoiceSending {
public:
    // The account mail leaves through; the installation's (the control record) unless set.
    void setMailAccount(MailAccount account) { account_ = std::move(account); }
    // Invoices of the last send whose addressee had no address.
    int withoutEmail() const { return withoutEmail_; }
    // A batch's progress: called before each invoice with how many went and how many there
    // are, and with both equal at the end; false (the user's "Cancelar") stops the batch
    // before the next invoice. What was sent keeps its send date.
    using Progress = std::function<bool(int done, int total)>;
    void setProgress(Progress progress) { progress_ = std::move(progress); }

    // A batch stopped by its "Cancelar" ends after the mail under way and says how many went and
    // which did not.
    static inline const QString Cancelled = QStringLiteral("Envío cancelado: se han enviado %1 de %2 facturas.");
    static inline const QString NotSent = QStringLiteral("Sin enviar: %1.");

protected:
    explicit InvoiceSending(Session &s) : s_(s) {}
    ~InvoiceSending();

    // Says so when there is no list to work on.
    bool listReady(bool ready);
    std::unique_ptr<InvoiceMailer> startSend(const QString &control);
    // Mails `doc` as the PDF of invoice `key` to its establishment, or to the holder of a sundry
    // income invoice.
    void mail(InvoiceMailer &mailer, const InvoiceKey &key, InvoiceDocument &doc);
    // Runs a send; a mail that did not leave stops it with the server's reason (false).
    bool untilAMailFails(const std::function<void()> &send);
    // The closing message of a send of one invoice or of a batch; `mailed` false when the
    // company's settings made no document to mail.
    void sayHowTheSendEnded(const InvoiceMailer &mailer, bool mailed, bool batch);
    void sayNothingWasUnsent();
    // Mails a batch, invoice by invoice, with the progress; false when the user cancelled it
    // (said, naming the invoices left by their number) or a mail failed (said).
    bool sendBatch(const std::vector<InvoiceKey> &keys, const std::function<void(int at)> &sendAt);

    Session &s_;
    Progress progress_;
    std::optional<MailAccount> account_;
    int withoutEmail_ = 0;
};

class InvoiceOutput : public InvoiceSending {
public:
    // Shows (0) or prints (1) a document: the window's preview and printer, a test's recorder.
    using Present = std::function<void(InvoiceDocument &doc, int mode)>;
    InvoiceOutput(Session &s, InvoiceMaintenance &list, Present present);
    ~InvoiceOutput();
    void setPresent(Present present) { present_ = std::move(present); }

    // `PantaFactu` (0), `BotonImprimir` (1), `BtnEnviar` (2): the list's current invoice under
    // the invoicing company `control` (empty when none is chosen).
    void one(int mode, const QString &control);
    // `BtnImprimirTodo` (1), `BtnEnviarTodas` (2): every invoice of the list without a send date.
    void all(int mode, const QString &control);

private:
    // One invoice: its documents shown, printed or mailed. Returns whether a document was mailed.
    bool imprime(int mode, const QString &control, const InvoiceKey &key, InvoiceMailer *mailer);
    bool listReady();

    InvoiceMaintenance &list_;
    Present present_;
};

// The sundry layout of `keys` in the colour the company `control` prints its invoices in, one copy.
std::unique_ptr<InvoiceDocument> sundryDocumentFor(Session &s, const std::vector<InvoiceKey> &keys, const QString &control);

// The sundry invoices' list mailed ("Enviar Fra.", "Enviar todas"): each invoice alone in the
// sundry layout, under its own company's colour, mail texts and copy address, to its
// establishment (expense) or its holder (income). A holder keeps no address of its own: it is
// reached at the first address among the establishments it is the invoice holder (`Nif`) of.
class SundryInvoiceOutput : public InvoiceSending {
public:
    SundryInvoiceOutput(Session &s, Dataset &list);
    ~SundryInvoiceOutput();

    // The list's current invoice.
    void sendOne();
    // Every invoice of the list without a send date.
    void sendAll();

private:
    void send(InvoiceMailer &mailer, const InvoiceKey &key);

    Dataset &list_;
};

} // namespace invoicing
} // namespace ravelmon
