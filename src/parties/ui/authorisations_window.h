#pragma once

#include <QDialog>
#include <memory>

#include "parties/authorisations.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
namespace parties {

class ClientsHub;

// "Mantenimiento de Autorizaciones": the authorisations of an establishment, and their handing
// to a machine. Mode 1 keeps the client's authorisations (preset::Client); mode 2 assigns them
// to a machine of the clients window (preset::Machine, else the clients window's current
// machine); mode 3 to the machine window's machine (preset::Machine), among the authorisations
// of the client that holds it. Made for each opening; it frees itself when closed.
class TFId : public QDialog {
    Q_OBJECT
public:
    // `clients`, when given, is the clients window's hub: its machine table follows what this
    // window writes.
    TFId(Session &s, ClientsHub *clients, const OpenRequest &request, QWidget *parent = nullptr);
    ~TFId() override;

    // Shows the window modally; it deletes itself afterwards.
    void open(const OpenRequest &request);

    Authorisations &logic() { return *logic_; }

    QLabel *LabelTitulo = nullptr;
    DbGrid *Grid = nullptr;
    DbNavigator *Navega = nullptr;
    QLineEdit *EditId = nullptr;
    QPushButton *BAsignar = nullptr, *BRetirar = nullptr, *BCerrar = nullptr;

protected:
    void done(int result) override;

private:
    void stateChanged();
    void updateButtons();

    Session &s_;
    ClientsHub *clients_;
    std::unique_ptr<Authorisations> logic_;
    DataBinder *binder_ = nullptr;
    DataBinder *machineBinder_ = nullptr;
    QLabel *nombreLocal_ = nullptr;
};

} // namespace parties
} // namespace ravelmon
