#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "service/potential_clients.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DateEdit;
class DbGrid;
class DbNavigator;
class Session;
namespace service {

// "Clientes Potenciales": the sales team's prospects, one at a time with the navigator, and
// their visits in a grid under them. Made for each opening; it frees itself when closed.
class TFClientesPotenciales : public QDialog {
    Q_OBJECT
public:
    explicit TFClientesPotenciales(Session &s, QWidget *parent = nullptr);
    ~TFClientesPotenciales() override;
    void open(const OpenRequest &request);
    Prospects &logic() { return *logic_; }

    QLineEdit *EditLocal = nullptr;
    QComboBox *ComboComercial = nullptr;
    DbNavigator *Navega = nullptr, *NavegaVisitas = nullptr;
    DbGrid *GridVisitas = nullptr;
    QPushButton *BCerrar = nullptr;

protected:
    void done(int result) override;

private:
    Session &s_;
    std::unique_ptr<Prospects> logic_;
    DataBinder *binder_ = nullptr, *visitBinder_ = nullptr;
};

// "Listados de Clientes Potenciales": the filters and grouping of the prospects listing, shown
// or printed.
class TFSelClientesPotenciales : public QDialog {
    Q_OBJECT
public:
    explicit TFSelClientesPotenciales(Session &s, QWidget *parent = nullptr);
    ~TFSelClientesPotenciales() override;
    void open(const OpenRequest &request);

    // What the controls ask for; nothing when a typed date is not a date (said already).
    std::optional<ProspectSelection> selection();
    // "Pantalla" (0) and "Impresora" (1).
    void run(int tag);

    // From-to pairs: visit, contract expiry, authorisation expiry, next visit.
    DateEdit *EditVisitaDesde = nullptr, *EditVisitaHasta = nullptr;
    DateEdit *EditContratoDesde = nullptr, *EditContratoHasta = nullptr;
    DateEdit *EditAutorizDesde = nullptr, *EditAutorizHasta = nullptr;
    DateEdit *EditProxDesde = nullptr, *EditProxHasta = nullptr;
    QComboBox *EditComercial = nullptr;
    QLineEdit *EditLocal = nullptr, *EditPoblacion = nullptr, *EditProvincia = nullptr;
    QButtonGroup *RadioAgrupar = nullptr;
    QToolButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    Session &s_;
};

} // namespace service
} // namespace ravelmon
