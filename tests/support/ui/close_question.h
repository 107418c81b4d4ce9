#pragma once

#include <QDialog>

#include "platform/message_box.h"

namespace ravelmon::test {

// Shows a window with nothing typed in it and closes it: true when it closed without a word.
inline bool closesWithoutAsking(QDialog &w, ScriptedMessageBox &msg)
{
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    msg.clear();
    w.close();
    return !w.isVisible() && msg.shown().empty();
}

} // namespace ravelmon::test
