#pragma once

// The output operations of the invoice maintenance window: preview, print or mail the list's
// current invoice, or every unsent invoice of the list, in the layouts the invoicing company's
// settings choose (invoice_layouts.h). A mailed invoice travels as a PDF in the program's PDF
// folder through the installation's mail account (invoice_mail.h); its send date is written
// straight to the table, not as a pending change of the list.

#include <QString>
#include <functional>
#include <optional>

#include "invoicing/invoice_layouts.h"
#include "platform/mail.h"

namespace ravelmon {
class Session;
namespace invoicing {

class InvoiceMaintenance;
class InvoiceMailer;

class InvoiceOutput {
public:
    // Shows (0) or prints (1) a document: the window's preview and printer, a test's recorder.
    using Present = std::function<void(InvoiceDocument &doc, int mode)>;
    InvoiceOutput(Session &s, InvoiceMaintenance &list, Present present);
    ~InvoiceOutput();
    void setPresent(Present present) { present_ = std::move(present); }

    // The account mail leaves through; the installation's (the control record) unless set.
    void setMailAccount(MailAccount account) { account_ = std::move(account); }

    // `PantaFactu` (0), `BotonImprimir` (1), `BtnEnviar` (2): the list's current invoice under
    // the invoicing company `control` (empty when none is chosen).
    void one(int mode, const QString &control);
    // `BtnImprimirTodo` (1), `BtnEnviarTodas` (2): every invoice of the list without a send date.
    void all(int mode, const QString &control);

    // Invoices of the last send whose client had no address.
    int withoutEmail() const { return withoutEmail_; }

private:
    // One invoice: its documents shown, printed or mailed. Returns whether a document was mailed.
    bool imprime(int mode, const QString &control, const InvoiceKey &key, InvoiceMailer *mailer);
    std::unique_ptr<InvoiceMailer> startSend(const QString &control);
    bool listReady();

    Session &s_;
    InvoiceMaintenance &list_;
    Present present_;
    std::optional<MailAccount> account_;
    int withoutEmail_ = 0;
};

} // namespace invoicing
} // namespace ravelmon
