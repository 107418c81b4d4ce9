#pragma once

#include <QVariantMap>

class QWidget;

namespace ravelmon {

// Names of the presets the menu sets before opening a window. A window reads the ones it knows.
namespace preset {
inline constexpr const char *Page = "Pagina";            // page index of a paged window (company window)
inline constexpr const char *Radio = "Radio";            // chart choice of the company window
inline constexpr const char *RadioOrden = "RadioOrden";  // listing choice of the collection listings (its box ticked too)
inline constexpr const char *Topic = "Tema";             // help topic code ("MENU", "CLIENTES"...)
inline constexpr const char *Toggle = "Alternar";        // non-modal window: hide when visible, else show
inline constexpr const char *Target = "Destino";         // accounting program of an entries export
inline constexpr const char *Document = "Documento";     // regional tax return or model 045 file
// Any other key names a filter edit of the window and the text to put in it ("EditLocal" = "").
} // namespace preset

// How a window is asked to open: the mode the old windows read from their Tag, and any
// presets the opener sets before showing it (a page, a listing choice, a code...).
struct OpenRequest {
    int mode = 0;
    QVariantMap presets;
    QWidget *parent = nullptr;
};

} // namespace ravelmon
