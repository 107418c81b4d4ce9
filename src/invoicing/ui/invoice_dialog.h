#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <vector>

#include "invoicing/invoice_editor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbGrid;
class Session;
class WindowRegistry;
namespace invoicing {

// "Consulta de Factura" (lines viewer): the invoice's lines of one machine group, read-only,
// with the collection and services totals. Its mode (1 B, 2 A, 3 J) says the group.
class TFModiLineas : public QDialog {
    Q_OBJECT
public:
    TFModiLineas(InvoiceEditor &editor, MachineGroup group, QWidget *parent = nullptr);
    MachineGroup group() const { return group_; }

    DbGrid *Grid = nullptr;
    QLineEdit *TotalRecaudacion = nullptr, *TotalServicios = nullptr;
    QPushButton *BotonCerrar = nullptr;

    // Adds up the lines again (on showing and when the grid's cell changes).
    void updateTotals();

private:
    InvoiceEditor &editor_;
    MachineGroup group_;
};

// "Consulta de Factura": one invoice of the opener's dataset (its mode says which, see
// InvoiceSource), its holder, date, company and send date editable, its amounts per group.
// Made for each opening; it frees itself when closed.
class TFModiFac : public QDialog {
    Q_OBJECT
public:
    TFModiFac(Session &s, Dataset &invoice, InvoiceSource source, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFModiFac() override;

    // Shows modally and deletes itself afterwards.
    void open(const OpenRequest &request);
    // The showing's steps without the modal loop.
    void prepare();
    InvoiceEditor &editor() { return *editor_; }
    // Opens the lines viewer of a group (what its button does); the viewer is handed to
    // `showModal`.
    void showLines(MachineGroup group);

    QLineEdit *NumFra = nullptr, *FacturaEmp = nullptr, *Fecha = nullptr, *NomCliente = nullptr, *Nif = nullptr,
              *Titular = nullptr, *FechaEnvio = nullptr;
    QLabel *LabelFechaEnvio = nullptr;
    QComboBox *Control = nullptr;
    QPushButton *BotonGrabar = nullptr, *BotonAnular = nullptr, *BotonMaqB = nullptr, *BotonMaqA = nullptr,
                *BotonMaqJ = nullptr;
    // The amount boxes, each named after its field ("IvaB", "TotalA"...).
    QLineEdit *amountBox(const QString &field) const;

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void save();
    // The amounts as issued, again (a recalculation or another record).
    void showAmounts();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<InvoiceEditor> editor_;
    DataBinder *binder_ = nullptr;
    std::vector<QLineEdit *> amounts_;
    bool finished_ = false;
};

} // namespace invoicing
} // namespace ravelmon
