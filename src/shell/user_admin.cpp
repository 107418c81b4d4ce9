/*
 * Backs the users and rights maintenance window with reads and guarded writes on the Usuarios and
 * Descri tables. load() and rights() record in shownUsers_ and shownRights_ what the window was
 * shown. update() and saveRight() later set that, what is stored now and what is typed against
 * each other to keep other workstations' changes. Every write opens a Transaction and calls
 * beginWrite() before anything else it reads. update() and saveRight() ask settle_ first whether
 * an earlier save whose commit went unanswered is already stored, and they mark the row before
 * settle_.commit(). resync() then refreshes the session's rights table.
 */
#include "user_admin.h"

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/password.h"
#include "platform/rights.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "shell/login.h"

namespace ravelmon::shell {

namespace {
// An empty optional becomes a null QVariant, so it binds as SQL NULL and compares equal to a NULL
// column read back.
QVariant optionalInt(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); }
} // namespace

UserAdmin::UserAdmin(Session &s) : s_(s), settle_(s.db()) {}

bool UserAdmin::mayOpen(Session &s)
{
    if (!s.loggedIn() || s.usuarioActual().isEmpty())
        return false;
    // A user whose row is gone or whose Nivel is null may not open.
    const QVariant mine = scalar(s.db(), QStringLiteral("SELECT Nivel FROM Usuarios WHERE Usuario = :u"),
                                 {{QStringLiteral(":u"), s.usuarioActual()}});
    if (mine.isNull())
        return false;
    // Ties pass: with two users at the top level 7, both may open.
    return boundedLevel(mine.toInt()) >= highestLevel(s.db());
}

int UserAdmin::beginWrite()
{
    // On a server the users' lock; on SQLite the transaction already writes alone.
    s_.db().lockUntilEnd(lockName(QStringLiteral("Usuarios")));
    if (!mayOpen(s_))
        throw UserError(QStringLiteral("Usuario no autorizado para este proceso: su nivel ya no es el más alto de los usuarios "
                                       "(otro puesto lo ha cambiado). No se ha guardado nada."));
    return highestLevel(s_.db());
}

void UserAdmin::keepTopLevel(int top)
{
    // Example: top was 9 and the only level-9 user is lowered to 5; the highest becomes 5 < 9 and
    // this throws before the caller reaches its commit.
    if (highestLevel(s_.db()) < top)
        throw UserError(QStringLiteral("No se puede borrar ni rebajar al último usuario del nivel %1, el más alto: nadie podría "
                                       "después administrar los usuarios. No se ha guardado nada.").arg(top));
}

