/*
 * Reads the outgoing mail account from the database and the installation settings, builds MIME
 * messages and sends them over SMTP with libcurl. mailAccountFromSettings fills a MailAccount from
 * the first row of Perundal plus the certificate setting. MailService::send checks the account and
 * recipients, has compose render the whole message into memory, then streams it to libcurl through
 * readPayload. The TLS policy depends on whether a log-in is sent, and a failure is thrown as
 * MailError with the server's explanation and, for certificate failures, a hint about the setting.
 */
#include "mail.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QUuid>

#include <curl/curl.h>

#include "app_paths.h"
#include "database.h"
#include "net_talk.h"
#include "private_file.h"

namespace ravelmon {

MailAccount mailAccountFromSettings(const Database &db, const AppPaths &paths)
{
    MailAccount a;
    SqlQuery q(db, QStringLiteral("SELECT SmtpServidor, SmtpPuerto, SmtpRemitente, SmtpUsuario, SmtpPassword FROM Perundal"));
    q.exec(QStringLiteral("leyendo la cuenta de correo"));
    // With no row, the default-constructed account comes back untouched, and the certificate
    // setting is not read.
    if (!q.next())
        return a;
    a.host = q.value(0).toString().trimmed();
    // A null, zero or negative port falls back to 25: a stored 0 gives 25, a stored 587 stays 587.
    a.port = q.value(1).isNull() || q.value(1).toInt() <= 0 ? 25 : q.value(1).toInt();
    a.sender = q.value(2).toString().trimmed();
    a.user = q.value(3).toString().trimmed();
    // The password is kept exactly as stored, surrounding spaces included, unlike the trimmed
    // fields above.
    a.password = q.value(4).toString();
    a.caFile = mailCertificateFile(paths);
    return a;
}

QString mailCertificateFile(const AppPaths &paths)
{
    return paths.setting(kMailCertificateSetting).trimmed();
}

// An empty name is no problem, since it means the system's certificates are used. Otherwise the
// file must be readable within a 4 MiB limit and contain at least one PEM certificate marker;
// nothing else in it is checked.
QString mailCertificateProblem(const QString &file)
{
    if (file.trimmed().isEmpty())
        return QString();
    QByteArray head;
    QString why;
    // A PEM bundle is text; a few certificates fit in far less than this.
    if (!readUserFile(file.trimmed(), head, &why, 4 * 1024 * 1024))
        return QStringLiteral("No se puede leer el certificado del servidor de correo %1: %2").arg(file.trimmed(), why);
    if (!head.contains("-----BEGIN CERTIFICATE-----"))
        return QStringLiteral("El fichero %1 no contiene ningún certificado en formato PEM "
                              "(texto que empieza por -----BEGIN CERTIFICATE-----).").arg(file.trimmed());
    return QString();
}

void setMailCertificateFile(const AppPaths &paths, const QString &file)
{
    // The file is checked before anything is saved, so a bad name throws and leaves the setting as
    // it was.
    const QString problem = mailCertificateProblem(file);
    if (!problem.isEmpty())
        throw UserError(problem);
    // The setting is written only when the trimmed name differs from the stored one.
    if (file.trimmed() != mailCertificateFile(paths))
        paths.setSetting(kMailCertificateSetting, file.trimmed());
}

namespace {

// A header value: plain when it is ASCII, otherwise an encoded word in UTF-8.
QByteArray headerText(const QString &text)
{
    bool ascii = true;
    // Only codes 32 to 126 count as plain: a tab, a line break or an accented letter sends the
    // whole value through the encoded form.
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 32 && c.unicode() < 127;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    // For example, 100 bytes become 136 Base64 characters, written as one line of 76 and one of
    // 60.
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray crlf(const QString &text)
{
    QString t = text;
    // Every line end is first made a lone LF, so "a\r\nb\rc" ends as "a\r\nb\r\nc" with no doubled
    // CR.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.toUtf8().replace("\n", "\r\n");
}

QStringList cleaned(const QStringList &addresses)
{
    // Blank entries are dropped and the rest trimmed, so empty To or Cc fields give no stray
    // commas.
    QStringList out;
    for (const QString &a : addresses)
        if (!a.trimmed().isEmpty())
            out << a.trimmed();
    return out;
}

} // namespace

QByteArray MailService::compose(const MailAccount &account, const MailMessage &message, const QDateTime &when,
                                const QByteArray &boundary)
{
    // The date and the boundary come from the caller, but the Message-ID is a fresh UUID, so two
    // calls never give identical bytes.
    QByteArray m;
    m += "From: " + account.sender.toUtf8() + "\r\n";
    m += "To: " + cleaned(message.to).join(QStringLiteral(", ")).toUtf8() + "\r\n";
    if (!cleaned(message.cc).isEmpty())
        m += "Cc: " + cleaned(message.cc).join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + headerText(message.subject) + "\r\n";
    // The C locale gives English day and month names whatever the system language; the zone text
    // follows, with any colons removed.
    m += "Date: " + QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1()
         + when.toString(QStringLiteral("t")).toLatin1().replace(":", "") + "\r\n";
    const QString domain = account.sender.section(QLatin1Char('@'), 1);
    // The domain is taken from the sender's address after the @, with ravelmon used when the
    // sender has none.
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
         + (domain.isEmpty() ? QByteArray("ravelmon") : domain.toLatin1()) + ">\r\n";
    if (message.highPriority)
        m += "X-Priority: 1\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(crlf(message.body));
    for (const QString &path : message.attachments) {
        QByteArray content;
        QString why;
        // An unreadable attachment stops the composition with MailError, before anything is sent.
        if (!readUserFile(path, content, &why))
            throw MailError(QStringLiteral("No se puede leer %1: %2").arg(path, why));
        const QByteArray name = headerText(QFileInfo(path).fileName());
        // Only the file extension is checked, case-insensitively; every other attachment is sent
        // as a generic byte stream.
        const bool pdf = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + QByteArray(pdf ? "application/pdf" : "application/octet-stream") + "; name=\"" + name + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        m += base64Lines(content);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

namespace {

struct Upload {
    QByteArray data;
    qsizetype at = 0;
};

size_t readPayload(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    // The function copies as much of what remains as fits in libcurl's buffer. Once everything is
    // sent it returns 0, which ends the upload.
    const size_t n = std::min(size * count, size_t(u->data.size() - u->at));
    memcpy(buffer, u->data.constData() + u->at, n);
    u->at += qsizetype(n);
    return n;
}

} // namespace

void MailService::send(const MailMessage &message) const
{
    if (!account_.isSet())
        throw MailError(QStringLiteral("No está configurada la cuenta de correo (servidor y remitente)"));
    // Cc addresses join the envelope recipients too; without them the server would not deliver the
    // copies.
    const QStringList recipients = cleaned(message.to) + cleaned(message.cc);
    if (recipients.isEmpty())
        throw MailError(QStringLiteral("El correo no tiene destinatario"));
    // A random 64-bit number in hexadecimal keeps the boundary from matching text inside the
    // Base64 parts.
    const QByteArray boundary = "=_ravelmon_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    Upload upload{compose(account_, message, QDateTime::currentDateTime(), boundary)};

    // The certificate is read by the program's reader of a user's file, handed to the library
    // as bytes: the library would open whatever file the setting names.
    QByteArray certificate;
    if (!account_.caFile.isEmpty()) {
        QString why;
        if (!readUserFile(account_.caFile, certificate, &why))
            throw MailError(QStringLiteral("No se puede leer el certificado del servidor de correo %1: %2").arg(account_.caFile, why));
    }

    curlGlobalInit();
    CURL *curl = curl_easy_init();
    if (!curl)
        throw MailError(QStringLiteral("No se pudo preparar el envío de correo"));
    struct curl_slist *rcpt = nullptr;
    // Each envelope address goes in angle brackets, as the SMTP commands take it.
    for (const QString &r : recipients)
        rcpt = curl_slist_append(rcpt, ("<" + r.toUtf8() + ">").constData());
    // Without a password there is nothing to log in with nor to protect.
    const bool withLogin = !account_.user.isEmpty() && !account_.password.isEmpty();
    // Port 465 speaks TLS from the first byte; the others start in clear and ask for STARTTLS.
    const bool implicitTls = account_.port == 465;
    const QByteArray url = (implicitTls ? "smtps://" : "smtp://") + account_.host.toUtf8() + ":" + QByteArray::number(account_.port);
    const QByteArray from = "<" + account_.sender.toUtf8() + ">";
    const QByteArray user = account_.user.toUtf8(), password = account_.password.toUtf8();
    // With CURL_BLOB_NOCOPY the library reads the certificate bytes in place, so the certificate
    // must stay alive until curl_easy_perform returns, as it does in this scope.
    curl_blob certificateBlob{certificate.data(), size_t(certificate.size()), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    if (withLogin) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // A password only travels encrypted: without TLS the mail is refused before the log-in.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(withLogin ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!account_.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &certificateBlob);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Three separate limits apply: connecting, each server reply, and the whole exchange.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connect);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits_.answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits_.total);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    NetTalk talk;
    talk.attach(curl);
    const CURLcode rc = curl_easy_perform(curl);
    // Told before the clean-up, whose QUIT would replace the server's last reply.
    const QString why = rc == CURLE_OK ? QString() : talk.explain(rc);
    // The recipient list and the handle are freed on both success and failure, before the message
    // is built or thrown.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK)
        return;
    QString text = QStringLiteral("No se ha podido enviar el correo por %1:%2: %3").arg(account_.host).arg(account_.port).arg(why);
    // The remedy for a server with a certificate of its own is a setting nobody would guess.
    if (NetTalk::isCertificateFailure(rc)) {
        // The hint differs by case: with no certificate set it says where to set one, and with one
        // set it names the file that was used for the check.
        if (account_.caFile.isEmpty())
            text += QStringLiteral(". Si el servidor de correo tiene un certificado propio, indique su fichero PEM en "
                                   "\"Certificado del servidor\" del correo saliente, en la configuración de la ventana "
                                   "de empresa (se guarda en ravelmon.ini de este equipo como [Programa] %1).")
                        .arg(kMailCertificateSetting);
        else
            text += QStringLiteral(". Se ha comprobado con el certificado %1 ([Programa] %2 en ravelmon.ini de este equipo): "
                                   "compruebe que es el del servidor de correo, o cámbielo en la configuración de la "
                                   "ventana de empresa.")
                        .arg(account_.caFile, kMailCertificateSetting);
    }
    throw MailError(text);
}

} // namespace ravelmon
