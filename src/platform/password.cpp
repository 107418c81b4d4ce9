/*
 * Hashes passwords into libsodium's crypto_pwhash string form, checks them, and checks a typed
 * password against the Pass stored in Usuarios for a named user or for the session's user. Each
 * hashing or checking call runs initSodium first.
 */
#include "password.h"

#include <sodium.h>

#include "database.h"
#include "errors.h"
#include "session.h"

namespace ravelmon {

namespace {
void initSodium()
{
    // A function-local static, so sodium_init runs once; a failure is remembered, and every later
    // call throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw UserError(QStringLiteral("No se pudo iniciar la biblioteca criptográfica"));
}
} // namespace

QString hashPassword(const QString &plain)
{
    initSodium();
    const QByteArray p = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: a login takes a fraction of a second.
    if (crypto_pwhash_str(out, p.constData(), quint64(p.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw UserError(QStringLiteral("No hay memoria suficiente para proteger la contraseña"));
    // The encoded hash is ASCII text, so Latin-1 decoding keeps it byte for byte.
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &stored, const QString &plain)
{
    initSodium();
    if (stored.isEmpty())
        return false;
    // Latin-1 gives back the exact bytes that hashPassword stored.
    const QByteArray s = stored.toLatin1();
    const QByteArray p = plain.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), p.constData(), quint64(p.size())) == 0;
}

bool typedPasswordIsUsers(Database &db, const QString &usuario, const QString &typed)
{
    if (usuario.isEmpty())
        return false;
    const QVariant stored = scalar(db, QStringLiteral("SELECT Pass FROM Usuarios WHERE Usuario = :u"), {{QStringLiteral(":u"), usuario}});
    // A null value means no row for that user, and the answer is false without checking.
    return !stored.isNull() && verifyPassword(stored.toString(), typed);
}

bool typedPasswordIsCurrentUsers(Session &s, const QString &typed)
{
    return typedPasswordIsUsers(s.db(), s.user().name, typed);
}

} // namespace ravelmon
