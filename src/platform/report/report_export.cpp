/*
 * Exports a laid-out report Document, made of pages of items positioned in millimetres, to XLSX,
 * RTF or HTML. It also supplies the extension, dialog filter and default file name for each
 * ExportFormat. linesOf groups a page's non-empty text items into printed lines by their top edge,
 * and both the XLSX and RTF writers walk every page through it, while the HTML writer places each
 * item absolutely. Each writer opens a file wrapper, writes, and succeeds only if the wrapper's
 * commit() succeeds, with any message routed through exportFailed. exportDocument picks the writer
 * by format, and PDF goes to writePdf.
 */
#include "report_export.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QTextStream>
#include <map>
#include <set>

#include "platform/private_file.h"
#include "platform/xlsx_numbers.h"
#include <xlsxwriter.h>

#include "report_paint.h"

namespace ravelmon::report {

namespace {

// Text items of a page as printed lines: items sharing their top edge (to half a millimetre),
// each line left to right.
using Line = std::vector<const PageItem *>;

long halfMm(double v) { return std::lround(v * 2.0); }

// Always returns false, so callers can write "return exportFailed(...)" or "commit() ||
// exportFailed(...)"; a null error pointer just drops the message.
bool exportFailed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Lines come out in ascending top order because std::map iterates its keys sorted. Non-text items
// and empty texts are left out, so a page without text yields an empty vector.
std::vector<std::pair<double, Line>> linesOf(const Page &page)
{
    std::map<long, Line> byTop;
    for (const PageItem &i : page.items)
        if (i.kind == PageItem::Kind::Text && !i.text.isEmpty())
            byTop[halfMm(i.rect.top())].push_back(&i);
    std::vector<std::pair<double, Line>> out;
    for (auto &[top, items] : byTop) {
        // A stable sort keeps the page's own order for items that start at the same left edge.
        std::stable_sort(items.begin(), items.end(),
                         [](const PageItem *a, const PageItem *b) { return a->rect.left() < b->rect.left(); });
        // The key is turned back into millimetres, so key 25 gives a line top of 12.5.
        out.emplace_back(top / 2.0, std::move(items));
    }
    return out;
}

} // namespace

// ------------------------------------------------------------------ XLSX

bool writeXlsx(const Document &doc, const QString &fileName, bool rich, QString *error)
{
    // Columns: the distinct left edges of every text item, close ones taken as one.
    std::set<long> lefts;
    // Lefts are collected from every page, so all pages share one set of sheet columns.
    for (const Page &p : doc.pages)
        for (const PageItem &i : p.items)
            if (i.kind == PageItem::Kind::Text && !i.text.isEmpty())
                lefts.insert(halfMm(i.rect.left()));
    std::vector<double> columnX;
    // A left edge starts a new column only if it lies more than 1.5 mm right of the last kept
    // column, not the last edge seen, so chains cannot drift. Lefts 10, 11, 12.5 and 13 give
    // columns 10 and 12.5.
    for (long l : lefts) {
        const double x = l / 2.0;
        if (columnX.empty() || x - columnX.back() > 1.5)
            columnX.push_back(x);
    }
    // Picks the last column at or before x + 0.75, with anything left of the first column going to
    // column 0. With columns {10, 12.5}, x = 11 gives column 0 and x = 13 gives column 1.
    auto columnOf = [&](double x) {
        const auto it = std::upper_bound(columnX.begin(), columnX.end(), x + 0.75);
        return lxw_col_t(std::max<long>(0, long(it - columnX.begin()) - 1));
    };

    // libxlsxwriter writes to the path the wrapper hands out, and the result only reaches fileName
    // through commit() at the end.
    WholeWorkbook file(fileName);
    if (!file.open())
        return exportFailed(error, file.errorString());
    const QByteArray path = file.libraryPath();
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb)
        return exportFailed(error, QStringLiteral("no se puede preparar el libro"));
    // Every page goes onto this one sheet, one after another.
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Listado");
    // One format per mask and weight, made as the cells need them; texts are text ("@").
    std::map<std::pair<QString, bool>, lxw_format *> formats;
    // The map's operator[] inserts a null pointer on first use, so each mask and weight pair gets
    // exactly one format, created inside the workbook.
    auto formatOf = [&](const QString &mask, bool bold) {
        lxw_format *&f = formats[{mask, bold}];
        if (!f) {
            f = workbook_add_format(wb);
            format_set_num_format(f, mask.toUtf8().constData());
            if (bold)
                format_set_bold(f);
        }
        return f;
    };
    const QString textMask = QStringLiteral("@");
    const QByteArray title = doc.title.toUtf8();
    // Zero-initialised, so every property not set here stays null; the title bytes live in "title"
    // for the whole function.
    lxw_doc_properties props{};
    props.title = const_cast<char *>(title.constData());
    props.author = const_cast<char *>("Ravelmon");
    workbook_set_properties(wb, &props);

