#include "expected_file.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace ravelmon::test {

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
