#pragma once

// How the walks over the window registry open a window, and what they do with the dialogs a
// window runs in a loop of its own.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/open_request.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"

namespace ravelmon::test {

// What the program's modal loop (QDialog::exec) does with the window it runs, for a loop that
// stands in for it: a window that goes when closed is kept while `run` runs (a button of its own
// that closes it only hides it) and goes as the run ends, so none is left over a world that has
// gone (unless it went of its own meanwhile). Returns what `run` returns.
inline int runAsModal(QDialog &d, const std::function<int()> &run)
{
    const QPointer<QDialog> alive(&d);
    const bool deleteOnClose = d.testAttribute(Qt::WA_DeleteOnClose);
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    const int result = run();
    if (deleteOnClose && alive)
        delete alive.data();
    return result;
}

// A window shown beside the others, put away as the user closes it: hidden, and gone when it
// goes on closing (once what it runs now has returned).
inline void putAway(QWidget &w)
{
    w.hide();
    if (w.testAttribute(Qt::WA_DeleteOnClose))
        w.deleteLater();
}

// Fails the test when a window opened while it lived is still there as it goes. Declared
// before a walk's world, so it looks once the world has gone: a window left would outlive the
// session and tables it shows, and a later test repainting every window (a new look) would read
// them freed.
class NoWindowLeft {
public:
    NoWindowLeft()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            before_ << w;
    }
    ~NoWindowLeft()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && !before_.contains(w))
                ADD_FAILURE() << "left open: " << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    NoWindowLeft(const NoWindowLeft &) = delete;
    NoWindowLeft &operator=(const NoWindowLeft &) = delete;

private:
    QList<QPointer<QWidget>> before_;
};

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
                return runAsModal(d, [&] {
                    const QScopedValueRollback deeper(depth, depth + 1);
                    d.show();
                    if (depth == 1)
                        look(d, name, request);
                    d.hide();
                    return int(QDialog::Rejected);
                });
            });
            msg.clear();
            guarded(msg, [&] { windows.open(name, request); });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    putAway(*w);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        return runAsModal(d, [&] {
            d.show();
            const auto away = qScopeGuard([&d] { d.hide(); });
            if (!std::exchange(shown, true)) {
                QApplication::setActiveWindow(&d);
                inside(d);
            }
            return int(QDialog::Rejected);
        });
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
            // A task's progress box runs no loop of its own: its "Cancelar" is the task's.
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && !qobject_cast<ProgressBox *>(d))
                d->reject();
        });
        timer_.start(50);
    }

private:
    QTimer timer_;
};

} // namespace ravelmon::test
