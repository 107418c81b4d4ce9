#include "shell_windows.h"

#include "platform/rights.h"
#include "platform/session.h"
#include "shell/ui/help_window.h"
#include "shell/ui/look_windows.h"
#include "shell/ui/main_menu.h"
#include "shell/ui/main_window.h"
#include "shell/user_admin.h"
#include "shell/ui/users_window.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::shell {

ShellWindows::ShellWindows(Session &s) : s_(s), launchers_(s) {}

ShellWindows::~ShellWindows()
{
    delete ayuda_.data();
}

TFAyuda &ShellWindows::ayuda(QWidget *parent)
{
    if (!ayuda_)
        ayuda_ = new TFAyuda(s_, parent);
    return *ayuda_;
}

void ShellWindows::registerWindows(WindowRegistry &windows)
{
    windows.add(QStringLiteral("TFAyuda"), [this](const OpenRequest &r) {
        ayuda(r.parent).showTopic(r.presets.value(QString::fromUtf8(preset::Topic)).toString());
    });
    windows.add(QStringLiteral("TFUsuarios"), [this](const OpenRequest &r) {
        // Users and rights are kept only by someone of the highest level there is.
        if (!UserAdmin::mayOpen(s_)) {
            s_.msg().information(QString::fromUtf8(Rights::NotAuthorised));
            return;
        }
        (new TFUsuarios(s_, r.parent))->exec();
    });
    windows.add(QStringLiteral("TFAspecto"), [this](const OpenRequest &r) { (new TFAspecto(s_, r.parent))->exec(); });
    windows.add(QStringLiteral("TFNotificaciones"),
                [this](const OpenRequest &r) { (new TFNotificaciones(s_, r.parent))->exec(); });
    windows.add(QStringLiteral("TFSoporte"),
                [this](const OpenRequest &r) { (new TFSoporte(s_, launchers_, r.parent))->exec(); });
}

void ShellWindows::addMainWindowHooks(MainWindowHooks &hooks, const WindowRegistry &windows)
{
    addMenuHooks(hooks, s_, windows, launchers_);
}

} // namespace ravelmon::shell
