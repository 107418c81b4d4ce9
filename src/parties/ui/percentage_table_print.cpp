#include "percentage_table_print.h"

#include <QPrinter>

#include "parties/percentage_table_listing.h"
#include "platform/ui/mi_previo.h"

namespace ravelmon::parties {

bool printPercentageTable(Session &s, QPrinter *printer)
{
    TFLisTabla listing(s);
    if (!listing.hasRows())
        return false;
    if (printer)
        return report::printReport(s, listing.layout(), *printer);
    QPrinter current(QPrinter::HighResolution);
    return report::printReport(s, listing.layout(), current);
}

} // namespace ravelmon::parties
