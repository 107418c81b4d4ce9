#pragma once

// The private FTP server that scripts/test_services.sh starts (scripts/services.d/ftp.sh) and
// tells the tests about through RAVELMON_TEST_FTP_* variables: one that offers TLS and takes
// nothing in clear, and one without TLS, on one root. Each test works in a folder of its own
// under that root, with the "inPC" and "outPC" folders made, so tests run in parallel.

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "platform/ftp.h"

namespace ravelmon::test {

class FtpServer {
public:
    // Fails the test when the server did not start, skips it when no server was asked for.
    // Call from SetUp and return when a fatal failure or skip was recorded.
    void start()
    {
        const QByteArray failed = qgetenv("RAVELMON_TEST_FTP_FAILED");
        if (!failed.isEmpty())
            FAIL() << "the test FTP server did not start: " << failed.constData();
        if (qEnvironmentVariable("RAVELMON_TEST_FTP_HOST").isEmpty())
            GTEST_SKIP() << "no test FTP server: RAVELMON_TEST_FTP_HOST is not set "
                            "(scripts/ravelmon.sh test starts one)";
        folder_ = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        local_ = qEnvironmentVariable("RAVELMON_TEST_FTP_ROOT") + QLatin1Char('/') + folder_;
        ASSERT_TRUE(QDir().mkpath(local_ + QStringLiteral("/inPC")));
        ASSERT_TRUE(QDir().mkpath(local_ + QStringLiteral("/outPC")));
    }
    ~FtpServer()
    {
        if (!local_.isEmpty())
            QDir(local_).removeRecursively();
    }

    // The account of this test's folder on the server that takes nothing in clear (its
    // certificate trusted as the installation's own), or on the one without TLS.
    FtpAccount account() const { return accountOn(qEnvironmentVariable("RAVELMON_TEST_FTP_PORT")); }
    FtpAccount plainAccount() const { return accountOn(qEnvironmentVariable("RAVELMON_TEST_FTP_PLAIN_PORT")); }
    // The account of the same folder on the server with TLS that may do all but rename.
    FtpAccount accountWithoutRename() const
    {
        FtpAccount a = account();
        a.user = qEnvironmentVariable("RAVELMON_TEST_FTP_NORENAME_USER");
        return a;
    }
    // The test's folder on disk, as the server sees it.
    QString local(const QString &path = {}) const { return path.isEmpty() ? local_ : local_ + QLatin1Char('/') + path; }

private:
    FtpAccount accountOn(const QString &port) const
    {
        FtpAccount a{QStringLiteral("ftp://%1:%2/%3").arg(qEnvironmentVariable("RAVELMON_TEST_FTP_HOST"), port, folder_),
                     qEnvironmentVariable("RAVELMON_TEST_FTP_USER"), qEnvironmentVariable("RAVELMON_TEST_FTP_PASSWORD")};
        a.caFile = qEnvironmentVariable("RAVELMON_TEST_FTP_CAFILE");
        return a;
    }
    QString folder_, local_;
};

} // namespace ravelmon::test
