#pragma once

#include <QDialog>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace ravelmon {
class DateEdit;
struct OpenRequest;
class Dataset;
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
namespace service {

class BreakdownPanel;
struct BreakdownFilter;

// "Mantenimiento de Averías": a filtered list of breakdowns over the edit area of the one
// selected. Made for each opening; it frees itself when closed.
class TFAverias : public QDialog {
    Q_OBJECT
public:
    TFAverias(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFAverias() override;

    // Shows the window modally; it deletes itself afterwards.
    void open(const OpenRequest &request);
    // Reads the list again by the filters, from its first row.
    void refrescaLista();
    BreakdownFilter filter() const;
    Dataset &averias() { return *averias_; }
    // False while a new breakdown is typed (the list is closed).
    bool listShown() const { return listShown_; }
    BreakdownPanel *panel() const { return panel_; }

    QComboBox *EditEstado = nullptr, *EditTipo = nullptr, *EditTecnico = nullptr;
    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QLineEdit *EditLocal = nullptr, *EditMaquina = nullptr;
    QToolButton *LupaLocal = nullptr, *LupaMaquina = nullptr;
    QButtonGroup *RadioOrden = nullptr;
    QPushButton *BotonVerLista = nullptr, *BotonCerrar = nullptr;
    DbGrid *Lista = nullptr;
    DbNavigator *NavegaLista = nullptr, *NavegaEdicion = nullptr;

protected:
    void done(int result) override;

private:
    QWidget *buildFilters();
    void limpiaFiltros();
    void showList(bool shown);
    void stateChanged();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<Dataset> averias_;
    BreakdownPanel *panel_ = nullptr;
    bool inserting_ = false;
    QStackedWidget *listStack_ = nullptr;
    QTableView *listaVacia_ = nullptr;
    bool listShown_ = true;
};

} // namespace service
} // namespace ravelmon
