#pragma once

#include <QDialog>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "machines/machine_installation.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class DataBinder;
class DateEdit;
class Dataset;
class MoneyEdit;
class Session;
class WindowRegistry;
struct OpenRequest;
} // namespace ravelmon

namespace ravelmon::machines {

// "Instalación de Máquina": installs a machine at a client (mode 0, after the machine search's
// pick) or withdraws it from the client it is at to the warehouse (mode 1) or the scrapyard
// (mode 2). The dialog shows and gathers; MachineInstallation asks, checks and writes, all of
// it when "Instalar" is pressed: a refusal keeps the dialog open with nothing written.
class TFInstala : public QDialog {
    Q_OBJECT
public:
    using Hook = std::function<void(const QString &maquina)>;

    // `maquinas`: the table the opener shows machines from, kept in step with what is written
    // (may be null). `ubicacion` runs after a committed move whose machine's location on the
    // telemetry server is due (may be empty).
    TFInstala(Session &s, const WindowRegistry *windows, Dataset *maquinas, Hook ubicacion, QWidget *parent = nullptr);
    ~TFInstala() override;

    // The opening's mode is the dialog's; preset::Machine names the machine and preset::Client
    // the destination client (mode 0) or the client it leaves (modes 1 and 2). Shows modally;
    // when the machine moved, hands {pick::Code: machine} to `onPick`. Frees itself afterwards.
    void open(const OpenRequest &request);

    InstallMode mode() const { return mode_; }
    // What the dialog holds now, with the corrections typed into the machine's own fields.
    InstallChoices choices() const;

    QLabel *Titulo = nullptr, *cOrigen = nullptr, *cDestino = nullptr;
    DateEdit *EditFecha = nullptr;
    QLineEdit *EditVtoPermiso = nullptr, *EditVto = nullptr;
    QComboBox *ComboActivo = nullptr;
    QLineEdit *EditEntrada = nullptr, *EditSalida = nullptr;
    QLineEdit *EditMargen = nullptr;
    MoneyEdit *EditImporteTasa = nullptr;
    QComboBox *ComboTipoTasas = nullptr;
    QGroupBox *GrupoHopper = nullptr;
    MoneyEdit *EditInicial = nullptr, *EditVale = nullptr;
    QLineEdit *EditSaldoVales = nullptr, *EditSaldoTasas = nullptr;
    QCheckBox *CheckSaldoVales = nullptr, *CheckSaldoVales2 = nullptr, *CheckSaldoTasas = nullptr,
              *CheckBorrarVales = nullptr, *CheckBorrarHopper = nullptr;
    QLineEdit *EditMaquina = nullptr;
    QToolButton *BotonDestino = nullptr;
    QPushButton *BotonAceptar = nullptr, *BotonNo = nullptr;

private:
    void build();
    // Reads the machine and fills the dialog; false when there is no such machine.
    bool prepare(const OpenRequest &request);
    void onAccept();
    void openDestinationSearch();

    Session &s_;
    const WindowRegistry *windows_;
    Hook ubicacion_;
    std::unique_ptr<MachineInstallation> inst_;
    // The machine's own row, for the fields the user may correct in place; never posted.
    std::unique_ptr<Dataset> record_;
    DataBinder *binder_ = nullptr;
    QVariantMap shownValues_;
    InstallMode mode_ = InstallMode::Cliente;
    QString maquina_, cliente_, origen_;
    QLabel *labelSalida_ = nullptr;
    bool moved_ = false;
    bool ubicacionDue_ = false;
};

} // namespace ravelmon::machines
