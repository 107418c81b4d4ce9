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

} // namespace ravelmon
