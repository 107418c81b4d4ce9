#include "background.h"

#include <QtMath>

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

Dataset &loggedUser(Session &s)
{
    Dataset &u = s.usuarios();
    if (!u.isActive())
        u.open();
    // Re-read first: the row may have been changed or removed by the users' maintenance.
    u.refresh();
    if (u.isEmpty() || u.field(QStringLiteral("Usuario")).asString() != s.usuarioActual) {
        if (!u.findKey({s.usuarioActual}))
            throw UserError(QStringLiteral("NO EXISTE EL USUARIO"));
    }
    return u;
}

int FondoDblClick(Session &s, int shown)
{
    try {
        Dataset &u = loggedUser(s);
        u.edit();
        const QVariant stored = u.value(QStringLiteral("FondoPrincipal"));
        int next = shown;
        bool ok = false;
        const int v = stored.toInt(&ok);
        if (!stored.isNull() && ok && v >= 0 && v < BackgroundSets) {
            next = (v + 1) % BackgroundSets;
            u.setValue(QStringLiteral("FondoPrincipal"), next);
        }
        u.post();
        return next;
    } catch (const std::exception &) {
        if (s.usuarios().isEditing())
            s.usuarios().cancel();
        s.msg().warning(QStringLiteral("Imposible almacenar el fondo seleccionado."));
        return shown;
    }
}

} // namespace ravelmon::shell
