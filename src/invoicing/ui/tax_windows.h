#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "invoicing/accounting_links.h"
#include "invoicing/gaming_tax.h"
#include "invoicing/model045.h"
#include "platform/ui/whole_spin_box.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbNavigator;
class MoneyEdit;
class Session;
class WindowRegistry;
namespace invoicing {

// "Listado de Tasas": which machines owe the gaming tax for a period, listed by province.
// Made for each opening; it frees itself when closed.
class TFSelTasas : public QDialog {
    Q_OBJECT
public:
    TFSelTasas(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelTasas() override;
    void open(const OpenRequest &request);

    // What the controls ask for; nothing when an amount is not a number (said already).
    std::optional<GamingTaxRequest> request();
    // "Pantalla" (0) and "Impresora" (1).
    void run(int tag);

    QButtonGroup *RadioTipo = nullptr;
    QComboBox *EditEmpresa = nullptr, *EditTrimestre = nullptr;
    WholeSpinBox *EditEjercicio = nullptr;
    MoneyEdit *EditImporteTrimestreNormal = nullptr, *EditImporteSemestreNormal = nullptr;
    MoneyEdit *EditImporteTrimestreBaja = nullptr, *EditImporteSemestreBaja = nullptr;
    QLineEdit *EditLocal = nullptr, *EditMaquina = nullptr;
    QToolButton *LupaLocal = nullptr, *LupaMaquina = nullptr;
    QToolButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    Session &s_;
    const WindowRegistry *windows_;
};

// "Añadir subcuentas": the accounting sub-accounts of the client the opener names.
class TFEnlaceContable : public QDialog {
    Q_OBJECT
public:
    TFEnlaceContable(Session &s, const QString &client, QWidget *parent = nullptr);
    ~TFEnlaceContable() override;
    void open(const OpenRequest &request);
    AccountingLinks &logic() { return *logic_; }

    DbNavigator *Navega = nullptr;
    QPushButton *BCerrar = nullptr;

protected:
    void done(int result) override;

private:
    Session &s_;
    std::unique_ptr<AccountingLinks> logic_;
    DataBinder *binder_ = nullptr;
};

// "Modelo 045": the form of Castilla - La Mancha, one page per type B machine of a company.
class TFSelMancha2 : public QDialog {
    Q_OBJECT
public:
    explicit TFSelMancha2(Session &s, QWidget *parent = nullptr);
    ~TFSelMancha2() override;
    void open(const OpenRequest &request);

    // "Ver listas": shows the machines and their replacements, or hides them again.
    void verListas();
    bool listsShown() const { return listsShown_; }
    // "Impresora": the form previewed, from where it prints.
    void imprimir();
    // The form for the machines of the controls (after they were checked), not shown.
    std::unique_ptr<TFMancha6> form();

    QComboBox *EditEmpresa = nullptr;
    QLineEdit *DesdeMaquina = nullptr, *HastaMaquina = nullptr;
    QLineEdit *gestor = nullptr, *Ejercicio = nullptr, *Periodo = nullptr;
    QLineEdit *uno = nullptr, *dos = nullptr, *tres = nullptr, *cuatro = nullptr, *trece = nullptr;
    MoneyEdit *doce = nullptr, *ventidos = nullptr, *ventitres = nullptr, *venticuatro = nullptr, *venticinco = nullptr,
              *ventiseis = nullptr, *ventiocho = nullptr;
    QLineEdit *PoblaPie = nullptr, *MesPie = nullptr, *YearPie = nullptr;
    WholeSpinBox *MargenTop = nullptr, *MargenLeft = nullptr, *Copias = nullptr;
    QCheckBox *NombreLocal = nullptr;
    QGroupBox *Listas = nullptr;
    QTableWidget *GridMaquinas = nullptr, *GridSustitutas = nullptr;
    QLineEdit *Titular = nullptr, *Local = nullptr;
    QPushButton *BVerListas = nullptr, *BImpresora = nullptr, *BCerrar = nullptr;

private:
    // The company and both codes are there; says so when not.
    bool checkFields();
    void showMachine(int row);

    Session &s_;
    std::vector<Model045Machine> machines_;
    bool listsShown_ = false;
};

// Registers the gaming-tax listing, the sub-accounts, the model 045 form and the tax returns.
void registerTaxWindows(WindowRegistry &windows, Session &s);

} // namespace invoicing
} // namespace ravelmon
