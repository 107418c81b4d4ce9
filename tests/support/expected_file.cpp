#include "expected_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace ravelmon::test {

QString expectedPath(const char *sourceFile, const char *name)
{
    // __FILE__ is relative to the compiler's folder when ccache rewrites paths under its base
    // folder; the tests themselves run elsewhere.
    const QString source = QDir(QStringLiteral(RAVELMON_COMPILE_DIR)).absoluteFilePath(QString::fromUtf8(sourceFile));
    return QFileInfo(source).absolutePath() + QStringLiteral("/expected/") + QString::fromUtf8(name);
}

void expectMatchesFile(const QString &expectedPath, const QString &actual)
{
    const QString actualPath = QDir::temp().filePath(QFileInfo(expectedPath).fileName() + QStringLiteral(".actual"));
    QFile out(actualPath);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(actual.toUtf8());
    out.close();

    QFile f(expectedPath);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing expected file " << expectedPath.toStdString() << "; this run wrote "
                      << actualPath.toStdString();
        return;
    }
    const QString expected = QString::fromUtf8(f.readAll());
    EXPECT_EQ(expected.toStdString(), actual.toStdString())
        << "differs from " << expectedPath.toStdString() << "; this run wrote " << actualPath.toStdString();
}

} // namespace ravelmon::test
