/*
 * Keeps the state of the collection listings window's option controls, by object name, and applies
 * the rules that enable, show and set them. The constructor registers each control the rules name,
 * with its designed state, and then runs typeRules with no type chosen. chooseType stores the new
 * type and reruns typeRules, and the click handlers adjust the controls that depend on the clicked
 * one. The rules read current values through checked and chosen, so the window's values must be
 * copied in before a rule or handler runs. typeCaption and typeItem give the two wordings of each
 * type.
 */
#include "listing_options.h"

#include <stdexcept>

namespace ravelmon::collection_reports {

namespace {

// Indexed by the agrupar enum, from Fechas 0 to Zonas 5; AgruparOtros keeps only dates and
// clients.
const QStringList AgruparTipo2{QStringLiteral(" Por Fechas"), QStringLiteral(" Por Clientes"), QStringLiteral(" Por Meses"),
                               QStringLiteral(" Por Años"), QStringLiteral(" Por Maquinas"), QStringLiteral(" Por Zonas")};
const QStringList AgruparOtros{QStringLiteral(" Por Fechas"), QStringLiteral(" Por Clientes")};

bool in(int type, std::initializer_list<int> types)
{
    for (int t : types)
        if (t == type)
            return true;
    return false;
}

} // namespace

QString typeCaption(int type)
{
    static const char *const captions[TypeCount] = {
        " De Clientes con detalle de contadores, etc.",
        " De Máquinas con detalle de contadores, etc.",
        " Recaudaciones sin detalles",
        " Clientes no recaudados",
        " Medias de Clientes",
        " Medias de Máquinas",
        " Medias de Modelos",
        " Nivel Comercial de Clientes",
        " Totales y Diferencias de Recaudaciones",
        " Control Hopper de Máquinas                       (Movimientos teóricos o Chequeos)",
        " Control de Fallos, Bote, Varios, Ajuste y Pagos",
        " Control de accesos a Recaudaciones desde PDA",
        " Control de chequeos y diferencias hopper (fecha única)",
    };
    // Any index outside 0 to TypeCount-1, NoType included, yields an empty string.
    return type >= 0 && type < TypeCount ? QString::fromUtf8(captions[type]) : QString();
}

QString typeItem(int type)
{
    static const char *const items[TypeCount] = {
        " De Clientes con detalle de contadores, etc.",
        " De Máquinas con detalle de contadores, etc.",
        " Recaudaciones sin detalles",
        " Clientes no recaudados",
        " Medias de  Clientes",
        " Medias de Máquinas por Modelo",
        " Medias de Modelos",
        " Nivel Comercial de Clientes",
        " Totales y Diferencias en Recaudaciones",
        " Control Hopper de Máquinas    (Movimientos teóricos o Chequeos)",
        " Control de Fallos,  Bote, Varios y Ajuste",
        " Control de accesos a Recaudaciones desde PDA",
        " Control de chequeos y diferencias hopper (fecha única)",
    };
    // Gives the printed wording, which differs in spacing and a few words from typeCaption; the
    // same range rule applies.
    return type >= 0 && type < TypeCount ? QString::fromUtf8(items[type]) : QString();
}

ListingOptions::ListingOptions()
{
    const auto set = [this](const char *name, QVariant value, bool enabled = true, bool visible = true) {
        // The hash's own operator[] inserts the entry, so set registers the control;
        // ListingOptions::operator[] later throws for any name not registered here.
        OptionControl &o = c_[QString::fromLatin1(name)];
        o.value = std::move(value);
        o.enabled = enabled;
        o.visible = visible;
    };
    // As the window is designed, before any type is chosen.
    set("Calidad", 0);
    set("CheckPagina", false);
    set("VerNotas2", QVariant());
    set("CheckNotas2", false);
    set("CheckMaq", false);
    set("ROrdenado", 0);
    set("VerNotas", QVariant());
    set("CheckNotas", false);
    set("DetalleRecauda", true);
    set("VerTasas", true);
    set("Agrupar", 0);
    // set leaves items untouched, so the grouping list is filled here.
    c_[QStringLiteral("Agrupar")].items = AgruparTipo2;
    set("OrdenPor2", 0);
    set("OrdenPor", 0);
    set("VerMaquinas", QVariant());
    set("CheckMaquinas", true);
    set("CheckClienteX5", false);
    set("RadioMedia", 0);
    set("CheckMaqNoRec", false);
    set("MediasMeses", false);
    set("Detallado", true);
    set("Comparativa", false);
    set("ROrdenMediaCli", 0);
    set("DifCliente", true);
    set("ROrdenMediaMaq", 0);
    set("Mascara", true);
    set("RadioHopper", 0);
    set("VerCheck", QVariant());
    set("HopperCheck", true);
    set("DetalleRecauda2", false);
    set("EditLocal", QString());
    set("EditMaquina", QString());
    set("EditTipo", QString());
    set("EditModelo", QString());
    set("EditGrupo", QString());
    set("EditPDAs", QString());
    set("Nmaq", 0);
    set("DesdeMedia", 0, false);
    set("HastaMedia", 0, false);
    // With no type chosen, no type's options show.
    typeRules();
}

OptionControl &ListingOptions::operator[](const QString &name)
{
    auto it = c_.find(name);
    // An unknown name throws std::logic_error instead of inserting an entry, so a misspelt control
    // fails at once.
    if (it == c_.end())
        throw std::logic_error("no option control " + name.toStdString());
    return *it;
}

const OptionControl &ListingOptions::operator[](const QString &name) const
{
    auto it = c_.find(name);
    if (it == c_.end())
        throw std::logic_error("no option control " + name.toStdString());
    return *it;
}

void ListingOptions::chooseType(int type)
{
    auto &c = *this;
    // The device edit is emptied on every type change, whatever the new type.
    c[QStringLiteral("EditPDAs")].value = QString();
    c[QStringLiteral("EditPDAs")].enabled = false;
    type_ = type;
    // Enabled only for ClientesDetalle, MaquinasDetalle and SinDetalle.
    c[QStringLiteral("EditPDAs")].enabled = in(type, {ClientesDetalle, MaquinasDetalle, SinDetalle});
    c[QStringLiteral("EditMaquina")].enabled = type == MaquinasDetalle;
    // Runs after type_ is set, because the rules read type_.
    typeRules();
}

// Blocks run in order, and a control not named in a branch keeps the state it had. In block 7
// Comparativa is enabled and then reset to the opposite of MediasMeses.
void ListingOptions::typeRules()
{
    auto &c = *this;
    const int t = type_;
    const auto on = [&c](const char *name, bool enabled) { c[QString::fromLatin1(name)].enabled = enabled; };
    const auto show = [&c](const char *name, bool visible) { c[QString::fromLatin1(name)].visible = visible; };
    const auto value = [&c](const char *name, QVariant v) { c[QString::fromLatin1(name)].value = std::move(v); };

    // 1
    on("CheckPagina", t == ClientesDetalle);
    show("VerNotas2", t == ClientesDetalle);
    // 2
    on("CheckMaq", t == MaquinasDetalle);
    show("ROrdenado", t == MaquinasDetalle);
    show("VerNotas", t == MaquinasDetalle);
    if (t != MaquinasDetalle) {
        value("DesdeMedia", 0);
        value("HastaMedia", 0);
    }
    // 3
    show("Calidad", in(t, {ClientesDetalle, MaquinasDetalle, MediasClientes, MediasMaquinas, NivelComercial}));
    // 4
    if (t == SinDetalle) {
        on("DetalleRecauda", true);
        on("VerTasas", true);
        on("Agrupar", true);
        c[QStringLiteral("Agrupar")].items = AgruparTipo2;
        value("Agrupar", agrupar::Fechas);
        // CheckMaquinas follows the DetalleRecauda value copied in from the window.
        on("CheckMaquinas", checked(QStringLiteral("DetalleRecauda")));
    } else {
        on("DetalleRecauda", false);
        on("VerTasas", false);
        // The choice is reset to Fechas together with the shorter list, so an earlier index such
        // as Anyos 3 never points past the list's two items.
        c[QStringLiteral("Agrupar")].items = AgruparOtros;
        value("Agrupar", agrupar::Fechas);
        show("OrdenPor2", false);
    }
    // 5
    show("Agrupar", in(t, {SinDetalle, FallosBote}));
    show("VerMaquinas", in(t, {SinDetalle, FallosBote}));
    // 6
    on("EditLocal", t != NoRecaudados);
    on("EditTipo", t != NoRecaudados);
    on("CheckMaqNoRec", t == NoRecaudados);
    // The type edit is emptied on every type change.
    value("EditTipo", QString());
    // 7
    if (t == MediasClientes) {
        show("ROrdenMediaCli", true);
        on("Detallado", true);
        on("Comparativa", true);
        on("MediasMeses", true);
        show("RadioMedia", checked(QStringLiteral("MediasMeses")));
        // Overrides the line above: Comparativa stays disabled while MediasMeses is checked, which
        // keeps the two options exclusive.
        on("Comparativa", !checked(QStringLiteral("MediasMeses")));
    } else {
        show("ROrdenMediaCli", false);
        on("Detallado", false);
        on("Comparativa", false);
        // Leaving MediasClientes unchecks MediasMeses as well as disabling it.
        value("MediasMeses", false);
        on("MediasMeses", false);
        show("RadioMedia", false);
    }
    // 8
    show("ROrdenMediaMaq", t == MediasMaquinas);
    on("DifCliente", t == MediasMaquinas);
    // 9
    const bool models = in(t, {MaquinasDetalle, MediasMaquinas, MediasModelos});
    on("EditModelo", models);
    if (!models) {
        // EditGrupo is emptied along with the model, although its enabled state is decided in
        // block 15.
        value("EditModelo", QString());
        value("EditGrupo", QString());
    }
    // 10
    on("Mascara", t == NivelComercial);
    // 11
    show("RadioHopper", t == ControlHopper);
    show("VerCheck", t == ControlHopper);
    // HopperCheck is enabled only when RadioHopper is on item 0; other types leave it as it was.
    if (t == ControlHopper)
        on("HopperCheck", chosen(QStringLiteral("RadioHopper")) == 0);
    // 12
    if (t == FallosBote) {
        on("DetalleRecauda2", true);
        // For FallosBote the grouping and the machine checkbox follow DetalleRecauda2, which is
        // the same rule detalleRecauda2Click applies.
        on("Agrupar", checked(QStringLiteral("DetalleRecauda2")));
        on("CheckMaquinas", checked(QStringLiteral("DetalleRecauda2")));
    } else {
        on("DetalleRecauda2", false);
    }
    // 13
    on("Nmaq", in(t, {ClientesDetalle, SinDetalle, MediasClientes}));
    if (!in(t, {ClientesDetalle, SinDetalle, MediasClientes}))
        value("Nmaq", 0);
    // 14
    const bool averages = in(t, {MaquinasDetalle, MediasClientes, MediasMaquinas, MediasModelos});
    on("DesdeMedia", averages);
    on("HastaMedia", averages);
    if (!averages) {
        value("DesdeMedia", 0);
        value("HastaMedia", 0);
    }
    // 15
    on("EditGrupo", !(t == HopperDif || (t == ControlHopper && chosen(QStringLiteral("RadioHopper")) == 0)));
}

void ListingOptions::agruparClick()
{
    auto &c = *this;
    const int t = type_;
    const int g = chosen(QStringLiteral("Agrupar"));
    // years means SinDetalle grouped by Anyos (3); in that case CheckClienteX5 is shown, and
    // VerMaquinas and OrdenPor are hidden.
    const bool years = t == SinDetalle && g == agrupar::Anyos;
    c[QStringLiteral("CheckClienteX5")].visible = years;
    c[QStringLiteral("VerMaquinas")].visible = !years && in(t, {SinDetalle, FallosBote});
    c[QStringLiteral("OrdenPor")].visible = !years;
    // Grouping SinDetalle by month or by year disables taxes and detail, and shows RadioMedia set
    // to item 2; other groupings of SinDetalle restore them.
    if (t == SinDetalle && (g == agrupar::Meses || g == agrupar::Anyos)) {
        c[QStringLiteral("VerTasas")].enabled = false;
        c[QStringLiteral("DetalleRecauda")].enabled = false;
        c[QStringLiteral("RadioMedia")].visible = true;
        c[QStringLiteral("RadioMedia")].value = 2;   // " Empresa"
        c[QStringLiteral("OrdenPor")].visible = checked(QStringLiteral("CheckMaquinas")) && g != agrupar::Anyos;
    } else {
        if (t == SinDetalle) {
            c[QStringLiteral("VerTasas")].enabled = true;
            c[QStringLiteral("DetalleRecauda")].enabled = true;
            c[QStringLiteral("RadioMedia")].visible = false;
        }
        c[QStringLiteral("OrdenPor")].visible = false;
    }
    // This block decides OrdenPor's final visibility and overrides the lines above. It shows only
    // for SinDetalle grouped by Meses, where CheckMaquinas is checked and is enabled unless
    // OrdenPor is on item 0.
    if (t == SinDetalle && g == agrupar::Meses) {
        c[QStringLiteral("OrdenPor")].visible = true;
        c[QStringLiteral("CheckMaquinas")].value = true;
        c[QStringLiteral("CheckMaquinas")].enabled = chosen(QStringLiteral("OrdenPor")) != 0;
    } else {
        c[QStringLiteral("OrdenPor")].visible = false;
    }
    // Detail is checked for groupings 0 to 3 and unchecked for Maquinas, Zonas or no choice (-1);
    // for example, Zonas 5 gives false.
    c[QStringLiteral("DetalleRecauda")].value = g >= agrupar::Fechas && g <= agrupar::Anyos;
}

void ListingOptions::detalleRecaudaClick()
{
    auto &c = *this;
    const bool on = checked(QStringLiteral("DetalleRecauda"));
    c[QStringLiteral("CheckMaquinas")].enabled = on;
    c[QStringLiteral("OrdenPor2")].visible = !on;
    const int g = chosen(QStringLiteral("Agrupar"));
    // Checking detail returns the grouping to Fechas. Unchecking it clears the grouping to -1,
    // unless Maquinas or Zonas is chosen; those are the two groupings that agruparClick leaves
    // unchecked.
    if (on)
        c[QStringLiteral("Agrupar")].value = agrupar::Fechas;
    else if (g != agrupar::Maquinas && g != agrupar::Zonas)
        c[QStringLiteral("Agrupar")].value = -1;
}

void ListingOptions::detalleRecauda2Click()
{
    const bool on = checked(QStringLiteral("DetalleRecauda2"));
    (*this)[QStringLiteral("Agrupar")].enabled = on;
    (*this)[QStringLiteral("CheckMaquinas")].enabled = on;
}

void ListingOptions::ordenPorClick()
{
    OptionControl &m = (*this)[QStringLiteral("CheckMaquinas")];
    m.value = true;
    // CheckMaquinas is forced checked, and it is locked while OrdenPor is on item 0.
    m.enabled = chosen(QStringLiteral("OrdenPor")) != 0;
}

void ListingOptions::clienteX5Click()
{
    (*this)[QStringLiteral("RadioMedia")].visible = !checked(QStringLiteral("CheckClienteX5"));
}

void ListingOptions::mediasMesesClick()
{
    // Acts only for MediasClientes; for any other type the click changes nothing.
    if (type_ != MediasClientes)
        return;
    auto &c = *this;
    const bool on = checked(QStringLiteral("MediasMeses"));
    c[QStringLiteral("RadioMedia")].visible = on;
    // Checking MediasMeses resets RadioMedia to item 0 and unchecks Comparativa, keeping the two
    // exclusive; unchecking it leaves Comparativa as it is.
    if (on) {
        c[QStringLiteral("RadioMedia")].value = 0;
        c[QStringLiteral("Comparativa")].value = false;
    }
    // Calidad and the client order are hidden while monthly averages are on.
    c[QStringLiteral("Calidad")].visible = !on;
    c[QStringLiteral("ROrdenMediaCli")].visible = !on;
}

void ListingOptions::comparativaClick()
{
    auto &c = *this;
    const bool on = checked(QStringLiteral("Comparativa"));
    // Checking Comparativa unchecks MediasMeses; unchecking it leaves MediasMeses as it is.
    if (on)
        c[QStringLiteral("MediasMeses")].value = false;
    c[QStringLiteral("ROrdenMediaCli")].visible = !on;
}

// The client order shows only when neither MediasMeses nor Comparativa is checked.
void ListingOptions::detalladoClick()
{
    (*this)[QStringLiteral("ROrdenMediaCli")].visible =
        !checked(QStringLiteral("MediasMeses")) && !checked(QStringLiteral("Comparativa"));
}

void ListingOptions::rOrdenMediaMaqClick()
{
    OptionControl &d = (*this)[QStringLiteral("DifCliente")];
    // Item 2 of the machine order forces DifCliente unchecked and disabled; any other case enables
    // it again but keeps its value.
    if (type_ == MediasMaquinas && chosen(QStringLiteral("ROrdenMediaMaq")) == 2) {
        d.value = false;
        d.enabled = false;
    } else {
        d.enabled = true;
    }
}

// Applies the same rule as block 11 of typeRules when only the radio changes.
void ListingOptions::radioHopperClick()
{
    (*this)[QStringLiteral("HopperCheck")].enabled = chosen(QStringLiteral("RadioHopper")) == 0;
}

} // namespace ravelmon::collection_reports
