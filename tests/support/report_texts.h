#pragma once

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/report/report.h"
#include "platform/report/report_paint.h"

namespace ravelmon::test {

// The texts printed at one distance (mm) from the page's left edge, page after page; `keep`
// picks among them (the body's rows, non-empty ones...).
inline QStringList textsAt(const report::Document &doc, double x,
                           const std::function<bool(const report::PageItem &)> &keep = {})
{
    QStringList out;
    for (const auto &p : doc.pages)
        for (const auto &i : p.items)
            if (i.kind == report::PageItem::Kind::Text && qAbs(i.rect.left() - x) < 0.05 && (!keep || keep(i)))
                out << i.text;
    return out;
}

// Where text item `i` is drawn across the page (mm from its left edge): its alignment puts its
// words inside its place.
inline std::pair<double, double> inkOf(const report::PageItem &i)
{
    QFont f = report::toQFont(i.font);
    f.setPixelSize(1000);
    const double w = QFontMetricsF(f).horizontalAdvance(i.text) / 1000.0 * (i.font.pt * 25.4 / 72.0);
    const double left = i.align == report::Align::Right    ? i.rect.right() - w
                        : i.align == report::Align::Center ? i.rect.center().x() - w / 2
                                                           : i.rect.left();
    return {left, left + w};
}

// The texts drawn past `rightMm` from the page's left edge (the right margin), page by page.
inline QStringList textsPast(const report::Document &doc, double rightMm)
{
    QStringList out;
    for (const auto &p : doc.pages)
        for (const auto &i : p.items)
            if (i.kind == report::PageItem::Kind::Text && !i.text.trimmed().isEmpty() && inkOf(i).second > rightMm + 0.05)
                out << i.text;
    return out;
}

// Texts of one line of a page whose drawn words come closer than `gapMm` to each other (each
// as "left|right", page by page): a right-aligned heading ending where a left-aligned one
// begins reads as one word. A text is drawn where its alignment puts it inside its place.
inline QStringList touchingTexts(const report::Document &doc, double gapMm = 1.0)
{
    struct Ink {
        double top, left, right;
        QString text;
    };
    QStringList out;
    for (const auto &p : doc.pages) {
        std::vector<Ink> inks;
        for (const auto &i : p.items) {
            if (i.kind != report::PageItem::Kind::Text || i.text.trimmed().isEmpty())
                continue;
            const auto [left, right] = inkOf(i);
            inks.push_back({i.rect.top(), left, right, i.text});
        }
        std::sort(inks.begin(), inks.end(), [](const Ink &a, const Ink &b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
        for (size_t n = 1; n < inks.size(); ++n)
            if (qAbs(inks[n].top - inks[n - 1].top) < 0.05 && inks[n].left - inks[n - 1].right < gapMm)
                out << inks[n - 1].text + QLatin1Char('|') + inks[n].text;
    }
    return out;
}

// What a layout places where it cannot be read, band by band (each band as it prints: render
// the layout, or run its beforePrint, first): two texts of one band on the same spot, and an
// item that does not stand inside the printable width (cut at the page's edge). Each as
// "band: what", empty when none.
inline QStringList misplacedItems(const report::Layout &lay)
{
    using report::Item;
    constexpr double slack = 0.01;   // mm: columns that meet share an edge
    const double width = lay.printableWidth();
    const auto what = [](const Item &i) {
        const QString name = !i.field.isEmpty() ? i.field : !i.text.isEmpty() ? i.text : QStringLiteral("(computed)");
        return QStringLiteral("'%1' at %2").arg(name).arg(i.rect.left());
    };
    const auto printsText = [](const Item &i) {
        return i.kind != Item::Kind::Line && i.kind != Item::Kind::Box && i.kind != Item::Kind::Picture && i.kind != Item::Kind::Chart;
    };
    QStringList out;
    std::function<void(const QString &, const report::Band &)> look = [&](const QString &band, const report::Band &b) {
        for (size_t n = 0; n < b.items.size(); ++n) {
            const Item &i = b.items[n];
            const QRectF r = i.rect.normalized();
            if (r.left() < -slack || r.right() > width + slack)
                out << band + QStringLiteral(": ") + what(i) + QStringLiteral(" passes the printable width ") + QString::number(width);
            for (size_t m = n + 1; m < b.items.size() && printsText(i); ++m) {
                const QRectF both = r.intersected(b.items[m].rect.normalized());
                if (printsText(b.items[m]) && both.width() > slack && both.height() > slack)
                    out << band + QStringLiteral(": ") + what(i) + QStringLiteral(" and ") + what(b.items[m]) + QStringLiteral(" on one spot");
            }
        }
        for (size_t c = 0; c < b.children.size(); ++c)
            look(band + QStringLiteral(" child ") + QString::number(c), b.children[c]);
    };
    const std::pair<const char *, const report::Band *> bands[] = {
        {"title", &lay.titleBand},    {"page header", &lay.pageHeader}, {"column header", &lay.columnHeader},
        {"detail", &lay.detail},      {"summary", &lay.summary},        {"page footer", &lay.pageFooter},
        {"overlay", &lay.pageOverlay}};
    for (const auto &[name, band] : bands)
        look(QString::fromLatin1(name), *band);
    for (size_t g = 0; g < lay.groups().size(); ++g) {
        look(QStringLiteral("group %1 header").arg(g), lay.groups()[g].header);
        look(QStringLiteral("group %1 footer").arg(g), lay.groups()[g].footer);
    }
    return out;
}

} // namespace ravelmon::test
