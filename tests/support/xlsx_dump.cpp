/*
 * Turns a workbook into text that tests can compare. xlsxDump runs an embedded Python script over
 * a file. workbookDump first exports a report document to a temporary .xlsx and then dumps it.
 * figuresAsText narrows that dump to the text cells whose contents look like formatted amounts,
 * numbers or dates. The script reads the file twice: once raw from the zip, to keep each number
 * cell's stored text, and once through openpyxl, for values, formats and bold. For each number it
 * prints whichever spelling has more significant digits.
 */
#include "xlsx_dump.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/report/report.h"
#include "platform/report/report_export.h"

namespace ravelmon::test {

QString xlsxDump(const QString &file)
{
    // The script maps each sheet name to its XML part through the workbook relationships. It keeps
    // the raw <v> text of untyped or numeric cells, keyed by (sheet title, cell reference), and
    // then prints one line per non-empty cell. digits() counts mantissa digits without the sign,
    // the point or the outer zeros: '798.6900000000001' gives 16 while repr's '798.69' gives 5, so
    // the stored text is shown. Datetimes are printed to the minute.
    static const char *script = R"py(
import sys, re, html, zipfile, datetime, openpyxl
# The text each number cell holds in the file, which openpyxl reads into a float and hides.
stored = {}
with zipfile.ZipFile(sys.argv[1]) as z:
    rels = {}
    for r in re.findall(r'<Relationship [^>]*>', z.read('xl/_rels/workbook.xml.rels').decode()):
        rels[re.search(r'Id="([^"]*)"', r).group(1)] = re.search(r'Target="([^"]*)"', r).group(1)
    for s in re.findall(r'<sheet [^>]*>', z.read('xl/workbook.xml').decode()):
        title = html.unescape(re.search(r'name="([^"]*)"', s).group(1))
        sheet = z.read('xl/' + rels[re.search(r'r:id="([^"]*)"', s).group(1)].lstrip('/').replace('xl/', '', 1)).decode()
        for ref, attrs, inside in re.findall(r'<c r="([A-Z]+[0-9]+)"([^>]*?)(?:/>|>(.*?)</c>)', sheet, re.S):
            v = re.search(r'<v>([^<]*)</v>', inside)
            if v and (' t="' not in attrs or ' t="n"' in attrs):
                stored[(title, ref)] = v.group(1)
def digits(t):
    return len(t.lower().split('e')[0].lstrip('+-').replace('.', '').strip('0'))
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print("[%s]" % ws.title)
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            shown = v.strftime("%Y-%m-%d %H:%M") if isinstance(v, datetime.datetime) else repr(v)
            # A number stored with more digits than it has is shown as stored (798.6900000000001).
            text = stored.get((ws.title, c.coordinate))
            if isinstance(v, float) and text is not None and digits(text) > digits(repr(v)):
                shown = text
            print(c.coordinate, type(v).__name__, shown, c.number_format + (" bold" if c.font.b else ""))
)py";
    // Debian's python has the module; another python may come first in PATH.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess p;
    // The script goes in through -c, and the workbook path becomes sys.argv[1].
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), file});
    if (!p.waitForFinished(60000))
        return QStringLiteral("python3 did not finish");
    // A non-zero exit, such as openpyxl failing to import or the file failing to open, returns the
    // Python error text as the dump, so a comparing test fails and shows the reason.
    if (p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace ravelmon::test

namespace ravelmon::test {

QString workbookDump(const report::Document &doc)
{
    // The directory and the exported file are removed when dir leaves scope, which is after
    // xlsxDump has read the file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("listado.xlsx"));
    QString error;
    // An export failure returns its message with a prefix, which never equals an expected dump.
    if (!report::exportDocument(doc, report::ExportFormat::ExcelPlain, file, &error))
        return QStringLiteral("no se pudo exportar: ") + error;
    return xlsxDump(file);
}

QStringList figuresAsText(const report::Document &doc)
{
    // A text cell's line: "<cell> str '<text>' <format>".
    static const QRegularExpression textCell(QStringLiteral("^(\\S+) str '(.*)' \\S+$"));
    // Accepts an optionally negative amount with dot thousand groups and optional comma decimals
    // ('1.358.671,31', '1.234'), or digits with comma decimals ('17003,00'), either with a
    // trailing ' €', or a dd/mm/yyyy date. Bare digits such as '0001' match no branch.
    static const QRegularExpression figure(QStringLiteral("^-?(\\d{1,3}(\\.\\d{3})+(,\\d+)?|\\d+,\\d+)( €)?$|^\\d{2}/\\d{2}/\\d{4}$"));
    QStringList out;
    for (const QString &line : workbookDump(doc).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = textCell.match(line);
        // The text is trimmed before matching, so padded figures are still caught.
        if (m.hasMatch() && figure.match(m.captured(2).trimmed()).hasMatch())
            out << line;
    }
    return out;
}

} // namespace ravelmon::test
