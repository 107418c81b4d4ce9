#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace ravelmon::shell {

// The main window's pictures, drawn here rather than shipped as image files.

// Background picture of a set (0-4) at a size.
QPixmap backgroundPicture(int set, QSize size);
// Toolbar picture, 56 pixels, of the turquoise or the red set; the caption picks the symbol.
QPixmap toolbarPicture(const QString &caption, bool red);
// The shared 24-pixel list (Contenedor24) by position.
QPixmap contenedor24(int position);
// The maker's logo button and the product's sign.
QPixmap makerLogo();
QPixmap logoLetrero();

} // namespace ravelmon::shell
