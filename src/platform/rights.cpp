/*
 * Decides what the user may do with a numbered process by comparing the user's level with the
 * process's Ex1 level, needed to see it, and its optional Ex2 level, needed to change it. Rights
 * methods read the row through the session's procesos dataset and use the level the session holds.
 * requireProcess and requireProcessOrTop read both the row and the level from the database at call
 * time, and throw a UserError on refusal. guardWrites attaches that check to a dataset's post and
 * delete hooks.
 */
#include "rights.h"

#include "database.h"
#include "dataset.h"
#include "errors.h"
#include "session.h"
#include "utility_run.h"

namespace ravelmon {

std::optional<Rights::Row> Rights::find(int process)
{
    Dataset &p = s_.procesos();
    // Opened on first use. findKey below moves the dataset's cursor to the process.
    if (!p.isActive())
        p.open();
    if (!p.findKey({process}))
        return std::nullopt;
    Row r;
    // An empty Ex1 restricts nothing.
    r.ex1 = int(p.field(QStringLiteral("Ex1")).asInt());
    if (!p.isNull(QStringLiteral("Ex2")))
        r.ex2 = int(p.field(QStringLiteral("Ex2")).asInt());
    return r;
}

bool Rights::allowed(int process)
{
    const auto r = find(process);
    // A process without a row is allowed; otherwise the user's level must reach Ex1.
    return !r || r->ex1 <= s_.nivel();
}

bool Rights::ComprobarProceso(int process)
{
    if (allowed(process))
        return true;
    s_.msg().information(QString::fromUtf8(NotAuthorised));
    return false;
}

namespace {

Access accessAt(const std::optional<Rights::Row> &r, int nivel)
{
    // For example, with Ex1 2 and Ex2 5: level 1 is Hidden, level 3 is BrowseOnly and level 5 is
    // Full.
    if (!r)
        return Access::Full;
    if (r->ex1 > nivel)
        return Access::Hidden;
    if (r->ex2 && *r->ex2 > nivel)
        return Access::BrowseOnly;
    return Access::Full;
}

// The process's row and the user's level as stored now, whatever the session read at login:
// another workstation may have changed either since. A process without a row is open to every
// level, or guarded by `missing` when given.
Access storedAccess(Session &s, int process, std::optional<Rights::Row> missing = std::nullopt)
{
    int nivel = s.nivel();
    if (s.loggedIn()) {
        const QVariant stored = scalar(s.db(), QStringLiteral("SELECT Nivel FROM Usuarios WHERE Usuario = :u"),
                                       {{QStringLiteral(":u"), s.usuarioActual()}});
        if (!stored.isValid())
            return Access::Hidden;   // the user is gone
        nivel = boundedLevel(stored.toInt());
    }
    SqlQuery q(s.db(), QStringLiteral("SELECT Ex1, Ex2 FROM Descri WHERE PR = :p"));
    q.bind(QStringLiteral(":p"), process).exec(QStringLiteral("leyendo los derechos del proceso %1").arg(process));
    // `missing` applies only when the process has no row.
    std::optional<Rights::Row> row = missing;
    if (q.next()) {
        row = Rights::Row{q.value(0).toInt(), std::nullopt};
        if (!q.value(1).isNull())
            row->ex2 = q.value(1).toInt();
    }
    return accessAt(row, nivel);
}

} // namespace

Access Rights::access(int process) { return accessAt(find(process), s_.nivel()); }

int Rights::navigatorMask(int process, int fullSet)
{
    // A browse-only process gets only the browsing buttons.
    return access(process) == Access::BrowseOnly ? nav::BrowseSet : fullSet;
}

namespace {
void require(Access a, bool modifies)
{
    // Hidden refuses everything; BrowseOnly refuses only changes.
    if (a == Access::Hidden || (modifies && a != Access::Full))
        throw UserError(QString::fromUtf8(Rights::NotAuthorised));
}
} // namespace

void requireProcess(Session &s, int process, bool modifies) { require(storedAccess(s, process), modifies); }

void requireProcessOrTop(Session &s, int process, bool modifies)
{
    // A process without a row requires MaxNivel both to see it and to change it.
    require(storedAccess(s, process, Rights::Row{MaxNivel, MaxNivel}), modifies);
}

int highestLevel(Database &db)
{
    // Stays -1 when there are no users.
    int top = -1;
    SqlQuery q(db, QStringLiteral("SELECT Nivel FROM Usuarios"));
    q.exec(QStringLiteral("leyendo los niveles de los usuarios"));
    while (q.next())
        top = std::max(top, boundedLevel(q.value(0).toInt()));
    return top;
}

void guardWrites(Session &s, Dataset &ds, std::vector<int> processes)
{
    // The list is copied into the check, which rereads the stored rights at each post or delete.
    const auto check = [&s, processes](Dataset &) {
        for (const int p : processes)
            requireProcess(s, p, true);
    };
    ds.checkBeforePost.push_back(check);
    ds.beforeDelete.push_back(check);
}

} // namespace ravelmon
