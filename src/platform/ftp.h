#pragma once

// The device file server: list, download, upload and delete files of one folder, over FTP in
// passive mode. Every call connects, does its one thing and disconnects; a failure throws
// UserError with what was being done, never with the password.
//
// The connection is encrypted whenever the server offers it (explicit FTPS: AUTH TLS, then the
// files through protected data connections too), its certificate checked against the system's
// or the installation's own (`CertificadoFtp`). A server without TLS is still spoken to in
// clear (the devices' servers are peers we must reach), unless the installation requires TLS
// (`FtpCifradoObligatorio`): then it is refused before the user and password are sent.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ravelmon {

class AppPaths;

struct FtpAccount {
    QString host;        // "host", "host:port" or "ftp://host[:port]"
    QString user;
    QString password;    // never logged nor shown
    bool requireTls = false;   // refuse a server that does not offer TLS
    QString caFile;            // PEM certificates the server's must chain to; empty: the system's
    bool isSet() const { return !host.trimmed().isEmpty(); }
};

// The installation settings ([Programa] group) of every FTP connection: a PEM file of the
// certificates a server's must chain to (for a server with a certificate of its own), and
// whether a server without TLS is refused ("1", "S", "SI").
inline const QString kFtpCertificateSetting = QStringLiteral("CertificadoFtp");
inline const QString kFtpRequireTlsSetting = QStringLiteral("FtpCifradoObligatorio");

// A file name made of settings (an installation's ID, a device number) as a name of one folder,
// never a path: "/", "\\" and ":" are left out.
QString plainFileName(QString name);

// `account` with the installation's TLS settings.
FtpAccount withFtpTlsSettings(FtpAccount account, const AppPaths &paths);

class FtpClient {
public:
    explicit FtpClient(FtpAccount account);

    // Seconds to wait for the server to answer a connection, and for a whole transfer.
    static constexpr long kConnectTimeoutS = 5;
    static constexpr long kTransferTimeoutS = 60;

    // The file names in `folder` (no sub-folders, no paths).
    QStringList list(const QString &folder) const;
    QByteArray download(const QString &folder, const QString &name) const;
    // Stores `data` as `folder`/`name`, replacing a file of that name. It is sent under a
    // temporary name ("<name>.ravelmon-XXXXXX.part") and renamed when whole: a transfer cut
    // midway leaves the file of that name as it was. A server that will not rename over a file
    // has that file renamed aside first and deleted once the new one has its name; one that
    // will not rename at all keeps it, loses the temporary file and the upload fails saying so.
    void upload(const QString &folder, const QString &name, const QByteArray &data) const;
    void remove(const QString &folder, const QString &name) const;

    // Where the server is, as shown in messages (no user, no password).
    QString where() const;

private:
    QString url(const QString &folder, const QString &name = {}) const;
    // `folder`/`name` as a command sent right after the log-in names it.
    QString fromLogin(const QString &folder, const QString &name) const;
    FtpAccount account_;
};

} // namespace ravelmon
