#pragma once

#include <QVariantMap>
#include <functional>
#include <initializer_list>
#include <utility>

class QWidget;

namespace ravelmon {

// Names of the presets an opener sets before a window shows. A window reads the ones it knows;
// every opener and every window names them by these constants.
namespace preset {
inline constexpr const char *Page = "Pagina";            // page index of a paged window (company window)
inline constexpr const char *Radio = "Radio";            // chart choice of the company window
inline constexpr const char *RadioOrden = "RadioOrden";  // listing choice of the collection listings (its box ticked too)
inline constexpr const char *Topic = "Tema";             // help topic code ("MENU", "CLIENTES"...)
inline constexpr const char *Toggle = "Alternar";        // non-modal window: hide when visible, else show
inline constexpr const char *Prepare = "Preparar";       // resident window: made now and kept hidden
inline constexpr const char *Target = "Destino";         // accounting program of an entries export
inline constexpr const char *Document = "Documento";     // regional tax return or model 045 file
inline constexpr const char *Region = "Comunidad";       // region whose gaming-tax rates a window keeps
inline constexpr const char *Client = "Cliente";         // client code: the clients window's current one, or the one to show
inline constexpr const char *Code = "Codigo";            // record to show (the machine window's machine)
inline constexpr const char *Machine = "Maquina";        // machine code the window works on
inline constexpr const char *Model = "Modelo";           // model code of a planning event
inline constexpr const char *Date = "Fecha";             // date of a planning event, of a new collection
inline constexpr const char *Time = "Hora";              // time typed for a new collection, or of the collection whose places the map shows (text hh:mm:ss, may be empty)
inline constexpr const char *Invoice = "NumFra";         // invoice number to consult
inline constexpr const char *InvoiceDate = "FechaFra";   // date of the invoice to consult (MM/dd/yyyy)
inline constexpr const char *Folder = "Carpeta";         // documents folder an attachment goes to
inline constexpr const char *OnlyClient = "SoloCliente"; // a search lists this client's machines only
inline constexpr const char *FixedOrder = "OrdenFijo";   // with OnlyClient: the list stays that client's, whatever the order
inline constexpr const char *Origin = "Origen";          // destination search: the client the machine leaves
inline constexpr const char *WhileEditing = "EnEdicion"; // a search delivers only while this dataset (QObject *) is in edit
inline constexpr const char *Year = "Anyo";              // year of a chart (the models window from the company statistics)
inline constexpr const char *Editable = "Editable";      // cash count of a stored collection: whether it may be changed (bool)
inline constexpr const char *StoresMachine = "GrabaMaquina"; // hopper check of a cash count: the check also goes to the machine (bool)
inline constexpr const char *Rows = "Filas";                 // hopper check of a new collection's count: the entry's own rows (Database *)
inline constexpr const char *ClientName = "NombreCliente";   // the client's name (establishment telemetry from the activity grid)
inline constexpr const char *Breakdown = "Averia";            // the breakdown panel (QObject *) a mail or device export takes its values from

// Any other key names a filter edit of the window and the text to put in it; the ones in use:
inline constexpr const char *EditLocal = "EditLocal";       // client filter of the listings
inline constexpr const char *EditMaquina = "EditMaquina";   // machine filter of the listings
inline constexpr const char *EditTipo = "EditTipo";         // machine type filter of the listings (the model picker lists that type's models)
// The period of the collection listings (text dd/mm/yyyy), as the start-up listing sets it.
inline constexpr const char *DesdeFecha = "DesdeFecha";
inline constexpr const char *HastaFecha = "HastaFecha";
} // namespace preset

// Keys of what a search or selection dialog hands back through `OpenRequest::onPick`.
namespace pick {
inline constexpr const char *Code = "Codigo";              // the chosen record's code
inline constexpr const char *Name = "Nombre";              // its name (client search: the establishment)
inline constexpr const char *ShowWarehouse = "VerAlmacen"; // machine search: its visibility boxes
inline constexpr const char *ShowScrapyard = "VerDesguace";
inline constexpr const char *ShowInactive = "VerInactivos"; // client search: its "Visible inactivos"
inline constexpr const char *Codes = "Codigos";            // multi-selection: the picked codes in order (QStringList)
inline constexpr const char *AmountsChanged = "ImportesCambiados"; // cash count of a stored collection: the gross was rewritten (bool)
inline constexpr const char *SplitPending = "RepartoPendiente";    // ... and its split must be recomputed (bool)
inline constexpr const char *HopperTotal = "TotalHopper";          // hopper check breakdown: the stored total (Money)
} // namespace pick

// How a window is asked to open: its mode (which page or use the caller wants), and any
// presets the opener sets before showing it (a page, a listing choice, a code...).
struct OpenRequest {
    int mode = 0;
    QVariantMap presets;
    QWidget *parent = nullptr;
    // Where a search or selection dialog hands its pick (keys in `pick`); not called when the
    // dialog is closed without one.
    std::function<void(const QVariantMap &)> onPick;

    QVariant preset(const char *key, const QVariant &otherwise = {}) const
    {
        return presets.value(QString::fromUtf8(key), otherwise);
    }
    void setPreset(const char *key, const QVariant &value) { presets.insert(QString::fromUtf8(key), value); }
};

// A presets map from constant keys: presets({{preset::Machine, codigo}}).
inline QVariantMap presets(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap m;
    for (const auto &[key, value] : values)
        m.insert(QString::fromUtf8(key), value);
    return m;
}

} // namespace ravelmon
