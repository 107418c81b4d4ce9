#include "listing_layout.h"

#include "platform/dataset.h"
#include "platform/session.h"

namespace ravelmon::collection_reports::parts {

using namespace report;

QColor signColour(Money m) { return m < Money() ? QColor(Qt::red) : QColor(Qt::blue); }

RenderOptions printedNow(Session &s)
{
    RenderOptions opt;
    opt.printedAt = s.clock().now();
    return opt;
}

void headings(Band &b, double y, const std::vector<Col> &cols, const Scheme &sc)
{
    for (const Col &c : cols) {
        b.text(c.x, y, c.w, 3, QString::fromUtf8(c.heading), bold(7), c.align);
        b.items.back().color = sc.headingText();
        b.items.back().background = sc.headingBack();
    }
}

// The company, the title, the three filter lines (and any more) from the top of the page.
double pageHeading(Layout &lay, const QString &company, const QString &title, const QStringList &lines)
{
    const double w = lay.printableWidth();
    Band &h = lay.pageHeader;
    h.text(0, 0, w * 0.5, 5, company, bold(10));
    h.text(0, 4.5, w, 6, title, bold(11), Align::Center);
    double y = 10.5;
    for (const QString &l : lines) {
        h.text(0, y, w, 3, l, plain(7.5));
        y += 3;
    }
    return y;
}

} // namespace ravelmon::collection_reports::parts
