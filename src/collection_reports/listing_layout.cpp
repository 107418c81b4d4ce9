/*
 * Supplies shared building blocks for the collection listing layouts: columns described by Col are
 * placed onto report bands and styled through Scheme, and the page header and footer are assembled
 * here. Several helpers rely on each band call appending exactly one item, so items.back() is the
 * item just added and receives its colours.
 */
#include "listing_layout.h"

#include "platform/dataset.h"
#include "platform/session.h"

namespace ravelmon::collection_reports::parts {

using namespace report;

QColor signColour(Money m) { return m < Money() ? QColor(Qt::red) : QColor(Qt::blue); }

QString andWhere(const SqlCondition &where) { return where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.text(); }

void columnValues(Band &b, const std::vector<Col> &cols, const Scheme &sc, Font f)
{
    for (const Col &c : cols) {
        b.field(c.x, 0, c.w, 4, QLatin1String(c.field), c.format, c.align, f);
        b.items.back().background = sc.valueBack();
    }
}

void columnSums(Band &b, const std::vector<Col> &cols, const QStringList &fields, double y)
{
    // Only columns whose field appears in fields get a sum; the other columns are left blank on
    // that band.
    for (const Col &c : cols)
        if (fields.contains(QLatin1String(c.field)))
            b.sum(c.x, y, c.w, 4, QLatin1String(c.field), c.format, c.align, bold(7));
}

void overColumns(Band &b, double y, const std::vector<Col> &cols, const char *first, const char *last, const QString &text,
                 const Scheme &sc)
{
    // A field that is not found falls back to the first column.
    const auto at = [&cols](const char *field) -> const Col & {
        for (const Col &c : cols)
            if (QLatin1String(c.field) == QLatin1String(field))
                return c;
        return cols.front();
    };
    const Col &a = at(first), &z = at(last);
    // The caption spans from the first column's left edge to the last column's right edge; for
    // example, x 10, and x 40 with width 15, give a width of 45.
    b.text(a.x, y, z.x + z.w - a.x, 3, text, bold(7), Align::Center);
    b.items.back().color = sc.headingText();
    b.items.back().background = sc.headingBack();
}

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
    // Lines start under the title at 10.5 and take 3 each, so three lines end at 19.5, which is
    // the value returned to place the caller's next band.
    double y = 10.5;
    for (const QString &l : lines) {
        h.text(0, y, w, 3, l, plain(7.5));
        y += 3;
    }
    return y;
}

void pageFooterWithTotals(Layout &lay, const std::function<void(Band &)> &totalsLine)
{
    Band &f = lay.pageFooter;
    // Order matters: the caption and the totals are placed first, then footerUnderTotals pushes
    // the standard footer below them.
    f.text(0, 0.5, 60, 4, QStringLiteral("TOTALES ACUMULADOS "), bold(7));
    totalsLine(f);
    footerUnderTotals(lay);
}

void footerUnderTotals(Layout &lay)
{
    Band &f = lay.pageFooter;
    // Only the items that the standard footer adds, counted from before, move down 5, and the band
    // grows by 5 so the totals above keep their place.
    const size_t before = f.items.size();
    lay.addStandardFooter();
    for (size_t i = before; i < f.items.size(); ++i)
        f.items[i].rect.translate(0, 5);
    f.height += 5;
}

} // namespace ravelmon::collection_reports::parts
