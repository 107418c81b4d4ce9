#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace ravelmon {

// The hourglass during a long operation, when there is a screen to show it on; restored at
// the end of the scope or earlier with restore().
class WaitCursor {
public:
    WaitCursor()
    {
        active_ = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
        active_ = false;
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool active_ = false;
};

} // namespace ravelmon
