#include "sundry_invoices.h"

#include <cmath>

#include "invoicing/invoice_editor.h"
#include "invoicing/invoice_numbers.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/save_settle.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {

double factor(double rate) { return (rate + 100.0) / 100.0; }

} // namespace

SundryAmounts sundryFromBase(Money base, double rate)
{
    const Money total = (base * factor(rate)).roundedHalfEven(2);
    return {base, total - base, total};
}

SundryAmounts sundryFromTotal(Money total, double rate)
{
    const Money base = (total / factor(rate)).roundedHalfEven(2);
    return {base, total - base, total};
}

double sundryRateOf(Money base, Money tax)
{
    if (base.isZero())
        return 0;
    return std::round(tax.toDouble() / base.toDouble() * 10000.0) / 100.0;
}

QString sundryTypeCode(SundryType t) { return t == SundryType::Gastos ? QStringLiteral("G") : QStringLiteral("I"); }

SundryType sundryTypeOf(const QString &code) { return code == QLatin1String("G") ? SundryType::Gastos : SundryType::Ingresos; }

SqlCondition sundryListCondition(const SundryListChoice &c)
{
    SqlCondition w;
    w.add(QStringLiteral("FacturaVaria = ?"), {true});
    if (!c.destino.isEmpty())
        w.add(c.tipo == SundryType::Gastos ? QStringLiteral("CodLocal = ?") : QStringLiteral("Nif = ?"), {c.destino});
    w.add(QStringLiteral("TipoFactuVaria = ?"), {sundryTypeCode(c.tipo)});
    if (!c.empresa.isEmpty())
        w.add(QStringLiteral("Control = ?"), {c.empresa});
    if (c.desde.isValid())
        w.add(QStringLiteral("Fecha >= ?"), {c.desde});
    if (c.hasta.isValid())
        w.add(QStringLiteral("Fecha <= ?"), {c.hasta});
    return w;
}

SundryInvoices::SundryInvoices(Session &s)
    : s_(s), list_(std::make_unique<Dataset>(s.db(), QStringLiteral("Facturas"))), settle_(std::make_unique<SaveSettle>(s.db()))
{
}

SundryInvoices::~SundryInvoices() = default;

QList<CodeName> SundryInvoices::empresas() { return companyChoices(s_.db()); }

