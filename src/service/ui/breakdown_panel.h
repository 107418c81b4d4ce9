#pragma once

#include <QWidget>
#include <memory>

#include "service/breakdowns.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class DataBinder;
class Dataset;
class Session;
class WindowRegistry;
namespace service {

// The edit area of one breakdown, shared by the breakdown window and the clients window's
// page. On the page the client comes from the link to the client, so the client field and
// "Acceso a Máquina" are left out.
class BreakdownPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool clientField = true;       // the breakdown window
        int machineSearchMode = 3;     // how the machine search is opened
        int process = BreakdownEditor::BreakdownsProcess;   // whose right guards its writes
    };
    BreakdownPanel(Session &s, Dataset &averias, const WindowRegistry *windows, Options options, QWidget *parent = nullptr);
    ~BreakdownPanel() override;

    BreakdownEditor &editor() { return *editor_; }
    DataBinder &binder() { return *binder_; }
    // Reads the active employees' codes into the technician list.
    void fillTechnicians(const QStringList &codes);
    // Shows the client's and machine's data of the current breakdown again.
    void showLookups();

    QLineEdit *EditCliente = nullptr, *EditMaquina = nullptr, *EditFecha = nullptr, *EditHora = nullptr;
    QLineEdit *EditLlegada = nullptr, *EditSalida = nullptr, *EditTiempo = nullptr, *EditGasto = nullptr;
    QLineEdit *EditCEntrada = nullptr, *EditCSalida = nullptr, *EditC2Entrada = nullptr, *EditC2Salida = nullptr;
    QLineEdit *EditDiferencia = nullptr, *EditPasosE = nullptr, *EditPasosS = nullptr, *EditLibreCur = nullptr,
              *EditCarga = nullptr;
    QLabel *LabelLocal = nullptr, *LabelRecaudador = nullptr, *LabelModelo = nullptr, *LabelPermiso = nullptr;
    QComboBox *ComboTipo = nullptr, *ComboTecnico = nullptr, *ComboEstado = nullptr, *ComboDispositivo = nullptr;
    QPlainTextEdit *MemoDetalle = nullptr;
    QToolButton *LupaCliente = nullptr, *LupaMaquina = nullptr;
    QPushButton *BotonAccesoMaquina = nullptr, *BotonGasto = nullptr, *BotonEmail = nullptr, *BotonExportar = nullptr,
                *BotonUbicacion = nullptr;

private:
    QWidget *buildClientMachine(Options options);
    QWidget *buildDetail();
    QWidget *buildCounters();
    void openSearch(const QString &window, int mode, const QString &field, const QString &onlyClient);
    void whenLeft(QLineEdit *edit, BreakdownEditor::Left field);

    Session &s_;
    Dataset &ds_;
    const WindowRegistry *windows_;
    std::unique_ptr<BreakdownEditor> editor_;
    DataBinder *binder_ = nullptr;
    // A counter's box is being given the cursor back (whenLeft): the box it leaves meanwhile is
    // not left by the user, and keeps nothing.
    bool keepingCursor_ = false;
};

} // namespace service
} // namespace ravelmon
