#pragma once

// What a file on disk holds and who may read it, for tests of the program's file writers.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

#include "platform/private_file.h"

namespace ravelmon::test {

// The file's bytes, or "(none)" when there is no file to read.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// The file's permission bits (rwx for owner, group, others), or 01000 when there is no file.
inline mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 01000;
}

// The temporaries of the program's whole-file writes in `folder`.
inline QStringList temporariesIn(const QString &folder)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (WholeFile::isTemporaryName(name))
            out << name;
    return out;
}

} // namespace ravelmon::test
