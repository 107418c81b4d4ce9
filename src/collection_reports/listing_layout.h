#pragma once

// Pieces the collection listings' layouts share: columns placed by hand, the two colour
// schemes, the page heading and the run's print moment.

#include <QColor>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/money.h"
#include "platform/report/report.h"
#include "platform/sql_condition.h"

namespace ravelmon {
class Session;
namespace collection_reports::parts {

struct Col {
    const char *heading;
    const char *field;
    double x, w;
    report::Align align;
    report::Format format;
};

// " Informe" keeps the designed colours; " Listado" prints headings black on light grey and
// values on white.
struct Scheme {
    bool listado;
    QColor headingText() const { return listado ? QColor(Qt::black) : QColor(0, 0, 128); }
    QColor headingBack() const { return listado ? QColor(211, 211, 211) : QColor(); }
    QColor valueBack() const { return listado ? QColor(Qt::white) : QColor(); }
};

// A difference's colour: blue when zero or positive, red when negative.
QColor signColour(Money m);
// " AND " and the condition, or nothing.
QString andWhere(const SqlCondition &where);
// The fields of `cols` on a detail band, on the scheme's background.
void columnValues(report::Band &b, const std::vector<Col> &cols, const Scheme &sc, report::Font f = report::plain(7));
// Totals of the named columns at `y`.
void columnSums(report::Band &b, const std::vector<Col> &cols, const QStringList &fields, double y = 0.5);
// A caption centred over the columns from `first` to `last` (by field).
void overColumns(report::Band &b, double y, const std::vector<Col> &cols, const char *first, const char *last,
                 const QString &text, const Scheme &sc);

// Printed at the session clock's now.
report::RenderOptions printedNow(Session &s);
// The column titles of `cols` at `y`.
void headings(report::Band &b, double y, const std::vector<Col> &cols, const Scheme &sc);
// The company, the title and the filter lines from the top of the page; returns where they end.
double pageHeading(report::Layout &lay, const QString &company, const QString &title, const QStringList &lines);
// "TOTALES ACUMULADOS" over the standard footer, both at the foot of every page.
void pageFooterWithTotals(report::Layout &lay, const std::function<void(report::Band &)> &totalsLine);
// Totals already in the page footer, with the standard footer under them.
void footerUnderTotals(report::Layout &lay);

} // namespace collection_reports::parts
} // namespace ravelmon
