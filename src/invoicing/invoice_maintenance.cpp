/*
 * Holds the invoice maintenance window's state: a cached-update dataset over Facturas filtered by
 * a bound SqlCondition, a dataset over Empresa whose current record supplies the print settings,
 * and the InvoicePrintSettings built from it. begin opens the company table, resets the settings
 * to Formato1 and empties the PDF folder. buildList stores the period and its condition, opens the
 * list and loads the period's concepts, and showOnlyUnsent later rebuilds the filter from that
 * stored condition. Edits wait in memory until save applies them; each applied change whose date
 * moved takes its lines along through the hook set in the constructor.
 */
#include "invoice_maintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "invoicing/invoice_editor.h"
#include "platform/app_paths.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {
// The text a null ConcepFra receives in loadConcepts; applyFormat stores an empty text instead, so
// whichever of the two runs first decides what the record keeps.
const QString DefaultConcept = QStringLiteral("Liquidación por servicios prestados, correspondiente a las Máquinas según detalle.");
}

SqlCondition invoiceListCondition(const InvoiceListChoice &choice)
{
    SqlCondition c;
    // Sundry invoices never enter the list; a null flag counts as 0.
    c.add(QStringLiteral("COALESCE(FacturaVaria, 0) = 0"));
    c.add(QStringLiteral("Fecha >= ?"), {choice.desde});
    c.add(QStringLiteral("Fecha <= ?"), {choice.hasta});
    // With neither a client nor a multi-selection no client clause is added, so every client's
    // invoices of the period are listed.
    if (!choice.local.isEmpty())
        c.add(QStringLiteral("CodLocal = ?"), {choice.local});
    else if (!choice.clientes.isEmpty())
        c.add(anyOf(QStringLiteral("CodLocal"), choice.clientes));
    if (!choice.empresa.isEmpty())
        c.add(QStringLiteral("Control = ?"), {choice.empresa});
    // Null amounts count as 0: B=0, A=null, J=5 stays in the list, while all three null or 0 is
    // dropped.
    if (choice.sinImporte)
        c.add(QStringLiteral("NOT (COALESCE(ServicioB, 0) = 0 AND COALESCE(ServicioA, 0) = 0 AND COALESCE(ServicioJ, 0) = 0)"));
    return c;
}

QString periodConcept(QString text, const QDate &desde, const QDate &hasta)
{
    const QString format = QStringLiteral("dd/MM/yyyy");
    // Every occurrence is replaced; an invalid date puts an empty text in its place.
    text.replace(QStringLiteral("XXX"), desde.toString(format));
    text.replace(QStringLiteral("YYY"), hasta.toString(format));
    return text;
}

QStringList removeFolder(const QString &folder)
{
    QStringList failed;
    const QFileInfo root(folder);
    // A path that is absent returns an empty list, while a dangling link still goes on to be
    // removed.
    if (!root.exists() && !root.isSymLink())
        return failed;
    const QDir dir(folder);
    // Hidden and System entries are listed too, so hidden files and broken links do not keep the
    // folder from emptying.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        // A link goes as a link: what it points at is not ours.
        if (e.isDir() && !e.isSymLink())
            failed += removeFolder(e.absoluteFilePath());
        else if (!QFile::remove(e.absoluteFilePath()))
            failed << e.absoluteFilePath();
    }
    // The folder itself is removed only when every entry went; otherwise the entries that stayed
    // are reported instead of the folder.
    if (failed.isEmpty() && !QDir().rmdir(folder))
        failed << folder;
    return failed;
}

namespace {

void setCompanyText(Dataset &empresa, const QString &field, const QString &value)
{
    // Each call writes the field to the company record at once, outside the list's cached changes.
    empresa.edit();
    empresa.setValue(field, value);
    empresa.post();
}

} // namespace

