#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "machines/machine_chart_data.h"

namespace ravelmon {
class Database;
}

namespace ravelmon::collection_reports {

// The five charts of the company window's statistics page, in the order of its " Tipo de
// gráfico" choice.
enum class CompanyChart { Meses, MediaDia, Modelos, Clientes, Comercial };
inline bool isRanking(CompanyChart c) { return c >= CompanyChart::Modelos; }

// The chart's series, by their place in the chart.
namespace serie {
enum : int {
    Recaudaciones = 0, MediaDiaria = 1, LineaMediaDiaria = 2, MediaSemanal = 3, MediaMensualModelos = 4,
    MediaMensual = 5, TartaModelos = 6, NumMaquinas = 7, TartaClientes = 8, MediaAbsoluta = 9, TartaMeses = 10
};
}
QString companySeriesTitle(int serie);

// What the page's boxes choose.
struct CompanyChartInput {
    int year = 0;              // 0: every year
    QString empresa;           // empty: every company
    QString tipo;              // machine type; empty: every type
    QString importe;           // "BRUTA", "NETA", "EMPRESA"; anything else draws the company share
    bool perMachine = false;   // " Medias": "Máquina" (rankings only)
};
machines::ChartAmount companyChartAmount(const QString &importe);

using Points = std::vector<std::optional<double>>;

// One drawing: the bars (by series) over their labels, and the pie of the same chart.
struct CompanyChartData {
    QString title, pieTitle, axisTitle, hint;
    int pointsPerPage = 12;
    QStringList labels;                 // under the bars: months, model codes, names, codes
    QStringList codes;                  // what a click on a bar opens: model or client codes
    std::map<int, Points> bars;         // series → one value per label (none: an empty point)
    int pieSerie = serie::TartaMeses;
    QStringList pieLabels;
    Points pie;
};

// Reads the year's collections and works out every series of the chart. The months count
// the distinct machines collected in each; a month whose amount is not above 0 gets empty
// points, but for the machines, and a month without days gets no average. The client
// ranking keeps the 50 best by monthly gross; the other rankings keep every row.
CompanyChartData companyChart(Database &db, CompanyChart chart, const CompanyChartInput &in);

// The " Activar" boxes.
struct ChartBoxes {
    bool recaudacion = false, mediaDiaria = false, mediaSemanal = false, mediaAbsoluta = false, numMaquinas = false;
};
// The boxes as a new drawing (or another chart type) sets them.
ChartBoxes resetBoxes(CompanyChart chart);
// Whether the boxes and the " Medias" choice can be used: no boxes on a pie; " Medias" on the
// rankings.
struct ChartEnabling {
    bool boxes = true, medias = false;
};
ChartEnabling chartEnabling(CompanyChart chart, bool pie);

// The bar series shown for the boxes: each box shows its own, the per-machine monthly chart
// adds the daily line to the daily bars, a ranking always shows its monthly averages.
std::vector<int> visibleSeries(CompanyChart chart, const ChartBoxes &boxes);
// The flat "Media Absoluta": the mean of the positive points of the last checked of
// "Media Diaria", "Media Semanal", "Recaudación"; a ranking without "Recaudación" averages
// its monthly averages. None when there is nothing to average.
std::optional<double> companyAbsoluteMean(const CompanyChartData &data, CompanyChart chart, const ChartBoxes &boxes);

} // namespace ravelmon::collection_reports
