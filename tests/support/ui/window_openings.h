#pragma once

// How the walks over the window registry open a window, and what they do with the dialogs a
// window runs in a loop of its own.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <vector>

#include "platform/open_request.h"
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
