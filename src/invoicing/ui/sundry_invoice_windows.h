#pragma once

#include <QDialog>
#include <memory>

#include "invoicing/sundry_invoices.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DateEdit;
class DbGrid;
class DbNavigator;
class MoneyEdit;
class NumberEdit;
class Session;
class WindowRegistry;
namespace invoicing {

class SundryInvoiceOutput;

// "Consulta de Factura" for a sundry invoice, found by number and date among the sundry
// invoices: its company and concept editable, its holder through the holder search, its
// amounts as issued, with the rate they were made at. The clients window and the sundry-invoices list both
// open it; made for each opening, it frees itself when closed.
class TFModiFacVarias : public QDialog {
    Q_OBJECT
public:
    TFModiFacVarias(Session &s, const QString &numFra, const QDate &fecha, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFModiFacVarias() override;

    // Shows modally and deletes itself afterwards; nothing shows when the invoice is not found.
    void open(const OpenRequest &request);
    SundryInvoiceEditor &editor() { return *editor_; }

    QLineEdit *NumFra = nullptr, *NomCliente = nullptr, *Titular = nullptr, *Fecha = nullptr, *Nif = nullptr,
              *ServicioB = nullptr, *Iva = nullptr, *IvaB = nullptr, *TotalB = nullptr;
    QComboBox *Control = nullptr;
    QPlainTextEdit *ConceptoFactuVarias = nullptr;
    QPushButton *BotonGrabar = nullptr, *BotonAnular = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showRate();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<SundryInvoiceEditor> editor_;
    DataBinder *binder_ = nullptr;
};

// "Facturas varias": a page to enter a sundry invoice and a page to list them. Made for each
// opening; it frees itself when closed.
class TFEmifacVarias : public QDialog {
    Q_OBJECT
public:
    TFEmifacVarias(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFEmifacVarias() override;

    void open(const OpenRequest &request);
    // The showing's steps without the modal loop.
    void prepare();
    SundryInvoices &hub() { return *hub_; }
    SundryInvoiceOutput &output() { return *output_; }
    SundryType tipo() const;
    void setTipo(SundryType t);
    // The holder chosen last through the holder search.
    const QString &dniTitular() const { return dniTitular_; }
    const QString &nombreTitular() const { return nombreTitular_; }

    QButtonGroup *RadioTipo = nullptr;
    QRadioButton *TipoGastos = nullptr, *TipoIngresos = nullptr;
    QTabWidget *Paginas = nullptr;
    // Entry page.
    DateEdit *FechaFac = nullptr;
    QComboBox *EditControl = nullptr;
    QLineEdit *EditLocal = nullptr;
    NumberEdit *eTipoIva = nullptr;
    QPlainTextEdit *EditConcepto = nullptr;
    MoneyEdit *eBase = nullptr, *eIva = nullptr, *eTotal = nullptr;
    QPushButton *BtnGrabar = nullptr;
    // List page.
    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QComboBox *EditControl2 = nullptr;
    QLineEdit *EditLocal2 = nullptr;
    QPushButton *BotonConsular = nullptr;
    DbGrid *GridGastos = nullptr, *GridIngresos = nullptr;
    DbNavigator *Navega = nullptr;
    QPushButton *BtnImprimir = nullptr, *BtnPantaFactu = nullptr, *BtnEnviar = nullptr, *BtnImprimirTodo = nullptr,
                *BtnPantaFactus = nullptr, *BtnEnviarTodas = nullptr, *BotonCerrar = nullptr;

    // Leaving the base; leaving the total, the tax or the rate.
    void leaveBase();
    void leaveTotal();
    // "Grabar", "Filtrar lista", a double click on the list.
    void grabar();
    void filtrar();
    void consultar();
    // Prints (1) or previews (0) the current sundry invoice, or every one of the list, in the
    // sundry layout; mails (2) the current one or every unsent one.
    void imprime(int mode, bool all);

private:
    void pageChanged(int page);
    void typeChanged();
    void pickDestination(QLineEdit *edit, int clientMode);
    std::optional<double> rate();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<SundryInvoices> hub_;
    std::unique_ptr<SundryInvoiceOutput> output_;
    QString dniTitular_, nombreTitular_;
};

} // namespace invoicing
} // namespace ravelmon
