#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "invoicing/invoice_maintenance.h"
#include "invoicing/invoice_output.h"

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

// "Configuración de impresión": the concepts and the two print choices of the owner's
// settings; "Aceptar" copies them back. Nothing is stored in the company.
class TFConceFac : public QDialog {
    Q_OBJECT
public:
    TFConceFac(InvoicePrintSettings &settings, QWidget *parent = nullptr);

    QLineEdit *EditConcepto = nullptr, *EditConceptoLocal = nullptr, *EditConceptoEmpresa = nullptr;
    QCheckBox *CheckIVA = nullptr, *CheckFDO = nullptr;
    QPushButton *BotonAceptar = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    InvoicePrintSettings &settings_;
};

// "Mantenimiento de Facturas": the regular invoices of a period, corrected one by one through
// the invoice dialog and saved or dropped together. It lives for the whole run; closing hides it.
class TFSelModiFac : public QDialog {
    Q_OBJECT
public:
    TFSelModiFac(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelModiFac() override;

    void open(const OpenRequest &request);
    // The showing's steps without the modal loop.
    void prepare();
    InvoiceMaintenance &hub() { return *hub_; }
    InvoiceOutput &output() { return *output_; }
    // The client multi-selection's codes (empty when none was made).
    const QStringList &variosClientes() const { return variosClientes_; }

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QLineEdit *EditLocal = nullptr;
    QComboBox *EditEmpresa = nullptr, *EditControl = nullptr;
    QCheckBox *CheckFactuSinImporte = nullptr;
    DbGrid *Grid = nullptr;
    DbNavigator *Navega = nullptr;
    QPushButton *BotonGenerar = nullptr, *BModificar = nullptr, *BotonConce = nullptr, *BotonAnular = nullptr,
                *BotonGrabar = nullptr, *PantaFactu = nullptr, *BotonImprimir = nullptr, *BtnEnviar = nullptr,
                *BtnImprimirTodo = nullptr, *BtnEnviarTodas = nullptr, *BotonCerrar = nullptr;

    // "Filtrar lista", "Titular ", "Concepto ", "Grabar", "Cancelar".
    void filtrar();
    void modificar();
    void concepto();
    void grabar();
    void cancelar();
    // The output buttons: 0 preview, 1 print, 2 mail; one invoice or every unsent one.
    void imprimir(int mode);
    void imprimirTodas(int mode);

protected:
    void done(int result) override;

private:
    void followList();
    void fillCompanies();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<InvoiceMaintenance> hub_;
    std::unique_ptr<InvoiceOutput> output_;
    QStringList variosClientes_;
};

} // namespace invoicing
} // namespace ravelmon
