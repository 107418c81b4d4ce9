#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "telemetry/collection_data_reports.h"
#include "telemetry/time_control.h"
#include "platform/ui/whole_spin_box.h"

class QButtonGroup;
class QChartView;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;
class QToolButton;

namespace ravelmon {
class DateEdit;
class Session;
class WindowRegistry;
namespace telemetry {

class TelemetryConnection;
class TimeControlModel;

// "  Control de tiempos  ": per machine and day of one establishment, the time powered on,
// played and the program open (ActualizarGridFunc in telemetry/time_control.h), in a grid and
// as a chart of the minutes played per machine, five bars a page.
class TimeControlTab : public QWidget {
    Q_OBJECT
public:
    TimeControlTab(Session &s, const WindowRegistry *windows, const AggregateReports &reports, TelemetryConnection &conexion,
                   QWidget *parent = nullptr);

    // "    Mostrar": checks the filters, computes, shows the grid and the chart.
    void mostrar();
    // "Ver informe": the report of the last "Mostrar", in the grid's order.
    void verInforme();

    // Called with true while a computation lets events in, and with false once it ends.
    std::function<void(bool)> setRunning;

    const AggregateHeading &heading() const { return heading_; }
    // The chart's bars: the current page's machine codes and minutes.
    QStringList chartLabels() const;
    std::vector<double> chartValues() const;

    QLineEdit *EClienteFunc = nullptr, *eMaquinaFunc = nullptr;
    QToolButton *BotonBuscaClienteFunc = nullptr, *BotonBuscaMaquinaFunc = nullptr;
    QLabel *lblLocal = nullptr;
    DateEdit *eDesdeFunc = nullptr, *eHastaFunc = nullptr;
    QButtonGroup *OrdenPor = nullptr;
    QTableView *dbGrid3 = nullptr;
    QChartView *GraficoJuego = nullptr;
    WholeSpinBox *PaginaJuego = nullptr;
    QProgressBar *BarraHorasFunc = nullptr;
    QToolButton *Mostrar = nullptr, *VerInforme = nullptr, *Cerrar = nullptr;

private:
    void running(bool on);
    void showGrid();
    void drawChart();
    bool porMaquina() const;

    Session &s_;
    const WindowRegistry *windows_;
    const AggregateReports &reports_;
    TelemetryConnection &conexion_;
    TimeControlModel *model_ = nullptr;
    std::vector<PlayMinutes> minutes_;
    AggregateHeading heading_;
    bool computed_ = false;
};

} // namespace telemetry
} // namespace ravelmon
