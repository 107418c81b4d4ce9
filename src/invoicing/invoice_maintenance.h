#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/code_name.h"
#include "platform/sql_condition.h"

namespace ravelmon {
class Dataset;
class Session;
namespace invoicing {

// The print settings of the invoicing company as the maintenance window holds them (they are
// never shown); the invoice layouts read them while they print.
struct InvoicePrintSettings {
    enum Format { Formato1 = 0, Formato2 = 1, Formato3 = 2, Formato4 = 3 };
    int formato = Formato1;
    int color = 0;                 // 0 colour, 1 black and white
    bool detalleMaq = false;       // "Detallar Máq."
    bool detalleRec = false;       // "Detallar Rec."
    int copiasIngresos = 1;
    int copiasGastos = 2;
    bool noEnviadas = true;        // batches take only the unsent invoices
    QString concepto, conceptoLocal, conceptoEmpresa;
    bool verIva = false;           // "Imprimir IVA soportado"
    bool verFdo = false;           // "Imprimir FDO El Establecimiento"

    // Receipts (Formato 4) are not sent.
    bool sendEnabled() const { return formato != Formato4; }
};

// What "Filtrar lista" lists: a period (both ends included), one client or a multi-selection,
// a company, and whether invoices without services are left out.
struct InvoiceListChoice {
    QDate desde, hasta;
    QString local;             // one client; wins over `clientes`
    QStringList clientes;      // the client multi-selection's codes
    QString empresa;
    bool sinImporte = false;   // "No incluir facturas sin importe de servicios"
};

// The list's condition: regular invoices only, every value bound. Leaving out the invoices
// without services drops those whose three service amounts are all 0.
SqlCondition invoiceListCondition(const InvoiceListChoice &choice);

// "XXX" becomes the first date and "YYY" the last, both dd/MM/yyyy.
QString periodConcept(QString text, const QDate &desde, const QDate &hasta);

// The invoicing company's print settings, as the maintenance and the issuing windows hold them;
// `empresa` stands on the company. Format, colour, machine detail (and collection detail when
// asked) and copies are read; a new format runs `applyFormat`.
void loadCompanyPrintSettings(Dataset &empresa, InvoicePrintSettings &s, bool withDetalleRec);
// A format is chosen: Formatos 1 and 2 drop the details, the concept follows the format (an
// empty `ConcepFra` is stored as an empty text first).
void applyFormat(Dataset &empresa, InvoicePrintSettings &s, int formato);
// The three concepts of the company for a period: a missing `ConcepFra` gets its default text,
// missing Formato 2 concepts an empty one; "XXX" and "YYY" become the period's ends.
void loadConcepts(Dataset &empresa, InvoicePrintSettings &s, const QDate &desde, const QDate &hasta);
// What the invoices of a period print with once listed ("Filtrar lista", the issuing's
// preliminary list): the tax lines and "Fdo." shown, the company's concepts for the period. The
// print configuration dialog may change them afterwards; the invoice export prints with them.
void listPrintChoices(Dataset &empresa, InvoicePrintSettings &s, const QDate &desde, const QDate &hasta);

// Deletes `folder` with everything in it, links removed and never followed. Returns the
// entries that could not go (empty when all went, or when there was no folder).
QStringList removeFolder(const QString &folder);

// The invoice maintenance window's data and rules: the list of a period with its pending
// changes, the companies and the print settings. The window only displays and forwards.
class InvoiceMaintenance {
public:
    explicit InvoiceMaintenance(Session &s);
    ~InvoiceMaintenance();

    // The list: changes posted to it wait in memory until `save`.
    Dataset &TFacturas() { return *facturas_; }
    // All companies; its current record is the invoicing company.
    Dataset &TEmpresa() { return *empresa_; }
    InvoicePrintSettings &settings() { return settings_; }
    QList<CodeName> empresas();

    // Showing the window: tables open, settings as a first showing has them, then `initialize`.
    // Returns the entries of the PDF folder that could not be deleted.
    QStringList begin();
    // Closing it: the tables close, pending changes go.
    void finish();
    // The list closes (dropping its pending changes); the list company's settings are read
    // again when one is chosen; the multi-selection is forgotten.
    void initialize();

    // The list's company: its print settings are loaded and it becomes the current company.
    // An unknown code changes nothing.
    void chooseListCompany(const QString &code);
    const QString &listCompany() const { return listCompany_; }
    // The invoicing company (the output panel's selector): it becomes the current company.
    void chooseInvoicingCompany(const QString &code);
    // A format is chosen: detail flags and concept follow it.
    void chooseFormat(int formato);
    // Checking or unchecking the machine detail unchecks the collection detail.
    void setDetalleMaq(bool on);

    // "Filtrar lista": empty dates are today. False, with the message said, when the period
    // has no invoice (the list stays closed).
    bool buildList(InvoiceListChoice choice);
    bool listOpen() const;
    // The batches narrow the list to the invoices without a send date, and give it back after.
    void showOnlyUnsent(bool on);
    // Reads the list again on the same invoice, so what a send stored (its send date) shows.
    void showStored();
    // The first and last dates of the list built last.
    QDate desde() const { return desde_; }
    QDate hasta() const { return hasta_; }

    // Opening an invoice needs level 2; a lower user is told and false comes back.
    bool mayOpenInvoice();

    // "Grabar": every pending change in one transaction (each invoice's lines move with its
    // date); on failure none is written and they stay pending.
    void save();
    // "Cancelar": the pending changes go and the window starts over.
    void cancelChanges();

private:
    Session &s_;
    std::unique_ptr<Dataset> facturas_, empresa_;
    InvoicePrintSettings settings_;
    QString listCompany_;
    QDate desde_, hasta_;
    SqlCondition listCondition_;
};

} // namespace invoicing
} // namespace ravelmon
