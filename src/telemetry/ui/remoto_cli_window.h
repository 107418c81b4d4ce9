#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry/establishment_telemetry.h"
#include "telemetry/telemetry_connection.h"

class QButtonGroup;
class QChart;
class QChartView;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace ravelmon {
class DateEdit;
class Session;
class WindowRegistry;
struct OpenRequest;
namespace telemetry {

class ServerStateBar;
class ServerWait;

// The grid of TFRemotoCli: one row per machine the server has a reading of.
class RemotoCliModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Codigo = 0, Modelo, Apostado, Pagado, Bruto, Porcentaje, Media, Ultima, Jugada, ColumnCount };
    RemotoCliModel(QColor shade, QObject *parent = nullptr);
    void setRows(const std::vector<TelemetryRow> *rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    const std::vector<TelemetryRow> *rows_ = nullptr;
    QColor shade_;
};

// Draws the day chart's series in a chart: bars with their value labels (a gap has neither),
// lines cut at their gaps, and the flat MEDIA line.
struct DrawnChart {
    QStringList series;    // names of the series shown, in order
    QString leftTitle;
    std::optional<Money> media;
};

// "Telemetría Ravelmon Máquinas": an establishment's machines with what each took since its
// last collection, the light and coverage of the selected one, and the daily chart of the
// machine or of the establishment, from which a day opens by hours. Its rules and reads are in
// EstablishmentTelemetry; its connection (ConexionMySQL) is its own and kept alive. The server
// is read off the interface thread (ServerWait): the window keeps painting, says it waits
// and offers "Cancelar"; closing it gives the wait up. An outage is told once for every window
// and shown in the window's line until the server answers again; a window that could not load
// then loads by itself. A read that fails leaves nothing of another machine on show.
class TFRemotoCli : public QDialog {
    Q_OBJECT
public:
    TFRemotoCli(Session &s, QWidget *parent = nullptr);
    ~TFRemotoCli() override;

    void open(const OpenRequest &request);
    // FormShow: the establishment from the opening mode, the connection configured (not opened).
    void prepare(const OpenRequest &request);
    // The connect routine (TimerInicio runs it once the window shows).
    void BotonConectarClick();
    // The selected row changed: large labels, chart dates, light, coverage, chart.
    void rowChanged(int row);
    // Redraw of the machine chart or of the establishment chart. `fromRowChange`: an error of the
    // server is ignored; otherwise it is reported.
    void redraw(bool fromRowChange = false);
    // A click on a bar of day `index`: the hourly chart of that day.
    void openDay(int index);
    void keepAliveTick();
    // The toggle "Ver gráfico del local (totales)" / "Ver gráfico de la máquina".
    void toggleChart();
    void kindChanged();

    EstablishmentTelemetry &hub() { return *hub_; }
    TelemetryConnection &conexionMySQL() { return *conexion_; }
    BackgroundKeepAlive &keepAlive();
    RemoteReads &reads();
    ServerOutage &outage();
    // A handler's run: the window closes only once every run has ended, and a failure is shown
    // (a wait given up stops quietly).
    void act(const std::function<void()> &handler);
    RemotoCliModel &gridModel() { return *model_; }
    int currentRow() const;
    bool showsMachineChart() const;
    ChartKind kind() const;
    const DailySeries &series() const { return series_; }
    const DrawnChart &drawn() const { return drawn_; }
    QChart *chart() const;

    int EstadoLed = LedNone;
    int NivelCobertura = kCoverageNone;

    QGroupBox *GrupoMaquinas = nullptr;
    QTableView *GridMaquinas = nullptr;
    QToolButton *NavFirst = nullptr, *NavPrior = nullptr, *NavNext = nullptr, *NavLast = nullptr;
    QLineEdit *FechaRec = nullptr, *HoraRec = nullptr, *EntradaRec = nullptr, *SalidaRec = nullptr, *EurBrutoRec = nullptr,
              *PorcPremioRec = nullptr;
    QLineEdit *Fecha = nullptr, *Hora = nullptr, *ContEntrada = nullptr, *ContSalida = nullptr;
    QLabel *EdBrutoNew = nullptr, *lblPorcPremio = nullptr, *Led = nullptr, *Cobertura = nullptr;
    DateEdit *eDesde2 = nullptr, *eHasta2 = nullptr;
    QButtonGroup *rgTipoGrafico = nullptr, *rgValor = nullptr;
    QGroupBox *gbValor = nullptr;
    QCheckBox *chkVerMedia = nullptr;
    QPushButton *btnLocalMaquina = nullptr, *Cerrar = nullptr;
    ServerStateBar *EstadoServidor = nullptr;
    QLabel *lblHint = nullptr;
    QChartView *DBChart2 = nullptr;
    QTimer *TimerInicio = nullptr, *TimerConexion = nullptr;

protected:
    void done(int r) override;
    void showEvent(QShowEvent *e) override;

private:
    QWidget *buildChartPanel();
    void setStart(const QDate &d);
    void startEdited();
    void showLight(int led, int coverage);
    void GraficoMaquina(bool fromRowChange);
    void GraficoLocal(bool fromRowChange);
    // False after the 30-day message (the start went back).
    bool checkRange();
    void ConfigurarSeries();
    // The chart's title for what it shows: the selected machine, or the establishment.
    void titleChart();
    // No bars (after a read that failed): the chart keeps only its title.
    void clearChart();
    void waiting(bool on);
    // The server answers again: a window that could not load loads now (or once the handler
    // running has ended).
    void serverBack();
    void shutDown();

    Session &s_;
    std::unique_ptr<TelemetryConnection> conexion_;
    std::unique_ptr<EstablishmentTelemetry> hub_;
    std::unique_ptr<ServerWait> wait_;   // before the connection it reads through goes
    RemotoCliModel *model_ = nullptr;
    DailySeries series_;
    DrawnChart drawn_;
    bool RefrescarGrafico = false;
    bool closed_ = false;
    bool started_ = false;
    bool loaded_ = false;        // the last connect loaded the grid
    bool loadPending_ = false;   // the server came back while a handler ran
    QWidget *chartPanel_ = nullptr;
};

// "Grafico del día": one day of the machine or of the establishment by hours. It is given the
// machines with their steps, the kind of chart and the server connection of the window below.
class TFGraficoDia : public QDialog {
    Q_OBJECT
public:
    TFGraficoDia(ServerAccess server, std::vector<ChartMachine> machines, ChartKind kind, QWidget *parent = nullptr);

    QDate FechaDia;
    // CargarGraficoHoras: reads the day and draws the kind's bars (through the window's reads).
    // Throws DbError.
    void CargarGraficoHoras();
    void setTitles(const QStringList &titles);
    const std::vector<std::optional<double>> &points() const { return points_; }
    const DrawnChart &drawn() const { return drawn_; }

    QLabel *lblTitulo = nullptr;
    QChartView *DbChart1 = nullptr;
    QPushButton *Cerrar = nullptr;

private:
    ServerAccess server_;
    std::vector<ChartMachine> machines_;
    ChartKind kind_;
    std::vector<std::optional<double>> points_;
    DrawnChart drawn_;
};

} // namespace telemetry
} // namespace ravelmon
