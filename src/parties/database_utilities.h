#pragma once

// The database utilities of the company window's utilities page (process 40): a copy of the
// main database to a file, its restore, and the full integrity check. Each checks the rights
// (restoring modifies; copying and checking only read), asks first (any answer but Yes abandons
// with Abort) and returns what it did. A copy holds the servers' passwords and a restore replaces
// them, the users and the rights: each also needs what the configuration page that shows those
// passwords (process 35) needs, whatever process 40's row says, and the top level when the
// rights table has no row for that page. A restore is refused when the copy holds no user of
// the office's top level (the highest level among the users before it). The work itself is DatabaseCopy's. The check, and a
// restore once done, list what the database keeps as it was stored yet no user could type now
// (twins of a key, values beyond their limits) with table, key and field.

#include <QString>

#include "platform/database_copy.h"
#include "platform/utility_run.h"

namespace ravelmon {
class Database;
class Session;
namespace parties {

class DatabaseUtilities {
public:
    static constexpr int Process = 40;

    explicit DatabaseUtilities(Session &s) : s_(s) {}

    // Whether the program copies and restores the main database itself (a SQLite file); on a
    // server the copy and restore say the server's own backup is the way.
    bool copiesItself() const;

    // The file a copy is proposed in: the installation's folder, named after today
    // ("Ravelmon_20261214.sqlite"); a restore's choice starts in the same folder.
    QString proposedCopy() const;

    UtilityResult copy(const QString &file);
    UtilityResult restore(const QString &file, const Progress &progress = {});
    // The restore without a session's user, for a database the program refuses to start on
    // (`ravelmon --restore`): the copy's own user `usuario`, with `password`, of the copy's top
    // level and allowed to change its configuration page, restores it; nothing is asked. The
    // main database, when not open, is opened as it is (Session::openMainToRestore) only once
    // the copy and its user pass.
    UtilityResult restoreAs(const QString &file, const QString &usuario, const QString &password, const Progress &progress = {});
    UtilityResult check(const Progress &progress = {});

    static QString askCopy(const QString &file);
    static QString askRestore(const QString &file);
    static inline const QString AskCheck = QStringLiteral(
        "La comprobación completa de la base de datos puede tardar unos minutos. ¿Desea continuar?");
    static inline const QString Sound = QStringLiteral(
        "La base de datos está correcta: la comprobación completa no ha encontrado ningún problema.");

private:
    void requireRights(bool modifies);
    // A restore's work once the copy passed its check: refused when the copy has no user of level
    // `officeTop` (the office's top level before it; -1 when unknown).
    UtilityResult restoreVerified(DatabaseCopy &c, const QString &file, int officeTop, const Progress &progress);
    // The copier of the main database, told the program's other databases.
    DatabaseCopy databaseCopy();
    Session &s_;
};

} // namespace parties
} // namespace ravelmon
