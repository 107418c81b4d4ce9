#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "schema.h"

namespace ravelmon {

// The few places where SQLite and MariaDB speak differently. Everything else we write is
// plain SQL with bound values.
class SqlDialect {
public:
    enum class Kind { SQLite, MySql };

    static const SqlDialect &forDriver(const QString &driverName);
    Kind kind() const { return kind_; }
    bool isSqlite() const { return kind_ == Kind::SQLite; }

    QString columnType(const Column &c) const;
    QString columnDefinition(const Column &c, bool soleKey) const;
    QString createTable(const TableDef &t) const;
    // The key's clause of a CREATE TABLE (a table whose key is not one number the database gives).
    QString keyClause(const TableDef &t) const;
    // The name of the unique index that holds a server's key when a part may be empty.
    static constexpr const char *kKeyIndex = "Clave";
    QString createIndex(const TableDef &t, const IndexDef &i) const;
    QStringList existingColumns(const QSqlDatabase &db, const QString &table) const;
    bool tableExists(const QSqlDatabase &db, const QString &table) const;

    // The collation each kind of text column carries, declared here once for both engines.
    // A server compares codes with its exact binary collation and names with the Spanish
    // UCA one that tells case and accents apart; neither pads trailing blanks. A SQLite file
    // keeps to its built-in BINARY for both (codes say so, names take it as SQLite's default),
    // so that any SQLite tool can check and change it; names get their Spanish order in the
    // program's statements instead (withNameOrder).
    QString collation(TextKind kind) const;
    // The statement as this engine runs it: on SQLite, the program's Spanish collation written
    // after each ORDER BY or GROUP BY term and min()/max() argument that is a name column of
    // `schema`. A server's name columns sort in Spanish by themselves.
    QString withNameOrder(const QString &sql, const Schema &schema) const;
    // The program's own collations, registered on every SQLite connection; never stored in a
    // file's schema (a file made by an earlier version that stored them is rebuilt on opening).
    static constexpr const char *kSqliteSpanish = "ESPANOL";
    static constexpr const char *kSqliteSpanishNoCase = "ESPANOL_CI";

    QString quoteName(const QString &name) const;
    QString concat(const QStringList &parts) const;
    QString year(const QString &expr) const;
    QString month(const QString &expr) const;
    QString day(const QString &expr) const;
    QString dateLiteral(const QDate &d) const;   // 'yyyy-MM-dd' on both
    QString dateTimeOf(const QString &dateExpr, const QString &timeExpr) const; // date + time as one sortable text
    // An order entry for a dataset (`Dataset::setOrderBy`) that sorts a text column in Spanish
    // order without regard to case, so no index has to be added at run time for it.
    QString caseInsensitiveOrder(const QString &column) const;
    QString limit(int n) const { return QStringLiteral(" LIMIT %1").arg(n); }
    // "a equals b" where an empty (NULL) value equals an empty one: how a row is found by a key
    // that may hold an empty part ("=" never matches NULL). SQLite `IS`, MariaDB `<=>`.
    QString nullSafeEqual(const QString &a, const QString &b) const;
    // What a connection to the program's own database runs first: on a server, every statement
    // reads what other workstations have committed (the server's default fixes a transaction's
    // view at its first read); empty where nothing is needed.
    QString sessionSetup() const;
    // `statement` waiting at most `ms` (whole seconds on a server) for a row another workstation
    // holds, instead of the server's own limit; a file's connection waits its busy limit already.
    QString waitingAtMost(const QString &statement, int ms) const;
    // Appended to a SELECT inside a transaction: the rows read stay as read until it ends (a
    // writer of them waits); empty on a file, whose transactions write one at a time.
    QString sharedRead() const { return isSqlite() ? QString() : QStringLiteral(" LOCK IN SHARE MODE"); }
    // A table whose rows live only for the connection (listing work tables).
    QString createTemporaryTable(const TableDef &t) const;

private:
    explicit SqlDialect(Kind k) : kind_(k) {}
    Kind kind_;
};

} // namespace ravelmon
