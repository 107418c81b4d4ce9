#include "expected_file.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace ravelmon::test {

namespace {

// Leaves what a run produced beside the expected file's name, and reads the expected file;
// none when it is missing (the failure said).
std::optional<QByteArray> expectedAndActual(const QString &expectedPath, const QByteArray &actual, QString &actualPath)
{
    actualPath = QDir::temp().filePath(QFileInfo(expectedPath).fileName() + QStringLiteral(".actual"));
    QFile out(actualPath);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(actual);
    out.close();

    QFile f(expectedPath);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing expected file " << expectedPath.toStdString() << "; this run wrote "
                      << actualPath.toStdString();
        return std::nullopt;
    }
    return f.readAll();
}

} // namespace

void expectMatchesFile(const QString &expectedPath, const QString &actual)
{
    QString actualPath;
    const std::optional<QByteArray> expected = expectedAndActual(expectedPath, actual.toUtf8(), actualPath);
    if (!expected)
        return;
    EXPECT_EQ(QString::fromUtf8(*expected).toStdString(), actual.toStdString())
        << "differs from " << expectedPath.toStdString() << "; this run wrote " << actualPath.toStdString();
}

void expectMatchesBytes(const QString &expectedPath, const QByteArray &actual)
{
    QString actualPath;
    const std::optional<QByteArray> expected = expectedAndActual(expectedPath, actual, actualPath);
    if (!expected)
        return;
    if (*expected == actual)
        return;
    // Not printed whole: the bytes need not be text a terminal shows. Where they part is.
    qsizetype at = 0;
    while (at < actual.size() && at < expected->size() && actual[at] == (*expected)[at])
        ++at;
    ADD_FAILURE() << "differs from " << expectedPath.toStdString() << " at byte " << at << " (" << actual.size()
                  << " bytes, expected " << expected->size() << "); this run wrote " << actualPath.toStdString();
}

} // namespace ravelmon::test
