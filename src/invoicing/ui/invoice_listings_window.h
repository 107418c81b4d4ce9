#pragma once

#include <QDialog>

#include "invoicing/invoice_listings.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QToolButton;
class QWidget;

namespace ravelmon {
struct OpenRequest;
class DateEdit;
class LookupCombo;
class Session;
class WindowRegistry;
namespace invoicing {

// "Listados de Facturación": the six listings of the invoice tables.
class TFSelFacturas : public QDialog {
    Q_OBJECT
public:
    TFSelFacturas(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelFacturas() override;
    void open(const OpenRequest &request);

    InvoiceListingRequest request() const;
    void setType(int type);
    // "Pantalla" (0) and "Impresora" (1). True when the listing went out.
    bool run(int tag);

    QButtonGroup *RadioTipo = nullptr, *RadioOrden = nullptr, *RadioMaq = nullptr;
    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    LookupCombo *EditEmpresa = nullptr;
    QLineEdit *EditLocal = nullptr;
    QToolButton *LupaLocal = nullptr;
    QGroupBox *GrupoOrden = nullptr, *GrupoMaq = nullptr;
    QCheckBox *Servicios = nullptr, *VerTitular = nullptr, *NEmpresa = nullptr, *CheckMaquinas = nullptr, *Tresmil = nullptr;
    QWidget *Panel347 = nullptr;
    QCheckBox *CheckFactuVarias = nullptr;
    QToolButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    void apply();
    Session &s_;
    InvoiceListingSelection sel_;
};

void registerInvoiceListingWindows(WindowRegistry &windows, Session &s);

} // namespace invoicing
} // namespace ravelmon
