#pragma once

// How the walks over the window registry open a window, and what they do with the dialogs a
// window runs in a loop of its own.

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"

namespace ravelmon::test {

// Each menu entry's request for `window`, then one naming the world's records by the shared
// presets `named` (what other windows hand on).
inline std::vector<OpenRequest> openingsOf(const QString &window, const QVariantMap &named)
{
    std::vector<OpenRequest> out;
    for (const shell::MenuEntry &e : shell::menuEntries())
        if (e.window == window && e.action == shell::EntryAction::OpenWindow)
            out.push_back(OpenRequest{e.mode, e.presets});
    out.push_back(OpenRequest{0, named});
    return out;
}

// Opens every window of `windows` by each request `openings` gives for it, as the program does,
// and hands the window asked for to `look` (what it opens on its own is put away); then puts it
// away, and lets what it left to run (a timer of its own) run. `msg` is cleared before each.
inline void lookAtEveryWindow(const WindowRegistry &windows, ScriptedMessageBox &msg,
                              const std::function<std::vector<OpenRequest>(const QString &)> &openings,
                              const std::function<void(QDialog &, const QString &name, const OpenRequest &)> &look)
{
    for (const QString &name : windows.names())
        for (const OpenRequest &request : openings(name)) {
            int depth = 0;
            ModalRunnerOverride runner([&](QDialog &d) {
                const QScopedValueRollback deeper(depth, depth + 1);
                d.show();
                if (depth == 1)
                    look(d, name, request);
                d.hide();
                return int(QDialog::Rejected);
            });
            msg.clear();
            guarded(msg, [&] { windows.open(name, request); });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->hide();
        }
}

// Opens the window `name` by `request` as the program does and hands it to `inside` as it shows,
// active; what the window opens on its own is put away, and so is the window once `inside` has
// returned (never shown on over a world that has gone). What it left to run runs before this
// returns. False when it never showed.
inline bool openOnce(const WindowRegistry &windows, MessageBox &msg, const QString &name, const OpenRequest &request,
                     const std::function<void(QDialog &)> &inside)
{
    bool shown = false;
    ModalRunnerOverride runner([&](QDialog &d) {
        d.show();
        const auto away = qScopeGuard([&d] { d.hide(); });
        if (!std::exchange(shown, true)) {
            QApplication::setActiveWindow(&d);
            inside(d);
        }
        return int(QDialog::Rejected);
    });
    guarded(msg, [&] { windows.open(name, request); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return shown;
}

// While it lives, a dialog that runs a loop of its own (a search some windows open first) is
// refused as it comes up.
class RefuseOwnLoops {
public:
    RefuseOwnLoops()
    {
        timer_.callOnTimeout([] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        timer_.start(50);
    }

private:
    QTimer timer_;
};

} // namespace ravelmon::test
