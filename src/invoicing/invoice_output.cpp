#include "invoice_output.h"

#include <QStringList>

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

// ---------------------------------------------------------------- what every send shares

InvoiceSending::~InvoiceSending() = default;

bool InvoiceSending::listReady(bool ready)
{
    if (!ready)
        s_.msg().warning(NoList);
    return ready;
}

std::unique_ptr<InvoiceMailer> InvoiceSending::startSend(const QString &control)
{
    withoutEmail_ = 0;
    const MailAccount account = account_ ? *account_ : mailAccountFromSettings(s_.db(), s_.paths());
    return std::make_unique<InvoiceMailer>(s_, MailService(account), invoiceMailCompany(s_, control));
}

void InvoiceSending::mail(InvoiceMailer &mailer, const InvoiceKey &key, InvoiceDocument &doc)
{
    InvoiceToSend to{key.numFra, key.codLocal, key.nomCliente, key.fecha, {}, {}, {}, {}};
    SqlQuery inv(s_.db(), QStringLiteral("SELECT FacturaVaria, TipoFactuVaria, Nif, Titular FROM Facturas") + invoiceKeyCondition(s_.db().dialect()));
    inv.bindAll(invoiceKeyBinds(key)).exec(QStringLiteral("leyendo el destinatario de la factura"));
    if (inv.next() && inv.value(0).toBool() && inv.value(1).toString() == QLatin1String("I")) {
        to.holderDni = inv.value(2).toString();
        to.holderName = inv.value(3).toString();
        SqlQuery q(s_.db(), QStringLiteral("SELECT Email FROM Clientes WHERE Nif = :d AND TRIM(Email) <> '' ORDER BY Codigo"));
        q.bind(QStringLiteral(":d"), to.holderDni).exec(QStringLiteral("leyendo el correo del titular"));
        if (q.next())
            to.email = q.value(0).toString();
    } else {
        SqlQuery q(s_.db(), QStringLiteral("SELECT Local, Email FROM Clientes WHERE Codigo = :c"));
        q.bind(QStringLiteral(":c"), key.codLocal).exec(QStringLiteral("leyendo el correo del cliente"));
        if (q.next()) {
            to.clientName = q.value(0).toString();
            to.email = q.value(1).toString();
        }
    }
    const QDateTime now = s_.clock().now();
    mailer.send(to, [&](const QString &path) { doc.writePdf(path, now); });
}

bool InvoiceSending::untilAMailFails(const std::function<void()> &send)
{
    try {
        send();
        return true;
    } catch (const MailError &e) {
        // What was sent before keeps its send date; the rest waits for another send.
        s_.msg().warning(InvoiceMailer::failureMessage(e));
        return false;
    }
}

bool InvoiceSending::sendBatch(const std::vector<InvoiceKey> &keys, const std::function<void(int at)> &sendAt)
{
    const int total = int(keys.size());
    const auto report = [&](int done) { return !progress_ || progress_(done, total); };
    int done = 0;
    bool cancelled = false;
    const bool finished = untilAMailFails([&] {
        for (; done < total; ++done) {
            if (!report(done)) {
                cancelled = true;
                return;
            }
            sendAt(done);
        }
    });
    if (progress_)
        progress_(total, total);   // closes the progress, whatever ended the batch
    if (cancelled) {
        QStringList left;
        for (int at = done; at < total; ++at)
            left << keys.at(size_t(at)).numFra;
        s_.msg().information(Cancelled.arg(done).arg(total) + QStringLiteral("\r\n") + NotSent.arg(left.join(QStringLiteral(", "))));
    }
    return finished && !cancelled;
}

void InvoiceSending::sayHowTheSendEnded(const InvoiceMailer &mailer, bool mailed, bool batch)
{
    withoutEmail_ = mailer.withoutEmail();
    if (!mailed)
        s_.msg().warning(NothingSent);
    else if (withoutEmail_ < 1)
        s_.msg().warning(Finished);
    else if (!batch)
        s_.msg().warning(QStringLiteral("La factura no ha podido ser enviada por no disponer de email de destino"));
    else
        s_.msg().warning(QStringLiteral("Algunas facturas no han podido ser enviadas por no disponer de email de destino.") +
                         QStringLiteral("\r\n") + QStringLiteral("Se ha generado un documento de texto en: ") +
                         mailer.emptyAddressesFile());
}

void InvoiceSending::sayNothingWasUnsent()
{
    s_.msg().information(QStringLiteral("No se ha enviado ninguna factura porque todas tienen fecha de envío."));
}

// ---------------------------------------------------------------- the maintenance list

