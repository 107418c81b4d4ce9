#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "invoicing/invoice_issuing.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ravelmon {
struct OpenRequest;
class DateEdit;
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
namespace invoicing {

// "Configuración de facturación": a machine type and a model to invoice; made for each
// opening, with nothing chosen.
class TFFiltrosFac : public QDialog {
    Q_OBJECT
public:
    TFFiltrosFac(const QStringList &models, QWidget *parent = nullptr);
    QString tipo() const;
    QString modelo() const;

    QComboBox *EditTipo = nullptr, *EditModelo = nullptr;
    QPushButton *BotonAceptar = nullptr;
};

// "Emisión de Facturas": the collections of a period turned into preliminary invoices, one
// per establishment, corrected, then saved or cancelled together. Made for each opening; it
// refuses to close while preliminary invoices exist and frees itself when closed.
class TFEmifac : public QDialog {
    Q_OBJECT
public:
    TFEmifac(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFEmifac() override;

    // Shows modally and deletes itself afterwards.
    void open(const OpenRequest &request);
    // The showing's steps without the modal loop.
    void prepare();
    InvoiceIssuing &hub() { return *hub_; }
    // The machine filters and the client multi-selection in force.
    const QString &filtroTipoMaquina() const { return filtroTipoMaquina_; }
    const QString &filtroModelo() const { return filtroModelo_; }
    const QStringList &variosClientes() const { return variosClientes_; }

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr, *FechaFra = nullptr;
    QComboBox *EditControl = nullptr;
    QCheckBox *CheckEmpresa = nullptr;
    QLineEdit *EditLocal = nullptr, *SumaB = nullptr, *SumaA = nullptr, *SumaJ = nullptr;
    DbGrid *Grid = nullptr;
    DbNavigator *Navega = nullptr;
    QPushButton *BtnFiltros = nullptr, *BotonGenerar = nullptr, *BModificar = nullptr, *BotonConce = nullptr,
                *BotonAnular = nullptr, *BotonGrabar = nullptr, *BotonListado = nullptr, *BotonPanta = nullptr,
                *BotonImprimir = nullptr, *PantaFactu = nullptr, *BotonCerrar = nullptr;

    // "Generar Facturas previas", "Titular", "Concepto ", "Grabar", "Cancelar", "Otros filtros".
    void generar();
    void modificar();
    void concepto();
    void grabar();
    void cancelar();
    void filtros();
    // "Listado" (1, printed) and its preview button (0): the list of the invoices to issue.
    void listado(int tag);
    // "Facturas" (1, printed) and "Ver Facturas en Pantalla " (0): the preliminary invoices.
    void facturas(int mode);

protected:
    void done(int result) override;

private:
    void inicializar();
    void followState();
    void showSums();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<InvoiceIssuing> hub_;
    QString filtroTipoMaquina_, filtroModelo_;
    QStringList variosClientes_;
};

} // namespace invoicing
} // namespace ravelmon
