#pragma once

// The option controls of the collection listings window and the rules that enable, show and
// set them as the listing type and the options change. The window keeps one of these, copies
// its controls' values in before a rule runs and applies the states afterwards; the rules
// never touch a widget.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ravelmon::collection_reports {

// The thirteen listing types, by their index in the type choice.
enum ListingType {
    NoType = -1,
    ClientesDetalle = 0,
    MaquinasDetalle,
    SinDetalle,
    NoRecaudados,
    MediasClientes,
    MediasMaquinas,
    MediasModelos,
    NivelComercial,
    Diferencias,
    ControlHopper,
    FallosBote,
    AccesosPDA,
    HopperDif,
    TypeCount
};

// Captions of the type boxes, and the items of the hidden type choice that listings print.
QString typeCaption(int type);
QString typeItem(int type);

// Items of the groupings.
namespace agrupar {
enum { Fechas = 0, Clientes, Meses, Anyos, Maquinas, Zonas };
}

struct OptionControl {
    bool enabled = true;
    bool visible = true;
    QVariant value;      // checked (bool), chosen item (int, -1 none), text, number
    QStringList items;   // a choice whose items change
};

class ListingOptions {
public:
    ListingOptions();

    // By the control's object name; unknown names are a programming error.
    OptionControl &operator[](const QString &name);
    const OptionControl &operator[](const QString &name) const;
    QStringList names() const { return c_.keys(); }

    int type() const { return type_; }
    // A type box checked, by the user or by an opener: the device choice is emptied and
    // enabled again only for types 0–2, the machine edit only for type 1, then every rule of
    // the type runs.
    void chooseType(int type);
    // No type chosen, and every option as the window first shows it (the menu opening's
    // close): the next opening shows none of the last type's options.
    void clearType() { *this = ListingOptions(); }

    // The option handlers, named after the control clicked.
    void agruparClick();          // also ROrdenado and " Sólo Check"
    void detalleRecaudaClick();
    void detalleRecauda2Click();
    void ordenPorClick();         // also OrdenPor2
    void clienteX5Click();
    void mediasMesesClick();
    void comparativaClick();
    void detalladoClick();
    void rOrdenMediaMaqClick();
    void radioHopperClick();

    bool checked(const QString &name) const { return (*this)[name].value.toBool(); }
    int chosen(const QString &name) const { return (*this)[name].value.toInt(); }

private:
    void typeRules();
    QHash<QString, OptionControl> c_;
    int type_ = NoType;
};

} // namespace ravelmon::collection_reports
