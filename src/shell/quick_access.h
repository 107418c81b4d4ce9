#pragma once

#include <QString>
#include <array>
#include <optional>

#include "shell/menu_entries.h"

namespace ravelmon {
class Session;
namespace shell {

// One of the eleven quick-access buttons as the user's record sets it.
struct QuickAccessSlot {
    bool visible = false;
    QString caption;
    int picture = -1;       // position in the 24-pixel picture list; -1 = none
    QString entry;          // the menu entry it runs; empty = no action
};

struct QuickAccessPanel {
    bool visible = false;
    std::array<QuickAccessSlot, QuickAccessButtons> buttons{};
};

// The logged-in user's quick-access panel, read from Usuarios. Nothing when the user's row
// is not found (the panel then stays as it was).
std::optional<QuickAccessPanel> CargaAccesosRapidos(Session &s);

} // namespace shell
} // namespace ravelmon