    // Width is the gap to the next column divided by 1.9, at least 4, and the last column assumes
    // a 30 mm gap. Columns at 10 and 40 mm give 30 / 1.9, about 15.8, for the first.
    for (size_t c = 0; c < columnX.size(); ++c) {
        const double next = c + 1 < columnX.size() ? columnX[c + 1] : columnX[c] + 30;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(4.0, (next - columnX[c]) / 1.9), nullptr);
    }

    // One sheet row per printed line, with no blank row between pages.
    lxw_row_t row = 0;
    bool ok = true;
    for (const Page &p : doc.pages) {
        for (const auto &[top, items] : linesOf(p)) {
            // Items that land in the same column are merged into one cell, in left-to-right order.
            std::map<lxw_col_t, std::vector<const PageItem *>> cells;
            for (const PageItem *i : items)
                cells[columnOf(i->rect.left())].push_back(i);
            for (const auto &[col, parts] : cells) {
                bool bold = false;
                QString text;
                for (const PageItem *i : parts) {
                    text = text.isEmpty() ? i->text : text + QLatin1Char(' ') + i->text;
                    bold = bold || i->font.bold;
                }
                // The plain Excel export drops bold, while the rich one keeps it if any merged
                // part was bold.
                bold = rich && bold;
                lxw_error e = LXW_NO_ERROR;
                // A number or a date printed alone in its cell goes as what it is, with its
                // mask, so the sheet can add it up; anything else as the text printed.
                if (parts.size() == 1 && parts.front()->cell != PageItem::Cell::Text)
                    e = worksheet_write_number(ws, row, col, parts.front()->number, formatOf(parts.front()->mask, bold));
                else
                    e = worksheet_write_string(ws, row, col, text.trimmed().toUtf8().constData(), formatOf(textMask, bold));
                // A failed cell does not stop the loop; the failure is reported only after the
                // workbook is closed.
                if (e != LXW_NO_ERROR)
                    ok = false;
            }
            ++row;
        }
    }
    // The workbook is closed even after cell errors, since closing is what writes and frees it; a
    // close error takes precedence in the message.
    const lxw_error closed = workbook_close(wb);
    if (closed != LXW_NO_ERROR || !ok)
        return exportFailed(error, closed != LXW_NO_ERROR ? QString::fromUtf8(lxw_strerror(closed)) : QStringLiteral("no se ha podido escribir una celda"));
    // Committed only when both closing and every cell write succeeded.
    return file.commit() || exportFailed(error, file.errorString());
}

// ------------------------------------------------------------------ RTF

namespace {

// There are 1440 twips per inch and 25.4 mm per inch, so 10 mm gives 567.
int twips(double mm) { return int(std::lround(mm * 1440.0 / 25.4)); }

QString rtfEscape(const QString &s)
{
    QString out;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + c;
        else if (u == '\t')
            out += QLatin1String("\\tab ");
        else if (u < 0x20)
            continue;
        else if (u < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(int(short(u)));
    }
    return out;
}

} // namespace

// Margins are zero, so item positions measured from the paper edge are used as they stand.
bool writeRtf(const Document &doc, const QString &fileName, QString *error)
{
    const QSizeF size = doc.pageSizeMm();
    // Written a page at a time: a long listing's text is never held whole.
    WholeFile file(fileName);
    if (!file.open())
        return exportFailed(error, file.errorString());
    QFile &f = file.file();
    QString out;
    out += QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\n");
    out += QStringLiteral("{\\info{\\title %1}{\\author Ravelmon}}\n").arg(rtfEscape(doc.title));
    out += QStringLiteral("\\paperw%1\\paperh%2\\margl0\\margr0\\margt0\\margb0%3\n")
               .arg(twips(size.width()))
               .arg(twips(size.height()))
               .arg(doc.pageLayout.orientation() == QPageLayout::Landscape ? QStringLiteral("\\landscape") : QString());
    // Flushes what was built so far before each page, which is the header on the first pass and
    // the previous page after that.
    for (size_t n = 0; n < doc.pages.size(); ++n) {
        f.write(out.toLatin1());
        out.clear();
        // \page separates pages, so none comes before the first.
        if (n > 0)
            out += QStringLiteral("\\page\n");
        // Gaps are measured within a page, so each page starts from its top edge.
        double prevBottom = 0;
        for (const auto &[top, items] : linesOf(doc.pages[n])) {
            // A line is as tall as its tallest item.
            double h = 0;
            for (const PageItem *i : items)
                h = std::max(h, i->rect.height());
            // The space before a line is the distance from the previous line's bottom, clamped at
            // 0 on overlap. A previous top of 20 and height of 5 give a bottom of 25, so a next
            // top of 30 gives 5 mm, or 283 twips.
            const double gap = std::max(0.0, top - prevBottom);
            prevBottom = top + h;
            // A negative \sl with \slmult0 fixes the line height exactly to h.
            out += QStringLiteral("\\pard\\plain\\f0\\sb%1\\sa0\\sl-%2\\slmult0").arg(twips(gap)).arg(twips(h));
            for (const PageItem *i : items) {
                // One tab stop per item, at its left edge, centre or right edge by alignment. The
                // loop below emits one \tab per item in the same order, so each text lands on its
                // own stop.
                switch (i->align) {
                case Align::Left: out += QStringLiteral("\\tx%1").arg(twips(i->rect.left())); break;
                case Align::Center: out += QStringLiteral("\\tqc\\tx%1").arg(twips(i->rect.center().x())); break;
                case Align::Right: out += QStringLiteral("\\tqr\\tx%1").arg(twips(i->rect.right())); break;
                }
            }
            out += QLatin1Char(' ');
            // \fs takes half-points, so 10 pt gives \fs20.
            for (const PageItem *i : items)
                out += QStringLiteral("\\tab{%1%2\\fs%3 %4}")
                           .arg(i->font.bold ? QStringLiteral("\\b") : QString(),
                                i->font.italic ? QStringLiteral("\\i") : QString())
                           .arg(int(std::lround(i->font.pt * 2)))
                           .arg(rtfEscape(i->text));
            out += QStringLiteral("\\par\n");
        }
    }
    // Closes the document group opened in the header, after the last page.
    out += QStringLiteral("}\n");
    f.write(out.toLatin1());
    return file.commit() || exportFailed(error, file.errorString());
}

