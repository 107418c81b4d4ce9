#pragma once

#include <QDialog>
#include <functional>

#include "collections/device_route.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ravelmon {
class CalendarDateEdit;
class Session;
class WindowRegistry;
struct OpenRequest;

namespace collections {

// "EXPORTACIÓN": the device, its type, what to send and the selection filters for the route
// data of a hand-held device; "Exportar" sends it, "Agregar" adds a route to the file sent to
// that device in this window. The route itself is RouteExport's.
class TFExporPDA : public QDialog {
    Q_OBJECT
public:
    TFExporPDA(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    void open(const OpenRequest &request);

    // The choices as the controls hold them.
    RouteChoices choices() const;
    const QStringList &zoneList() const { return zonas_; }

    void exportar();
    void agregar();
    void cancelar();
    void ayuda();
    // The zones edit's buttons: several zones from the multi-selection, or the single-zone list.
    void pickZones();
    void dropZoneList();

    QComboBox *deviceBox() const { return device_; }
    QRadioButton *iphone() const { return iphone_; }
    QRadioButton *kind(RouteChoices::Kind k) const { return kinds_[int(k)]; }
    QComboBox *zoneBox() const { return zona_; }
    QLineEdit *zonesEdit() const { return zonesEdit_; }
    QPushButton *exportButton() const { return export_; }
    QPushButton *addButton() const { return add_; }
    QLabel *sendingLine() const { return sending_; }

    // The device file server (the installation's account unless a test sets another).
    std::function<FtpClient()> ftp;

private:
    void build();
    void send(bool adding);
    void updateAdd();

    Session &s_;
    const WindowRegistry *windows_;
    RouteExport route_;
    QStringList zonas_;   // several zones picked at once; kept until the next pick
    QComboBox *device_ = nullptr, *zona_ = nullptr, *recaudador_ = nullptr, *tecnico_ = nullptr, *empresa_ = nullptr,
              *otro_ = nullptr, *operario_ = nullptr;
    QRadioButton *android_ = nullptr, *iphone_ = nullptr;
    QRadioButton *kinds_[3] = {};
    QRadioButton *planningOptions_[4] = {};
    QLineEdit *zonesEdit_ = nullptr;
    QGroupBox *otroBox_ = nullptr, *planningBox_ = nullptr, *operatorBox_ = nullptr, *restBox_ = nullptr;
    CalendarDateEdit *planDesde_ = nullptr, *planHasta_ = nullptr, *opDesde_ = nullptr, *opHasta_ = nullptr, *rest_ = nullptr;
    QCheckBox *breakdowns_ = nullptr;
    QPushButton *export_ = nullptr, *add_ = nullptr, *cancel_ = nullptr, *close_ = nullptr, *help_ = nullptr;
    QLabel *sending_ = nullptr;
    QProgressBar *gauge_ = nullptr;
};

} // namespace collections
} // namespace ravelmon
