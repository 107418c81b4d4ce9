#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>

class QWidget;

namespace ravelmon::shell {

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

// The windows the menu, the toolbar and other windows can open, by class name ("TFEmpresa",
// "TFClientes", ...). Each subsystem registers its windows when the program is wired; an
// entry whose window is not registered stays disabled.
class WindowRegistry {
public:
    using Opener = std::function<void(const OpenRequest &)>;

    void add(const QString &window, Opener opener) { openers_[window] = std::move(opener); }
    bool has(const QString &window) const { return openers_.count(window) > 0; }
    // False when the window is not registered.
    bool open(const QString &window, const OpenRequest &request = {}) const
    {
        auto it = openers_.find(window);
        if (it == openers_.end())
            return false;
        it->second(request);
        return true;
    }

private:
    std::map<QString, Opener> openers_;
};

} // namespace ravelmon::shell
