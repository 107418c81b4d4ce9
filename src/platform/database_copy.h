#pragma once

// Copies of the main database, their restore, and the full integrity check.
//
// On SQLite:
// - a copy is `VACUUM INTO` a new file beside the one named, renamed over it once complete: it
//   reads one snapshot, so the other workstations keep working and the copy is consistent;
// - a copy is written whole and owner-only (it holds the servers' passwords);
// - a restore first checks the copy whole (`PRAGMA integrity_check`, and that it is a database
//   of this program: every table the schema declares with its columns, or those of an earlier
//   version, and nothing the program does not create itself: no other table, view, trigger,
//   index of a name the program does not give, or computed column, and no column this version
//   does not know, which a later version's copy would lose here). It then builds the restored database beside the main file, under a
//   temporary name, as a new installation makes it (the schema's own tables, keys and indexes;
//   the copy's declarations are never taken) and copies the copy's rows into it, table by table
//   and column by column. Rows that no database of the program holds (two of one key its unique
//   index refuses, a key field empty, a text or blob where a number goes, a number no value of
//   its type holds, a date or hour not as the program writes them, a text not UTF-8, with
//   control characters or wider than its column) refuse the copy, naming table, key and column
//   of every one at once. What a database of the program holds is taken as it is: a value stored
//   before its column's limits held, twins of a key that may have empty parts; both are listed.
//   The new file is brought up to date (the schema's seeds), checked (`integrity_check`) and
//   synced; only then is the main file taken out of WAL mode (which SQLite allows only to the
//   one connection that has it open: any other workstation connected refuses it), locked, and
//   replaced by the new file in one rename; the connection is closed and opened again on it.
//   A main file SQLite cannot read at all (cut short, its header altered: opened with
//   Database::openEvenIfUnreadable) cannot leave WAL mode: it is locked by SQLite's own exclusive
//   lock instead, which a connection still open on it refuses, and its journal files are removed
//   under that lock before the rename (SQLite would read them with the new file as its own).
//   A refusal, a failure or a kill at any moment leaves the main database as it was or the
//   restored one in its place, never a mix;
// - the integrity check is SQLite's full one.
// On a server (MariaDB) copies and restores are the server's business; the check is the
// server's CHECK TABLE of every table.

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "utility_run.h"

namespace ravelmon {

class Database;
class Schema;

class DatabaseCopy {
public:
    explicit DatabaseCopy(Database &db) : db_(db) {}

    // A SQLite file, which this program can copy and restore itself.
    bool supported() const;

    // The program's other database files (AuxPDAs, Temp_Listados), by alias: a copy is never
    // written over them, as never over this database, nor a restore taken from their journals.
    void setOtherDatabases(QList<std::pair<QString, QString>> aliasAndFile) { others_ = std::move(aliasAndFile); }

    // Writes a consistent copy of the database to `file`, replacing a file of that name. Refused
    // (UserError) when `file` is, by whatever path, one of the databases the program uses or one
    // of their journal files (-wal, -shm, -journal): found by name and inode, never opened.
    void copyTo(const QString &file);
    // What copyTo refuses of a destination before it writes anything: throws UserError.
    void checkDestination(const QString &file) const;
    // What a database holds that the program keeps as it was stored, yet would not take from a
    // user now: what an earlier version, or this one before its limits held, stored. One line
    // each, naming table, key and field.
    struct KeptAsStored {
        QStringList beyondLimits;   // valuesBeyondLimits
        QStringList twins;          // keyTwins
    };

    // Puts the database restored from `file` in place of this one. Refused (UserError, nothing
    // changed) when the copy does not pass the check, is not a copy of this program's database
    // or of this version's, is the database in use itself, its rows do not fit the schema (every
    // row and field that does not named at once), or another connection to the database is open.
    // Every value a database of the program holds is taken as it is, those beyond their limits
    // and twins of a key too, and returned to be listed. The connection is open again afterwards,
    // on the restored database. `progress` is told each table copied; a cancel there (Cancelled)
    // changes nothing either.
    KeptAsStored restoreFrom(const QString &file, const Progress &progress = {});

    // For tests: called at each step of this copy's restores with the step's name ("table
    // Recauda" after a table's rows, "replaced" once the restored file has its name...);
    // returning false makes the restore fail there. Empty: none.
    using RestoreHook = std::function<bool(const QString &step)>;
    void setRestoreHook(RestoreHook hook) { hook_ = std::move(hook); }
    // What a restored database must hold beyond fitting the tables (its users, say), asked of it
    // once built and checked, before it takes the database's place: throws UserError with why
    // the copy is refused, and nothing is replaced. Empty: nothing more.
    using RestoredCheck = std::function<void(Database &restored)>;
    void setRestoredCheck(RestoredCheck check) { accept_ = std::move(check); }

    // What a restore checks of a copy first; throws UserError saying what is wrong: no file, an
    // empty one, not a database, a damaged copy, another program's or a later version's
    // database, or this database's own file under another name.
    void verifyCopy(const QString &file) const;

    // The full check of the database: empty when sound, else what is wrong (one line each). A
    // server that cannot be read, before or during the check, throws ServerUnreachable ("No se
    // ha podido comprobar la base de datos. …"): nothing is reported as checked.
    QStringList check();
    // The full check of a copy.
    static QStringList checkFile(const QString &file);
    // The records stored more than once under one key (twins), one line each: what an earlier
    // version could store where a key may hold an empty part, which the table's own key takes
    // twice. Each names its table and key, how many rows hold it and what tells them apart. The
    // program cannot change or delete such a record (Dataset refuses a write that would meet
    // more than one row); the list is for whoever puts it right.
    QStringList keyTwins();
    // The values beyond their column's limits (schema.h, numberLimits), one line each, naming
    // table, key and field ("Tabla Vales, clave Id «1»: el campo Fecha tiene «0325-12-15», fuera
    // de lo admitido para fechas (…)."), and the amounts with more than four decimals: what an
    // earlier version, or a slip before the limits held, stored. The program keeps them as they
    // are (a record holding one is saved again with it); the list is for whoever puts them right.
    // A server lost on the way throws ServerUnreachable, as the check.
    QStringList valuesBeyondLimits();

    static inline const QString ServerBackup = QStringLiteral(
        "La base de datos principal está en un servidor MariaDB: las copias y su restauración se hacen con "
        "las herramientas del propio servidor (mariadb-dump o mariabackup), no desde el programa.");
    static inline const QString OthersConnected = QStringLiteral(
        "Hay otros puestos conectados a la base de datos. Cierre el programa en todos los demás puestos "
        "antes de restaurar la copia. No se ha sustituido nada: la base de datos sigue como estaba.");

private:
    // Throws UserError when `file` is the database in use, by whatever path, or a journal file
    // of a database the program uses.
    void refuseItself(const QString &file) const;
    // The database (its alias) whose file or journal file `file` is, by whatever path; empty
    // when none. `journalsOnly`: the databases' own files are not asked for.
    QString databaseOf(const QString &file, bool journalsOnly = false) const;
    // keyTwins, a lost server thrown as it is.
    QStringList twinsFound();
    QStringList beyondFound();
    // A step of a restore reached: the hook may stop it there.
    void reached(const QString &step) const;

    Database &db_;
    RestoreHook hook_;
    RestoredCheck accept_;
    QList<std::pair<QString, QString>> others_;
};

} // namespace ravelmon
