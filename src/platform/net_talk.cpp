/*
 * Follows a libcurl transfer's protocol dialogue through its debug callback, so that a failure
 * code can become a Spanish message for the user. attach hooks onDebug to a handle. onDebug then
 * records the last server reply line, the last command verb sent and the recipient of an RCPT, and
 * stops recording once QUIT goes out. explain reads that state after the transfer: it picks a
 * message by CURLcode, replaces it with one about the refused command when the last reply is a 4xx
 * or 5xx, and appends the reply where it helps. curlGlobalInit runs libcurl's global setup once
 * per process however often it is called.
 */
#include "net_talk.h"

#include <QStringList>
#include <mutex>

namespace ravelmon {

void curlGlobalInit()
{
    static std::once_flag once;
    // Any number of calls, from any thread, run curl_global_init only once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void NetTalk::attach(CURL *handle)
{
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &NetTalk::onDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);   // the debug function only hears with it on
}

// self is the NetTalk passed in attach. Returning 0 on every path, as libcurl requires of a debug
// callback, leaves the transfer undisturbed.
int NetTalk::onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    auto *t = static_cast<NetTalk *>(self);
    // The good-bye after a failure is not what the user needs to hear about.
    if (t->quitting_)
        return 0;
    // Each incoming line is a server reply line. The last non-empty one is kept, cut to 300
    // characters, so reply_ answers the latest command.
    if (type == CURLINFO_HEADER_IN) {
        const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
        if (!line.isEmpty())
            t->reply_ = line.left(300);
    } else if (type == CURLINFO_HEADER_OUT) {
        const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
        // The verb is the first space-separated word, upper-cased so lower-case commands still
        // match the list.
        const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
        // A log-in's continuation lines carry the credentials, not a verb: they stay unread.
        static const QStringList verbs{QStringLiteral("EHLO"), QStringLiteral("HELO"), QStringLiteral("STARTTLS"),
                                       QStringLiteral("AUTH"), QStringLiteral("MAIL"), QStringLiteral("RCPT"),
                                       QStringLiteral("DATA"), QStringLiteral("QUIT"), QStringLiteral("RSET"),
                                       QStringLiteral("USER"), QStringLiteral("PASS"), QStringLiteral("CWD"),
                                       QStringLiteral("LIST"), QStringLiteral("NLST"), QStringLiteral("RETR"),
                                       QStringLiteral("STOR"), QStringLiteral("DELE"), QStringLiteral("SIZE")};
        if (!verbs.contains(verb))
            return 0;
        // quitting_ is false at this point because of the early return, so it becomes true only on
        // QUIT. QUIT is not stored in command_, which keeps the command that failed.
        t->quitting_ = verb == QLatin1String("QUIT");
        if (!t->quitting_)
            t->command_ = verb;
        if (verb == QLatin1String("RCPT")) {
            const qsizetype open = line.indexOf(QLatin1Char('<')), close = line.indexOf(QLatin1Char('>'), open);
            // The address is the text between the first '<' and the '>' after it. Without both the
            // recipient is empty and the message names none.
            t->recipient_ = open >= 0 && close > open ? line.mid(open + 1, close - open - 1) : QString();
        }
    }
    return 0;
}

bool NetTalk::isCertificateFailure(CURLcode rc)
{
    // These four codes are the same ones explain reports as a failed encrypted connection.
    return rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CERTPROBLEM
           || rc == CURLE_SSL_CACERT_BADFILE;
}

QString NetTalk::explain(CURLcode rc) const
{
    QString why;
    // Cleared for connection-level failures, where the last server line answers no failed command.
    bool withReply = true;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        why = QStringLiteral("no se encuentra el servidor (revise su dirección)");
        withReply = false;
        break;
    case CURLE_COULDNT_CONNECT:
        why = QStringLiteral("el servidor no responde: no se puede conectar con él");
        withReply = false;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        why = QStringLiteral("el servidor no ha respondido a tiempo");
        withReply = false;
        break;
    case CURLE_LOGIN_DENIED:
        why = QStringLiteral("usuario o contraseña no aceptados");
        break;
    case CURLE_USE_SSL_FAILED:
        why = QStringLiteral("el servidor no ofrece conexión cifrada (STARTTLS) y la cuenta tiene contraseña: "
                             "no se envía la contraseña sin cifrar");
        withReply = false;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        why = QStringLiteral("no se ha podido establecer la conexión cifrada (certificado del servidor no válido o no reconocido)");
        withReply = false;
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        why = QStringLiteral("el fichero no existe en el servidor");
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
        why = QStringLiteral("el servidor no permite entrar en la carpeta o usar el fichero");
        break;
    case CURLE_UPLOAD_FAILED:
        why = QStringLiteral("el servidor no ha aceptado el fichero");
        break;
    case CURLE_QUOTE_ERROR:
        why = QStringLiteral("el servidor ha rechazado la orden");
        break;
    case CURLE_REMOTE_DISK_FULL:
        why = QStringLiteral("el servidor no tiene espacio");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        why = QStringLiteral("se ha cortado la conexión con el servidor");
        withReply = false;
        break;
    default:
        why = QStringLiteral("el servidor ha dado una respuesta inesperada (código %1)").arg(int(rc));
        break;
    }
    // An SMTP server refuses by the command it answers; libcurl reports most of those alike.
    const bool refused = reply_.size() >= 3 && (reply_.at(0) == QLatin1Char('5') || reply_.at(0) == QLatin1Char('4'));
    // Login, timeout and connection failures keep their own message. Otherwise a refused RCPT,
    // MAIL, AUTH or DATA replaces it. For example, a "550" answer to RCPT turns any code into
    // "destinatario rechazado", naming the address and showing the reply.
    if (refused && rc != CURLE_LOGIN_DENIED && rc != CURLE_OPERATION_TIMEDOUT && rc != CURLE_COULDNT_CONNECT) {
        if (command_ == QLatin1String("RCPT")) {
            why = recipient_.isEmpty() ? QStringLiteral("el servidor ha rechazado al destinatario")
                                       : QStringLiteral("el servidor ha rechazado al destinatario %1").arg(recipient_);
            withReply = true;
        } else if (command_ == QLatin1String("MAIL")) {
            why = QStringLiteral("el servidor ha rechazado al remitente");
            withReply = true;
        } else if (command_ == QLatin1String("AUTH")) {
            why = QStringLiteral("usuario o contraseña no aceptados");
            withReply = true;
        } else if (command_ == QLatin1String("DATA")) {
            why = QStringLiteral("el servidor ha rechazado el mensaje");
            withReply = true;
        }
    }
    // The reply is appended only when it is non-empty and relevant, giving "... (respuesta del
    // servidor: 550 ...)".
    if (withReply && !reply_.isEmpty())
        why += QStringLiteral(" (respuesta del servidor: %1)").arg(reply_);
    return why;
}

} // namespace ravelmon
