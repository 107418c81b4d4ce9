#pragma once

#include <QString>
#include <QStringList>

namespace ravelmon {

// The thirteen looks a user can choose, by position 0-12, as the login lists them.
QStringList skinNames();
// The style sheet of a look; an unknown position gives the plain look.
QString skinStyleSheet(int position);
// Applies a look to the whole application at once.
void applySkin(int position);
// The position applied last (-1 before any).
int currentSkin();

} // namespace ravelmon
