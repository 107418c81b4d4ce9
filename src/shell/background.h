#pragma once

#include <QPoint>
#include <QSize>
#include <QVariant>

namespace ravelmon {
class Session;
class Dataset;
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
// left as it is (the record is still posted) and `shown` stays. A failure shows
// "Imposible almacenar el fondo seleccionado." and returns `shown`.
int FondoDblClick(Session &s, int shown);

// The users table on the logged-in user's record (windows may have moved it). Throws
// UserError when that user is gone.
Dataset &loggedUser(Session &s);

} // namespace shell
} // namespace ravelmon
