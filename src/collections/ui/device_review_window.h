#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "collections/device_review.h"
#include "platform/ftp.h"
#include "platform/report/report.h"

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace ravelmon {
class DataBinder;
class Dataset;
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
struct OpenRequest;

namespace collections {

// "IMPORTACIÓN DISPOSITIVO": the office chooses a device, reviews and corrects what it brought
// (collections, breakdowns, ledgers, planning) and previews or prints its settlement. The rules
// are DeviceReview's and DeviceSettlement's; the window shows the staged tables and forwards.
class TFImporPDA : public QDialog {
    Q_OBJECT
public:
    TFImporPDA(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFImporPDA() override;
    void open(const OpenRequest &request);

    DeviceReview &review() { return review_; }
    QComboBox *deviceBox() const { return device_; }
    QTabWidget *pages() const { return pages_; }
    QPushButton *settleButton() const { return settle_; }
    QPushButton *previewButton() const { return preview_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *importButton() const { return import_; }
    QPushButton *exportButton() const { return export_; }
    QLabel *planningTitle() const { return planningTitle_; }
    // What the posting would refuse of the collection shown, in the detail (empty: nothing).
    QLabel *collectionFault() const { return recFault_; }
    // The read-only lookups of the staged collection: "Máquina ", "Modelo ", "Permiso ",
    // "Cód. Cliente ", "Local ".
    QLineEdit *lookup(const QString &name) const;
    QWidget *collectionField(const QString &field) const;

    // The settlement: 0 previews, 1 prints.
    void liquidacion(int tag);
    void cancelar();
    void ayuda();
    // "Importar datos de DISPOSITIVO a fichero auxiliar" and "Grabar".
    void importar();
    void grabar();
    // Asks, row by row, whether each row waiting for a decision (heldRows) is taken or left.
    void decidirFilas();

    // Seams: the choice of "Imprimir Liquidación" (nullopt when cancelled, else whether the detail
    // goes too), and where a settlement and a detail go (tag 0 preview, 1 print).
    std::function<std::optional<bool>()> chooseDetail;
    std::function<void(report::Layout &, int tag)> output;
    std::function<void(const std::vector<report::Layout *> &, int tag)> outputDetail;
    // The device file server (the installation's account unless a test sets another).
    std::function<FtpClient()> ftp;

private:
    void build();
    void deviceChosen();
    void rebind();
    void pageChanged(int index);
    void showLookups();
    void showBreakdownClient();
    void updateButtons();
    std::optional<bool> askDetail();

    Session &s_;
    const WindowRegistry *windows_;
    DeviceReview review_;
    QComboBox *device_ = nullptr;
    QRadioButton *android_ = nullptr;
    QTabWidget *pages_ = nullptr;
    QPushButton *import_ = nullptr, *export_ = nullptr, *settle_ = nullptr, *preview_ = nullptr,
                *save_ = nullptr, *cancel_ = nullptr, *close_ = nullptr, *help_ = nullptr;
    QLabel *planningTitle_ = nullptr;
    QLabel *recFault_ = nullptr;
    std::vector<std::pair<QString, QLineEdit *>> lookups_;
    struct Grid {
        DeviceReview::Staged table;
        QWidget *host = nullptr;    // the grid and its navigator are made anew for each device
        int buttons = 0;
        std::function<void(DbGrid &, Dataset &)> columns;
        DbGrid *grid = nullptr;
        DbNavigator *nav = nullptr;
    };
    void addGrid(QWidget *host, DeviceReview::Staged table, int buttons, std::function<void(DbGrid &, Dataset &)> columns);
    void detach();
    std::vector<Grid> grids_;
    std::vector<std::pair<QWidget *, QString>> recFields_, evenFields_, aveFields_;
    QLineEdit *aveClientName_ = nullptr;
    std::vector<std::unique_ptr<DataBinder>> binders_;
    QWidget *recDetail_ = nullptr, *evenDetail_ = nullptr;
};

} // namespace collections
} // namespace ravelmon
