#pragma once

#include <QString>

namespace ravelmon {

class Database;
class Session;

// Passwords are kept as salted Argon2id strings; plain text never reaches a table.
QString hashPassword(const QString &plain);
// True when `plain` matches the stored hash. An empty stored value matches nothing.
bool verifyPassword(const QString &stored, const QString &plain);

// True when `typed` is the password stored for the user `usuario` (matched exactly, as the
// key is). False for an unknown or empty user.
bool typedPasswordIsUsers(Database &db, const QString &usuario, const QString &typed);
// True when `typed` is the logged-in user's password: the guarded deletions ask for it.
// False when no user name is set.
bool typedPasswordIsCurrentUsers(Session &s, const QString &typed);

} // namespace ravelmon
