#include "outside_text.h"

#include <QStringDecoder>
#include <algorithm>

namespace ravelmon {

namespace {

QString textFault(const QByteArray &bytes, QString *decoded, bool lineEnds)
{
    const auto allowedControl = [lineEnds](char16_t u) { return u == u'\t' || (lineEnds && (u == u'\n' || u == u'\r')); };
    // Most values are plain printable ASCII: nothing to decode nor to look for.
    if (std::all_of(bytes.begin(), bytes.end(), [&](char c) { return (c >= 0x20 && c < 0x7f) || allowedControl(char16_t(c)); })) {
        *decoded = QString::fromLatin1(bytes);
        return {};
    }
    // Stateless: a value is whole, so a sequence cut at its end ("CAF\xC9" saved in Latin-1) is an
    // error rather than bytes kept for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *decoded = utf8(bytes);
    if (utf8.hasError())
        return QStringLiteral("no está en UTF-8 (¿guardado en otra codificación?)");
    for (const QChar c : *decoded) {
        const char16_t u = c.unicode();
        if (u == 0)
            return QStringLiteral("lleva un carácter nulo");
        // C0 but the tab (and line ends where allowed), DEL, and C1 (U+0080 to U+009F: terminal
        // commands, never text).
        if ((u < 0x20 && !allowedControl(u)) || (u >= 0x7f && u <= 0x9f))
            return QStringLiteral("lleva un carácter de control (código %1)").arg(u);
    }
    return {};
}

} // namespace

QString outsideTextFault(const QByteArray &bytes, QString *decoded) { return textFault(bytes, decoded, false); }

QString storedTextFault(const QByteArray &bytes, QString *decoded) { return textFault(bytes, decoded, true); }

} // namespace ravelmon
