#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace ravelmon::shell {

// What a menu entry does once its access test passed.
enum class EntryAction {
    OpenWindow,      // opens `window` through the registry with `mode` and `presets`
    Quit,            // closes the main window: the program ends
    DailyMonitor,    // starts the daily monitor program
};

// One entry of the main menu. The whole menu is this table: the builder makes the menus,
// the toolbar and the quick-access buttons from it and one dispatcher runs every entry.
struct MenuEntry {
    QString menu;          // caption of the menu it belongs to (" Archivo  ", " Ficheros  "...)
    QString caption;       // caption as shown, leading blanks included
    int process = 0;       // access test run first; 0 = none
    QString window;        // window class opened (registry name)
    int mode = 0;          // the window's mode (OpenRequest::mode)
    QVariantMap presets;   // what is set on the window before it shows
    EntryAction action = EntryAction::OpenWindow;
    QString key;           // stable name when the caption can change; else the caption is the key
    bool hidden = false;   // in the menu but never shown
    bool needsCompanyCif = false;     // invoice issuing: the current company needs Control and Cif
    bool startsPendingCheck = false;  // device import: the pending-data check starts after it closes
    bool checkable = false;           // the calendar entry carries a check mark

    QString id() const { return key.isEmpty() ? caption : key; }
};

// The entries in menu order (hidden ones included).
const std::vector<MenuEntry> &menuEntries();
// The menus in order.
QStringList menuTitles();
// The entry with this key or caption; nullptr when none (the first visible one wins).
const MenuEntry *findEntry(const QString &id);

// Key of the agenda-of-companies entry, whose caption the start-up sets.
inline constexpr const char *AgendaEntryKey = "MantenimientodeEmpresasVarias1";
inline constexpr const char *UsersEntryCaption = "   Mantenimiento de Usuarios";

// The toolbar on the left, top to bottom: caption and the entry it runs.
struct ToolbarButton {
    QString caption;
    QString entry;
    bool restRed = false;   // "Salir" rests red and turns turquoise under the mouse; the rest the other way
};
const std::vector<ToolbarButton> &toolbarButtons();

// What a user's Boton1..Boton11 may hold: the stored name, the caption, the 24-pixel
// picture position and the entry it runs.
struct QuickAccessName {
    QString stored;
    QString caption;
    int picture;
    QString entry;
};
const std::vector<QuickAccessName> &quickAccessNames();
const QuickAccessName *findQuickAccessName(const QString &stored);

inline constexpr int QuickAccessButtons = 11;

} // namespace ravelmon::shell
