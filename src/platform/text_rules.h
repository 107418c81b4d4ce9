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

} // namespace ravelmon