void loadCompanyPrintSettings(Dataset &empresa, InvoicePrintSettings &s, bool withDetalleRec)
{
    const int formato = int(empresa.field(QStringLiteral("FactuFormato")).asInt());
    // applyFormat runs only on a change of format; it may clear detalleMaq, which the next line
    // then sets from the company.
    if (formato != s.formato)
        applyFormat(empresa, s, formato);
    s.detalleMaq = empresa.field(QStringLiteral("FactuDetalleMaq")).asBool();
    // Without withDetalleRec the collection detail keeps whatever was held before.
    if (withDetalleRec)
        s.detalleRec = empresa.field(QStringLiteral("FactuDetalleRec")).asBool();
    s.color = int(empresa.field(QStringLiteral("FactuColor")).asInt());
    s.copiasIngresos = int(empresa.field(QStringLiteral("FactuCopiasIng")).asInt());
    s.copiasGastos = int(empresa.field(QStringLiteral("FactuCopiasGas")).asInt());
}

void applyFormat(Dataset &empresa, InvoicePrintSettings &s, int formato)
{
    s.formato = formato;
    // The details drop even when there is no company record to read a concept from.
    if (formato == InvoicePrintSettings::Formato1 || formato == InvoicePrintSettings::Formato2)
        s.detalleMaq = s.detalleRec = false;
    // With the table closed or empty the format changes but the concept keeps its previous text.
    if (!empresa.isActive() || empresa.isEmpty())
        return;
    if (empresa.isNull(QStringLiteral("ConcepFra")))
        setCompanyText(empresa, QStringLiteral("ConcepFra"), QString(""));
    // Formato4 reads ConcepFra4, every other format ConcepFra; only ConcepFra is filled in when
    // null.
    s.concepto = empresa.field(formato == InvoicePrintSettings::Formato4 ? QStringLiteral("ConcepFra4") : QStringLiteral("ConcepFra")).asString();
}

void loadConcepts(Dataset &empresa, InvoicePrintSettings &s, const QDate &desde, const QDate &hasta)
{
    if (!empresa.isActive() || empresa.isEmpty())
        return;
    if (empresa.isNull(QStringLiteral("ConcepFra")))
        setCompanyText(empresa, QStringLiteral("ConcepFra"), DefaultConcept);
    s.concepto = empresa.field(s.formato == InvoicePrintSettings::Formato4 ? QStringLiteral("ConcepFra4") : QStringLiteral("ConcepFra")).asString();
    for (const char *f : {"ConcepFraLocal", "ConcepFraEmpresa"})
        if (empresa.isNull(QString::fromLatin1(f)))
            setCompanyText(empresa, QString::fromLatin1(f), QString(""));
    s.conceptoLocal = empresa.field(QStringLiteral("ConcepFraLocal")).asString();
    s.conceptoEmpresa = empresa.field(QStringLiteral("ConcepFraEmpresa")).asString();
    // The placeholders are replaced only after all three texts are read from the record, and the
    // record itself keeps "XXX" and "YYY".
    for (QString *t : {&s.concepto, &s.conceptoLocal, &s.conceptoEmpresa})
        *t = periodConcept(*t, desde, hasta);
}

void listPrintChoices(Dataset &empresa, InvoicePrintSettings &s, const QDate &desde, const QDate &hasta)
{
    // Listing always turns the tax and "Fdo." lines on, whatever was chosen before.
    s.verIva = s.verFdo = true;
    loadConcepts(empresa, s, desde, hasta);
}

InvoiceMaintenance::InvoiceMaintenance(Session &s)
    : s_(s), facturas_(std::make_unique<Dataset>(s.db(), QStringLiteral("Facturas"))),
      empresa_(std::make_unique<Dataset>(s.db(), QStringLiteral("Empresa")))
{
    facturas_->setCachedUpdates(true);
    // Lines are found by number and date: a date that changes takes them along, in the save's
    // own transaction.
    facturas_->onApplyChange.push_back([this](Dataset &, const QVariantMap &was, const QVariantMap &now) {
        const QDate from = was.value(QStringLiteral("Fecha")).toDate(), to = now.value(QStringLiteral("Fecha")).toDate();
        // An insert has no old date and a cleared date no new one, so neither moves lines.
        if (from.isValid() && to.isValid() && from != to)
            moveInvoiceLines(s_.db(), QStringLiteral("Lineas"), was.value(QStringLiteral("NumFra")).toString(), from, to);
    });
}