InvoiceOutput::InvoiceOutput(Session &s, InvoiceMaintenance &list, Present present)
    : InvoiceSending(s), list_(list), present_(std::move(present))
{
}

InvoiceOutput::~InvoiceOutput() = default;

bool InvoiceOutput::listReady()
{
    return InvoiceSending::listReady(list_.listOpen() && !list_.TFacturas().isEmpty());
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
        mail(*mailer, key, *doc);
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
    if (!untilAMailFails([&] { mailed = imprime(mode, control, invoiceKeyOf(list_.TFacturas()), mailer.get()); }))
        return;
    // The send date it stored shows at once, as after a whole batch.
    if (mailed)
        list_.showStored();
    if (mode == 2)
        sayHowTheSendEnded(*mailer, mailed, false);
}

void InvoiceOutput::all(int mode, const QString &control)
{
    if (control.isEmpty()) {
        s_.msg().warning(QStringLiteral("DEBE INTRODUCIR EMPRESA DE FACTURACIÓN"));
        return;
    }
    if (!listReady())
        return;
    std::unique_ptr<InvoiceMailer> mailer;
    if (mode == 2)
        mailer = startSend(control);
    int count = 0;
    bool mailed = false;
    {
        UnsentOnly narrowed(list_);
        const std::vector<InvoiceKey> keys = invoiceKeysOf(list_.TFacturas());
        const auto one = [&](int at) {
            mailed = imprime(mode, control, keys.at(size_t(at)), mailer.get()) || mailed;
            ++count;
        };
        // A mailed batch goes with its progress and can be cancelled between invoices.
        const bool finished = mode == 2 ? sendBatch(keys, one) : untilAMailFails([&] {
            for (int at = 0; at < int(keys.size()); ++at)
                one(at);
        });
        if (!finished)
            return;
    }
    if (count == 0) {
        sayNothingWasUnsent();
        return;
    }
    if (mode == 2)
        sayHowTheSendEnded(*mailer, mailed, true);
}

// ---------------------------------------------------------------- the sundry invoices' list

std::unique_ptr<InvoiceDocument> sundryDocumentFor(Session &s, const std::vector<InvoiceKey> &keys, const QString &control)
{
    const QVariant colour = scalar(s.db(), QStringLiteral("SELECT FactuColor FROM Empresa WHERE Control = :c"), {{QStringLiteral(":c"), control}});
    return sundryInvoiceDocument(s, keys, colour.toInt() == 0, 1);
}

SundryInvoiceOutput::SundryInvoiceOutput(Session &s, Dataset &list) : InvoiceSending(s), list_(list) {}

SundryInvoiceOutput::~SundryInvoiceOutput() = default;

void SundryInvoiceOutput::send(InvoiceMailer &mailer, const InvoiceKey &key)
{
    const QString control = scalar(s_.db(), QStringLiteral("SELECT Control FROM Facturas") + invoiceKeyCondition(s_.db().dialect()), invoiceKeyBinds(key)).toString();
    mailer.setCompany(invoiceMailCompany(s_, control));
    auto doc = sundryDocumentFor(s_, {key}, control);
    mail(mailer, key, *doc);
}

void SundryInvoiceOutput::sendOne()
{
    withoutEmail_ = 0;
    if (!listReady(list_.isActive() && !list_.isEmpty()))
        return;
    const InvoiceKey key = invoiceKeyOf(list_);
    std::unique_ptr<InvoiceMailer> mailer = startSend(list_.value(QStringLiteral("Control")).toString());
    if (untilAMailFails([&] { send(*mailer, key); }))
        sayHowTheSendEnded(*mailer, true, false);
}

void SundryInvoiceOutput::sendAll()
{
    withoutEmail_ = 0;
    if (!listReady(list_.isActive() && !list_.isEmpty()))
        return;
    // The list shows what it read: whether an invoice was sent meanwhile is the table's to say.
    std::vector<InvoiceKey> unsent;
    for (const InvoiceKey &key : invoiceKeysOf(list_))
        if (scalar(s_.db(), QStringLiteral("SELECT FechaEnvio FROM Facturas") + invoiceKeyCondition(s_.db().dialect()), invoiceKeyBinds(key)).isNull())
            unsent.push_back(key);
    if (unsent.empty()) {
        sayNothingWasUnsent();
        return;
    }
    std::unique_ptr<InvoiceMailer> mailer = startSend(list_.value(QStringLiteral("Control")).toString());
    if (sendBatch(unsent, [&](int at) { send(*mailer, unsent.at(size_t(at))); }))
        sayHowTheSendEnded(*mailer, true, true);
}

} // namespace ravelmon::invoicing
