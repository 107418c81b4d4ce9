#include "invoice_output.h"

#include "invoicing/invoice_mail.h"
#include "invoicing/invoice_maintenance.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {
const QString NoList = QStringLiteral("No hay ninguna factura en la lista: pulse \"Filtrar lista\" primero");
const QString Finished = QStringLiteral("Envio de facturas finalizado.");
const QString NothingSent = QStringLiteral("No se ha enviado ninguna factura: la empresa de facturación tiene 0 copias de facturas.");

// Restores the list's own filter however the batch ends.
struct UnsentOnly {
    explicit UnsentOnly(InvoiceMaintenance &m) : m_(m) { m_.showOnlyUnsent(true); }
    ~UnsentOnly() { m_.showOnlyUnsent(false); }
    InvoiceMaintenance &m_;
};
} // namespace

InvoiceOutput::InvoiceOutput(Session &s, InvoiceMaintenance &list, Present present)
    : s_(s), list_(list), present_(std::move(present))
{
}

InvoiceOutput::~InvoiceOutput() = default;

bool InvoiceOutput::listReady()
{
    if (list_.listOpen() && !list_.TFacturas().isEmpty())
        return true;
    s_.msg().warning(NoList);
    return false;
}

std::unique_ptr<InvoiceMailer> InvoiceOutput::startSend(const QString &control)
{
    withoutEmail_ = 0;
    const MailAccount account = account_ ? *account_ : mailAccountFromSettings(s_.db());
    return std::make_unique<InvoiceMailer>(s_, MailService(account), invoiceMailCompany(s_, control));
}

bool InvoiceOutput::imprime(int mode, const QString &control, const InvoiceKey &key, InvoiceMailer *mailer)
{
    InvoiceDocuments docs = invoiceDocuments(s_, control, list_.settings(), {key}, InvoiceOutputMode(mode));
    bool mailed = false;
    for (auto &doc : docs) {
        // Receipts are never mailed: a send prints them.
        if (mode != 2 || doc->kind() == InvoiceDocumentKind::Receipt) {
            present_(*doc, mode == 0 ? 0 : 1);
            continue;
        }
        InvoiceToSend to{key.numFra, key.codLocal, key.nomCliente, key.fecha, {}, {}};
        SqlQuery q(s_.db(), QStringLiteral("SELECT Local, Email FROM Clientes WHERE Codigo = :c"));
        q.bind(QStringLiteral(":c"), key.codLocal).exec(QStringLiteral("leyendo el correo del cliente"));
        if (q.next()) {
            to.clientName = q.value(0).toString();
            to.email = q.value(1).toString();
        }
        const QDateTime now = s_.clock().now();
        mailer->send(to, [&](const QString &path) { doc->writePdf(path, now); });
        mailed = true;
    }
    return mailed;
}

void InvoiceOutput::one(int mode, const QString &control)
{
    withoutEmail_ = 0;
    if (control.isEmpty()) {
        s_.msg().warning(QStringLiteral("DEBE INTRODUCIR EMPRESA DE FACTURACION"));
        return;
    }
    if (!listReady())
        return;
    std::unique_ptr<InvoiceMailer> mailer;
    if (mode == 2)
        mailer = startSend(control);
    bool mailed = false;
    try {
        mailed = imprime(mode, control, invoiceKeyOf(list_.TFacturas()), mailer.get());
    } catch (const MailError &e) {
        s_.msg().warning(InvoiceMailer::failureMessage(e));
        return;
    }
    if (mode != 2)
        return;
    withoutEmail_ = mailer->withoutEmail();
    if (!mailed)
        s_.msg().warning(NothingSent);
    else if (withoutEmail_ < 1)
        s_.msg().warning(Finished);
    else
        s_.msg().warning(QStringLiteral("La factura no ha podido ser enviada por no disponer de email de destino"));
}

void InvoiceOutput::all(int mode, const QString &control)
{
    std::unique_ptr<InvoiceMailer> mailer;
    if (mode == 2 && !control.isEmpty())
        mailer = startSend(control);
    if (control.isEmpty()) {
        s_.msg().warning(QStringLiteral("DEBE INTRODUCIR EMPRESA DE FACTURACIÓN"));
        return;
    }
    if (!listReady())
        return;
    int count = 0;
    bool mailed = false;
    {
        UnsentOnly narrowed(list_);
        try {
            for (const InvoiceKey &key : invoiceKeysOf(list_.TFacturas())) {
                mailed = imprime(mode, control, key, mailer.get()) || mailed;
                ++count;
            }
        } catch (const MailError &e) {
            // The invoices sent before keep their send date; the rest wait for another send.
            s_.msg().warning(InvoiceMailer::failureMessage(e));
            return;
        }
    }
    if (count == 0) {
        s_.msg().information(QStringLiteral("No se ha enviado ninguna factura porque todas tienen fecha de envío."));
        return;
    }
    if (mode != 2)
        return;
    withoutEmail_ = mailer->withoutEmail();
    if (!mailed)
        s_.msg().warning(NothingSent);
    else if (withoutEmail_ <= 0)
        s_.msg().warning(Finished);
    else
        s_.msg().warning(QStringLiteral("Algunas facturas no han podido ser enviadas por no disponer de email de destino.") +
                         QStringLiteral("\r\n") + QStringLiteral("Se ha generado un documento de texto en: ") +
                         mailer->emptyAddressesFile());
}

} // namespace ravelmon::invoicing
