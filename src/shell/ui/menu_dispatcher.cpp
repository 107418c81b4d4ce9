#include "menu_dispatcher.h"

#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::shell {

bool MenuDispatcher::available(const MenuEntry &e) const
{
    if (e.hidden)
        return false;
    switch (e.action) {
    case EntryAction::Quit:
    case EntryAction::DailyMonitor:
        return true;
    case EntryAction::OpenWindow:
        return !e.window.isEmpty() && windows_.has(e.window);
    }
    return false;
}

bool MenuDispatcher::companyHasCif()
{
    Dataset &emp = s_.empresa();
    if (!emp.isActive() || emp.isEmpty())
        return false;
    return !emp.field(QStringLiteral("Control")).asString().trimmed().isEmpty()
        && !emp.field(QStringLiteral("CIF")).asString().trimmed().isEmpty();
}

RunResult MenuDispatcher::run(const QString &entryId, QWidget *parent)
{
    const MenuEntry *e = findEntry(entryId);
    return e ? run(*e, parent) : RunResult::Unavailable;
}

RunResult MenuDispatcher::run(const MenuEntry &e, QWidget *parent)
{
    if (!available(e))
        return RunResult::Unavailable;
    if (e.process != 0 && !s_.rights().ComprobarProceso(e.process))
        return RunResult::Refused;

    switch (e.action) {
    case EntryAction::Quit:
        if (quit)
            quit();
        return RunResult::Quit;
    case EntryAction::DailyMonitor:
        if (dailyMonitor)
            dailyMonitor();
        return RunResult::Opened;
    case EntryAction::OpenWindow:
        break;
    }

    if (e.needsCompanyCif && !companyHasCif()) {
        s_.msg().information(QString::fromUtf8(CompanyIncomplete));
        return RunResult::Stopped;
    }
    if (e.startsPendingCheck && stopPendingCheck)
        stopPendingCheck();
    OpenRequest req;
    req.mode = e.mode;
    req.presets = e.presets;
    req.parent = parent;
    windows_.open(e.window, req);
    if (e.startsPendingCheck && startPendingCheck)
        startPendingCheck();
    return RunResult::Opened;
}

} // namespace ravelmon::shell
