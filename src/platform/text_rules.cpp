#include "text_rules.h"

namespace ravelmon {

QString normaliseTyped(const QString &text, TextRule rule)
{
    QString t = text;
    switch (rule) {
    case TextRule::None: break;
    case TextRule::FreeTextStar:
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

} // namespace ravelmon
