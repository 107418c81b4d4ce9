#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class Session;
class WindowRegistry;
struct OpenRequest;
namespace machines {

struct InstallationListingChoice;
struct MachineListingChoice;

// "Listado de Máquinas": seven listings of the machines; made for each opening. The client
// filter takes one client from the client search or several from the client multi-selection.
class TFSelMaquinas : public QDialog {
    Q_OBJECT
public:
    TFSelMaquinas(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelMaquinas() override;

    void open(const OpenRequest &request);
    void prepare();
    // `Pantalla` (0) and `BImpresora` (1).
    void run(int tag);
    MachineListingChoice choice() const;

    QButtonGroup *RadioTipo = nullptr, *RadioOrden = nullptr;
    QGroupBox *Periodo = nullptr;
    QLineEdit *DesdeFecha = nullptr, *HastaFecha = nullptr, *EditLocal = nullptr;
    QLabel *LabelFiltro = nullptr;
    QComboBox *FiltroFechas = nullptr, *EditControl = nullptr, *EditTipo = nullptr, *EditUbica = nullptr, *EditModelo = nullptr,
              *EditGrupo = nullptr, *EditFabricante = nullptr, *EditEmpleado = nullptr, *EditZona = nullptr, *EditComunidad = nullptr;
    QToolButton *BuscaLocal = nullptr, *VariosLocales = nullptr;
    QCheckBox *CheckInactivos = nullptr, *CheckInfo = nullptr, *CheckRecauda = nullptr, *CheckImei = nullptr;
    QPushButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;
    // The clients picked in the multi-selection; a client typed in `EditLocal` wins over them.
    QStringList FiltroVariosClientes;

private:
    void typeRules();
    Session &s_;
    const WindowRegistry *windows_;
};

// "Listado de Instalaciones y Ubicaciones": the moves of the machines, or where they stood
// over a period; made for each opening.
class TFSelInstala : public QDialog {
    Q_OBJECT
public:
    TFSelInstala(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelInstala() override;

    void open(const OpenRequest &request);
    void prepare();
    void run(int tag);
    InstallationListingChoice choice() const;

    QButtonGroup *RadioTipo = nullptr;
    QGroupBox *Periodo = nullptr;
    QLineEdit *DesdeFecha = nullptr, *HastaFecha = nullptr, *EditMaquina = nullptr, *EditLocal = nullptr;
    QComboBox *EditTipo = nullptr, *EditModelo = nullptr;
    QToolButton *BuscaMaquina = nullptr, *BuscaLocal = nullptr;
    QPushButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    void typeRules();
    Session &s_;
    const WindowRegistry *windows_;
};

} // namespace machines
} // namespace ravelmon
