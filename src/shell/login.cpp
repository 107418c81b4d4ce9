#include "login.h"

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/password.h"
#include "platform/session.h"

namespace ravelmon::shell {

std::optional<UserLook> Login::lookFor(const QString &name)
{
    Dataset &u = s_.usuarios();
    if (!u.isActive())
        u.open();
    if (name.isEmpty() || !u.findKey({name}))
        return std::nullopt;
    UserLook look;
    if (!u.isNull(QStringLiteral("Aspecto"))) {
        look.aspecto = int(u.field(QStringLiteral("Aspecto")).asInt());
        look.fondo = int(u.field(QStringLiteral("FondoPrincipal")).asInt());
    }
    return look;
}

LoginOutcome Login::accept(const QString &name, const QString &password, UserLook chosen)
{
    Dataset &u = s_.usuarios();
    if (!u.isActive())
        u.open();
    u.refresh();
    // The key is matched exactly: "Pepe" and "pepe" are two users.
    if (name.isEmpty() || !u.findKey({name}))
        return LoginOutcome::NoUser;
    if (!verifyPassword(u.field(QStringLiteral("Pass")).asString(), password))
        return LoginOutcome::WrongPassword;
    u.edit();
    u.setValue(QStringLiteral("Aspecto"), chosen.aspecto);
    u.setValue(QStringLiteral("FondoPrincipal"), chosen.fondo);
    u.post();
    s_.usuarioActual = u.field(QStringLiteral("Usuario")).asString();
    s_.setLoggedIn(true);
    return LoginOutcome::Accepted;
}

QString Login::message(LoginOutcome o)
{
    switch (o) {
    case LoginOutcome::NoUser: return QStringLiteral("NO EXISTE EL USUARIO");
    case LoginOutcome::WrongPassword: return QStringLiteral("CONTRASEÑA INCORRECTA");
    case LoginOutcome::Accepted: break;
    }
    return {};
}

bool hasUsers(Session &s)
{
    return scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM Usuarios")).toInt() > 0;
}

void createUser(Session &s, const QString &name, int nivel, const QString &password, const QString &repeated)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw UserError(QStringLiteral("Debe indicar el nombre del usuario"));
    if (n.size() > 30)
        throw UserError(QStringLiteral("El nombre del usuario no puede pasar de 30 caracteres"));
    if (password.isEmpty())
        throw UserError(QStringLiteral("Debe indicar una contraseña"));
    if (password != repeated)
        throw UserError(QStringLiteral("Las dos contraseñas no coinciden"));
    if (nivel < 0)
        throw UserError(QStringLiteral("El nivel no puede ser negativo"));
    if (scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM Usuarios WHERE Usuario = :u"), {{QStringLiteral(":u"), n}}).toInt() > 0)
        throw UserError(QStringLiteral("Ya existe el usuario %1").arg(n));
    execute(s.db(),
            QStringLiteral("INSERT INTO Usuarios (Usuario, Pass, Nivel, FondoPrincipal, MostrarAccesosRapidos) "
                           "VALUES (:u, :p, :n, 0, 0)"),
            {{QStringLiteral(":u"), n}, {QStringLiteral(":p"), hashPassword(password)}, {QStringLiteral(":n"), nivel}});
    if (s.usuarios().isActive())
        s.usuarios().refresh();
}

} // namespace ravelmon::shell
