#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ravelmon {
class Session;
struct OpenRequest;
namespace parties {

struct ClientsListingChoice;

// "Listados de Clientes": the choices of the clients listing; made for each opening.
class TFSelClientes : public QDialog {
    Q_OBJECT
public:
    explicit TFSelClientes(Session &s, QWidget *parent = nullptr);
    ~TFSelClientes() override;

    void open(const OpenRequest &request);
    // The showing's steps without the modal loop.
    void prepare();
    // "&Pantalla" (0) and "&Imprimir" (1).
    void run(int tag);
    ClientsListingChoice choice() const;

    QButtonGroup *RadioOrden = nullptr;
    QCheckBox *CheckInactivos = nullptr, *CheckSoloInactivos = nullptr, *CheckMaquinas = nullptr, *CheckPagina = nullptr,
              *CheckTitulares = nullptr, *CheckMovil = nullptr, *Checkemplaza = nullptr;
    QComboBox *EditTipo = nullptr, *EditControl = nullptr, *EditZona = nullptr, *EditRecador = nullptr, *EditComercial = nullptr,
              *EditTecnico = nullptr;
    QLineEdit *EditPoblacion = nullptr, *EditCPostal = nullptr, *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QPushButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    void pageRule();
    Session &s_;
};

} // namespace parties
} // namespace ravelmon
