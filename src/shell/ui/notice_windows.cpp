#include "notice_windows.h"

#include "shell/ui/collectors_notes_window.h"
#include "shell/ui/due_date_window.h"

namespace ravelmon::shell {

void registerNoticeWindows(WindowRegistry &windows, Session &s)
{
    // Made afresh for each opening: the lists are read again every time.
    windows.add(QStringLiteral("TFAlarmas"), [&s, &windows](const OpenRequest &r) {
        TFAlarmas w(s, &windows, r.parent);
        w.open(r);
    });
    windows.add(QStringLiteral("TFAvisos"), [&s](const OpenRequest &r) { openCollectorsNotes(s, r); });
}

} // namespace ravelmon::shell
