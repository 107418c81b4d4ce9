#include "report_print.h"

#include <QPainter>
#include <QPrinter>

#include "platform/report/report_paint.h"

namespace ravelmon::report {

bool printDocument(const Document &doc, QPrinter &printer, int from, int to)
{
    if (doc.pages.empty())
        return true;
    printer.setFullPage(true);
    printer.setPageSize(doc.pageLayout.pageSize());
    printer.setPageOrientation(doc.pageLayout.orientation());
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (printer.docName().isEmpty())
        printer.setDocName(doc.title);
    const int last = int(doc.pages.size());
    const int a = from > 0 ? std::min(from, last) : 1;
    const int b = to > 0 ? std::min(to, last) : last;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const double pxPerMm = printer.resolution() / 25.4;
    for (int n = a; n <= b; ++n) {
        if (n > a && !printer.newPage())
            return false;
        paintPage(p, doc.pages[size_t(n - 1)], pxPerMm);
    }
    return p.end();
}

} // namespace ravelmon::report
