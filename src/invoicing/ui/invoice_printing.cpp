#include "invoice_printing.h"

#include "platform/ui/mi_previo.h"

namespace ravelmon::invoicing {

void printInvoiceDocument(Session &s, InvoiceDocument &doc, int mode, QWidget *parent)
{
    report::printOrPreview(s, doc.layout(), mode == 0 ? 0 : 1, parent);
}

void printInvoiceDocuments(Session &s, InvoiceDocuments &docs, int mode, QWidget *parent)
{
    for (auto &d : docs)
        printInvoiceDocument(s, *d, mode, parent);
}

} // namespace ravelmon::invoicing
