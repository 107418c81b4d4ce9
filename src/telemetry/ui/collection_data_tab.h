#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "telemetry/collection_data.h"
#include "telemetry/collection_data_reports.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QTableView;
class QToolButton;

namespace ravelmon {
class DateEdit;
class Session;
class WindowRegistry;
namespace telemetry {

class AggregatePanels;
class TelemetryConnection;

// Telemetria as the collection grid shows it: a status picture, the machine's (or the
// establishment's) figures and a button picture that opens the establishment's telemetry.
class CollectionDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Status = 0, Maquina, Modelo, Local, Jugadas, Apostado, Pagado, Bruto, CEntrada, CSalida, Porcen, Media, Recaudada, Boton,
        ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;
    // `verMaquinas` false: the rows are establishments and the mean column shows MediaLocal.
    void setRows(std::vector<TelemetriaRow> rows, bool verMaquinas, const QDateTime &now);
    const std::vector<TelemetriaRow> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    std::vector<TelemetriaRow> rows_;
    bool verMaquinas_ = true;
    QDateTime now_;
};

// "  Datos de recaudación  ": the selectors, the "Mostrar" dispatch and the collection grid
// with its totals. The figures come from CollectionData; this widget only shows them.
class CollectionDataTab : public QWidget {
    Q_OBJECT
public:
    CollectionDataTab(Session &s, const WindowRegistry *windows, const AggregateReports &reports, TelemetryConnection &conexion,
                      QWidget *parent = nullptr);
    ~CollectionDataTab() override;

    // The window's setRunning: while a view lets events in, tabs and closing wait.
    std::function<void(bool)> setRunning;

    CollectionView view() const;
    // controlFiltros: the panel, the date edits and "Ver máquinas" for the checked view.
    void controlFiltros();
    // btnActualizarGrid1Click.
    void mostrar();
    void gridCellClicked(int row, int column);
    // btnInforme1Click.
    void verInforme();

    CollectionDataModel &gridModel() { return *model_; }
    AggregatePanels &panels() { return *panels_; }
    // What the last display of the collection grid showed, as its report prints it.
    const AggregateHeading &heading() const { return heading_; }

    QLineEdit *editClienteGrid2 = nullptr, *EditMaquinaGrid2 = nullptr;
    QToolButton *btnBuscaClienteGrid2 = nullptr, *btnBuscaMaquinaGrid2 = nullptr;
    DateEdit *PeriodoDesde = nullptr, *PeriodoHasta = nullptr;
    QRadioButton *cbRecaudaActual = nullptr, *cbRecaudaPeriodo = nullptr, *rbPorDia = nullptr, *rbPorSemanaMaquina = nullptr,
                 *rbPorSemanaHora = nullptr;
    QCheckBox *cbVerMaquinas = nullptr;
    QToolButton *btnActualizarGrid1 = nullptr;
    QProgressBar *Progreso = nullptr;
    QGroupBox *GBSumado = nullptr;
    QTableView *dbGrid2 = nullptr;
    QToolButton *btnInforme1 = nullptr, *btnCerrarSumado = nullptr;
    QLineEdit *lblTotApostado = nullptr, *lblTotPagado = nullptr, *lblTotBruto = nullptr;

private:
    CollectionFilter filter() const;
    AggregateHeading headingFor(CollectionView v, const CollectionFilter &f) const;
    void showTotals(const CollectionTotals &t);
    void running(bool on);

    Session &s_;
    const WindowRegistry *windows_;
    const AggregateReports &reports_;
    TelemetryConnection &conexion_;
    std::unique_ptr<CollectionData> hub_;
    CollectionDataModel *model_ = nullptr;
    AggregatePanels *panels_ = nullptr;
    AggregateHeading heading_;
    bool shown_ = false;   // the last display of the collection grid came through
};

} // namespace telemetry
} // namespace ravelmon
