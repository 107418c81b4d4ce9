#include <QDir>
#include <QFile>
#include <QUrl>
#include <optional>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/ftp.h"
#include "support/ftp_control_relay.h"
#include "support/ftp_server.h"

using namespace ravelmon;

inline namespace ftp_upload_test {

class FtpUpload : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    QByteArray stored(const QString &name) const
    {
        QFile f(server.local(QStringLiteral("outPC/") + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ninguno>");
    }
    QStringList files() const { return QDir(server.local(QStringLiteral("outPC"))).entryList(QDir::Files, QDir::Name); }

    test::FtpServer server;
};

// A route that replaces the one on the server goes there whole or not at all: cut while it is
// being sent, the server keeps the route before; on a server that will not rename over a file,
// the file before steps aside and goes once the new one has its name; on an account that may
// not rename at all, the route before stays and the temporary file goes, and the failure says
// so. Nothing is left under another name.
TEST_F(FtpUpload, ARouteReplacesTheOneBeforeWholeOrNotAtAll)
{
    using Mode = test::FtpControlRelay::Mode;
    const struct {
        const char *name;
        std::optional<Mode> relay;   // none: straight to the server, as the account without renaming
        bool fails;
        const char *onServer;
        const char *told;
    } cases[] = {
        {"cut while sending", Mode::CutWhileStoring, true, "ruta 1\r\n", "enviando outPC/XDIS003.txt"},
        {"a server that renames over no file", Mode::RefuseFirstRename, false, "ruta 2\r\n", ""},
        {"an account that may not rename", std::nullopt, true, "ruta 1\r\n",
         "el servidor no deja renombrar el fichero enviado: se ha quitado XDIS003.txt.ravelmon-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FtpAccount direct = server.plainAccount();
        FtpClient(direct).upload(QStringLiteral("outPC"), QStringLiteral("XDIS003.txt"), "ruta 1\r\n");

        std::optional<test::FtpControlRelay> relay;
        if (c.relay)
            relay.emplace(QUrl(direct.host).port(), *c.relay);
        const FtpAccount through = relay ? test::throughRelay(direct, *relay) : server.accountWithoutRename();
        QString failure;
        try {
            FtpClient(through).upload(QStringLiteral("outPC"), QStringLiteral("XDIS003.txt"), "ruta 2\r\n");
        } catch (const UserError &e) {
            failure = e.message();
        }
        EXPECT_EQ(!failure.isEmpty(), c.fails) << failure.toStdString();
        if (c.fails) {
            EXPECT_TRUE(failure.contains(QStringLiteral("enviando outPC/XDIS003.txt"))) << failure.toStdString();
            EXPECT_TRUE(failure.contains(QString::fromUtf8(c.told))) << failure.toStdString();
        }
        EXPECT_EQ(stored(QStringLiteral("XDIS003.txt")), QByteArray(c.onServer));
        EXPECT_EQ(files(), QStringList{QStringLiteral("XDIS003.txt")});
    }
}

} // namespace ftp_upload_test
