#pragma once

// The device file server: list, download, upload and delete files of one folder, over FTP in
// passive mode. Every call connects, does its one thing and disconnects; a failure throws
// UserError with what was being done, never with the password.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ravelmon {

struct FtpAccount {
    QString host;        // "host", "host:port" or "ftp://host[:port]"
    QString user;
    QString password;    // never logged nor shown
    bool isSet() const { return !host.trimmed().isEmpty(); }
};

class FtpClient {
public:
    explicit FtpClient(FtpAccount account);

    // Seconds to wait for the server to answer a connection, and for a whole transfer.
    static constexpr long kConnectTimeoutS = 5;
    static constexpr long kTransferTimeoutS = 60;

    // The file names in `folder` (no sub-folders, no paths).
    QStringList list(const QString &folder) const;
    QByteArray download(const QString &folder, const QString &name) const;
    // Stores `data` as `folder`/`name`, replacing a file of that name.
    void upload(const QString &folder, const QString &name, const QByteArray &data) const;
    void remove(const QString &folder, const QString &name) const;

    // Where the server is, as shown in messages (no user, no password).
    QString where() const;

private:
    QString url(const QString &folder, const QString &name = {}) const;
    FtpAccount account_;
};

} // namespace ravelmon
