#pragma once

#include <QString>

namespace ravelmon {

class Schema;

// The statement with " COLLATE <collation>" written after each place where SQLite orders the
// values of a name column (Schema::names): an ORDER BY or GROUP BY term that is such a column
// (by its name, its result alias or number, or a sub-query's column made of it) and the
// single argument of min() or max(). The file declares name columns with SQLite's built-in
// collation, so that any SQLite tool can read, check and change it; the Spanish order of
// names, which only the program can give, is asked for by the program's own statements.
// Comparisons for equality need nothing: a name is equal to another only when identical, as
// in the byte order. Terms that already carry a collation, expressions and codes are left
// as they are (as the column's collation would not have reached them either).
QString withNameCollation(const QString &sql, const Schema &schema, const QString &collation);

} // namespace ravelmon
