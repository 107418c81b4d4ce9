/*
 * Draws rendered pages and their charts on any QPainter, working in millimetres scaled by a
 * pixels-per-millimetre factor; it also measures and wraps text and writes a run as a PDF. Every
 * width is measured at a fixed 1000-pixel size and scaled by the font's point size, so a wrap
 * comes out the same on every device. paintPage walks a page's items in order and hands charts to
 * paintChart. chartImage and writePdf set up an image or PDF device and pass it to those painters.
 * Fonts come from toQFont, which registers the report face on first use.
 */
#include "report_paint.h"

#include "platform/private_file.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <optional>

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
    // The width limit in measuring pixels: a 10 pt font is 10 × 25.4 / 72 ≈ 3.53 mm per em, so a
    // 50 mm column allows 50 / 3.53 × 1000 ≈ 14173 px.
    const double maxPx = widthMm / emMm * measurePx;
    QStringList out;
    // Windows line ends are folded first, so no stray "\r" stays in a line. An empty paragraph
    // still yields one empty line, which keeps blank lines in the text.
    const QStringList paragraphs = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        // Runs of spaces collapse into one, and leading and trailing spaces are dropped.
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString line;
        for (const QString &w : words) {
            const QString candidate = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
            // The first word of a line is always taken, even when it is too wide; the loop below
            // then cuts it.
            if (line.isEmpty() || fm.horizontalAdvance(candidate) <= maxPx) {
                line = candidate;
            } else {
                out << line;
                line = w;
            }
            // A word wider than the line is cut where it no longer fits.
            while (fm.horizontalAdvance(line) > maxPx && line.size() > 1) {
                // Shortens the piece one character at a time until it fits, but never below one
                // character, so every pass takes at least one character and the loop ends. The
                // rest stays in `line` for the next word.
                int n = line.size() - 1;
                while (n > 1 && fm.horizontalAdvance(line.left(n)) > maxPx)
                    --n;
                out << line.left(n);
                line = line.mid(n);
            }
        }
        out << line;
    }
    // Trailing empty lines are dropped, but one line always remains, so an empty text gives one
    // empty string.
    while (out.size() > 1 && out.back().isEmpty())
        out.removeLast();
    return out;
}

