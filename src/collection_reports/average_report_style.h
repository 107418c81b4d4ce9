#pragma once

// What every averages report of the collection listings window shares: the page heading
// (company, title, the window's filter lines and, where machines print, the legend of the "-"
// mark), the two colour schemes, the alternating tints, the page break of a block that would
// start low on the sheet, the sums and averages of a set of collections, and the "-" mark of a
// machine that no longer stands at the client it was collected at.

#include <QColor>
#include <QString>

#include "listing_heading.h"
#include "listing_layout.h"
#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon::collection_reports::averages {

// The light tints of " Informe" lines: the period's, and the comparison period's.
inline const QColor PeriodTint{236, 240, 255};
inline const QColor ComparisonTint{249, 247, 242};

// A block (a client and its lines) that would start below this, in mm from the sheet's top,
// starts a new page.
constexpr double BreakBeyond = 260.0;

// The page header's explanation of the mark.
QString uninstalledLegend();

// " Informe" keeps the designed colours and tints; " Listado" prints black headings on grey
// and every line on white.
struct AverageScheme : parts::Scheme {
    // A line's background: the tint in " Informe", white in " Listado".
    QColor tint(const QColor &informe) const { return listado ? QColor(Qt::white) : informe; }
    // A cell that stands out (a client's code and name over its lines): grey in " Listado".
    QColor cellBack() const { return listado ? QColor(192, 192, 192) : QColor(); }
};

// The company, the title and the heading lines of `style` from the top of the page; with
// `legend` the mark's explanation at the right of the last line. Returns where they end (mm
// from the band's top).
double averagesHeading(report::Layout &lay, const QString &company, const QString &title, const ListingHeading &h,
                       HeadingStyle style, bool legend);

// For a band's onPrint: the band starts a new page when it would begin beyond BreakBeyond.
bool breakBeyond(report::BandPrint &p);

// The band's background toggles between white and `tint` each time it prints, white first at
// the start of every run of `lay`. Hooks already set on the band and the layout are kept.
void alternateTint(report::Layout &lay, report::Band &band, const QColor &tint);

// T1–T4 of a set of collections (gross, tax, company share, days) and their averages: daily
// gross T1/T4, daily net (T2+T3)/T4, and both × 7 for the week; 0 when there are no days.
struct AverageSums {
    Money bruto, gastos, empresa;
    qint64 dias = 0;

    void add(Money t1, Money t2, Money t3, qint64 t4)
    {
        bruto += t1;
        gastos += t2;
        empresa += t3;
        dias += t4;
    }
    AverageSums &operator+=(const AverageSums &o)
    {
        add(o.bruto, o.gastos, o.empresa, o.dias);
        return *this;
    }
    Money diaBruta() const { return dias != 0 ? bruto / double(dias) : Money(); }
    Money diaNeta() const { return dias != 0 ? (gastos + empresa) / double(dias) : Money(); }
    Money semBruta() const { return diaBruta() * 7.0; }
    Money semNeta() const { return diaNeta() * 7.0; }
};

// SQL: '-' when the machine `machineColumn` no longer stands at the client `clientColumn` (no
// MAQUINAS row has both), else ''. Part of the listing's one query, also when grouped by both.
QString uninstalledMark(const QString &clientColumn, const QString &machineColumn);

} // namespace ravelmon::collection_reports::averages
