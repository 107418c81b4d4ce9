#pragma once

#include <QFileInfo>
#include <QString>

namespace ravelmon::test {

// Compares a text with an expected file kept beside the tests. A missing or different file
// fails; the text produced is left in the temporary folder (named in the failure) so it can
// be reviewed and, when right, copied over the expected file by hand.
void expectMatchesFile(const QString &expectedPath, const QString &actual);

// The path of an expected file in the "expected" folder beside the calling test source.
#define RAVELMON_EXPECTED(name) \
    (QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/expected/") + QStringLiteral(name))

} // namespace ravelmon::test