InvoiceMaintenance::~InvoiceMaintenance() = default;

QList<CodeName> InvoiceMaintenance::empresas() { return companyChoices(s_.db()); }

QStringList InvoiceMaintenance::begin()
{
    empresa_->open();
    empresa_->refresh();
    settings_.detalleMaq = settings_.detalleRec = false;
    settings_.noEnviadas = true;
    // initialize runs after this, so a remembered list company's stored format and details
    // override Formato1.
    chooseFormat(InvoicePrintSettings::Formato1);
    initialize();
    // The PDF folder is emptied on each showing; what could not go is handed back for the window
    // to report.
    return removeFolder(s_.paths().pdfFacturasDir());
}

void InvoiceMaintenance::finish()
{
    facturas_->close();
    empresa_->close();
}

void InvoiceMaintenance::initialize()
{
    facturas_->close();
    // The company must be located again, since the current record may have moved to an invoicing
    // company meanwhile.
    if (!listCompany_.isEmpty())
        chooseListCompany(listCompany_);
}

void InvoiceMaintenance::chooseListCompany(const QString &code)
{
    // A closed table or an unknown code leaves the list company and the settings as they were.
    if (!empresa_->isActive() || !empresa_->locate(QStringLiteral("Control"), code))
        return;
    listCompany_ = code;
    loadCompanyPrintSettings(*empresa_, settings_, true);
}

void InvoiceMaintenance::chooseInvoicingCompany(const QString &code)
{
    // Unlike the list company, choosing it reloads no print settings.
    if (empresa_->isActive())
        empresa_->locate(QStringLiteral("Control"), code);
}

void InvoiceMaintenance::chooseFormat(int formato) { applyFormat(*empresa_, settings_, formato); }

void InvoiceMaintenance::setDetalleMaq(bool on)
{
    settings_.detalleMaq = on;
    settings_.detalleRec = false;
}

bool InvoiceMaintenance::buildList(InvoiceListChoice choice)
{
    if (!choice.desde.isValid())
        choice.desde = s_.today();
    if (!choice.hasta.isValid())
        choice.hasta = s_.today();
    desde_ = choice.desde;
    hasta_ = choice.hasta;
    const SqlCondition c = invoiceListCondition(choice);
    // Kept so showOnlyUnsent can rebuild the filter from it without the unsent clause.
    listCondition_ = c;
    facturas_->close();
    facturas_->setFilter(c.text(), c.binds());
    facturas_->open();
    if (facturas_->isEmpty()) {
        facturas_->close();
        s_.msg().information(QStringLiteral("No existen Facturas de este periodo"));
        return false;
    }
    // The concepts are loaded only once the period proves to have invoices.
    listPrintChoices(*empresa_, settings_, desde_, hasta_);
    return true;
}

bool InvoiceMaintenance::listOpen() const { return facturas_->isActive(); }

void InvoiceMaintenance::showOnlyUnsent(bool on)
{
    if (!facturas_->isActive())
        return;
    // Each call starts from a copy of the stored condition, so clauses never pile up and turning
    // it off gives back the exact list filter.
    SqlCondition c = listCondition_;
    if (on)
        c.add(QStringLiteral("FechaEnvio IS NULL"));
    facturas_->setFilter(c.text(), c.binds());
}

void InvoiceMaintenance::showStored()
{
    if (facturas_->isActive())
        facturas_->refresh();
}

bool InvoiceMaintenance::mayOpenInvoice()
{
    // Levels 0 and 1 are refused.
    if (s_.nivel() < 2) {
        s_.msg().information(QString::fromUtf8(Rights::NotAuthorised));
        return false;
    }
    return true;
}

void InvoiceMaintenance::save() { facturas_->applyUpdates(); }

void InvoiceMaintenance::cancelChanges()
{
    facturas_->cancelUpdates();
    // initialize then closes the list and rereads the list company's settings.
    initialize();
}

} // namespace ravelmon::invoicing
