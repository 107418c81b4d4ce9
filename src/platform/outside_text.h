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

// The same rule for a text of the program's own tables. Any of them may hold line ends (line
// feed, carriage return, and a word processor's line and page breaks, vertical tab and form
// feed): notes, addresses and mail texts hold them, and earlier versions kept them when they
// were pasted into a one-line box. A text of several lines (a
// note, `severalLines`) may hold any control character but NUL: earlier notes boxes kept what a
// paste brought. Elsewhere another control character (an escape starting a terminal command)
// is no text the program writes.
QString storedTextFault(const QByteArray &bytes, QString *decoded, bool severalLines = false);
// The same rule for a text already decoded.
QString storedCharacterFault(const QString &text, bool severalLines);

} // namespace ravelmon
