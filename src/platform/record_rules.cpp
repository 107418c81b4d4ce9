/*
 * Enforces a typed code on a dataset field before a post: the value is normalised by the code
 * rule, and an empty result is refused with a warning.
 */
#include "record_rules.h"

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/text_rules.h"

namespace ravelmon {

void requireCode(MessageBox &msg, Dataset &d, const QString &field, const QString &missing)
{
    const QString typed = d.field(field).asString();
    const QString code = normaliseTyped(typed.trimmed(), TextRule::Code);
    if (code.isEmpty()) {
        msg.warning(missing);
        throw Abort();
    }
    // The text is trimmed before the rule, so a typed " Z1 " is stored trimmed even when the rule
    // itself changes nothing; an unchanged field is left alone.
    if (code != typed)
        d.setValue(field, code);
}

} // namespace ravelmon
