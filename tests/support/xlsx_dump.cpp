#include "xlsx_dump.h"

#include <QFileInfo>
#include <QProcess>

namespace ravelmon::test {

QString xlsxDump(const QString &file)
{
    static const char *script = R"(
import sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print("[%s]" % ws.title)
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            shown = v.strftime("%Y-%m-%d %H:%M") if isinstance(v, datetime.datetime) else repr(v)
            print(c.coordinate, type(v).__name__, shown, c.number_format + (" bold" if c.font.b else ""))
)";
    // Debian's python has the module; another python may come first in PATH.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), file});
    if (!p.waitForFinished(60000))
        return QStringLiteral("python3 did not finish");
    if (p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace ravelmon::test
