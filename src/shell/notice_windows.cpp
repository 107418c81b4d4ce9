/*
 * Registers the due-date warnings and collectors' notes windows under the names menu entries open,
 * each under the request's parent.
 */
#include "notice_windows.h"

#include "shell/collectors_notes.h"
#include "shell/due_date_warnings.h"

namespace ravelmon::shell {

void registerNoticeWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFAlarmas"), [&s](const OpenRequest &r) { openDueDateWarnings(s, r.parent); });
    windows.add(QStringLiteral("TFAvisos"), [&s](const OpenRequest &r) { openCollectorsNotes(s, r.parent); });
}

} // namespace ravelmon::shell
