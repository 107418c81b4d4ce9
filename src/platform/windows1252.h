#pragma once

#include <QByteArray>
#include <QString>

namespace ravelmon {

// Text in the 8-bit code page of Spanish Windows (Windows-1252), for files that spreadsheet and
// office programs there read as plain text. A character the page lacks becomes "?".
QByteArray toWindows1252(const QString &text);

} // namespace ravelmon
