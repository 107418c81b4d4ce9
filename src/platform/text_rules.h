#pragma once

#include <QString>

namespace ravelmon {

// How typed text is normalised in record windows.
enum class TextRule {
    None,        // as typed
    FreeText,    // an apostrophe becomes "´"
    FreeTextStar,// and a "*" becomes "+"
    Code,        // an apostrophe becomes "´" and a space becomes "_"
    Amount,      // a "." becomes the decimal comma
};

QString normaliseTyped(const QString &text, TextRule rule);

// Text as a one-line box holds it and a fixed-width record writes it: no control character.
// A line end (CR LF counted as one) and a tab become a space; line ends at the very end are
// dropped, as a copied spreadsheet cell carries one; any other control character (C0, DEL, C1,
// a Unicode line or paragraph separator) becomes a space. Never longer than `text`.
QString oneLineText(const QString &text);

// Text as a notes box keeps it: its line ends and tabs; a word processor's line and page breaks
// (vertical tab, form feed), the next-line character and the Unicode line and paragraph
// separators as line ends ("\n"); any other control character (C0, DEL, C1), which no reader
// means, as a space. Character for character as long as `text`, so a cursor in it stays where
// it was.
QString notesText(const QString &text);

} // namespace ravelmon
