#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "machines/machine_chart_data.h"
#include "machines/machine_record.h"
#include "machines/machines_hub.h"
#include "platform/dataset.h"
#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_connection.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;


namespace ravelmon {
class ClickableLabel;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

class YearChartPanel;

// "Mantenimiento de Máquinas": one machine at a time, with its data, controls and
// communications, collection history, yearly chart, purchase and expenses, and hopper.
// Resident: made on first opening and kept; each opening chooses the first page and the
// machine shown by its mode. Its tables and rules are in MachinesHub; the window displays
// them and forwards what the user does.
class TFMaquinas : public QDialog {
    Q_OBJECT
public:
    enum Page {
        General = PageGeneral, Controles = PageControles, Historico = PageHistorico, Graficos = PageGraficos,
        Financiero = PageFinanciero, GestionHopper = PageGestionHopper, PageCount = MachinesPageCount
    };

    TFMaquinas(Session &s, const WindowRegistry &windows, QWidget *parent = nullptr);
    ~TFMaquinas() override;

    // Shows the window modally for one opening (mode 0..7; preset::Code, else preset::Machine,
    // = machine to show).
    void open(const OpenRequest &request);
    // The showing steps without the modal loop (tests, and `open` itself).
    void prepare(const OpenRequest &request);
    // The closing steps: pending edits cancelled, tables closed.
    void finish();

    MachinesHub &hub() { return *hub_; }
    int mode() const { return hub_->mode(); }
    Dataset &maquinas() { return hub_->TMaquinas(); }
    MachineRecord &record() { return hub_->record(); }
    // The window's own telemetry connection: configured when shown, opened only by the
    // operations that need the server.
    telemetry::TelemetryConnection &conexionTelemetria() { return hub_->conexionTelemetria(); }
    const QString &carpetaDocumentos() const { return hub_->carpetaDocumentos(); }
    // Makes a machine current (the machine search in mode 4 hands its pick here).
    bool showMachine(const QString &codigo);

    // Places where the ledger pages plug in: the expenses grid of "Financiero" and the two
    // sub-pages of "Gestión de Hopper". The widget is owned by the window from then on.
    void setExpensesWidget(QWidget *w);
    void setLoadVouchersWidget(QWidget *w);
    void setCoinChangesWidget(QWidget *w);
    // False when process 220 leaves the expenses browse-only: their navigator hides.
    bool expensesEditable() const { return hub_->rights().expensesEditable; }
    // Refreshes the balances under the ledgers (after a ledger changed).
    void showBalances();

    // Work of the hidden bulk buttons; each is wired in by the code that implements it.
    std::function<void(MassUpdate)> onMassUpdate;
    // The board counters reset of the communications page, wired in with the telemetry update.
    std::function<void()> onResetTelemetry;

    // For tests and plug-ins.
    QTabWidget *pages() const { return pages_; }
    DbNavigator *navigator() const { return navigator_; }
    bool pageVisible(Page p) const;
    QWidget *widgetNamed(const QString &objectName) const;
    const MachineYear &chartYear() const;
    void drawChart();

signals:
    // The window closed; `mode` is the one it was opened with (1: the clients window refreshes).
    void closed(int mode);
    // The current machine changed (also after a post or a cancel).
    void machineChanged();
    void pageActivated(int page);

protected:
    void reject() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildGeneral();
    QWidget *buildControles();
    QWidget *buildHistorico();
    // A replacement field ("Sustituye" or "Sustituida") with its search button (the machine
    // search in `searchMode`) and its information button (the replacement view in `viewMode`).
    QWidget *replacementRow(QWidget *parent, const QString &field, int searchMode, int viewMode);
    QWidget *buildGraficos();
    QWidget *buildFinanciero();
    QWidget *buildHopper();
    QWidget *buildButtons();
    // A hidden mass-update button that a click on its label shows or hides again.
    QPushButton *massButton(ClickableLabel *label, const QString &caption, const QString &name, MassUpdate what,
                            QWidget *parent);

    void applyStorageFilter();
    void applyRights();
    void recordChanged();
    void applyEnabling();
    void pageChanged(int index);
    void showModel();
    void showLocation();
    void showCollectionDetail();
    void showSums(bool read = true);
    void resetChart();
    void modelChosen(int index);
    void protocolChosen(int index);
    void documentMenu(QToolButton *button, int kind);
    bool openWindow(const QString &window, int mode, const QVariantMap &presets = {});
    // The magnifier: the machine search in mode 4; the machine picked becomes current here.
    void openMachineSearch();
    void reloadLists();

    Session &s_;
    const WindowRegistry &windows_;
    std::unique_ptr<MachinesHub> hub_;
    DataBinder *binder_ = nullptr;

    QTabWidget *pages_ = nullptr;
    int shownPage_ = -1;   // the page whose tables are open; -1 before the first is shown
    DbNavigator *navigator_ = nullptr;
    DbNavigator *historyNavigator_ = nullptr;
    DbGrid *historyGrid_ = nullptr;
    QLineEdit *editCodigo_ = nullptr;
    QComboBox *comboModelo_ = nullptr;
    QLabel *labelFabricante_ = nullptr, *labelHomologacion_ = nullptr;
    QComboBox *comboEmpresa_ = nullptr;
    QLabel *labelLocal_ = nullptr;
    QLabel *labelNombreLocal_ = nullptr;
    QCheckBox *verAlmacen_ = nullptr, *verDesguace_ = nullptr;
    QCheckBox *repartoBox_ = nullptr;
    QLineEdit *editJuego_ = nullptr, *editFGuia_ = nullptr;
    QGroupBox *groupRecaudacion_ = nullptr;
    QWidget *jackpotRow_ = nullptr;
    QWidget *variosRow_ = nullptr;
    QStackedWidget *counterPanels_ = nullptr;
    QWidget *entryPanel_ = nullptr, *ajPanel_ = nullptr;
    QList<QWidget *> entryWidgets_, exitWidgets_, ajWidgets_, hopperWidgets_;
    // Says why the counters cannot be typed while `Activo` is not "SI".
    QLabel *countersOff_ = nullptr;
    QComboBox *comboContadores_ = nullptr, *comboLectura_ = nullptr, *comboProtocolo_ = nullptr;
    QLineEdit *editId_ = nullptr;
    QCheckBox *desglosar_ = nullptr;
    QLineEdit *editImei_ = nullptr;
    QLineEdit *editLibC2_ = nullptr, *editLibC3_ = nullptr;
    QWidget *bluetoothRow1_ = nullptr, *bluetoothRow2_ = nullptr;
    bool bluetoothShown_ = true;
    QLineEdit *editHopperAut_ = nullptr, *editFechaRevisado_ = nullptr;
    QLabel *labelDiferencia_ = nullptr;
    QPushButton *controlHopper_ = nullptr;
    QLabel *saldoGastos_ = nullptr, *saldoVales_ = nullptr;
    QVBoxLayout *expensesSlot_ = nullptr, *vouchersSlot_ = nullptr, *changesSlot_ = nullptr;
    QWidget *voucherArea_ = nullptr;
    QMap<QString, QLabel *> detail_;
    QPushButton *planning_ = nullptr;
    QPushButton *borraDiferencias_ = nullptr;
    QToolButton *docButtons_[4] = {};

    YearChartPanel *chart_ = nullptr;
};

} // namespace ravelmon::machines
