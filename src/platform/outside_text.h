#pragma once

#include <QByteArray>
#include <QString>

namespace ravelmon {

// The rule every file from outside follows for its text (device files, transfer files): UTF-8
// only (a value is whole: a sequence cut at its end is not UTF-8), and no control character but
// tab (neither C0, DEL nor C1). A NUL would cut the value in the tables; a file in
// another encoding (Latin-1 from an old device) would have its letters replaced without a word.
// Returns why `bytes` cannot be taken as text, empty when they can; `decoded` gets the text.
QString outsideTextFault(const QByteArray &bytes, QString *decoded);

// The same rule for a text of the program's own tables, where notes, addresses and mail texts
// hold their line ends: a line feed and a carriage return are text there.
QString storedTextFault(const QByteArray &bytes, QString *decoded);

} // namespace ravelmon
