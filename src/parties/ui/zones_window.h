#pragma once

#include <QDialog>
#include <memory>

#include "parties/zones.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbNavigator;
class Session;
namespace parties {

// "Mantenimiento de Zonas": the zones with their collector and technician, and the push of
// both into the zone's clients. Made for each opening; it frees itself when closed.
class TFZonas : public QDialog {
    Q_OBJECT
public:
    TFZonas(Session &s, QWidget *parent = nullptr);
    ~TFZonas() override;

    // Shows the window modally; it deletes itself afterwards.
    void open(const OpenRequest &request);

    Zones &logic() { return *logic_; }

    QComboBox *ComboZonas = nullptr;   // the zone picker
    QLineEdit *EditZona = nullptr;
    QComboBox *ComboRecaudador = nullptr, *ComboTecnico = nullptr;
    DbNavigator *Navega = nullptr;
    QPushButton *BActualizar = nullptr, *BCerrar = nullptr;

protected:
    void done(int result) override;

private:
    void fillLists();

    Session &s_;
    std::unique_ptr<Zones> logic_;
    DataBinder *binder_ = nullptr;
};

} // namespace parties
} // namespace ravelmon