QStringList UserAdmin::userNames()
{
    QStringList names;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Usuario FROM Usuarios ORDER BY Usuario"));
    q.exec(QStringLiteral("leer los usuarios"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Each call replaces the user's entry in shownUsers_, including the call update() makes on the
// stored row.
UserData UserAdmin::load(const QString &usuario)
{
    SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM Usuarios WHERE Usuario = :u"));
    q.bind(QStringLiteral(":u"), usuario).exec(QStringLiteral("leer el usuario"));
    if (!q.next())
        throw UserError(QStringLiteral("NO EXISTE EL USUARIO"));
    UserData u;
    u.usuario = q.value(QStringLiteral("Usuario")).toString();
    u.nivel = boundedLevel(q.value(QStringLiteral("Nivel")).toInt());
    u.mostrarAccesosRapidos = q.value(QStringLiteral("MostrarAccesosRapidos")).toBool();
    for (int i = 0; i < QuickAccessButtons; ++i)
        u.botones[size_t(i)] = q.value(QStringLiteral("Boton%1").arg(i + 1)).toString();
    shownUsers_[u.usuario] = u;
    return u;
}

// Keys are the window's captions, so clash messages name fields as the user sees them. Buttons are
// trimmed so surrounding blanks are not a change, and the password never takes part.
QVariantMap UserAdmin::shownOf(const UserData &u)
{
    QVariantMap values{{QStringLiteral("Nivel"), u.nivel}, {QStringLiteral("Mostrar accesos rápidos"), u.mostrarAccesosRapidos}};
    for (int i = 0; i < QuickAccessButtons; ++i)
        values.insert(QStringLiteral("Botón %1").arg(i + 1), u.botones[size_t(i)].trimmed());
    return values;
}

QVariantMap UserAdmin::shownOf(const RightRow &r)
{
    return {{QStringLiteral("Acceso"), optionalInt(r.ex1)}, {QStringLiteral("Modificaciones"), optionalInt(r.ex2)}};
}

// A field clashes only when all three differ pairwise. Example: shown Nivel 3, typed 5, stored 4
// clashes; stored 5 agrees with what is typed, and a field typed as shown is never refused. Only
// keys of `typed` are checked.
void UserAdmin::refuseChangedMeanwhile(const QString &record, const QVariantMap &shown, const QVariantMap &stored,
                                       const QVariantMap &typed)
{
    std::vector<SaveSettle::Otherwise> clash;
    for (auto it = typed.begin(); it != typed.end(); ++it)
        if (it.value() != shown.value(it.key()) && stored.value(it.key()) != shown.value(it.key()) && stored.value(it.key()) != it.value())
            clash.push_back({it.key(), stored.value(it.key()), it.value()});
    if (!clash.empty())
        throw UserError(QStringLiteral("%1 ha sido modificado por otro puesto mientras usted lo cambiaba; no se ha guardado "
                                       "nada:\n\n%2\n\nVuelva a elegirlo para ver lo guardado.")
                            .arg(record, SaveSettle::otherwiseLines(clash)));
}

void UserAdmin::writeExtras(const UserData &u)
{
    // One UPDATE over every button column. With two buttons it reads "... SET
    // MostrarAccesosRapidos = :m, Boton1 = :b1, Boton2 = :b2 WHERE Usuario = :u". The flag binds
    // as 1 or 0, and a blank button as NULL; Nivel is not written here.
    QString sql = QStringLiteral("UPDATE Usuarios SET MostrarAccesosRapidos = :m");
    QVariantMap binds{{QStringLiteral(":m"), u.mostrarAccesosRapidos ? 1 : 0}, {QStringLiteral(":u"), u.usuario}};
    for (int i = 0; i < QuickAccessButtons; ++i) {
        const QString b = u.botones[size_t(i)].trimmed();
        sql += QStringLiteral(", Boton%1 = :b%1").arg(i + 1);
        binds.insert(QStringLiteral(":b%1").arg(i + 1), b.isEmpty() ? QVariant() : QVariant(b));
    }
    execute(s_.db(), sql + QStringLiteral(" WHERE Usuario = :u"), binds);
}

void UserAdmin::add(const UserData &u)
{
    UserData stored = u;
    stored.usuario = u.usuario.trimmed();
    const QVariantMap user{{QStringLiteral("Usuario"), stored.usuario}};
    // What else is typed, by the window's captions, set against a save found stored.
    QVariantMap values{{QStringLiteral("Nivel"), u.nivel}, {QStringLiteral("Mostrar accesos rápidos"), u.mostrarAccesosRapidos}};
    for (int i = 0; i < QuickAccessButtons; ++i)
        values.insert(QStringLiteral("Botón %1").arg(i + 1), u.botones[size_t(i)].trimmed());
    // A retry of a save whose commit went unanswered finds the user stored; it is told to the user
    // instead of being created again.
    if (const auto found = settle_.storedBefore(user, values)) {
        tellUserStored(s_, stored.usuario, *found, u.password);
    } else {
        Transaction t(s_.db());
        // The level check comes before createUser, inside the same transaction as the extras.
        beginWrite();
        createUser(s_, u.usuario, u.nivel, u.password, u.repeated);
        writeExtras(stored);
        // The user's name is the save's; what the window shows of the row is named against
        // what is typed, should another workstation change it before a retry reads it.
        settle_.mark(QStringLiteral("Usuarios"), user, [](const QVariantMap &row) {
            QVariantMap shown{{QStringLiteral("Nivel"), row.value(QStringLiteral("Nivel")).toInt()},
                              {QStringLiteral("Mostrar accesos rápidos"), row.value(QStringLiteral("MostrarAccesosRapidos")).toBool()}};
            for (int i = 0; i < QuickAccessButtons; ++i)
                shown.insert(QStringLiteral("Botón %1").arg(i + 1), row.value(QStringLiteral("Boton%1").arg(i + 1)).toString().trimmed());
            return shown;
        });
        settle_.commit(t);
    }
    resync();
}

void UserAdmin::update(const UserData &u)
{
    // These checks run before any database access, so a refused level holds no lock.
    if (u.nivel < MinNivel)
        throw UserError(QStringLiteral("El nivel no puede ser negativo"));
    if (u.nivel > MaxNivel)
        throw UserError(QStringLiteral("El nivel no puede pasar de %1").arg(MaxNivel));
    // Either password field typed counts as a change; both empty keep the stored hash.
    const bool newPassword = !u.password.isEmpty() || !u.repeated.isEmpty();
    if (newPassword && u.password != u.repeated)
        throw UserError(QStringLiteral("Las dos contraseñas no coinciden"));
    const QVariantMap typed = shownOf(u);
    const QVariantMap user{{QStringLiteral("Usuario"), u.usuario}};
    // Found stored, nothing is written: the earlier save is told, the record is forgotten and the
    // rights table refreshed.
    if (const auto found = settle_.storedBefore({{QStringLiteral("cambio"), u.usuario}}, typed)) {
        tellUserStored(s_, u.usuario, *found, u.password);
        settle_.forget();
        resync();
        return;
    }
    // What the window showed; without it, what is stored.
    const auto shownIt = shownUsers_.find(u.usuario);
    // Taken before load() at the next steps, because that load replaces the entry with the stored
    // row. Without a prior load the window's view is the stored row, and no field can clash.
    const std::optional<UserData> shownBefore = shownIt != shownUsers_.end() ? std::optional(shownIt->second) : std::nullopt;
    Transaction t(s_.db());
    // The lock and level check precede the read of the stored row, so that row cannot change
    // before the write.
    const int top = beginWrite();
    const UserData stored = load(u.usuario);
    const UserData shown = shownBefore.value_or(stored);
    refuseChangedMeanwhile(QStringLiteral("El usuario %1").arg(u.usuario), shownOf(shown), shownOf(stored), typed);
    // Compared with the stored level, not the shown one.
    if (u.usuario == s_.usuarioActual() && u.nivel < stored.nivel)
        throw UserError(QStringLiteral("No puede rebajar su propio nivel"));
    // Only what is typed otherwise than shown: another workstation's change of the rest stands.
    UserData written = stored;
    if (u.nivel != shown.nivel)
        written.nivel = u.nivel;
    if (u.mostrarAccesosRapidos != shown.mostrarAccesosRapidos)
        written.mostrarAccesosRapidos = u.mostrarAccesosRapidos;
    for (size_t i = 0; i < written.botones.size(); ++i)
        if (u.botones[i].trimmed() != shown.botones[i].trimmed())
            written.botones[i] = u.botones[i];
    execute(s_.db(), QStringLiteral("UPDATE Usuarios SET Nivel = :n WHERE Usuario = :u"),
            {{QStringLiteral(":n"), written.nivel}, {QStringLiteral(":u"), u.usuario}});
    // Runs after Nivel is written, so a lowering of the last top-level user is seen.
    keepTopLevel(top);
    if (newPassword)
        execute(s_.db(), QStringLiteral("UPDATE Usuarios SET Pass = :p WHERE Usuario = :u"),
                {{QStringLiteral(":p"), hashPassword(u.password)}, {QStringLiteral(":u"), u.usuario}});
    writeExtras(written);
    settle_.mark(QStringLiteral("Usuarios"), user, [](const QVariantMap &row) {
        UserData r;
        r.nivel = row.value(QStringLiteral("Nivel")).toInt();
        r.mostrarAccesosRapidos = row.value(QStringLiteral("MostrarAccesosRapidos")).toBool();
        for (int i = 0; i < QuickAccessButtons; ++i)
            r.botones[size_t(i)] = row.value(QStringLiteral("Boton%1").arg(i + 1)).toString();
        return shownOf(r);
    }, SaveSettle::Written::Updated);
    settle_.commit(t);
    // Once committed, the save's record is dropped, as is the shown row, so the next update
    // compares against a fresh load().
    settle_.forget();
    shownUsers_.erase(u.usuario);
    // Keeps the session's own level in step when the acting user edits themselves.
    if (u.usuario == s_.usuarioActual())
        s_.setUserLevel(written.nivel);
    resync();
}

bool UserAdmin::remove(const QString &usuario)
{
    // Refused before any read or dialog.
    if (usuario == s_.usuarioActual())
        throw UserError(QStringLiteral("No puede borrar su propio usuario"));
    // Throws when the user no longer exists, before asking.
    load(usuario);
    // Confirmation comes before the transaction, so no lock is held while the dialog waits.
    if (!s_.msg().confirm(QStringLiteral("¿Borrar el usuario %1?").arg(usuario)))
        return false;
    Transaction t(s_.db());
    const int top = beginWrite();
    execute(s_.db(), QStringLiteral("DELETE FROM Usuarios WHERE Usuario = :u"), {{QStringLiteral(":u"), usuario}});
    // Deleting the last top-level user throws here, before commit.
    keepTopLevel(top);
    t.commit();
    resync();
    return true;
}

std::vector<RightRow> UserAdmin::rights()
{
    std::vector<RightRow> rows;
    // Cleared and refilled, so processes gone from the table stop counting as shown.
    shownRights_.clear();
    SqlQuery q(s_.db(), QStringLiteral("SELECT PR, Ex1, Ex2 FROM Descri ORDER BY PR"));
    q.exec(QStringLiteral("leer los procesos"));
    while (q.next()) {
        RightRow r;
        r.pr = q.value(0).toInt();
        if (!q.value(1).isNull())
            r.ex1 = q.value(1).toInt();
        if (!q.value(2).isNull())
            r.ex2 = q.value(2).toInt();
        shownRights_[r.pr] = r;
        rows.push_back(r);
    }
    return rows;
}

void UserAdmin::saveRight(const RightRow &r)
{
    if (r.pr <= 0)
        throw UserError(QStringLiteral("Debe indicar el número de proceso"));
    if (!r.ex1)
        throw UserError(QStringLiteral("Debe indicar el nivel requerido para el Acceso"));
    if (*r.ex1 < MinNivel || (r.ex2 && *r.ex2 < MinNivel))
        throw UserError(QStringLiteral("El nivel no puede ser negativo"));
    if (*r.ex1 > MaxNivel || (r.ex2 && *r.ex2 > MaxNivel))
        throw UserError(QStringLiteral("El nivel no puede pasar de %1").arg(MaxNivel));
    // Example: Ex1 3 and Ex2 2 is refused; an absent Ex2 skips this check.
    if (r.ex2 && *r.ex2 < *r.ex1)
        throw UserError(QString::fromUtf8(Ex2BelowEx1));
    const QVariantMap binds{{QStringLiteral(":p"), r.pr}, {QStringLiteral(":a"), optionalInt(r.ex1)},
                            {QStringLiteral(":b"), optionalInt(r.ex2)}};
    const QString record = QStringLiteral("El proceso %1").arg(r.pr);
    if (const auto found = settle_.storedBefore({{QStringLiteral("proceso"), r.pr}}, shownOf(r))) {
        const QString lines = SaveSettle::otherwiseLines(found->otherwise);
        const QString already = QStringLiteral("%1 ya estaba guardado: no se ha guardado de nuevo.").arg(record);
        // A retry typed otherwise than what is stored is refused with the stored values. Otherwise
        // the earlier save is reported, with any later change by another workstation.
        if (found->retyped && !lines.isEmpty())
            throw UserError(QStringLiteral("%1 ya estaba guardado, con otros valores:\n\n%2\n\nNo se ha guardado lo escrito "
                                           "después; guárdelo de nuevo para cambiarlo.")
                                .arg(record, lines));
        settle_.forget();
        s_.msg().information(lines.isEmpty() ? already : already + QStringLiteral(" Otro puesto lo ha cambiado después:\n\n") + lines);
        resync();
        return;
    }
    Transaction t(s_.db());
    beginWrite();
    std::optional<RightRow> stored;
    {
        SqlQuery q(s_.db(), QStringLiteral("SELECT Ex1, Ex2 FROM Descri WHERE PR = :p"));
        q.bind(QStringLiteral(":p"), r.pr).exec(QStringLiteral("leer el proceso"));
        if (q.next()) {
            stored = RightRow{r.pr, {}, {}};
            if (!q.value(0).isNull())
                stored->ex1 = q.value(0).toInt();
            if (!q.value(1).isNull())
                stored->ex2 = q.value(1).toInt();
        }
    }
    // Set against what the window showed: a process new to it, against nothing stored.
    const auto shownIt = shownRights_.find(r.pr);
    // A process the window never showed compares against an empty row. Example: new PR 40 typed
    // Ex1 2 while another workstation stored Ex1 3 clashes, since shown is null, stored 3 and
    // typed 2.
    const QVariantMap shown = shownIt != shownRights_.end() ? shownOf(shownIt->second) : shownOf(RightRow{r.pr, {}, {}});
    refuseChangedMeanwhile(record, shown, stored ? shownOf(*stored) : shownOf(RightRow{r.pr, {}, {}}), shownOf(r));
    // An existing row is updated and a missing one inserted; the mark at the next step records
    // which.
    if (stored)
        execute(s_.db(), QStringLiteral("UPDATE Descri SET Ex1 = :a, Ex2 = :b WHERE PR = :p"), binds);
    else
        execute(s_.db(), QStringLiteral("INSERT INTO Descri (PR, Ex1, Ex2) VALUES (:p, :a, :b)"), binds);
    settle_.mark(QStringLiteral("Descri"), {{QStringLiteral("PR"), r.pr}}, [](const QVariantMap &row) {
        RightRow d;
        if (!row.value(QStringLiteral("Ex1")).isNull())
            d.ex1 = row.value(QStringLiteral("Ex1")).toInt();
        if (!row.value(QStringLiteral("Ex2")).isNull())
            d.ex2 = row.value(QStringLiteral("Ex2")).toInt();
        return shownOf(d);
    }, stored ? SaveSettle::Written::Updated : SaveSettle::Written::Inserted);
    settle_.commit(t);
    settle_.forget();
    // The next save of this process compares against what was just saved.
    shownRights_[r.pr] = r;
    resync();
}

bool UserAdmin::removeRight(int pr)
{
    // Asked before the transaction; no keepTopLevel here, since rights rows hold no user levels.
    if (!s_.msg().confirm(QStringLiteral("¿Borrar el proceso %1? Quedará abierto a todos los usuarios.").arg(pr)))
        return false;
    Transaction t(s_.db());
    beginWrite();
    execute(s_.db(), QStringLiteral("DELETE FROM Descri WHERE PR = :p"), {{QStringLiteral(":p"), pr}});
    t.commit();
    resync();
    return true;
}

void UserAdmin::resync()
{
    // Only an active rights query is refreshed.
    if (s_.procesos().isActive())
        s_.procesos().refresh();
}

} // namespace ravelmon::shell
