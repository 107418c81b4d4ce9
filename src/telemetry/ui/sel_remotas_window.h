#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QPixmap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry/activity_grid.h"
#include "telemetry/telemetry_listings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;

namespace ravelmon {
namespace telemetry {
class ServerStateBar;
class ServerWait;
}
class DateEdit;
class Session;
class TimeEdit;
class WindowRegistry;
struct OpenRequest;
namespace telemetry {

// The activity grid's rows as the grid shows them (column 0 and the two action columns are
// pictures; rows alternate white and a light shade).
class ActivityModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { State = 0, Codigo, Modelo, Imei, Local, UltimaConexion, OpenColumn, FilterColumn, ColumnCount };
    explicit ActivityModel(QColor shade, QObject *parent = nullptr);
    void setRows(std::vector<ActivityRow> rows);
    const std::vector<ActivityRow> &rows() const { return rows_; }
    int rowOf(const QString &codMaq) const;
    static QPixmap icon(int index);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    std::vector<ActivityRow> rows_;
    QColor shade_;
};

// "Listados Telemetría": the telemetry listings, with the activity grid of every board on
// its first tab. The tab's rules live in TelemetryListings; the grid loads on a worker
// thread (ActivityGridLoader), and every other read of the server (listings, the collection
// data and time control tabs) runs off the interface thread too (RemoteReads): the window
// keeps painting, says it waits and offers "Cancelar"; closing it gives the wait up. An
// outage of the server is told once, and the line above the buttons shows it until the
// server answers again.
class TFSelRemotas : public QDialog {
    Q_OBJECT
public:
    TFSelRemotas(Session &s, const WindowRegistry *windows, const ListingReports &reports, QWidget *parent = nullptr);
    ~TFSelRemotas() override;

    void open(const OpenRequest &request);
    // FormShow: settings, quiet open, times, grid load.
    void prepare();
    // RefrescarGridEstado: starts a load, or leaves one pending reload while one runs.
    void RefrescarGridEstado();
    // The listing buttons: 0 "Pantalla", 1 "Impresora".
    void runListing(int tag);
    // TimerConexion's tick: the keep-alive; an unreachable server is told once per outage
    // (while it lasts the timer ticks every few seconds, to see the server back soon).
    void keepAliveTick();
    // A click on a grid cell (columns 6 and 7 act).
    void gridCellClicked(int row, int column);
    // A computation that lets events in while it runs (a listing, a tab's display): meanwhile
    // the tabs cannot change; closing gives its wait for the server up, and the window closes
    // once it has ended.
    void setRunning(bool running);
    bool running() const { return running_ > 0; }

    TelemetryListings &hub() { return *hub_; }
    ActivityGridLoader &loader() { return *loader_; }
    ActivityModel &gridModel() { return *model_; }
    TelemetryConnection &conexionMySQL() { return *conexion_; }
    BackgroundKeepAlive &keepAlive();
    RemoteReads &reads();
    ServerOutage &outage();

    QTabWidget *PControl = nullptr;
    QButtonGroup *RTipo = nullptr;
    QLineEdit *EditCliente = nullptr, *EditMaquina = nullptr;
    QToolButton *BotonBuscaCliente = nullptr, *BotonBuscaMaquina = nullptr, *BotonFiltrar = nullptr;
    QGroupBox *FiltroFecha = nullptr;
    QComboBox *ComboDesde = nullptr;
    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    TimeEdit *DesdeHora = nullptr, *HastaHora = nullptr;
    QCheckBox *cbUltRecaudacion = nullptr, *tbsSoloAlarmas = nullptr;
    QTableView *DBGrid1 = nullptr;
    QLabel *EstadoCarga = nullptr;   // says when the last load failed
    QToolButton *Pantalla = nullptr, *Impresora = nullptr, *Cerrar = nullptr;
    ServerStateBar *EstadoServidor = nullptr;
    QTimer *TimerConexion = nullptr, *TimerRefrescarGrid = nullptr;

protected:
    void done(int r) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildListingsTab();
    // The selectors into the hub, one of its rules, and its state back into the selectors.
    void applyRule(const std::function<void()> &rule);
    void readChoice();
    void showChoice();
    // The first period box holding what is not a date or an hour, said as a refusal; empty when
    // every box in use reads.
    QString unreadablePeriod() const;
    void applyControls();
    void tabChanged(int index);
    void gridLoaded(const std::vector<GridReading> &rows, const QHash<QString, BoardMachine> &machines);
    void gridFailed(const QString &message);
    // Once shown: the server's history index, quietly (an unreachable server shows in the line).
    void checkServer();
    void waiting(bool on);
    void shutDown();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<TelemetryConnection> conexion_;   // ConexionMySQL
    TelemetrySettings settings2_;                     // ConexionMySQL2's, for the loader
    std::unique_ptr<TelemetryListings> hub_;
    std::unique_ptr<ServerWait> wait_;                // ConexionMySQL's reads and keep-alive, off this thread
    ListingChoice read_;   // the choice as the boxes last gave it, before a rule ran
    ActivityGridLoader *loader_ = nullptr;
    ActivityModel *model_ = nullptr;
    QString rememberedMachine_;
    bool closed_ = false;
    bool syncing_ = false;
    int running_ = 0;        // computations under way (setRunning)
    bool checked_ = false;   // the server checked since the window was shown
    std::optional<int> pendingClose_;
};

} // namespace telemetry
} // namespace ravelmon
