#pragma once

#include <QVariantMap>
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
inline constexpr const char *Target = "Destino";         // accounting program of an entries export
inline constexpr const char *Document = "Documento";     // regional tax return or model 045 file
inline constexpr const char *Client = "Cliente";         // client code: the clients window's current one, or the one to show
inline constexpr const char *Code = "Codigo";            // record to show (the machine window's machine)
inline constexpr const char *Machine = "Maquina";        // machine code the window works on
inline constexpr const char *Model = "Modelo";           // model code of a planning event
inline constexpr const char *Date = "Fecha";             // date of a planning event
inline constexpr const char *Invoice = "NumFra";         // invoice number to consult
inline constexpr const char *InvoiceDate = "FechaFra";   // date of the invoice to consult (MM/dd/yyyy)
inline constexpr const char *Folder = "Carpeta";         // documents folder an attachment goes to
inline constexpr const char *PickInto = "Receptor";      // window (QObject *) a search hands its pick to

// Any other key names a filter edit of the window and the text to put in it; the ones in use:
inline constexpr const char *EditLocal = "EditLocal";       // client filter of the listings
inline constexpr const char *EditMaquina = "EditMaquina";   // machine filter of the listings
} // namespace preset

// How a window is asked to open: its mode (which page or use the caller wants), and any
// presets the opener sets before showing it (a page, a listing choice, a code...).
struct OpenRequest {
    int mode = 0;
    QVariantMap presets;
    QWidget *parent = nullptr;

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
