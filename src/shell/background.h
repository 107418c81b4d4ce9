#pragma once

#include <QPoint>
#include <QSize>
#include <QVariant>

namespace ravelmon {
class Session;
namespace shell {

inline constexpr int BackgroundSets = 5;

// The picture position for a screen size: thirteen known resolutions; any other size takes
// the pictures made for 1024 x 768 (position 0).
int resolutionPosition(QSize screen);
// The size the pictures of a position were made for.
QSize resolutionOf(int position);

// Where the maker's logo and the product's sign go on a screen of this size.
struct LogoPlacement {
    QPoint logo;
    QPoint sign;
};
LogoPlacement logoPlacement(QSize screen);

// The picture set a stored FondoPrincipal selects: 0-4; any other value keeps `shown`.
int backgroundSetFor(const QVariant &fondoPrincipal, int shown);

// The double click on the background: stores the next set of the cycle 0 -> 1 -> ... -> 4 -> 0
// in the user's FondoPrincipal and returns the set to show. A stored value outside 0-4 is
// left as it is and `shown` stays. A failure shows
// "Imposible almacenar el fondo seleccionado." and returns `shown`.
int FondoDblClick(Session &s, int shown);

// One of the logged-in user's own columns (Aspecto, FondoPrincipal) as stored now, and
// writing it. Both throw UserError when that user is gone.
QVariant storedOwnSetting(Session &s, const QString &column);
void storeOwnSetting(Session &s, const QString &column, int value);

} // namespace shell
} // namespace ravelmon
