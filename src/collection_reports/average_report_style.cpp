#include "average_report_style.h"

#include <memory>

namespace ravelmon::collection_reports::averages {

using namespace report;

QString uninstalledLegend() { return QString::fromUtf8("-  Máquina desinstalada"); }

double averagesHeading(Layout &lay, const QString &company, const QString &title, const ListingHeading &h,
                       HeadingStyle style, bool legend)
{
    const QStringList lines = listingHeadingLines(h, style);
    const double end = parts::pageHeading(lay, company, title, lines);
    if (legend) {
        const double w = lay.printableWidth();
        lay.pageHeader.text(w - 50, end - 3, 50, 3, uninstalledLegend(), bold(7), Align::Right);
    }
    return end;
}

bool breakBeyond(BandPrint &p)
{
    if (p.top > BreakBeyond)
        p.newPageBefore = true;
    return true;
}

void alternateTint(Layout &lay, Band &band, const QColor &tint)
{
    auto tinted = std::make_shared<bool>(false);
    band.fillOf = [tinted, tint] { return *tinted ? tint : QColor(Qt::white); };
    auto placed = band.afterPrint;
    band.afterPrint = [tinted, placed](const RowSource *row) {
        *tinted = !*tinted;
        if (placed)
            placed(row);
    };
    auto start = lay.beforePrint;
    lay.beforePrint = [tinted, start](Layout &l) {
        *tinted = false;
        if (start)
            start(l);
    };
}

QString uninstalledMark(const QString &clientColumn, const QString &machineColumn)
{
    return QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM MAQUINAS AS Inst WHERE Inst.Codigo = %1 AND Inst.Local = %2) "
                          "THEN '' ELSE '-' END")
        .arg(machineColumn, clientColumn);
}

} // namespace ravelmon::collection_reports::averages
