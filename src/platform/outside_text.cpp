#include "outside_text.h"

#include <QStringDecoder>
#include <algorithm>

namespace ravelmon {

QString outsideTextFault(const QByteArray &bytes, QString *decoded)
{
    // Most values are plain printable ASCII: nothing to decode nor to look for.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; })) {
        *decoded = QString::fromLatin1(bytes);
        return {};
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    *decoded = utf8(bytes);
    if (utf8.hasError())
        return QStringLiteral("no está en UTF-8 (¿guardado en otra codificación?)");
    for (const QChar c : *decoded) {
        if (c.unicode() == 0)
            return QStringLiteral("lleva un carácter nulo");
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return QStringLiteral("lleva un carácter de control (código %1)").arg(c.unicode());
    }
    return {};
}

} // namespace ravelmon
