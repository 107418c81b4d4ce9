#pragma once

#include <QString>
#include <QStringList>

namespace ravelmon {

class Session;

// The thirteen looks a user can choose, by position 0-12, as the login lists them.
QStringList skinNames();
// The style sheet of a look; an unknown position gives the plain look. Every sheet also
// carries the second set's look for record navigators marked skinSet = 2.
QString skinStyleSheet(int position);
// Applies a look to the whole application at once (navigators included).
void applySkin(int position);
// The position applied last (-1 before any).
int currentSkin();
// Record navigators take the second set ("Blade Runner") from look 2 on, the first below.
int navigatorSkinSet(int aspecto);
// The set for the logged-in user's look: what every window gives its navigators.
int navigatorSkinSet(Session &s);

} // namespace ravelmon
