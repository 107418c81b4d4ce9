#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "errors.h"

namespace ravelmon {

class Database;

// The installation's mail account: the SMTP server and the mailbox the program sends from.
// The password is used for the server's log-in only, never written to a log or a message.
struct MailAccount {
    QString host;
    int port = 25;
    QString sender;     // the From address
    QString user;       // empty: the server takes mail without log-in
    QString password;

    bool isSet() const { return !host.trimmed().isEmpty() && !sender.trimmed().isEmpty(); }
};

// The account kept in the control record (`SmtpServidor`, `SmtpPuerto`, `SmtpRemitente`,
// `SmtpUsuario`, `SmtpPassword`).
MailAccount mailAccountFromSettings(const Database &db);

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

// Sends mail through the account's SMTP server (libcurl; STARTTLS when the server offers it).
// One message per call; it either leaves or throws MailError.
class MailService {
public:
    explicit MailService(MailAccount account) : account_(std::move(account)) {}

    void send(const MailMessage &message) const;

    // The message as it goes on the wire (headers, text, attachments in base64). Throws
    // MailError when an attachment cannot be read.
    static QByteArray compose(const MailAccount &account, const MailMessage &message, const QDateTime &when,
                              const QByteArray &boundary);

private:
    MailAccount account_;
};

} // namespace ravelmon
