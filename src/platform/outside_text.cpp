#include "outside_text.h"

#include <QStringDecoder>
#include <algorithm>

namespace ravelmon {

namespace {

// The control characters a text may hold.
enum class Controls { Tab, LineEnds, AllButNul };

bool allowedControl(char16_t u, Controls allowed)
{
    switch (allowed) {
    case Controls::Tab: return u == u'\t';
    case Controls::LineEnds: return u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
    case Controls::AllButNul: return u != 0;
    }
    return false;
}

QString characterFault(const QString &text, Controls allowed)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            return QStringLiteral("lleva un carácter nulo");
        // C0 but those allowed, DEL, and C1 (U+0080 to U+009F: terminal commands, never text).
        if ((u < 0x20 || (u >= 0x7f && u <= 0x9f)) && !allowedControl(u, allowed))
            return QStringLiteral("lleva un carácter de control (código %1)").arg(u);
    }
    return {};
}

QString textFault(const QByteArray &bytes, QString *decoded, Controls allowed)
{
    // Most values are plain printable ASCII: nothing to decode nor to look for.
    if (std::all_of(bytes.begin(), bytes.end(), [&](char c) { return (c >= 0x20 && c < 0x7f) || (c > 0 && c < 0x20 && allowedControl(char16_t(c), allowed)); })) {
        *decoded = QString::fromLatin1(bytes);
        return {};
    }
    // Stateless: a value is whole, so a sequence cut at its end ("CAF\xC9" saved in Latin-1) is an
    // error rather than bytes kept for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *decoded = utf8(bytes);
    if (utf8.hasError())
        return QStringLiteral("no está en UTF-8 (¿guardado en otra codificación?)");
    return characterFault(*decoded, allowed);
}

} // namespace

QString outsideTextFault(const QByteArray &bytes, QString *decoded) { return textFault(bytes, decoded, Controls::Tab); }

QString storedTextFault(const QByteArray &bytes, QString *decoded, bool severalLines)
{
    return textFault(bytes, decoded, severalLines ? Controls::AllButNul : Controls::LineEnds);
}

QString storedCharacterFault(const QString &text, bool severalLines)
{
    return characterFault(text, severalLines ? Controls::AllButNul : Controls::LineEnds);
}

} // namespace ravelmon
