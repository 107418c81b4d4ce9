#include "wiring.h"

#include "machines/machines_windows.h"
#include "platform/session.h"
#include "shell/collectors_notes.h"
#include "shell/due_date_warnings.h"

namespace ravelmon {

Wiring::Wiring(Session &s) : s_(s)
{
    // Each subsystem registers the windows it has built.
    windows_.add(QStringLiteral("TFAlarmas"), [this](const shell::OpenRequest &r) { shell::openDueDateWarnings(s_, r.parent); });
    windows_.add(QStringLiteral("TFAvisos"), [this](const shell::OpenRequest &r) { shell::openCollectorsNotes(s_, r.parent); });
    machines::registerWindows(windows_, s_);
}

shell::MainWindowHooks Wiring::mainWindowHooks()
{
    shell::MainWindowHooks h;
    return h;
}

void Wiring::createResidentWindows(shell::TFMain &)
{
}

} // namespace ravelmon
