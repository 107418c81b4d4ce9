#pragma once

#include "collection_reports/machine_averages.h"

namespace ravelmon::collection_reports {

// The model averages' pie or bar chart as a picture of `mm` at print resolution: one slice or
// bar per point, labelled by it; the bars' value axis reads "#,##0.##" and has no legend.
QImage modelChartPicture(ChartKind kind, const QString &title, const std::vector<ChartPoint> &points, QSizeF mm);

} // namespace ravelmon::collection_reports
