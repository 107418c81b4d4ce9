#pragma once

// Workstations of two versions on one database. A version that changes what the database holds (a
// table, a column, the form of a stored value) or the name of a lock workstations wait on cannot
// work beside an earlier one: the earlier writes in the old shape, or never waits for the later's
// locks (two saves walking one ledger's balances at once). So the database records the lowest
// write level of the program that may write to it. A program raises it to its own level as it
// opens the database, in the exclusive step that brings the tables up to date
// (Database::ensureSchema), and a program of a lower level refuses to open it before writing
// anything. A database of an earlier version records none and is taken.

#include <QString>
#include <QStringList>

namespace ravelmon {

class Database;
class Schema;

// The platform's own table that keeps the level: one row.
inline constexpr const char *kWriteLevelTable = "VersionMinima";

// Declares that table in `schema`, with `level` as the program's own.
void declareWriteLevel(Schema &schema, int level);

// What a program of a lower level says of the database, and refuses it with.
QString newerDatabaseMessage();

// The level `db` records; 0 when it records none.
int storedWriteLevel(const Database &db);

// Both run inside ensureSchema's exclusive step, only for a schema that declares the table: the
// first before anything is written, refusing (DbError) a database whose level is above the
// schema's; the second once the tables are up to date, raising a lower level to the schema's.
void refuseNewerDatabase(const Database &db);
void raiseWriteLevel(const Database &db);
// The schema's upgrade steps of the levels above `stored` (the level the database recorded
// before this opening), in level order, then the raise; inside the caller's transaction.
// Returns what the steps tell.
QStringList upgradeWriteLevel(Database &db, int stored);

// What a save says when another workstation's newer version raised the level while this one
// was open: it writes nothing more.
QString levelRoseMessage();
// Every write transaction asks it as it begins (Database::beginTransaction), once the opening
// has brought the tables up to date: throws DbError(levelRoseMessage()) when the database
// records a level above the schema's. On a server the level's row is read shared, so an
// upgrade raising it waits for the transactions under way, and those begun after wait for it.
void refuseWriteAfterUpgrade(const Database &db);

} // namespace ravelmon