// ------------------------------------------------------------------ HTML

bool writeHtml(const Document &doc, const QString &fileName, QString *error)
{
    const QSizeF size = doc.pageSizeMm();
    // Formats with one decimal, so 12.34 gives "12.3mm".
    auto mm = [](double v) { return QString::number(v, 'f', 1) + QStringLiteral("mm"); };
    // Written a page at a time: a long listing's text is never held whole.
    WholeFile file(fileName);
    if (!file.open())
        return exportFailed(error, file.errorString());
    QFile &f = file.file();
    QString out;
    // Declares utf-8 to match the toUtf8 writes below.
    out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
               .arg(doc.title.toHtmlEscaped());
    out += QStringLiteral("<style>\nbody{background:#ccc;margin:0}\n"
                          ".page{position:relative;background:#fff;margin:8mm auto;width:%1;height:%2;overflow:hidden}\n"
                          ".t{position:absolute;white-space:nowrap;font-family:Arial,Helvetica,sans-serif;line-height:1}\n"
                          ".l{position:absolute;border-top:solid #000}\n.b{position:absolute;border:solid #000;box-sizing:border-box}\n"
                          ".p{position:absolute}\n@media print{body{background:none}.page{margin:0;page-break-after:always}}\n"
                          "</style>\n</head>\n<body>\n")
               .arg(mm(size.width()), mm(size.height()));
    // Flushed a page at a time, as in the RTF writer.
    for (const Page &p : doc.pages) {
        f.write(out.toUtf8());
        out.clear();
        out += QStringLiteral("<div class=\"page\">\n");
        for (const PageItem &i : p.items) {
            const QRectF &r = i.rect;
            switch (i.kind) {
            case PageItem::Kind::Text: {
                // This continue moves on to the next item, since it is inside the for loop.
                if (i.text.isEmpty())
                    continue;
                const char *align = i.align == Align::Right ? "right" : i.align == Align::Center ? "center" : "left";
                out += QStringLiteral("<div class=\"t\" style=\"left:%1;top:%2;width:%3;height:%4;font-size:%5pt;text-align:%6%7\">%8</div>\n")
                           .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()))
                           .arg(i.font.pt)
                           .arg(QLatin1String(align),
                                QString(i.font.bold ? QStringLiteral(";font-weight:bold") : QString())
                                    + (i.font.italic ? QStringLiteral(";font-style:italic") : QString()),
                                i.text.toHtmlEscaped());
                break;
            }
            case PageItem::Kind::Line: {
                // Normalised so a line drawn right-to-left still has a positive width. It is drawn
                // as a div's top border, with its width floored at 0.1 mm.
                const QRectF n = r.normalized();
                out += QStringLiteral("<div class=\"l\" style=\"left:%1;top:%2;width:%3;border-top-width:%4\"></div>\n")
                           .arg(mm(n.left()), mm(n.top()), mm(std::max(n.width(), 0.1)), mm(i.lineWidth));
                break;
            }
            case PageItem::Kind::Box:
                // border-box keeps the border inside the rectangle, and a fill is added only for a
                // valid colour.
                out += QStringLiteral("<div class=\"b\" style=\"left:%1;top:%2;width:%3;height:%4;border-width:%5%6\"></div>\n")
                           .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()), mm(i.lineWidth),
                                i.fill.isValid() ? QStringLiteral(";background:") + i.fill.name() : QString());
                break;
            case PageItem::Kind::Picture: {
                // Embedded as a base64 PNG data URI, so the page needs no side files.
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                i.image.save(&buf, "PNG");
                out += QStringLiteral("<img class=\"p\" style=\"left:%1;top:%2;width:%3;height:%4\" src=\"data:image/png;base64,%5\">\n")
                           .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()), QString::fromLatin1(png.toBase64()));
                break;
            }
            case PageItem::Kind::Chart: {
                // A web page cannot draw the chart: it gets its picture.
                if (!i.chart)
                    break;
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                // QString::arg fills placeholders by number, not by position, so the base64 fills
                // %5 and the title fills alt's %6.
                chartImage(*i.chart, r.size()).save(&buf, "PNG");
                out += QStringLiteral("<img class=\"p\" style=\"left:%1;top:%2;width:%3;height:%4\" alt=\"%6\" src=\"data:image/png;base64,%5\">\n")
                           .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()), QString::fromLatin1(png.toBase64()),
                                i.chart->title.toHtmlEscaped());
                break;
            }
            }
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    f.write(out.toUtf8());
    return file.commit() || exportFailed(error, file.errorString());
}

