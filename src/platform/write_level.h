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
#include <vector>

namespace ravelmon {

class Database;
class MessageBox;
class Schema;

// The platform's own table that keeps the level: one row.
inline constexpr const char *kWriteLevelTable = "VersionMinima";

// What an upgrade put right (a step's notice: the machines whose figures it re-derived, say) is
// kept in the database until a user has seen it: written in the upgrade's own transaction, so a
// kill after its commit loses nothing, and marked seen by whoever was shown it (the start after
// the login, the command line that printed it).
inline constexpr const char *kUpgradeNoticesTable = "AvisosActualizacion";

// Declares both tables in `schema`, with `level` as the program's own.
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
// The raise, then the schema's upgrade steps of the levels above `stored` (the level the database
// recorded before this opening), in level order; inside the caller's transaction. What each step
// tells is kept as an unseen notice (kUpgradeNoticesTable) in that same transaction.
void upgradeWriteLevel(Database &db, int stored);

// An upgrade's notice no user has seen yet.
struct UpgradeNotice {
    qint64 id = 0;
    QString text;
};
// The notices no user has seen, oldest first; none where the database keeps no such table.
std::vector<UpgradeNotice> unseenUpgradeNotices(const Database &db);
// Marks `notices` seen by `who` (a user's name, or how the command line showed them), once shown.
void markUpgradeNoticesSeen(const Database &db, const std::vector<UpgradeNotice> &notices, const QString &who);
// Shows each unseen notice through `msg`, then marks them seen by `who`: the start, once a user
// has logged in.
void tellUpgradeNotices(const Database &db, MessageBox &msg, const QString &who);

// What a save says when another workstation's newer version raised the level while this one
// was open: it writes nothing more.
QString levelRoseMessage();
// Every write asks it, once the opening has brought the tables up to date: a transaction as it
// begins (Database::beginTransaction), a statement that writes rows outside a transaction just
// before it runs (SqlQuery::exec). Throws DbError(levelRoseMessage()) when the database records a
// level above the schema's. On a server the level's row is read shared, so an upgrade raising it
// waits for the transactions under way, and the writes begun after wait for it.
void refuseWriteAfterUpgrade(const Database &db);

} // namespace ravelmon
