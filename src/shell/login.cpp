/*
 * Holds the login checks and the creation of users against the Usuarios table. lookFor reads a
 * user's stored look. accept checks the name and password, writes the chosen look, then hands the
 * freshly read row to the session. message turns a refused outcome into the text shown. createUser
 * validates a new user, asks a SaveSettle whether the same save already landed, and otherwise
 * inserts the row in a transaction, adding Descri rights rows when the database has neither users
 * nor rights; tellUserStored decides whether an already-stored save is only reported or refused
 * with UserError.
 */
#include "login.h"

#include <algorithm>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/password.h"
#include "platform/save_settle.h"
#include "platform/session.h"

namespace ravelmon::shell {

std::optional<UserLook> Login::lookFor(const QString &name)
{
    // readUser gives nothing for an unknown name, which lookFor passes on as nullopt.
    const auto u = readUser(s_.db(), name);
    if (!u)
        return std::nullopt;
    UserLook look;
    // A negative Aspecto keeps UserLook's defaults (aspecto 1, fondo 0); otherwise the stored look
    // is used and a negative background is raised to 0, so look 4 with background -1 gives {4, 0}.
    if (u->look >= 0) {
        look.aspecto = u->look;
        look.fondo = std::max(0, u->background);
    }
    return look;
}

LoginOutcome Login::accept(const QString &name, const QString &password, UserLook chosen)
{
    // The key is matched exactly: "Pepe" and "pepe" are two users.
    if (name.isEmpty() || !readUser(s_.db(), name))
        return LoginOutcome::NoUser;
    // The look is written only after this check passes, so a wrong password leaves the stored look
    // untouched.
    if (!typedPasswordIsUsers(s_.db(), name, password))
        return LoginOutcome::WrongPassword;
    execute(s_.db(), QStringLiteral("UPDATE Usuarios SET Aspecto = :a, FondoPrincipal = :f WHERE Usuario = :u"),
            {{QStringLiteral(":a"), chosen.aspecto}, {QStringLiteral(":f"), chosen.fondo}, {QStringLiteral(":u"), name}});
    // The row is read again after the UPDATE so the session gets the look just stored; if the row
    // is gone by now the outcome is NoUser and nobody is logged in.
    const auto user = readUser(s_.db(), name);
    if (!user)
        return LoginOutcome::NoUser;
    s_.logIn(*user);
    return LoginOutcome::Accepted;
}

// Accepted has no text: an empty QString means there is nothing to show.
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

// Checks run in this order and the first failure throws: trimmed name non-empty and at most 30
// characters, password non-empty and equal to its repetition, level within MinNivel..MaxNivel. The
// password is not trimmed, so "abc " and "abc" differ.
void createUser(Session &s, const QString &name, int nivel, const QString &password, const QString &repeated, SaveSettle *settle)
{
    // Only the name is trimmed: "  Ana " is checked, compared and stored as "Ana".
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw UserError(QStringLiteral("Debe indicar el nombre del usuario"));
    if (n.size() > 30)
        throw UserError(QStringLiteral("El nombre del usuario no puede pasar de 30 caracteres"));
    if (password.isEmpty())
        throw UserError(QStringLiteral("Debe indicar una contraseña"));
    if (password != repeated)
        throw UserError(QStringLiteral("Las dos contraseñas no coinciden"));
    if (nivel < MinNivel)
        throw UserError(QStringLiteral("El nivel no puede ser negativo"));
    if (nivel > MaxNivel)
        throw UserError(QStringLiteral("El nivel no puede pasar de %1").arg(MaxNivel));
    SaveSettle once(s.db());
    // The local SaveSettle is built on every call but used only when the caller passes none.
    SaveSettle &own = settle ? *settle : once;
    const QVariantMap user{{QStringLiteral("Usuario"), n}};
    // Asked before the duplicate check, so a name whose earlier save is found stored goes to
    // tellUserStored and returns without inserting, instead of being refused as taken.
    if (const auto found = own.storedBefore(user, {{QStringLiteral("Nivel"), nivel}})) {
        tellUserStored(s, n, *found, password);
        return;
    }
    // Exact-name match; this count runs before the transaction below is opened.
    if (scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM Usuarios WHERE Usuario = :u"), {{QStringLiteral(":u"), n}}).toInt() > 0)
        throw UserError(QStringLiteral("Ya existe el usuario %1").arg(n));
    // The fresh test and both inserts run inside this transaction, which own.commit finishes.
    Transaction t(s.db());
    // A new database: without rights rows every process would be open to every level, the
    // page with the servers' passwords among them. The first user's level guards it; an
    // installation that already has users or rights keeps its own.
    const bool fresh = scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM Usuarios")).toInt() == 0
                       && scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM Descri")).toInt() == 0;
    // Only hashPassword's result is stored; background and the quick-access flag start at 0.
    execute(s.db(),
            QStringLiteral("INSERT INTO Usuarios (Usuario, Pass, Nivel, FondoPrincipal, MostrarAccesosRapidos) "
                           "VALUES (:u, :p, :n, 0, 0)"),
            {{QStringLiteral(":u"), n}, {QStringLiteral(":p"), hashPassword(password)}, {QStringLiteral(":n"), nivel}});
    // Each process in FirstUserProcesses gets Ex1 and Ex2 set to the new user's level: a first
    // user at level 5 yields the Descri row PR 35, Ex1 5, Ex2 5.
    if (fresh)
        for (const int process : FirstUserProcesses)
            execute(s.db(), QStringLiteral("INSERT INTO Descri (PR, Ex1, Ex2) VALUES (:p, :n, :n)"),
                    {{QStringLiteral(":p"), process}, {QStringLiteral(":n"), nivel}});
    // Marks the row by its name, with an extractor that reads Nivel back as an int, the same field
    // passed to storedBefore above.
    own.mark(QStringLiteral("Usuarios"), user,
             [](const QVariantMap &row) { return QVariantMap{{QStringLiteral("Nivel"), row.value(QStringLiteral("Nivel")).toInt()}}; });
    // The session's process list is refreshed only when rights rows were just written and that
    // list is active.
    own.commit(t, [&s, fresh] {
        if (fresh && s.procesos().isActive())
            s.procesos().refresh();
    });
}

void tellUserStored(Session &s, const QString &name, const SaveSettle::Stored &found, const QString &password)
{
    // An empty otherwise means nothing stored differs from what was typed.
    QString otherwise = SaveSettle::otherwiseLines(found.otherwise);
    // The save did not arrive, and another workstation stored a user of that name since.
    if (!found.own)
        throw UserError(QStringLiteral("Otro puesto ha guardado entretanto el usuario %1%2\n\nNo se ha guardado lo escrito.")
                            .arg(name, otherwise.isEmpty() ? QStringLiteral(", con los mismos valores.")
                                                           : QStringLiteral(", con otros valores:\n\n") + otherwise));
    // The password is never shown: only whether it is the one stored.
    const bool otherPassword = !password.isEmpty() && !verifyPassword(found.row.value(QStringLiteral("Pass")).toString(), password);
    // The password line joins the other differences, with a newline only when there are already
    // some.
    if (otherPassword)
        otherwise += (otherwise.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("Contraseña: la escrita ahora no es la guardada");
    const QString already = QStringLiteral("El usuario %1 ya estaba guardado: no se ha guardado de nuevo.").arg(name);
    // Nothing differs: one notice and the save counts as done.
    if (otherwise.isEmpty()) {
        s.msg().information(already);
        return;
    }
    // Typed as it was sent: what differs is another workstation's change since, which stands.
    if (!found.retyped && !otherPassword) {
        s.msg().information(already + QStringLiteral(" Otro puesto lo ha cambiado después:\n\n") + otherwise);
        return;
    }
    // Reached when the values were retyped or the password differs: refused and nothing written.
    throw UserError(QStringLiteral("El usuario %1 ya estaba guardado, con otros valores:\n\n%2\n\nNo se ha guardado lo escrito "
                                   "después. Deje los valores guardados y guarde de nuevo; después podrá cambiarlo como "
                                   "cualquier usuario guardado.")
                        .arg(name, otherwise));
}

} // namespace ravelmon::shell
