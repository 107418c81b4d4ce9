#include <QDir>
#include <QFile>
#include <QUrl>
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
// the file before goes and the new one takes its name. Nothing is left under another name.
TEST_F(FtpUpload, ARouteReplacesTheOneBeforeWholeOrNotAtAll)
{
    const struct {
        const char *name;
        test::FtpControlRelay::Mode mode;
        bool fails;
        const char *onServer;
    } cases[] = {
        {"cut while sending", test::FtpControlRelay::Mode::CutWhileStoring, true, "ruta 1\r\n"},
        {"a server that renames over no file", test::FtpControlRelay::Mode::RefuseFirstRename, false, "ruta 2\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FtpAccount direct = server.plainAccount();
        FtpClient(direct).upload(QStringLiteral("outPC"), QStringLiteral("XDIS003.txt"), "ruta 1\r\n");

        test::FtpControlRelay relay(QUrl(direct.host).port(), c.mode);
        const FtpAccount through = test::throughRelay(direct, relay);
        QString failure;
        try {
            FtpClient(through).upload(QStringLiteral("outPC"), QStringLiteral("XDIS003.txt"), "ruta 2\r\n");
        } catch (const UserError &e) {
            failure = e.message();
        }
        EXPECT_EQ(!failure.isEmpty(), c.fails) << failure.toStdString();
        if (c.fails) {
            EXPECT_TRUE(failure.contains(QStringLiteral("enviando outPC/XDIS003.txt"))) << failure.toStdString();
        }
        EXPECT_EQ(stored(QStringLiteral("XDIS003.txt")), QByteArray(c.onServer));
        EXPECT_EQ(files(), QStringList{QStringLiteral("XDIS003.txt")});
    }
}

} // namespace ftp_upload_test
