#include "quick_access.h"

#include "platform/database.h"
#include "platform/session.h"

namespace ravelmon::shell {

std::optional<QuickAccessPanel> CargaAccesosRapidos(Session &s)
{
    // Read apart from the session's users table so its current record (the user) stays put.
    SqlQuery q(s.db(), QStringLiteral("SELECT * FROM Usuarios WHERE Usuario = :u"));
    q.bind(QStringLiteral(":u"), s.usuarioActual()).exec(QStringLiteral("leer los accesos rápidos"));
    if (!q.next())
        return std::nullopt;

    QuickAccessPanel panel;
    const QVariant show = q.value(QStringLiteral("MostrarAccesosRapidos"));
    if (show.isNull() || !show.toBool())
        return panel;
    panel.visible = true;
    for (int n = 1; n <= QuickAccessButtons; ++n) {
        QuickAccessSlot &slot = panel.buttons[size_t(n - 1)];
        const QString stored = q.value(QStringLiteral("Boton%1").arg(n)).toString();
        if (stored.isEmpty())
            continue;
        // A name we don't know leaves a blank button that does nothing.
        slot.visible = true;
        if (const QuickAccessName *name = findQuickAccessName(stored)) {
            slot.caption = name->caption;
            slot.picture = name->picture;
            slot.entry = name->entry;
        }
    }
    return panel;
}

} // namespace ravelmon::shell
