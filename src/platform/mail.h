#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "errors.h"

namespace ravelmon {

class AppPaths;
class Database;

// The installation's mail account: the SMTP server and the mailbox the program sends from.
// The password is used for the server's log-in only, never written to a log or a message.
struct MailAccount {
    QString host;
    int port = 25;
    QString sender;     // the From address
    QString user;       // empty: the server takes mail without log-in
    QString password;   // empty: no log-in either (a relay that takes the mailbox's mail)
    // Certificates the server's must chain to, when not the system's (a server with a
    // certificate of its own). Empty: the system's.
    QString caFile;

    bool isSet() const { return !host.trimmed().isEmpty() && !sender.trimmed().isEmpty(); }
};

// The installation setting ([Programa] group of this workstation's ravelmon.ini) naming a PEM
// file of the certificates a mail server's must chain to, for a server with a certificate of
// its own. Read and written only through the two functions below.
inline const QString kMailCertificateSetting = QStringLiteral("CertificadoCorreo");

// The file the setting names (empty: the system's certificates).
QString mailCertificateFile(const AppPaths &paths);
// Why `file` cannot serve as that file (it cannot be read, or holds no PEM certificate);
// empty when it can, or when `file` is empty.
QString mailCertificateProblem(const QString &file);
// Stores the setting after that check (UserError with the problem otherwise); empty clears it.
void setMailCertificateFile(const AppPaths &paths, const QString &file);

// The account kept in the control record (`SmtpServidor`, `SmtpPuerto`, `SmtpRemitente`,
// `SmtpUsuario`, `SmtpPassword`), with the installation's certificate setting.
MailAccount mailAccountFromSettings(const Database &db, const AppPaths &paths);

struct MailMessage {
    QStringList to;
    QStringList cc;
    QString subject;
    QString body;              // plain text; lines end in CR LF on the wire whatever they hold here
    QStringList attachments;   // files, sent with their own names
    bool highPriority = false; // "X-Priority: 1"
};

// A mail that did not leave: the text is the server's (or the network's) reason.
class MailError : public UserError {
public:
    using UserError::UserError;
};

// Sends mail through the account's SMTP server (libcurl). With a user and password the
// connection must be encrypted (port 465: TLS from the start; otherwise STARTTLS), else
// nothing is sent: the password never crosses the network in clear. Without a password (a
// local relay; a user alone is only the mailbox's name) there is no log-in and STARTTLS is
// used when the server offers it. One message per call; it either leaves
// or throws MailError, told in Spanish. Touches no database and no window: it may run on a
// worker thread.
class MailService {
public:
    // How long a mail may hold its caller, in seconds.
    struct Limits {
        long connect = 10;   // to reach the server
        long answer = 30;    // for each reply of the server
        long total = 90;     // for the whole mail, attachments included
    };

    explicit MailService(MailAccount account) : account_(std::move(account)) {}
    MailService(MailAccount account, Limits limits) : account_(std::move(account)), limits_(limits) {}

    void send(const MailMessage &message) const;

    // The message as it goes on the wire (headers, text, attachments in base64). Throws
    // MailError when an attachment cannot be read.
    static QByteArray compose(const MailAccount &account, const MailMessage &message, const QDateTime &when,
                              const QByteArray &boundary);

private:
    MailAccount account_;
    Limits limits_;
};

} // namespace ravelmon
