#pragma once

#include <QSqlError>
#include <QString>

namespace ravelmon {

// What a user reads when the database driver fails: Spanish words for the failures that
// happen in an office (a busy database, a lost server, a duplicate key, a damaged file),
// never the statement nor a password. The driver's own text goes to the program's log.
QString describeDbError(const QSqlError &e, bool sqlite);

// True when the failure is another workstation holding the database (worth waiting for).
bool isBusyError(const QSqlError &e, bool sqlite);

// True when a server could not be reached or stopped answering (no answer within the
// connection's limits, a connection cut): nothing was refused, the server was not there.
bool isServerLost(const QSqlError &e, bool sqlite);

} // namespace ravelmon
