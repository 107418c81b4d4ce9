#include "notice_windows.h"

#include "shell/ui/collectors_notes_window.h"
#include "shell/ui/due_date_window.h"

namespace ravelmon::shell {

void registerNoticeWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFAlarmas"), [&s](const OpenRequest &r) { openDueDateWarnings(s, r.parent); });
    windows.add(QStringLiteral("TFAvisos"), [&s](const OpenRequest &r) { openCollectorsNotes(s, r.parent); });
}

} // namespace ravelmon::shell
