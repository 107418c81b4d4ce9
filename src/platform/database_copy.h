#pragma once

// Copies of the main database, their restore, and the full integrity check.
//
// On SQLite:
// - a copy is `VACUUM INTO` a new file beside the one named, renamed over it once complete: it
//   reads one snapshot, so the other workstations keep working and the copy is consistent;
// - a copy is written whole and owner-only (it holds the servers' passwords);
// - a restore first checks the copy whole (`PRAGMA integrity_check`, and that it is a database
//   of this program: every table the schema declares with its columns, or those of an earlier
//   version the start-up migration brings up to date, and nothing the program does not create
//   itself: no other table, view, trigger, index or computed column), then takes the main file
//   out of WAL mode, which SQLite allows only to the one connection that has the file open:
//   any other workstation connected refuses it.
//   The copy is then written over the main database through SQLite's online backup on this
//   connection, and WAL mode is put back;
// - the integrity check is SQLite's full one.
// On a server (MariaDB) copies and restores are the server's business; the check is the
// server's CHECK TABLE of every table.

#include <QString>
#include <QStringList>

namespace ravelmon {

class Database;
class Schema;

class DatabaseCopy {
public:
    explicit DatabaseCopy(Database &db) : db_(db) {}

    // A SQLite file, which this program can copy and restore itself.
    bool supported() const;

    // Writes a consistent copy of the database to `file`, replacing a file of that name.
    void copyTo(const QString &file);
    // Writes `file` over the database. Refused (UserError, nothing changed) when the copy does
    // not pass the check, is not a copy of this program's database, or another connection to
    // the database is open.
    void restoreFrom(const QString &file);

    // What a restore checks of a copy first; throws UserError saying what is wrong.
    static void verifyCopy(const QString &file, const Schema &schema);

    // The full check of the database: empty when sound, else what is wrong (one line each).
    QStringList check();
    // The full check of a copy.
    static QStringList checkFile(const QString &file);

    static inline const QString ServerBackup = QStringLiteral(
        "La base de datos principal está en un servidor MariaDB: las copias y su restauración se hacen con "
        "las herramientas del propio servidor (mariadb-dump o mariabackup), no desde el programa.");
    static inline const QString OthersConnected = QStringLiteral(
        "Hay otros puestos conectados a la base de datos. Cierre el programa en todos los demás puestos "
        "antes de restaurar la copia.");

private:
    Database &db_;
};

} // namespace ravelmon
