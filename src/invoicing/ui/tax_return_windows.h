#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "invoicing/tax_returns.h"
#include "platform/ui/whole_spin_box.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
namespace invoicing {

class TaxRates;

// The gaming-tax return of a region, or a model 045 file, as the " Documentos" menu names it:
// a company, a quarter and a year; the return previewed or printed, the file written.
// Made for each opening; it frees itself when closed.
class TFDocumentosTasas : public QDialog {
    Q_OBJECT
public:
    TFDocumentosTasas(Session &s, const WindowRegistry *windows, const TaxDocument &document, QWidget *parent = nullptr);
    ~TFDocumentosTasas() override;
    void open(const OpenRequest &request);

    const TaxDocument &document() const { return document_; }
    // The return the controls ask for; nothing after its refusal was shown.
    std::optional<TaxReturn> prepare();
    // "Pantalla" (0) and "Impresora" (1).
    void run(int tag);
    // "Generar fichero": the model 045 file written to the path of EditFichero; false when not.
    bool writeFile();

    QComboBox *EditEmpresa = nullptr, *EditComunidad = nullptr, *EditTrimestre = nullptr;
    WholeSpinBox *EditEjercicio = nullptr;
    QLineEdit *EditFichero = nullptr;
    QToolButton *LupaFichero = nullptr;
    QLabel *TextoAyuda = nullptr;    // what the files are for and what the region asks; follows the region
    QToolButton *Pantalla = nullptr, *BImpresora = nullptr, *BFichero = nullptr, *BTarifas = nullptr, *BotonNo = nullptr;

private:
    bool writesFile() const { return document_.kind != TaxDocumentKind::Printed; }
    // The file's proposed name follows the period, in the folder already chosen.
    void proposeFileName();

    Session &s_;
    const WindowRegistry *windows_;
    TaxDocument document_;
};

// "Tarifas de Tasas": the rates of one region by year and machine type.
class TFTarifasTasas : public QDialog {
    Q_OBJECT
public:
    TFTarifasTasas(Session &s, const QString &region, QWidget *parent = nullptr);
    ~TFTarifasTasas() override;
    void open(const OpenRequest &request);
    TaxRates &logic() { return *logic_; }

    DbGrid *Grid = nullptr;
    DbNavigator *Navega = nullptr;

protected:
    void done(int result) override;

private:
    Session &s_;
    std::unique_ptr<TaxRates> logic_;
    DataBinder *binder_ = nullptr;
};

// Registers the returns' window and the rates window.
void registerTaxReturnWindows(WindowRegistry &windows, Session &s);

} // namespace invoicing
} // namespace ravelmon
