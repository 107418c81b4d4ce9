/*
 * Keeps one process-wide, replaceable function that opens URLs through QDesktopServices.
 * DesktopOpenRecorder swaps in a collector and restores the previous opener on destruction.
 */
#include "desktop_open.h"

#include <QDesktopServices>

namespace ravelmon {

std::function<bool(const QUrl &)> &desktopOpener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

DesktopOpenRecorder::DesktopOpenRecorder() : previous_(desktopOpener())
{
    desktopOpener() = [this](const QUrl &url) {
        opened << url;
        return true;
    };
}

DesktopOpenRecorder::~DesktopOpenRecorder() { desktopOpener() = previous_; }

} // namespace ravelmon
