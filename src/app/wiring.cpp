/*
 * Registers the shell, parties, machines and notice windows in that order when the Wiring is
 * constructed. It hands the main window only the hooks the shell adds. createResidentWindows
 * leaves the main window untouched.
 */
#include "wiring.h"

#include "machines/machines_windows.h"
#include "parties/parties_windows.h"
#include "platform/session.h"
#include "shell/notice_windows.h"

namespace ravelmon {

Wiring::Wiring(Session &s) : s_(s)
{
    // Each subsystem registers the windows it has built.
    shell_ = std::make_unique<shell::ShellWindows>(s);
    shell_->registerWindows(windows_);
    clients_ = parties::registerWindows(windows_, s_);
    machines::registerWindows(windows_, s_);
    shell::registerNoticeWindows(windows_, s_);
}

Wiring::~Wiring() = default;

shell::MainWindowHooks Wiring::mainWindowHooks()
{
    shell::MainWindowHooks h;
    shell_->addMainWindowHooks(h, windows_);
    return h;
}

void Wiring::createResidentWindows(shell::TFMain &)
{
}

} // namespace ravelmon
