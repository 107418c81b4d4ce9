#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ravelmon {
class DbGrid;
class Session;
class WindowRegistry;
namespace parties {
class ClientsHub;
class TFClientes;
} // namespace parties

namespace machines {

// The clients window's page "   Máquinas  ": the client's default collection data for new
// installations, its machines, and the buttons that install one there, withdraw the selected
// one to the warehouse or the scrapyard, and open the windows about it. Installing and
// withdrawing go through the installation dialog ("TFInstala").
class ClientMachinesPage : public QWidget {
    Q_OBJECT
public:
    ClientMachinesPage(Session &s, parties::TFClientes &clients, const WindowRegistry &windows, QWidget *parent = nullptr);

    QComboBox *ComboMargen = nullptr, *ComboTipoTasa = nullptr;
    QLineEdit *EditLibN2 = nullptr;
    DbGrid *GridMaquinas = nullptr;
    QPushButton *BotonInstalar = nullptr, *BotonDesinstalar = nullptr, *BotonDesinstalar2 = nullptr,
                *BotonMaquina = nullptr, *BotonInstoMaquina = nullptr, *BotonHistoCliente = nullptr,
                *BotonAutoriza = nullptr, *BotonRemoto = nullptr, *btnUsuarioWebTelemetria = nullptr;

    // Applies the enabling rules to the buttons (the registry still decides for each).
    void updateButtons();

private:
    void install();
    void withdraw(int mode);
    void openForMachine(const QString &window, int mode);
    void openWebUser();
    QString machine();

    Session &s_;
    parties::TFClientes &clients_;
    parties::ClientsHub &hub_;
    const WindowRegistry &windows_;
};

// Puts the machines page into a new clients window. Called once, when the window is made.
void plugMachinesPage(parties::TFClientes &w, Session &s, const WindowRegistry &windows);

} // namespace machines
} // namespace ravelmon
