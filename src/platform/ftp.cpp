#include "ftp.h"

#include "app_paths.h"
#include "errors.h"
#include "net_talk.h"
#include "private_file.h"

#include <QUrl>
#include <curl/curl.h>

namespace ravelmon {

namespace {

size_t collect(char *data, size_t size, size_t count, void *out)
{
    static_cast<QByteArray *>(out)->append(data, qsizetype(size * count));
    return size * count;
}

struct Source {
    const QByteArray *data;
    qsizetype at = 0;
};

size_t feed(char *buffer, size_t size, size_t count, void *in)
{
    auto *s = static_cast<Source *>(in);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), s->data->size() - s->at);
    memcpy(buffer, s->data->constData() + s->at, size_t(n));
    s->at += n;
    return size_t(n);
}

// One easy handle with the account, timeouts and an error buffer.
class Call {
public:
    Call(const FtpAccount &a, const QString &url)
        : url_(url.toUtf8()), user_(a.user.toUtf8()), pass_(a.password.toUtf8())
    {
        // Read by the program's reader of a user's file and handed over as bytes: the library
        // would open whatever file the setting names.
        if (!a.caFile.isEmpty()) {
            QString why;
            if (!readUserFile(a.caFile, certificate_, &why))
                throw UserError(QStringLiteral("No se puede leer el certificado del servidor FTP %1: %2").arg(a.caFile, why));
        }
        curlGlobalInit();
        h_ = curl_easy_init();
        if (!h_)
            throw UserError(QStringLiteral("No se pudo preparar la conexión FTP"));
        curl_easy_setopt(h_, CURLOPT_URL, url_.constData());
        curl_easy_setopt(h_, CURLOPT_USERNAME, user_.constData());
        curl_easy_setopt(h_, CURLOPT_PASSWORD, pass_.constData());
        talk_.attach(h_);
        curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT, FtpClient::kConnectTimeoutS);
        curl_easy_setopt(h_, CURLOPT_SERVER_RESPONSE_TIMEOUT, FtpClient::kConnectTimeoutS * 2);
        curl_easy_setopt(h_, CURLOPT_TIMEOUT, FtpClient::kTransferTimeoutS);
        curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h_, CURLOPT_FTP_USE_EPSV, 1L);    // passive
        curl_easy_setopt(h_, CURLOPT_FTP_USE_EPRT, 0L);
        // AUTH TLS before the log-in; without it the server is spoken to in clear unless TLS
        // is required, and then nothing more is sent.
        curl_easy_setopt(h_, CURLOPT_USE_SSL, long(a.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(h_, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        if (!a.caFile.isEmpty()) {
            curl_blob blob{certificate_.data(), size_t(certificate_.size()), CURL_BLOB_NOCOPY};
            curl_easy_setopt(h_, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    ~Call()
    {
        if (quote_)
            curl_slist_free_all(quote_);
        if (postQuote_)
            curl_slist_free_all(postQuote_);
        curl_easy_cleanup(h_);
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    CURL *h() const { return h_; }
    // A command sent right after the log-in, before the transfer.
    void quote(const QByteArray &command)
    {
        quote_ = curl_slist_append(quote_, command.constData());
        curl_easy_setopt(h_, CURLOPT_QUOTE, quote_);
    }
    // A command sent after a transfer that went well, in the transfer's folder.
    void postQuote(const QByteArray &command)
    {
        postQuote_ = curl_slist_append(postQuote_, command.constData());
        curl_easy_setopt(h_, CURLOPT_POSTQUOTE, postQuote_);
    }
    CURLcode perform() { return curl_easy_perform(h_); }
    void run(const QString &what, const QString &where)
    {
        const CURLcode rc = perform();
        if (rc != CURLE_OK)
            fail(rc, what, where);
    }
    [[noreturn]] void fail(CURLcode rc, const QString &what, const QString &where) const
    {
        QString why;
        switch (rc) {
        case CURLE_USE_SSL_FAILED:
            why = QStringLiteral("el servidor no ofrece conexión cifrada (AUTH TLS) y la instalación la exige "
                                 "([Programa] %1): no se han enviado el usuario ni la contraseña").arg(kFtpRequireTlsSetting);
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            why = talk_.explain(rc)
                  + QStringLiteral("; si el servidor tiene un certificado propio, indique su fichero PEM en [Programa] %1 de ravelmon.ini")
                        .arg(kFtpCertificateSetting);
            break;
        default:
            why = talk_.explain(rc);
            break;
        }
        throw UserError(QStringLiteral("Error FTP %1 en %2: %3").arg(what, where, why));
    }

private:
    CURL *h_ = nullptr;
    QByteArray url_, user_, pass_, certificate_;
    curl_slist *quote_ = nullptr;
    curl_slist *postQuote_ = nullptr;
    NetTalk talk_;
};

QString escaped(const QString &part)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

void checkName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\r'))
        || name.contains(QLatin1Char('\n')))
        throw UserError(QStringLiteral("Nombre de fichero FTP no válido: %1").arg(name));
}

} // namespace

QString plainFileName(QString name)
{
    name.remove(QLatin1Char('/')).remove(QLatin1Char('\\')).remove(QLatin1Char(':'));
    return name;
}

FtpAccount withFtpTlsSettings(FtpAccount account, const AppPaths &paths)
{
    account.caFile = paths.setting(kFtpCertificateSetting).trimmed();
    const QString required = paths.setting(kFtpRequireTlsSetting).trimmed().toUpper();
    account.requireTls = required == QLatin1String("1") || required == QLatin1String("S") || required == QLatin1String("SI")
                         || required == QLatin1String("SÍ") || required == QLatin1String("TRUE");
    return account;
}

FtpClient::FtpClient(FtpAccount account) : account_(std::move(account)) {}

QString FtpClient::where() const
{
    QString h = account_.host.trimmed();
    if (!h.contains(QLatin1String("://")))
        h = QStringLiteral("ftp://") + h;
    while (h.endsWith(QLatin1Char('/')))
        h.chop(1);
    return h;
}

QString FtpClient::url(const QString &folder, const QString &name) const
{
    if (!account_.isSet())
        throw UserError(QStringLiteral("No está configurado el servidor FTP de los dispositivos"));
    QString u = where() + QLatin1Char('/') + escaped(folder) + QLatin1Char('/');
    if (!name.isEmpty())
        u += escaped(name);
    return u;
}

QStringList FtpClient::list(const QString &folder) const
{
    Call c(account_, url(folder));
    QByteArray out;
    curl_easy_setopt(c.h(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c.h(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c.h(), CURLOPT_WRITEDATA, &out);
    c.run(QStringLiteral("listando %1").arg(folder), where());
    QStringList names;
    for (const QByteArray &line : out.split('\n')) {
        QString n = QString::fromUtf8(line).trimmed();
        // Some servers list "folder/name".
        n = n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
        if (!n.isEmpty() && n != QLatin1String(".") && n != QLatin1String(".."))
            names << n;
    }
    names.sort();
    return names;
}

QByteArray FtpClient::download(const QString &folder, const QString &name) const
{
    checkName(name);
    Call c(account_, url(folder, name));
    QByteArray out;
    curl_easy_setopt(c.h(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c.h(), CURLOPT_WRITEDATA, &out);
    c.run(QStringLiteral("descargando %1/%2").arg(folder, name), where());
    return out;
}

QString FtpClient::fromLogin(const QString &folder, const QString &name) const
{
    // Commands sent right after the log-in name a file from the login folder.
    QString path = QUrl(where()).path();
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (!path.isEmpty())
        path += QLatin1Char('/');
    return path + folder + QLatin1Char('/') + name;
}

void FtpClient::upload(const QString &folder, const QString &name, const QByteArray &data) const
{
    checkName(name);
    const QString what = QStringLiteral("enviando %1/%2").arg(folder, name);
    // Under a name of its own first, renamed once whole: a transfer cut midway leaves the file
    // the server held under `name` as it was (the devices take no such name meanwhile).
    const QString part = WholeFile::temporaryNameFor(name);
    CURLcode rc = CURLE_OK;
    {
        Call c(account_, url(folder, part));
        Source src{&data};
        curl_easy_setopt(c.h(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c.h(), CURLOPT_READFUNCTION, feed);
        curl_easy_setopt(c.h(), CURLOPT_READDATA, &src);
        curl_easy_setopt(c.h(), CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
        curl_easy_setopt(c.h(), CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
        c.postQuote("RNFR " + part.toUtf8());
        c.postQuote("RNTO " + name.toUtf8());
        rc = c.perform();
        if (rc != CURLE_OK && rc != CURLE_QUOTE_ERROR) {
            // The server may still take a command: the half file goes. A server that cannot
            // be reached is not waited for again.
            if (rc != CURLE_COULDNT_RESOLVE_HOST && rc != CURLE_COULDNT_CONNECT && rc != CURLE_OPERATION_TIMEDOUT
                && rc != CURLE_LOGIN_DENIED && rc != CURLE_USE_SSL_FAILED && !NetTalk::isCertificateFailure(rc)) {
                try {
                    remove(folder, part);
                } catch (const UserError &) {
                }
            }
            c.fail(rc, what, where());
        }
    }
    if (rc == CURLE_QUOTE_ERROR) {
        // Sent whole, but the server would not rename it: over a file of that name (as servers
        // on Windows do), or not at all (an account without the right). The file of that name
        // steps aside first and goes only once the new one has its name; refused, it stays.
        const QString aside = WholeFile::temporaryNameFor(name);
        const auto rename = [&](const QString &from, const QString &to) {
            Call c(account_, url(folder));
            c.quote("RNFR " + fromLogin(folder, from).toUtf8());
            c.quote("RNTO " + fromLogin(folder, to).toUtf8());
            curl_easy_setopt(c.h(), CURLOPT_NOBODY, 1L);
            c.run(what, where());
        };
        const auto dropPart = [&](const UserError &e) {
            try {
                remove(folder, part);
            } catch (const UserError &) {
                throw UserError(e.message() + QStringLiteral("; el servidor no deja renombrar el fichero enviado y no se ha podido "
                                                             "quitar %1: %2 queda como estaba").arg(part, name));
            }
            throw UserError(e.message() + QStringLiteral("; el servidor no deja renombrar el fichero enviado: se ha quitado %1 y %2 "
                                                         "queda como estaba").arg(part, name));
        };
        bool stepped = false;
        try {
            rename(name, aside);
            stepped = true;
        } catch (const UserError &e) {
            // Nothing of that name to step aside, or no renaming at all: the new one is tried
            // once more under its name (a server that refused it first for the file before).
            bool there = true;
            try {
                there = list(folder).contains(name);
            } catch (const UserError &) {
            }
            if (there)
                dropPart(e);
        }
        try {
            rename(part, name);
        } catch (const UserError &e) {
            if (stepped) {
                try {
                    rename(aside, name);
                } catch (const UserError &) {
                    throw UserError(e.message() + QStringLiteral("; el fichero que había quedó en el servidor como %1").arg(aside));
                }
            }
            dropPart(e);
        }
        if (stepped) {
            try {
                remove(folder, aside);
            } catch (const UserError &) {
                // The new one is in place; the one before stays under a name no device takes.
            }
        }
    }
}

void FtpClient::remove(const QString &folder, const QString &name) const
{
    checkName(name);
    Call c(account_, url(folder));
    c.quote("DELE " + fromLogin(folder, name).toUtf8());
    curl_easy_setopt(c.h(), CURLOPT_NOBODY, 1L);
    c.run(QStringLiteral("borrando %1/%2").arg(folder, name), where());
}

} // namespace ravelmon
