#pragma once

#include <QObject>
#include <array>
#include <functional>

#include "telemetry/collection_data_reports.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QTableView;
class QToolButton;
class QWidget;

namespace ravelmon {
class Session;
class WindowRegistry;
namespace telemetry {

class TelemetryConnection;
class AggregateTableModel;

// The collection data tab's three panels that spread the money over time: per day, per
// weekday and machine, per weekday and hour. The tab places them, checks the dates and runs
// them; the computation is TelemetryAggregates, and each panel only shows its working table.
class AggregatePanels : public QObject {
    Q_OBJECT
public:
    AggregatePanels(Session &s, const WindowRegistry *windows, const AggregateReports &reports, QWidget *parentTab);
    ~AggregatePanels() override;

    QGroupBox *gbAgrupadoDia = nullptr, *gbSemanaMaq = nullptr, *gbSemanaDia = nullptr;   // built, hidden at first
    enum View { PorDia, SemanaMaquina, SemanaHora };

    // Runs one view; the tab has checked the dates and shows/hides its gauge; throws DbError.
    // The heading is what this "Mostrar" showed; the panel's reports print it.
    void run(View v, const CollectionFilter &f, TelemetryConnection &conexion, QProgressBar *progreso,
             const AggregateHeading &heading);

    std::function<void()> mostrar;          // rbMostrar2's change reruns the tab's "Mostrar"
    std::function<QString()> clienteTab;    // the chart buttons read editClienteGrid2
    std::function<void(bool)> setRunning;   // forwarded to TFSelRemotas::setRunning

    // The panels' controls (tests and the tab's layout reach them by these names too).
    QTableView *dbGrid2Agru = nullptr, *dbGridSemMaq = nullptr, *Grid2SemanaHora = nullptr;
    QButtonGroup *rbMostrar = nullptr, *rbMostrar2 = nullptr;   // "Importe a mostrar", ids 0..2
    QLineEdit *lblTotApostadoAgru = nullptr, *lblTotPagadoAgru = nullptr, *lblTotBrutoAgru = nullptr;
    std::array<QLineEdit *, 7> lblSemana{};      // lblLunes .. lblDomingo
    QLineEdit *lblTotal = nullptr;
    std::array<QLineEdit *, 7> lblTotSemana{};   // lblTotLunes .. lblTotDomingo
    QLineEdit *lblTot = nullptr;
    QToolButton *btnInformePorDia = nullptr, *btnInformeSemMaq = nullptr, *btnInformeSemDia = nullptr;
    QToolButton *btnGraficoDia = nullptr, *btnGraficoSemMaq = nullptr, *btnGraficoSemHora = nullptr;

    // The heading the panel's report prints: that of the view's last run.
    const AggregateHeading &heading(View v) const { return headings_[size_t(v)]; }

private:
    QGroupBox *buildPorDia();
    QGroupBox *buildSemanaMaquina();
    QGroupBox *buildSemanaHora();
    QToolButton *informeButton(const char *name, View v, QWidget *parent);
    QToolButton *graficoButton(const char *name, const QString &caption, QWidget *parent);
    QToolButton *cerrarButton(const QString &caption, QWidget *parent);
    void informe(View v);
    void grafico();
    void busy(bool on);

    Session &s_;
    const WindowRegistry *windows_;
    const AggregateReports &reports_;
    QWidget *tab_;
    std::array<AggregateTableModel *, 3> models_{};
    std::array<AggregateHeading, 3> headings_{};
    std::array<bool, 3> shown_{};   // the view has run: its report may print
    bool running_ = false;
};

} // namespace telemetry
} // namespace ravelmon
