#pragma once

// Peak resident memory of this process, in kB (Linux; -1 elsewhere).

#include <QByteArray>
#include <QFile>

namespace ravelmon::bench {

inline long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace ravelmon::bench
