#pragma once

// The database utilities of the company window's utilities page (process 40): a copy of the
// main database to a file, its restore, and the full integrity check. Each checks the rights
// (restoring modifies; copying and checking only read), asks first (any answer but Yes abandons
// with Abort) and returns what it did. The work itself is DatabaseCopy's. The check, and a
// restore once done, list what the database keeps as it was stored yet no user could type now
// (twins of a key, values beyond their limits) with table, key and field.

#include <QString>

#include "platform/utility_run.h"

namespace ravelmon {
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
    UtilityResult check(const Progress &progress = {});

    static QString askCopy(const QString &file);
    static QString askRestore(const QString &file);
    static inline const QString AskCheck = QStringLiteral(
        "La comprobación completa de la base de datos puede tardar unos minutos. ¿Desea continuar?");
    static inline const QString Sound = QStringLiteral(
        "La base de datos está correcta: la comprobación completa no ha encontrado ningún problema.");

private:
    Session &s_;
};

} // namespace parties
} // namespace ravelmon
