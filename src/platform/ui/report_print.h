#pragma once

// Printing a rendered run on a printer.

#include "platform/report/report.h"

class QPrinter;

namespace ravelmon::report {

// Prints pages `from`..`to` (1-based, 0 = all) on a printer; the page size follows the report.
// False when the printer could not start (no printer, file not writable).
bool printDocument(const Document &doc, QPrinter &printer, int from = 0, int to = 0);

} // namespace ravelmon::report
