#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/app_paths.h"
#include "platform/errors.h"
#include "platform/ftp.h"
#include "support/ftp_server.h"

using namespace ravelmon;

namespace {

QByteArray logOfPlainServer()
{
    QFile f(qEnvironmentVariable("RAVELMON_TEST_FTP_PLAIN_LOG"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file up and back down, listed and removed: every kind of call, each a connection.
void roundTrip(const FtpAccount &a)
{
    const FtpClient ftp(a);
    ftp.upload(QStringLiteral("outPC"), QStringLiteral("XDIS001.txt"), "ruta\r\n");
    EXPECT_EQ(ftp.list(QStringLiteral("outPC")), QStringList{QStringLiteral("XDIS001.txt")});
    EXPECT_EQ(ftp.download(QStringLiteral("outPC"), QStringLiteral("XDIS001.txt")), QByteArray("ruta\r\n"));
    ftp.remove(QStringLiteral("outPC"), QStringLiteral("XDIS001.txt"));
    EXPECT_EQ(ftp.list(QStringLiteral("outPC")), QStringList{});
}

QString refusal(const FtpAccount &a)
{
    try {
        FtpClient(a).list(QStringLiteral("outPC"));
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Outside the anonymous namespace: the tests derive from it.
class FtpTls : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    test::FtpServer server;
};

// The test server that offers TLS takes nothing in clear: every call going through shows the
// client asked for TLS and used it for the files too, whether the installation requires it or not.
TEST_F(FtpTls, AServerOfferingTlsIsSpokenToEncrypted)
{
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "required" : "when offered");
        FtpAccount a = server.account();
        a.requireTls = required;
        roundTrip(a);
    }
}

// A server without TLS (a device's peer) still works unless the installation requires TLS;
// then it is refused in Spanish before the user and password are sent.
TEST_F(FtpTls, AServerWithoutTlsWorksUnlessTlsIsRequired)
{
    FtpAccount a = server.plainAccount();
    roundTrip(a);

    // A user name of its own, to look for in what the server heard.
    a.user = QStringLiteral("rvtls%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    a.requireTls = true;
    const QString why = refusal(a);
    EXPECT_TRUE(why.contains(QStringLiteral("el servidor no ofrece conexión cifrada (AUTH TLS) y la instalación la exige "
                                            "([Programa] FtpCifradoObligatorio): no se han enviado el usuario ni la contraseña")))
        << why.toStdString();
    EXPECT_FALSE(why.contains(a.password)) << why.toStdString();
    const QByteArray heard = logOfPlainServer();
    EXPECT_TRUE(heard.contains("AUTH TLS")) << heard.right(2000).toStdString();
    EXPECT_FALSE(heard.contains(a.user.toUtf8())) << "the user name reached the server";
}

// A certificate the system does not know is refused (no quiet fall-back to clear), and the
// message names the setting that trusts it.
TEST_F(FtpTls, AnUnknownCertificateIsRefusedNamingTheSetting)
{
    FtpAccount a = server.account();
    a.caFile.clear();
    const QString why = refusal(a);
    EXPECT_TRUE(why.contains(QStringLiteral("certificado del servidor no válido o no reconocido"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("[Programa] CertificadoFtp de ravelmon.ini"))) << why.toStdString();
}

// The installation's settings reach every account: the certificate file and the requirement
// ("1", "S", "SI"; anything else leaves it off).
TEST(FtpTlsSettings, TheInstallationsSettingsReachTheAccount)
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    const FtpAccount plain = withFtpTlsSettings({QStringLiteral("ftp.example"), QStringLiteral("u"), QStringLiteral("p")}, paths);
    EXPECT_FALSE(plain.requireTls);
    EXPECT_EQ(plain.caFile, QString());
    paths.setSetting(kFtpCertificateSetting, QStringLiteral(" /etc/ravelmon/ftp.pem "));
    for (const auto &[value, required] : {std::pair{"1", true}, {"S", true}, {"si", true}, {"0", false}, {"NO", false}, {"", false}}) {
        paths.setSetting(kFtpRequireTlsSetting, QString::fromUtf8(value));
        const FtpAccount a = withFtpTlsSettings({QStringLiteral("ftp.example"), QStringLiteral("u"), QStringLiteral("p")}, paths);
        EXPECT_EQ(a.requireTls, required) << value;
        EXPECT_EQ(a.caFile, QStringLiteral("/etc/ravelmon/ftp.pem"));
        EXPECT_EQ(a.host, QStringLiteral("ftp.example"));
    }
}