std::optional<double> SundryInvoices::rateOf(const QString &code)
{
    const QVariant v = code.isEmpty()
        ? scalar(s_.db(), QStringLiteral("SELECT IvaS FROM Empresa ORDER BY EmpresaPredeterminada DESC, Control"))
        : scalar(s_.db(), QStringLiteral("SELECT IvaS FROM Empresa WHERE Control = :c"), {{QStringLiteral(":c"), code}});
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

QString SundryInvoices::save(const SundryEntry &e)
{
    MessageBox &msg = s_.msg();
    const bool gastos = e.tipo == SundryType::Gastos;
    if (!e.fecha.isValid()) {
        msg.warning(QStringLiteral("Debe indicar la fecha de la factura"));
        return {};
    }
    if (e.empresa.isEmpty()) {
        msg.warning(QStringLiteral("DEBE INTRODUCIR EMPRESA DE FACTURACION"));
        return {};
    }
    if (e.destino.isEmpty()) {
        msg.warning(gastos ? QStringLiteral("Debe indicar el cliente de la factura") : QStringLiteral("Debe indicar el titular de la factura"));
        return {};
    }
    if (e.total.isZero()) {
        msg.warning(QStringLiteral("Debe indicar el importe de la factura"));
        return {};
    }
    // The entry's next "Grabar" after an unanswered commit is that save's again, whatever was
    // typed since: found stored, it is told, with what is typed otherwise, and never numbered
    // again in silence. Told once: pressed again, what is typed is a new invoice.
    foundStored_ = false;
    const QVariantMap typed{{QStringLiteral("Tipo"), e.tipo == SundryType::Gastos ? QStringLiteral("Gastos") : QStringLiteral("Ingresos")},
                            {QStringLiteral("Fecha de Factura"), formatDate(e.fecha)},
                            {QStringLiteral("Empresa"), e.empresa},
                            {QStringLiteral("Cliente / Titular"), e.destino},
                            {QStringLiteral("Concepto"), e.concepto},
                            {QStringLiteral("Base Imponible"), e.base.toString()},
                            {QStringLiteral("Iva"), e.tax.toString()},
                            {QStringLiteral("Total"), e.total.toString()}};
    const auto stored = settle_->storedBefore({}, typed);
    // Another workstation's invoice under the number the unanswered save took: this one was not
    // stored, and is saved now under the next number.
    if (stored && !stored->own)
        settle_->forget();
    else if (stored) {
        const QString numFra = stored->row.value(QStringLiteral("NumFra")).toString();
        settle_->forget();
        if (stored->retyped)
            throw UserError(QStringLiteral("La factura %1 ya estaba guardada, con otros valores:\n\n%2\n\nNo se ha guardado lo "
                                           "escrito después; pulse Grabar otra vez para guardarlo como una factura nueva.")
                                .arg(numFra, SaveSettle::otherwiseLines(stored->otherwise)));
        // Typed as it was sent: what differs is another workstation's change since, which stands.
        foundStored_ = true;
        const QString already = QStringLiteral("La factura %1 ya estaba guardada: no se ha guardado de nuevo.").arg(numFra);
        msg.information(stored->otherwise.empty() ? already
                                                  : already + QStringLiteral(" Otro puesto la ha cambiado después:\n\n")
                                                        + SaveSettle::otherwiseLines(stored->otherwise));
        return numFra;
    }
    Database &db = s_.db();
    QVariantMap row{{QStringLiteral("Fecha"), e.fecha},
                    {QStringLiteral("Control"), e.empresa},
                    {QStringLiteral("FacturaVaria"), true},
                    {QStringLiteral("TipoFactuVaria"), sundryTypeCode(e.tipo)},
                    {QStringLiteral("ConceptoFactuVarias"), e.concepto},
                    {QStringLiteral("ServicioB"), QVariant::fromValue(e.base)},
                    {QStringLiteral("IvaB"), QVariant::fromValue(e.tax)},
                    {QStringLiteral("TotalB"), QVariant::fromValue(e.total)}};
    if (gastos) {
        SqlQuery q(db, QStringLiteral("SELECT Local, Nif, Titular FROM Clientes WHERE Codigo = :c"));
        q.bind(QStringLiteral(":c"), e.destino).exec(QStringLiteral("leyendo el cliente de la factura"));
        if (!q.next()) {
            msg.warning(QStringLiteral("No existe el cliente ") + e.destino);
            return {};
        }
        row.insert(QStringLiteral("CodLocal"), e.destino);
        row.insert(QStringLiteral("NomCliente"), q.value(0).toString());
        row.insert(QStringLiteral("Nif"), q.value(1));
        row.insert(QStringLiteral("Titular"), q.value(2));
    } else {
        const QVariant titular = scalar(db, QStringLiteral("SELECT Titular FROM Titulares WHERE Dni = :d"), {{QStringLiteral(":d"), e.destino}});
        if (titular.isNull() && scalar(db, QStringLiteral("SELECT COUNT(*) FROM Titulares WHERE Dni = :d"), {{QStringLiteral(":d"), e.destino}}).toInt() == 0) {
            msg.warning(QStringLiteral("No existe el titular ") + e.destino);
            return {};
        }
        // The client fields are part of the key: empty, never missing.
        row.insert(QStringLiteral("CodLocal"), QString(""));
        row.insert(QStringLiteral("NomCliente"), QString(""));
        row.insert(QStringLiteral("Nif"), e.destino);
        row.insert(QStringLiteral("Titular"), titular);
    }
    const int year = e.fecha.year();
    QString numFra;
    Transaction tx(db);
    db.lockUntilEnd(NumberingLock);
    // A counter at the numbering's end (or set by hand beyond it) stops the save, named.
    const qlonglong last = gastos ? clientCounter(db, e.destino) : companyCounter(db, e.empresa);
    const auto next = nextInvoiceSequence(last);
    if (!next)
        throw UserError(counterAtLastMessage(gastos ? clientCounterName(e.destino) : companyCounterName(e.empresa), last));
    const qlonglong n = *next;
    if (gastos) {
        numFra = clientInvoiceNumber(e.destino, year, n);
        setClientCounter(db, e.destino, n);
    } else {
        numFra = companyNumFra(e.empresa, year, n);
        row.insert(QStringLiteral("FacturaEmp"), companyInvoiceNumber(year, n));
        setCompanyCounter(db, e.empresa, n);
    }
    if (const QString clash = storedNumberClash(db, numFra, gastos ? e.destino : QString(), e.empresa,
                                                row.value(QStringLiteral("FacturaEmp")).toString());
        !clash.isEmpty())
        throw UserError(clash);
    row.insert(QStringLiteral("NumFra"), numFra);
    insertRow(db, QStringLiteral("Facturas"), row);
    // The number the invoice took is the save's (the counter moved with it): found under it, the
    // invoice is stored, whatever another workstation put right in it since; what the entry
    // shows of it is named against what is typed.
    settle_->mark(QStringLiteral("Facturas"), row, [](const QVariantMap &f) {
        const bool gastos = f.value(QStringLiteral("TipoFactuVaria")).toString() == sundryTypeCode(SundryType::Gastos);
        const auto money = [&f](const char *c) { return Money::fromDb(f.value(QLatin1String(c))).toString(); };
        return QVariantMap{{QStringLiteral("Tipo"), gastos ? QStringLiteral("Gastos") : QStringLiteral("Ingresos")},
                           {QStringLiteral("Fecha de Factura"), formatDate(f.value(QStringLiteral("Fecha")).toDate())},
                           {QStringLiteral("Empresa"), f.value(QStringLiteral("Control")).toString()},
                           {QStringLiteral("Cliente / Titular"), f.value(gastos ? QStringLiteral("CodLocal") : QStringLiteral("Nif")).toString()},
                           {QStringLiteral("Concepto"), f.value(QStringLiteral("ConceptoFactuVarias")).toString()},
                           {QStringLiteral("Base Imponible"), money("ServicioB")},
                           {QStringLiteral("Iva"), money("IvaB")},
                           {QStringLiteral("Total"), money("TotalB")}};
    });
    settle_->commit(tx);
    return numFra;
}

bool SundryInvoices::buildList(const SundryListChoice &c)
{
    const SqlCondition w = sundryListCondition(c);
    list_->close();
    list_->setFilter(w.text(), w.binds());
    list_->open();
    if (list_->isEmpty()) {
        s_.msg().information(QStringLiteral("No existen datos para Listado"));
        return false;
    }
    return true;
}

bool SundryInvoices::mayOpenInvoice()
{
    if (s_.nivel() < 2) {
        s_.msg().information(QString::fromUtf8(Rights::NotAuthorised));
        return false;
    }
    return true;
}

SundryInvoiceEditor::SundryInvoiceEditor(Session &s, const QString &numFra, const QDate &fecha)
    : s_(s), invoice_(std::make_unique<Dataset>(s.db(), QStringLiteral("Facturas")))
{
    invoice_->setFilter(QStringLiteral("FacturaVaria = :v AND NumFra = :n AND Fecha = :f"),
                        {{QStringLiteral(":v"), true}, {QStringLiteral(":n"), numFra}, {QStringLiteral(":f"), fecha}});
    invoice_->open();
    if (!invoice_->isEmpty())
        invoice_->edit();
}

SundryInvoiceEditor::~SundryInvoiceEditor() = default;

bool SundryInvoiceEditor::found() const { return !invoice_->isEmpty(); }

QList<CodeName> SundryInvoiceEditor::empresas() { return companyChoices(s_.db()); }

double SundryInvoiceEditor::rate()
{
    if (!found())
        return 0;
    return sundryRateOf(Money::fromDb(invoice_->storedValue(QStringLiteral("ServicioB"))),
                        Money::fromDb(invoice_->storedValue(QStringLiteral("IvaB"))));
}

void SundryInvoiceEditor::save()
{
    if (!invoice_->isEditing())
        return;
    // An income invoice's number is its company's (company/year/n, with the company number).
    const QString now = invoice_->value(QStringLiteral("Control")).toString();
    if (const QString refusal = companyChangeRefusal(
            invoice_->value(QStringLiteral("NumFra")).toString(), invoice_->value(QStringLiteral("FacturaEmp")).toString(),
            invoice_->storedValue(QStringLiteral("Control")).toString(), now,
            QStringLiteral("Cancele y emita una factura nueva de la empresa %1.").arg(now));
        !refusal.isEmpty())
        throw UserError(refusal);
    invoice_->post();
}

void SundryInvoiceEditor::cancel()
{
    if (invoice_->isEditing())
        invoice_->cancel();
}

} // namespace ravelmon::invoicing
