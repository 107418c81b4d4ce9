#pragma once

#include <QString>

namespace ravelmon {

// Passwords are kept as salted Argon2id strings; plain text never reaches a table.
QString hashPassword(const QString &plain);
// True when `plain` matches the stored hash. An empty stored value matches nothing.
bool verifyPassword(const QString &stored, const QString &plain);

} // namespace ravelmon
