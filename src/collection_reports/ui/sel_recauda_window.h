#pragma once

#include <QDialog>
#include <QGroupBox>
#include <memory>

#include "collection_reports/collection_listings.h"
#include "platform/open_request.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/whole_spin_box.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

namespace ravelmon {
class Session;
class WindowRegistry;
}

namespace ravelmon::collection_reports {

class TFSelComparativa;

// A caption over a column of exclusive choices whose items may change; `index()` -1 is none.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &name, const QString &caption, const QStringList &items, QWidget *parent = nullptr);
    void setItems(const QStringList &items);
    QStringList items() const { return items_; }
    int index() const;
    void setIndex(int i);
    void setItemEnabled(int i, bool on);
signals:
    void clicked(int index);   // by the user only
private:
    QButtonGroup *group_;
    QVBoxLayout *lay_;
    QStringList items_;
};

// "Listados de Recaudaciones e Informes Estadísticos": the one window every collection
// listing is chosen, filtered and run from. It lives for the whole run; the mode of its
// opening is its Tag (0 the menu, 1 the start-up listing) and a preset may choose the type.
class TFSelRecauda : public QDialog {
    Q_OBJECT
public:
    TFSelRecauda(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelRecauda() override;

    void open(const OpenRequest &request);

    CollectionListings &hub() { return hub_; }
    int listingType() const { return hub_.options().type(); }
    // "Pantalla" (0) or "Impresora" (1): true when a listing was previewed or printed.
    bool run(int tag);

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    LookupCombo *EditEmpresa = nullptr, *EditZona = nullptr, *EditRecador = nullptr, *EditComercial = nullptr;
    QLineEdit *EditVariasEmpresas = nullptr, *EditLocal = nullptr, *EditMaquina = nullptr, *EditModelo = nullptr;
    LookupCombo *EditTipo = nullptr, *ComboModel = nullptr, *EditGrupo = nullptr, *CBTipoCliente = nullptr, *EditPDAs = nullptr;
    WholeSpinBox *EditAccesos = nullptr, *Nmaq = nullptr;
    MoneyEdit *DesdeImporte = nullptr, *HastaImporte = nullptr, *DesdeMedia = nullptr, *HastaMedia = nullptr;
    QButtonGroup *RadioOrden = nullptr;
    QPushButton *Pantalla = nullptr, *Impresora = nullptr, *Cerrar = nullptr;
    // While a listing is prepared, before its first page: what is being done, and a bar.
    QLabel *EstadoListado = nullptr;
    QProgressBar *Progreso = nullptr;
    QToolButton *BotonBuscaLocal = nullptr, *BotonVariosLocales = nullptr, *BotonBuscaMaquina = nullptr,
                *BotonModelos = nullptr, *BotonVariasEmpresas = nullptr;

protected:
    void done(int r) override;

private:
    void buildFilters(QVBoxLayout *column);
    void buildTypes(QVBoxLayout *column);
    void buildOptions(QVBoxLayout *column);
    void keepLargestTypeSize();
    // Shows (or hides, with an empty text) the preparing line and lets the window paint it.
    void showPreparing(const QString &text);
    void loadLookups();
    void inicializar();
    // Copies the controls into the option rules, runs one, applies what it decided.
    void rule(const std::function<void(ListingOptions &)> &r);
    void pull();
    void push();
    ListingFilterInput filterInput() const;
    DetailHeading heading() const;
    void openSearch(const QString &window, int mode, std::function<void(const QVariantMap &)> onPick,
                    QVariantMap presets = {});

    Session &s_;
    const WindowRegistry *windows_;
    CollectionListings hub_;
    // The comparison period's dialog, made on the first comparison and asked again after.
    TFSelComparativa *comparativa_ = nullptr;
    int tag_ = 0;
};

} // namespace ravelmon::collection_reports
