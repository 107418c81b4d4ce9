#pragma once

// Resident memory of this process, its peak and now, in kB (Linux; -1 elsewhere).

#include <QByteArray>
#include <QFile>

namespace ravelmon::bench {

inline long statusKb(const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline long peakKb() { return statusKb("VmHWM:"); }
inline long residentKb() { return statusKb("VmRSS:"); }

// Starts the peak over from what is resident now, to measure one step's own peak.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace ravelmon::bench