// ------------------------------------------------------------------ export choices

QString exportExtension(ExportFormat f)
{
    // Both Excel formats share .xlsx, and HTML uses .htm.
    switch (f) {
    case ExportFormat::Pdf: return QStringLiteral(".pdf");
    case ExportFormat::Excel:
    case ExportFormat::ExcelPlain: return QStringLiteral(".xlsx");
    case ExportFormat::Rtf: return QStringLiteral(".rtf");
    case ExportFormat::Html: return QStringLiteral(".htm");
    }
    // Reached only for a value outside the enum, and gives an empty extension.
    return {};
}

QString exportFilter(ExportFormat f)
{
    switch (f) {
    case ExportFormat::Pdf: return QStringLiteral("Todos (*);;PDF (*.pdf)");
    case ExportFormat::Excel:
    case ExportFormat::ExcelPlain: return QStringLiteral("Todos (*);;Excel (*.xlsx)");
    case ExportFormat::Rtf: return QStringLiteral("Todos (*);;Word (*.rtf)");
    case ExportFormat::Html: return QStringLiteral("Todos (*);;Html (*.htm)");
    }
    return {};
}

// Control characters and the characters reserved in Windows file names become "_". The result is
// trimmed and loses trailing dots, and if nothing is left it falls back to "Listado". For example,
// "Ventas 1/2." gives "Ventas 1_2".
QString sanitizeFileName(const QString &title)
{
    QString out;
    for (const QChar c : title) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.trimmed();
    while (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("Listado");
    return out;
}

QString proposedExportName(const QString &folder, const QString &title, ExportFormat f)
{
    // The title is sanitised before joining, so it cannot add path separators to the folder.
    return QDir(folder).filePath(sanitizeFileName(title) + exportExtension(f));
}

// An empty or blank name stays empty. An existing matching suffix is kept without regard to case,
// and HTML also accepts "html". So "informe.XLSX" stays as it is, "informe.txt" gets ".xlsx"
// appended, and "Listado.*" becomes "Listado.htm".
QString withExportExtension(const QString &fileName, ExportFormat f)
{
    QString name = fileName.trimmed();
    if (name.isEmpty())
        return {};
    // A name left with the wildcard of "Todos" ("Listado.*") takes the format's extension.
    if (name.endsWith(QLatin1String(".*")))
        name.chop(2);
    const QString ext = exportExtension(f);
    const QString suffix = QFileInfo(name).suffix();
    const bool hasIt = suffix.compare(ext.mid(1), Qt::CaseInsensitive) == 0
        || (f == ExportFormat::Html && suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0);
    return hasIt ? name : name + ext;
}

bool exportDocument(const Document &doc, ExportFormat f, const QString &fileName, QString *error)
{
    // Rejected before any file is opened.
    if (fileName.isEmpty())
        return exportFailed(error, QStringLiteral("falta el nombre del fichero"));
    switch (f) {
    case ExportFormat::Pdf: return writePdf(doc, fileName, error);
    case ExportFormat::Excel: return writeXlsx(doc, fileName, true, error);
    case ExportFormat::ExcelPlain: return writeXlsx(doc, fileName, false, error);
    case ExportFormat::Rtf: return writeRtf(doc, fileName, error);
    case ExportFormat::Html: return writeHtml(doc, fileName, error);
    }
    // Reached only for a value outside the enum; it returns false without setting error.
    return false;
}

} // namespace ravelmon::report
