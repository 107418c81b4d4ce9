#include "wiring.h"

#include "machines/machines_windows.h"
#include "parties/parties_windows.h"
#include "platform/session.h"

namespace ravelmon {

Wiring::Wiring(Session &s) : s_(s)
{
    // Each subsystem registers the windows it has built.
    clients_ = parties::registerWindows(windows_, s_);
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
