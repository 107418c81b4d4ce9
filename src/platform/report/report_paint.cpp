#include "report_paint.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace ravelmon::report {

QStringList wrapText(const QString &text, const Font &f, double widthMm)
{
    // Measured at a large fixed size and scaled to the font's: unhinted widths grow in step
    // with the size, so a wrap never depends on the resolution of the screen.
    constexpr int measurePx = 1000;
    QFont q = toQFont(f);
    q.setPixelSize(measurePx);
    const QFontMetricsF fm(q);
    const double emMm = (f.pt > 0 ? f.pt : 1) * 25.4 / 72.0;
    const double maxPx = widthMm / emMm * measurePx;
    QStringList out;
    const QStringList paragraphs = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString line;
        for (const QString &w : words) {
            const QString candidate = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
            if (line.isEmpty() || fm.horizontalAdvance(candidate) <= maxPx) {
                line = candidate;
            } else {
                out << line;
                line = w;
            }
            // A word wider than the line is cut where it no longer fits.
            while (fm.horizontalAdvance(line) > maxPx && line.size() > 1) {
                int n = line.size() - 1;
                while (n > 1 && fm.horizontalAdvance(line.left(n)) > maxPx)
                    --n;
                out << line.left(n);
                line = line.mid(n);
            }
        }
        out << line;
    }
    while (out.size() > 1 && out.back().isEmpty())
        out.removeLast();
    return out;
}

void paintPage(QPainter &painter, const Page &page, double pxPerMm)
{
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    auto px = [pxPerMm](const QRectF &r) {
        return QRectF(r.left() * pxPerMm, r.top() * pxPerMm, r.width() * pxPerMm, r.height() * pxPerMm);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PageItem &i : page.items) {
        switch (i.kind) {
        case PageItem::Kind::Text: {
            if (i.background.isValid())
                painter.fillRect(px(i.rect), i.background);
            if (i.text.isEmpty())
                continue;
            QFont f = toQFont(i.font);
            // The point size the device needs for the text to come out at its printed size.
            const double wantPx = i.font.pt * 25.4 / 72.0 * pxPerMm;
            f.setPointSizeF(std::max(0.5, wantPx * 72.0 / dpi));
            painter.setFont(f);
            painter.setPen(i.color.isValid() ? i.color : QColor(Qt::black));
            int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
            flags |= i.align == Align::Right ? Qt::AlignRight : i.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
            painter.drawText(px(i.rect), flags, i.text);
            break;
        }
        case PageItem::Kind::Line: {
            painter.setPen(QPen(Qt::black, std::max(1.0, i.lineWidth * pxPerMm)));
            painter.drawLine(QPointF(i.rect.left() * pxPerMm, i.rect.top() * pxPerMm),
                             QPointF(i.rect.right() * pxPerMm, i.rect.bottom() * pxPerMm));
            break;
        }
        case PageItem::Kind::Box:
            if (i.lineWidth > 0)
                painter.setPen(QPen(Qt::black, std::max(1.0, i.lineWidth * pxPerMm)));
            else
                painter.setPen(Qt::NoPen);
            painter.setBrush(i.fill.isValid() ? QBrush(i.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(px(i.rect));
            painter.setBrush(Qt::NoBrush);
            break;
        case PageItem::Kind::Picture:
            if (!i.image.isNull())
                painter.drawImage(px(i.rect), i.image);
            break;
        }
    }
    painter.restore();
}

bool writePdf(const Document &doc, const QString &fileName)
{
    QPdfWriter w(fileName);
    w.setResolution(300);
    w.setCreator(QStringLiteral("Ravelmon"));
    w.setTitle(doc.title);
    w.setPageLayout(doc.pageLayout);
    w.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&w))
        return false;
    const double pxPerMm = w.resolution() / 25.4;
    for (size_t n = 0; n < doc.pages.size(); ++n) {
        if (n > 0 && !w.newPage())
            return false;
        paintPage(p, doc.pages[n], pxPerMm);
    }
    // An empty run still makes a valid file of one blank page.
    return p.end() && QFileInfo(fileName).size() > 0;
}

} // namespace ravelmon::report
