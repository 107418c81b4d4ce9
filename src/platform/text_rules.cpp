/*
 * Cleans text typed or pasted into record boxes. One-line boxes get every control character turned
 * into a space, notes boxes keep their line ends and tabs, and TextRule picks the character swaps.
 */
#include "text_rules.h"

#include <algorithm>

namespace ravelmon {

QString normaliseTyped(const QString &text, TextRule rule)
{
    QString t = text;
    switch (rule) {
    case TextRule::None: break;
    case TextRule::FreeTextStar:
        // FreeTextStar falls through on purpose, so after the star swap it also gets FreeText's
        // apostrophe rule.
        t.replace('*', '+');
        [[fallthrough]];
    case TextRule::FreeText:
        t.replace('\'', QChar(0x00B4));
        break;
    case TextRule::Code:
        t.replace('\'', QChar(0x00B4));
        t.replace(' ', '_');
        break;
    case TextRule::Amount:
        t.replace('.', ',');
        break;
    }
    return t;
}

namespace {
bool isControl(char16_t u) { return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029; }
bool isLineEnd(char16_t u) { return u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029; }
} // namespace

QString oneLineText(const QString &text)
{
    // With no control character at all, the text is returned as it is and no copy is built.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    qsizetype end = text.size();
    // Trailing line ends are dropped first. For "a\r\nb\r\n", end stops at 4, the CR is skipped
    // and its LF becomes a space, giving "a b".
    while (end > 0 && isLineEnd(text.at(end - 1).unicode()))
        --end;
    QString out;
    out.reserve(end);
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r' && i + 1 < end && text.at(i + 1) == QLatin1Char('\n'))
            continue;   // CR LF is one line end: its LF gives the space
        out += isControl(u) ? QChar(u' ') : text.at(i);
    }
    return out;
}

QString notesText(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()) && c != u'\n' && c != u'\r' && c != u'\t'; }))
        return text;
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || !isControl(u))
            continue;
        // Each character is replaced where it stands, so the length never changes.
        c = isLineEnd(u) || u == u'\v' || u == u'\f' || u == 0x85 ? QChar(u'\n') : QChar(u' ');
    }
    return out;
}

} // namespace ravelmon