namespace {

QRectF toPx(const QRectF &r, double pxPerMm)
{
    return QRectF(r.left() * pxPerMm, r.top() * pxPerMm, r.width() * pxPerMm, r.height() * pxPerMm);
}

// The face at the point size the device needs for the text to come out at its printed size.
QFont deviceFont(const Font &font, double pxPerMm, const QPainter &painter)
{
    // Without a device, 96 dpi is assumed.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    QFont f = toQFont(font);
    // For example, 10 pt on the 300 dpi PDF: pxPerMm ≈ 11.81 and wantPx ≈ 3.53 × 11.81 ≈ 41.7, so
    // the point size is 41.7 × 72 / 300 ≈ 10. On a zoomed preview, the point size follows pxPerMm.
    const double wantPx = font.pt * 25.4 / 72.0 * pxPerMm;
    f.setPointSizeF(std::max(0.5, wantPx * 72.0 / dpi));
    return f;
}

// Width of a one-line text in millimetres, measured as the wraps are.
double textWidthMm(const QString &text, const Font &f)
{
    constexpr int measurePx = 1000;
    QFont q = toQFont(f);
    q.setPixelSize(measurePx);
    return QFontMetricsF(q).horizontalAdvance(text) / measurePx * (f.pt * 25.4 / 72.0);
}

void drawTextMm(QPainter &painter, const QRectF &mm, double pxPerMm, const QString &text, const Font &font, int align,
                const QColor &colour = Qt::black)
{
    painter.setFont(deviceFont(font, pxPerMm, painter));
    painter.setPen(colour);
    // Vertically centred in its box, and allowed to run past the box instead of being cut off.
    painter.drawText(toPx(mm, pxPerMm), align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// A step of 1, 2 or 5 times a power of ten giving about five divisions.
double niceStep(double span, bool whole)
{
    // For example, a span of 37 gives raw 7.4, mag 1 and norm 7.4, so the step is 10. For whole
    // values, a span of 0.8 gives 0.2, which rounds to 0, so the step is raised to 1.
    const double raw = span / 5;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    const double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * mag;
    return whole ? std::max(1.0, std::round(step)) : step;
}

} // namespace

void paintChart(QPainter &painter, const Chart &chart, const QRectF &r, double pxPerMm)
{
    // Each return below first restores the painter, so the caller's pen, brush and font survive
    // the chart.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto line = [&](QPointF a, QPointF b, const QColor &colour, double widthMm = 0.2) {
        painter.setPen(QPen(colour, std::max(1.0, widthMm * pxPerMm)));
        painter.drawLine(a * pxPerMm, b * pxPerMm);
    };
    painter.setPen(QPen(Qt::black, std::max(1.0, 0.2 * pxPerMm)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(toPx(r, pxPerMm));

    const double pad = 2;
    const Font titleFont = bold(9);
    const Font small = plain(6.5);
    double y = r.top() + pad;
    drawTextMm(painter, QRectF(r.left(), y, r.width(), 5), pxPerMm, chart.title, titleFont, Qt::AlignHCenter);
    y += 5.5;

    // Legend: a swatch and the name of each series, centred on one line.
    const double swatch = 2.5;
    // The legend is centred as a whole, but it never starts closer than `pad` to the left edge.
    double legendWidth = 0;
    for (const ChartSeries &s : chart.series)
        legendWidth += swatch + 1 + textWidthMm(s.name, small) + 4;
    double x = r.left() + std::max(pad, (r.width() - legendWidth) / 2);
    for (const ChartSeries &s : chart.series) {
        painter.fillRect(toPx(QRectF(x, y + 0.75, swatch, swatch), pxPerMm), s.colour);
        x += swatch + 1;
        const double w = textWidthMm(s.name, small);
        drawTextMm(painter, QRectF(x, y, w + 1, 4), pxPerMm, s.name, small, Qt::AlignLeft);
        x += w + 4;
    }
    y += 5;

    // Value range, always including zero, rounded out to whole steps.
    double lo = 0, hi = 0;
    // Only values that have a category count toward the range. lo and hi start at 0, so zero
    // always lies inside the range.
    for (const ChartSeries &s : chart.series)
        for (int n = 0; n < chart.categories.size() && size_t(n) < s.values.size(); ++n) {
            lo = std::min(lo, s.values[size_t(n)]);
            hi = std::max(hi, s.values[size_t(n)]);
        }
    // Steps are whole numbers when the chart's value format has no '.'.
    const bool whole = !chart.valueFormat.contains(QLatin1Char('.'));
    // This happens only when every value is zero or there are none. The range is then opened to 5
    // or 1, so the step is never zero.
    if (hi - lo < 1e-9)
        hi = lo + (whole ? 5 : 1);
    const double step = niceStep(hi - lo, whole);
    // The small epsilon keeps floating-point error from pushing a bound out by a whole step.
    // Values from 0 to 37 with a step of 10 give lo 0 and hi 40.
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;

    QStringList ticks;
    double tickWidth = 0;
    // The extra half step lets the last tick through despite accumulated error: 0, 10, 20, 30, 40
    // for the example above.
    for (double v = lo; v <= hi + step / 2; v += step) {
        ticks << chart.formatted(v);
        tickWidth = std::max(tickWidth, textWidthMm(ticks.back(), small));
    }
    // Space above the plot for the labels drawn over the tallest bars.
    const double labelRoom = chart.valueLabels ? 3.5 : 0;
    // Only the left and top of this rect are used. The plot starts after the widest tick label.
    const QRectF plot(r.left() + pad + tickWidth + 1.5, y + labelRoom, 0, 0);
    const double plotRight = r.right() - pad;
    const double plotBottom = r.bottom() - pad - 4;
    const double plotW = plotRight - plot.left();
    const double plotH = plotBottom - plot.top();
    // When the box is too small, only the frame, title and legend are drawn.
    if (plotW <= 0 || plotH <= 0) {
        painter.restore();
        return;
    }
    // Maps lo to plotBottom and hi to the top of the plot.
    auto yOf = [&](double v) { return plotBottom - (v - lo) / (hi - lo) * plotH; };

    for (int t = 0; t < ticks.size(); ++t) {
        const double ty = yOf(lo + t * step);
        line(QPointF(plot.left(), ty), QPointF(plotRight, ty), QColor(220, 220, 220), 0.1);
        drawTextMm(painter, QRectF(r.left() + pad, ty - 2, tickWidth, 4), pxPerMm, ticks[t], small, Qt::AlignRight);
    }

    const int n = int(chart.categories.size());
    const int series = int(chart.series.size());
    // Each category gets an equal slot. Its bars fill the middle 80%, split evenly among the
    // series. For example, plotW 100 with 4 categories gives slot 25, and 2 series give barW 10.
    const double slot = n > 0 ? plotW / n : plotW;
    const double barW = series > 0 ? slot * 0.8 / series : 0;
    painter.setPen(Qt::NoPen);
    for (int c = 0; c < n; ++c)
        for (int s = 0; s < series; ++s) {
            const ChartSeries &sr = chart.series[size_t(s)];
            // A series without a value for a category is drawn as zero: no height and no label.
            const double v = size_t(c) < sr.values.size() ? sr.values[size_t(c)] : 0.0;
            const double left = plot.left() + c * slot + slot * 0.1 + s * barW;
            // Each bar spans from the zero line to its value, so negative bars hang below the
            // axis.
            const QRectF bar = QRectF(QPointF(left, yOf(std::max(v, 0.0))), QPointF(left + barW, yOf(std::min(v, 0.0))));
            painter.fillRect(toPx(bar, pxPerMm), sr.colour);
            // The label sits above a positive bar or below a negative one, in a box 5 mm wider on
            // each side.
            if (chart.valueLabels && v != 0)
                drawTextMm(painter, QRectF(left - 5, v >= 0 ? bar.top() - 3.5 : bar.bottom(), barW + 10, 3.5), pxPerMm,
                           chart.formatted(v), plain(5.5), Qt::AlignHCenter);
        }
    line(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plotBottom), Qt::black);
    // The zero line always falls inside the plot, because the range always includes zero.
    line(QPointF(plot.left(), yOf(0)), QPointF(plotRight, yOf(0)), Qt::black);

    // Categories under their groups; when they would overlap, every few.
    double widest = 0;
    for (const QString &c : chart.categories)
        widest = std::max(widest, textWidthMm(c, small));
    // For example, if the widest category is 12 mm and a slot is 5 mm, every = ceil(13 / 5) = 3,
    // so every third category is labelled.
    const int every = slot > 0 ? std::max(1, int(std::ceil((widest + 1) / slot))) : 1;
    for (int c = 0; c < n; c += every)
        drawTextMm(painter, QRectF(plot.left() + c * slot + slot / 2 - widest, plotBottom + 0.5, 2 * widest, 3.5), pxPerMm,
                   chart.categories[c], small, Qt::AlignHCenter);
    painter.restore();
}

QImage chartImage(const Chart &chart, QSizeF mm, double dpi)
{
    const double pxPerMm = dpi / 25.4;
    // For example, 80 × 50 mm at 150 dpi is 5.906 px/mm, which rounds up to 473 × 296 pixels.
    QImage img(int(std::ceil(mm.width() * pxPerMm)), int(std::ceil(mm.height() * pxPerMm)), QImage::Format_RGB32);
    // Stores the resolution in the image (150 dpi ≈ 5906 dots per metre), so it keeps its printed
    // size when placed.
    img.setDotsPerMeterX(int(std::round(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::round(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Slightly smaller than the image, so the frame's right and bottom lines fall inside it rather
    // than on its edge.
    paintChart(p, chart, QRectF(QPointF(0, 0), mm - QSizeF(0.3, 0.3)), pxPerMm);
    return img;
}

void paintPage(QPainter &painter, const Page &page, double pxPerMm)
{
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    auto px = [pxPerMm](const QRectF &r) { return toPx(r, pxPerMm); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A page's texts mostly share a few fonts and one colour: a font or pen is handed to the
    // painter only when it changes, which a PDF or printer would otherwise write out each time.
    std::optional<Font> fontSet;
    std::optional<QColor> textPen;
    for (const PageItem &i : page.items) {
        switch (i.kind) {
        case PageItem::Kind::Text: {
            // A background is filled even when the item has no text.
            if (i.background.isValid())
                painter.fillRect(px(i.rect), i.background);
            if (i.text.isEmpty())
                continue;
            if (!fontSet || fontSet->pt != i.font.pt || fontSet->bold != i.font.bold || fontSet->italic != i.font.italic) {
                QFont f = toQFont(i.font);
                // The point size the device needs for the text to come out at its printed size.
                const double wantPx = i.font.pt * 25.4 / 72.0 * pxPerMm;
                f.setPointSizeF(std::max(0.5, wantPx * 72.0 / dpi));
                painter.setFont(f);
                fontSet = i.font;
            }
            // An item without a valid colour is drawn in black.
            const QColor colour = i.color.isValid() ? i.color : QColor(Qt::black);
            if (!textPen || *textPen != colour) {
                painter.setPen(colour);
                textPen = colour;
            }
            int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
            flags |= i.align == Align::Right ? Qt::AlignRight : i.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
            painter.drawText(px(i.rect), flags, i.text);
            break;
        }
        case PageItem::Kind::Line: {
            painter.setPen(QPen(Qt::black, std::max(1.0, i.lineWidth * pxPerMm)));
            // Line and Box items set their own pen, so the cached text pen no longer matches the
            // painter.
            textPen.reset();
            // The item's rect holds the line's two ends: top-left to bottom-right.
            painter.drawLine(QPointF(i.rect.left() * pxPerMm, i.rect.top() * pxPerMm),
                             QPointF(i.rect.right() * pxPerMm, i.rect.bottom() * pxPerMm));
            break;
        }
        case PageItem::Kind::Box:
            if (i.lineWidth > 0)
                painter.setPen(QPen(Qt::black, std::max(1.0, i.lineWidth * pxPerMm)));
            else
                painter.setPen(Qt::NoPen);
            textPen.reset();
            painter.setBrush(i.fill.isValid() ? QBrush(i.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(px(i.rect));
            // The brush is cleared so that later items are not filled.
            painter.setBrush(Qt::NoBrush);
            break;
        case PageItem::Kind::Picture:
            if (!i.image.isNull())
                painter.drawImage(px(i.rect), i.image);
            break;
        case PageItem::Kind::Chart:
            if (i.chart)
                paintChart(painter, *i.chart, i.rect, pxPerMm);
            break;
        }
    }
    painter.restore();
}

bool writePdf(const Document &doc, const QString &fileName, QString *error)
{
    // Any early return leaves without commit, so nothing replaces the target file.
    WholeFile file(fileName);
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!file.open())
        return failed(file.errorString());
    {
        // Scoped so that the writer and painter have finished the file before it is committed.
        QPdfWriter w(&file.file());
        // At 300 dpi, pxPerMm below is 300 / 25.4 ≈ 11.81.
        w.setResolution(300);
        w.setCreator(QStringLiteral("Ravelmon"));
        w.setTitle(doc.title);
        w.setPageLayout(doc.pageLayout);
        // Zero margins put the painter's origin at the paper's corner, where page coordinates
        // start.
        w.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter p;
        if (!p.begin(&w))
            return failed(file.file().errorString());
        const double pxPerMm = w.resolution() / 25.4;
        for (size_t n = 0; n < doc.pages.size(); ++n) {
            // A new sheet is started before every page except the first.
            if (n > 0 && !w.newPage())
                return failed(file.file().errorString());
            paintPage(p, doc.pages[n], pxPerMm);
        }
        // An empty run still makes a valid file of one blank page.
        if (!p.end() || file.file().size() == 0)
            return failed(file.file().errorString());
    }
    // The error is set when the commit fails.
    return file.commit() || failed(file.errorString());
}

} // namespace ravelmon::report
