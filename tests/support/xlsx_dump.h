#pragma once

#include <QString>

namespace ravelmon::test {

// A workbook as an office suite reads it back (openpyxl): for each sheet "[name]", then each
// filled cell row by row as "<cell> <type> <value> <number format>", " bold" after a bold one.
// Types are Python's: str, int, float, datetime. A failure to read is returned as its message.
QString xlsxDump(const QString &file);

} // namespace ravelmon::test
