#include "background.h"

#include <QtMath>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::shell {

namespace {
const QSize resolutions[] = {
    {1024, 768}, {1280, 800}, {1280, 1024}, {1366, 768}, {1440, 900}, {1600, 900}, {1680, 1050},
    {1920, 1080}, {800, 600}, {1280, 720}, {1280, 768}, {1920, 1200}, {2560, 1080},
};
} // namespace

int resolutionPosition(QSize screen)
{
    for (int i = 0; i < int(std::size(resolutions)); ++i)
        if (resolutions[i] == screen)
            return i;
    return 0;
}

QSize resolutionOf(int position)
{
    if (position < 0 || position >= int(std::size(resolutions)))
        return resolutions[0];
    return resolutions[position];
}

LogoPlacement logoPlacement(QSize screen)
{
    const int top = qRound(screen.height() * 0.77);
    return {QPoint(50, top), QPoint(qRound(screen.width() * 0.68), top)};
}

int backgroundSetFor(const QVariant &fondoPrincipal, int shown)
{
    if (fondoPrincipal.isNull())
        return shown;
    bool ok = false;
    const int v = fondoPrincipal.toInt(&ok);
    return ok && v >= 0 && v < BackgroundSets ? v : shown;
}

QVariant storedOwnSetting(Session &s, const QString &column)
{
    // Read afresh: the row may have been changed or removed by the users' maintenance.
    SqlQuery q(s.db(), QStringLiteral("SELECT %1 FROM Usuarios WHERE Usuario = :u").arg(column));
    q.bind(QStringLiteral(":u"), s.usuarioActual()).exec(QStringLiteral("leyendo el usuario"));
    if (s.usuarioActual().isEmpty() || !q.next())
        throw UserError(QStringLiteral("NO EXISTE EL USUARIO"));
    return q.value(0);
}

void storeOwnSetting(Session &s, const QString &column, int value)
{
    storedOwnSetting(s, column);
    execute(s.db(), QStringLiteral("UPDATE Usuarios SET %1 = :v WHERE Usuario = :u").arg(column),
            {{QStringLiteral(":v"), value}, {QStringLiteral(":u"), s.usuarioActual()}});
}

int FondoDblClick(Session &s, int shown)
{
    try {
        const QVariant stored = storedOwnSetting(s, QStringLiteral("FondoPrincipal"));
        bool ok = false;
        const int v = stored.toInt(&ok);
        if (stored.isNull() || !ok || v < 0 || v >= BackgroundSets)
            return shown;
        const int next = (v + 1) % BackgroundSets;
        storeOwnSetting(s, QStringLiteral("FondoPrincipal"), next);
        s.setUserBackground(next);
        return next;
    } catch (const std::exception &) {
        s.msg().warning(QStringLiteral("Imposible almacenar el fondo seleccionado."));
        return shown;
    }
}

} // namespace ravelmon::shell
