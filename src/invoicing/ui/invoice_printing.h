#pragma once

#include "invoicing/invoice_layouts.h"

class QWidget;

namespace ravelmon {
class Session;
namespace invoicing {

// Shows (0) or prints (1) one invoice document: a preview returns once the shared preview has
// been closed, a print goes to the current printer with the document's copies.
void printInvoiceDocument(Session &s, InvoiceDocument &doc, int mode, QWidget *parent = nullptr);
// Every document, one after the other.
void printInvoiceDocuments(Session &s, InvoiceDocuments &docs, int mode, QWidget *parent = nullptr);

} // namespace invoicing
} // namespace ravelmon
