#pragma once

// The export of the invoices of a company and period (optionally of some clients) to files,
// in the folder the user picks, each file readable by its owner only:
// - ASCII: "Facturas.txt", our delimited text (docs/accounting_exports.md), one line per invoice
//   with each group's base, rate, tax and total as the printed invoice shows them;
// - Excel: "Facturas.xlsx", a row per invoice line with its invoice's header fields (an invoice
//   without lines gets one row of its own), and a sheet of each invoice's groups;
// - Word: the invoice layouts the invoice window prints, as RTF;
// - PDF: the same layouts, one file per invoice named as the mailer names it, or one for the lot.
// Word and PDF are the printed invoices: the company's print settings (format, colour, copies,
// concepts) as the invoice window prints a listed period with. Regular invoices only: the
// sundry ones keep their own list.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "invoicing/invoice_amounts.h"
#include "invoicing/invoice_layouts.h"

namespace ravelmon {
class Session;
namespace invoicing {

enum class InvoiceExportFormat { Ascii = 0, Excel = 1, Word = 2, Pdf = 3 };

struct InvoiceExportChoice {
    QString empresa;
    QDate desde, hasta;
    QStringList clientes;          // none: every client
    InvoiceExportFormat format = InvoiceExportFormat::Ascii;
    bool onePerInvoice = true;     // Word and PDF: one file per invoice, else one for the lot
    QString folder;
};
QString invoiceExportProblem(const InvoiceExportChoice &c);

// Told before each invoice; false cancels (the files already written stay, the run ends).
using ExportProgress = std::function<bool(int done, int total)>;

class InvoiceExport {
public:
    // Word and PDF when the company's print settings print no copy of its invoices.
    static inline const QString NoCopies = QStringLiteral(
        "Las copias de las facturas de la empresa %1 están a 0 (Copias facturas de ingresos y de gastos, página "
        "\"Configuración\" de la empresa): no se imprime ninguna factura y no se ha generado ningún fichero.");
    InvoiceExport(Session &s, InvoiceExportChoice c);
    ~InvoiceExport();

    // The invoices chosen, in date and number order.
    const std::vector<InvoiceKey> &keys() const { return keys_; }
    // Writes the files; returns their paths. Throws UserError when one cannot be written.
    QStringList write(const ExportProgress &progress = {});
    bool cancelled() const { return cancelled_; }

private:
    QStringList writeAscii(const ExportProgress &progress);
    QStringList writeExcel(const ExportProgress &progress);
    QStringList writeLayouts(const ExportProgress &progress);

    Session &s_;
    InvoiceExportChoice c_;
    std::vector<InvoiceKey> keys_;
    InvoiceRates rates_;
    bool cancelled_ = false;
};

// The ASCII file's heading line.
QString invoiceAsciiHeading();

// The export window's run: the choice checked, "No existen datos para Listado" when it finds no
// invoice, the files written and said. Returns their paths.
QStringList exportInvoices(Session &s, const InvoiceExportChoice &c, const ExportProgress &progress = {});

} // namespace invoicing
} // namespace ravelmon
