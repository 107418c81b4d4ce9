#pragma once

#include <QStringList>
#include <functional>

#include "platform/report/report.h"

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

} // namespace ravelmon::test
