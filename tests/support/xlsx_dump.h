#pragma once

#include <QString>
#include <QStringList>

namespace ravelmon::report {
struct Document;
}

namespace ravelmon::test {

// A workbook as an office suite reads it back (openpyxl): for each sheet "[name]", then each
// filled cell row by row as "<cell> <type> <value> <number format>", " bold" after a bold one.
// Types are Python's: str, int, float, datetime. A number is shown as Python writes it, or as
// the file stores it when that text has more digits (798.6900000000001 for 798.69): what a reader
// of the text gets. A failure to read is returned as its message.
QString xlsxDump(const QString &file);

// The figures of listing `doc` that its workbook ("Excel (texto)", and the other export of the
// preview) holds as text, read back as xlsxDump reads it: each cell whose text is an amount or a
// number with its decimal comma ("1.358.671,31", "17003,00", "16.604,51 €"), a number with the
// dots of its thousands ("1.234"), or a date ("09/12/2026"), as its dump line. Empty when every
// amount, count and date went in as a number or a date. Bare digits are left out: codes are text.
QStringList figuresAsText(const report::Document &doc);
// Listing `doc` as its workbook ("Excel (texto)") is read back (xlsxDump).
QString workbookDump(const report::Document &doc);

} // namespace ravelmon::test
