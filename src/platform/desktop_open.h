#pragma once

#include <QUrl>
#include <functional>

namespace ravelmon {

// Opens a file or a web address with the desktop's default application. A seam: tests put in
// their own, so no test ever starts another program.
std::function<bool(const QUrl &)> &desktopOpener();
inline bool openWithDesktop(const QUrl &url) { return desktopOpener()(url); }

// While one lives, the desktop is not asked: what would have been opened is recorded.
class DesktopOpenRecorder {
public:
    DesktopOpenRecorder();
    ~DesktopOpenRecorder();
    DesktopOpenRecorder(const DesktopOpenRecorder &) = delete;
    DesktopOpenRecorder &operator=(const DesktopOpenRecorder &) = delete;
    QList<QUrl> opened;

private:
    std::function<bool(const QUrl &)> previous_;
};

} // namespace ravelmon
