#pragma once

// The invoice layouts: the summary invoice (Formato 1), the expense and income documents
// (Formato 2, with or without each machine's collections), the settlement detail (Formato 3),
// the receipt (Formato 4) and the sundry invoice, each in colour or black and white.
//
// A document is built for a list of invoices (each starts a page of its own) from the invoice
// tables and the invoicing company's record; it reads everything when it is built and owns what
// it prints, so it can be rendered, printed, previewed or written as PDF any number of times.
// Windows print them through invoicing/ui/invoice_printing.h; the mail goes through
// InvoiceOutput (invoice_output.h).
//
//     InvoicePrintSettings st = ...;                      // format, colour, copies, concepts
//     auto docs = invoiceDocuments(s, control, st, {key}, InvoiceOutputMode::Print);
//     printInvoiceDocuments(s, docs, 1, this);            // ui wing: 0 preview, 1 print

#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "invoicing/invoice_maintenance.h"
#include "platform/report/report.h"

namespace ravelmon {
class Dataset;
class Session;
class SqlDialect;
namespace invoicing {

// Where invoices are read: the issued ones, or the issuing's preliminary ones (the
// workstation's own, whose collections are those the issuing will stamp).
struct InvoiceTables {
    QString invoices = QStringLiteral("Facturas");
    QString lines = QStringLiteral("Lineas");
    bool preliminaryDrafts = false;
    static InvoiceTables issued() { return {}; }
    static InvoiceTables preliminary() { return {QStringLiteral("FactuAux"), QStringLiteral("LineAux"), true}; }
};

// An invoice's whole key.
struct InvoiceKey {
    QString numFra, codLocal, nomCliente;
    QDate fecha;
};
// The key of a dataset's current record (over an invoice table).
InvoiceKey invoiceKeyOf(const Dataset &invoices);
// The keys of every record of a dataset, from its first; its current record stays where it was.
std::vector<InvoiceKey> invoiceKeysOf(Dataset &invoices);
// " WHERE …" that finds the one invoice of a key in a statement on an invoice table, also when a
// part of the key is empty (an invoice to a holder stored without a name), with its binds.
QString invoiceKeyCondition(const SqlDialect &dialect);
QVariantMap invoiceKeyBinds(const InvoiceKey &k);

enum class InvoiceDocumentKind {
    Summary,      // Formato 1
    Expense,      // Formato 2, the establishment's services invoice (`NumFra`)
    Income,       // Formato 2, the company's income invoice (`FacturaEmp`)
    Settlement,   // Formato 3
    Receipt,      // Formato 4
    Sundry,       // a sundry invoice, in the manner of the summary invoice
};

// Which documents an output makes: a send never mails the income document.
enum class InvoiceOutputMode { Preview = 0, Print = 1, Send = 2 };

// One document ready to print: its layout with the rows it walks, and its copies.
class InvoiceDocument {
public:
    InvoiceDocument(InvoiceDocumentKind kind, QString name, int copies);
    ~InvoiceDocument();
    InvoiceDocument(const InvoiceDocument &) = delete;
    InvoiceDocument &operator=(const InvoiceDocument &) = delete;

    InvoiceDocumentKind kind() const { return kind_; }
    // The layout's own name: "TFFacturas2", "TFFacturas2GastoRecBN", "TFFacturasLiqui2"...
    const QString &name() const { return name_; }
    // Copies to print; the layout carries them too, so the preview prints as many.
    int copies() const { return layout_.copies; }
    report::Layout &layout() { return layout_; }

    std::shared_ptr<report::Document> render(const QDateTime &printedAt = {});
    // Writes it as a PDF file (one copy); throws UserError with the system's reason.
    void writePdf(const QString &path, const QDateTime &printedAt = {});

    // Rows the layout walks; owned here.
    report::VectorSource &rows() { return rows_; }

private:
    InvoiceDocumentKind kind_;
    QString name_;
    report::Layout layout_;
    report::VectorSource rows_;
};

using InvoiceDocuments = std::vector<std::unique_ptr<InvoiceDocument>>;

// One layout of the family for `keys` under the company `control` and the print settings
// (colour, copies, machine detail, concepts, VAT and signature choices). For Expense and Income
// `withCollections` picks the members that list each machine's collections.
std::unique_ptr<InvoiceDocument> invoiceDocument(Session &s, InvoiceDocumentKind kind, bool withCollections,
                                                 const QString &control, const InvoicePrintSettings &settings,
                                                 const std::vector<InvoiceKey> &keys,
                                                 const InvoiceTables &tables = InvoiceTables::issued());

// The documents an output of `keys` makes under the settings, in the order they print:
// Formato 1 the summary; Formato 2 the expense and then, except in a send, the income document;
// Formato 3 the settlement; Formato 4 the receipt. A document whose copies are 0 is left out
// (the settlement always prints).
InvoiceDocuments invoiceDocuments(Session &s, const QString &control, const InvoicePrintSettings &settings,
                                  const std::vector<InvoiceKey> &keys, InvoiceOutputMode mode,
                                  const InvoiceTables &tables = InvoiceTables::issued());

// Sundry invoices (`FacturaVaria` set), each under its own company: an expense one ("G") is
// addressed to its establishment, an income one ("I") to its holder.
std::unique_ptr<InvoiceDocument> sundryInvoiceDocument(Session &s, const std::vector<InvoiceKey> &keys, bool colour,
                                                       int copies);

// A date written out in Spanish: "30 de noviembre de 2021".
QString spanishLongDate(const QDate &d);

} // namespace invoicing
} // namespace ravelmon
