#pragma once

#include <QFileInfo>
#include <QString>

namespace ravelmon::test {

// Compares a text with an expected file kept beside the tests. A missing or different file
// fails; the text produced is left in the temporary folder (named in the failure) so it can
// be reviewed and, when right, copied over the expected file by hand.
void expectMatchesFile(const QString &expectedPath, const QString &actual);
// The same for a file another program reads, compared byte for byte (its code page, its line
// ends); the bytes produced are left the same way.
void expectMatchesBytes(const QString &expectedPath, const QByteArray &actual);

// The folder of a test source. A compiler cache may hand the compiler a path relative to the
// build folder, where the compiler runs; it is resolved from there.
inline QString sourceFolder(const char *file)
{
    const QString f = QString::fromUtf8(file);
    if (QFileInfo(f).isAbsolute())
        return QFileInfo(f).absolutePath();
    return QFileInfo(QStringLiteral(RAVELMON_BUILD_DIR "/") + f).absolutePath();
}

// The path of an expected file in the "expected" folder beside the calling test source.
#define RAVELMON_EXPECTED(name) (ravelmon::test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QStringLiteral(name))

} // namespace ravelmon::test
