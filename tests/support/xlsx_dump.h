#pragma once

#include <QString>

namespace ravelmon::test {

// A workbook as an office suite reads it back (openpyxl): for each sheet "[name]", then each
// filled cell row by row as "<cell> <type> <value> <number format>", " bold" after a bold one.
// Types are Python's: str, int, float, datetime. A number is shown as Python writes it, or as
// the file stores it when that text has more digits (798.6900000000001 for 798.69): what a reader
// of the text gets. A failure to read is returned as its message.
QString xlsxDump(const QString &file);

} // namespace ravelmon::test
