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
            QFont f = report::toQFont(i.font);
            f.setPixelSize(1000);
            const double w = QFontMetricsF(f).horizontalAdvance(i.text) / 1000.0 * (i.font.pt * 25.4 / 72.0);
            const double left = i.align == report::Align::Right    ? i.rect.right() - w
                                : i.align == report::Align::Center ? i.rect.center().x() - w / 2
                                                                   : i.rect.left();
            inks.push_back({i.rect.top(), left, left + w, i.text});
        }
        std::sort(inks.begin(), inks.end(), [](const Ink &a, const Ink &b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
        for (size_t n = 1; n < inks.size(); ++n)
            if (qAbs(inks[n].top - inks[n - 1].top) < 0.05 && inks[n].left - inks[n - 1].right < gapMm)
                out << inks[n - 1].text + QLatin1Char('|') + inks[n].text;
    }
    return out;
}

} // namespace ravelmon::test
