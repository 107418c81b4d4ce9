#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code_name.h"
#include "errors.h"
#include "schema.h"
#include "sql_dialect.h"

class QElapsedTimer;

namespace ravelmon {

// Where an alias points: a Qt SQL driver and its connection settings.
struct DbConfig {
    QString driver = QStringLiteral("QSQLITE");
    QString database;        // file path for SQLite, database name for a server
    QString host;
    int port = 0;
    QString user;
    QString password;        // never logged nor shown
    QString options;
};

// How long a connection to a database server waits, so a server that stops answering ends in
// a message instead of holding the program: to reach it, and for each answer it owes (a
// statement, a commit). The main databases wait longer for an answer than for anything the
// program asks the server to wait for itself (60 s for the schema lock, InnoDB's 50 s for a
// row another workstation holds).
inline constexpr int kServerConnectSeconds = 10;
inline constexpr int kServerAnswerSeconds = 75;
// Those limits as a server connection's options; `extra` (an installation's own options)
// follows, so what it sets wins.
QString serverLimitOptions(int connectSeconds, int answerSeconds, const QString &extra = {});
// A database on a server (QMYSQL, QMARIADB) rather than in a file.
bool isServerDriver(const QString &driver);

class ServerLink;
class ServerUnreachable;
class SaveOutcomeUnknown;
class SqlQuery;

// What a save whose answer never came back (a commit, or a write on its own) leaves unknown.
enum class Unanswered { Changes, Deletion };
// Its message: first what is known (not whether it was stored), then `detail` (the failure,
// `why` when empty), then what to do.
SaveOutcomeUnknown unansweredSave(const QString &why, Unanswered what = Unanswered::Changes, const QString &detail = {});

namespace detail {
// A declared text column an INSERT or UPDATE writes from a bound value.
struct TextTarget {
    const Column *column;
    QString placeholder;   // empty for a positional "?"
    int position;
};
// A prepared statement no SqlQuery is using, kept for the next one of the same text.
struct IdleStatement {
    QSqlQuery query;
    std::vector<TextTarget> textTargets;
    quint64 lastUse = 0;
};
} // namespace detail

// A database file SQLite cannot read at all, not even its list of tables (cut short, its header
// damaged): only a restore can put it right. `why` is SQLite's reason in Spanish.
class UnreadableDatabase : public DbError {
public:
    UnreadableDatabase(const QString &message, QString why) : DbError(message), why_(std::move(why)) {}
    const QString &why() const { return why_; }

private:
    QString why_;
};

// One open connection to a database reached by alias ("Ravelmon", "AuxPDAs", ...).
class Database {
public:
    Database(QString alias, DbConfig config, const Schema *schema = nullptr);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &alias() const { return alias_; }
    const DbConfig &config() const { return config_; }
    void open();                 // throws DbError; UnreadableDatabase for a file SQLite cannot read
    // The same, but a database file SQLite cannot read at all (cut short, its header damaged) is
    // left open as it is, for a restore to put a copy in its place.
    void openEvenIfUnreadable();
    void close();
    bool isOpen() const;
    QSqlDatabase qt() const { return handle_.isValid() ? handle_ : QSqlDatabase::database(connectionName_, false); }

    // A server connection that lives on a thread of its own (ServerLink): a server that is slow
    // or stalls keeps the interface painting and tells it waits (onWaiting) instead of freezing
    // it, and a connection lost is made again at the next action (below). The program's main
    // database is one. Set before open(); a database file ignores it.
    void answerOnOwnThread();
    // Run on the interface thread when a statement has waited beyond a moment (true) and when
    // that wait ends (false).
    std::vector<std::function<void(bool)>> onWaiting;
    // Tells the user, once, that a save made again after an unanswered commit found itself
    // stored already and wrote nothing (a record's post, a cursor's kept changes): the session
    // shows it in its message box. Unset, nothing is told.
    std::function<void(const QString &)> onStoredAlready;

    // A connection on its own thread that was lost (the server cut it, or did not answer within
    // the connection's limits) is closed at once, so the server undoes an open transaction, and
    // made again at the next statement outside a transaction. A statement inside the lost
    // transaction is refused (ServerUnreachable): the transaction is gone, and going on
    // without it would store half of it. A read that found the connection closed is tried
    // once more on the new connection.
    bool connectionLost() const { return lost_; }
    // The connection lives on a thread of its own (answerOnOwnThread).
    bool answersOnOwnThread() const { return link_ != nullptr; }
    // Runs `f` on this thread once the connection lost by the current action may be made again:
    // when the program is back in its event loop past the message that tells the loss (the
    // user's next action could come). For a cursor that must read again what the server holds.
    // At once when no loss holds the connection; dropped when `context` is gone by then. `f`
    // must not throw.
    void afterLostAction(QObject *context, std::function<void()> f) const;
    // This thread is waiting for the connection's answer (an event handled meanwhile asks).
    bool waitingForServer() const;
    // Runs `work` where the connection lives: on its thread when it has one, else here. For the
    // few statements that cannot go through SqlQuery.
    void onConnection(const std::function<void()> &work) const;
    const SqlDialect &dialect() const { return *dialect_; }
    const Schema &schema() const;
    bool hasSchema() const { return schema_ != nullptr; }
    void setSchema(const Schema *schema) { schema_ = schema; }

    // Creates missing tables, adds missing columns and indexes, then runs the schema's seeds,
    // all as one exclusive step so two workstations may start at once on a new database. A
    // database that a program of a higher write level opened is refused first, nothing written;
    // a lower level is raised to the schema's (write_level.h), together with the schema's
    // upgrade steps of the levels it passes, in one transaction (what they tell kept in the
    // database until a user has seen it: unseenUpgradeNotices). From then on every write refuses
    // once another workstation raised the level above the schema's: a transaction as it begins,
    // a statement that writes rows outside one as it runs (write_level.h).
    void ensureSchema();
    // SQLite's quick check of the file: empty when sound, else what is wrong, in Spanish.
    QString integrityProblem();
    // How long a statement waits for another workstation's write before giving up, and a save
    // for the lock of what it walks (lockUntilEnd); past it the user is told the database is
    // busy. A test may wait less.
    static constexpr int kBusyTimeoutMs = 10000;
    void setBusyTimeoutMs(int ms);
    int busyTimeoutMs() const { return busyTimeoutMs_; }
    // `upgrading`: the database records a lower write level than the schema's, so a declared
    // index whose columns changed since is made again as declared now.
    void ensureTable(const TableDef &t, bool upgrading = false);
    // A table made before its text columns carried the collations the schema declares (or
    // with a text column narrower than declared): ensureTable brings it up to date.
    bool textColumnsOutOfDate(const TableDef &t) const;
    // Drops and creates a work table (listings); errors of the drop are ignored.
    void recreateTable(const TableDef &t);
    // A server is asked once per session (its answer is kept, and dropped when the program
    // itself creates, drops or renames a table, or connects again); a database file each time.
    // A server's list that could not be read is never kept: its failure is thrown as any
    // statement's (the loss told, or the connection made again for a read that found it closed).
    bool tableExists(const QString &table) const;
    // The same for a column of a table (asked with the tables' list, kept as long).
    bool columnExists(const QString &table, const QString &column) const;

    // Transactions nest: only the outermost one talks to the database.
    void beginTransaction();
    // Inside a transaction: waits until no other workstation holds `name` (lockName), then holds
    // it until the transaction ends. On SQLite every transaction already writes alone, so only a
    // server needs it (a ledger's balance read and its new row, for instance). Taken before the
    // first read it protects; a transaction that takes several takes them in name order (as a
    // record's save does: Dataset), so two never wait for each other.
    void lockUntilEnd(const QString &name);
    // Several names at once, in the one order every path takes them (the server compares names
    // without regard to case): a transaction that takes all it needs here, before its first
    // read, never waits in a circle with another that does the same.
    void lockAllUntilEnd(QStringList names);
    void commit();
    void rollback();
    int transactionDepth() const { return depth_; }

    // Drops the statements kept prepared (after a change of a table's columns, or at close).
    void forgetStatements() const;

private:
    friend class SqlQuery;
    void open(bool evenIfUnreadable);
    // Refuses (ServerBusy) while this thread already waits for the connection's answer.
    void refuseWhileWaiting() const;
    // A connection on its own thread is made again after a loss; any other reports the loss
    // and leaves its owner to open it again (a telemetry connection sets its session up).
    bool recovers() const { return link_ != nullptr; }
    // Connects with the settings; false with the driver's failure when it cannot.
    bool connect(QSqlError &failure) const;
    // Commits (keep) or rolls back the outermost transaction, then lets go of its locks.
    void endTransaction(bool keep);
    // The server connection failed as lost: closed at once and marked to be made again.
    void dropLostConnection() const;
    // The same for a statement, begin or prepare that failed as lost after `took`: made again
    // at once, for one more try, when `nothingRan` of it and the connection was found closed.
    bool madeAgainAfterLoss(bool nothingRan, const QElapsedTimer &took) const;
    void closeQuietly() const;
    // Before a statement: makes a lost connection again, or refuses inside a lost transaction
    // and within the action that lost it.
    void reconnectIfLost() const;
    // Makes the lost connection again now; a failure is told and held as a loss is.
    void reconnect() const;
    // A lost connection is made again at the user's next action, not by every statement of the
    // action that lost it: those fail at once with the loss instead of each waiting for a server
    // that just failed. Held until the program is back in its event loop, past the message
    // that tells the loss (on the interface thread; elsewhere the next statement may try at once).
    void holdUntilNextAction() const;
    // A lost connection held until the next action, and what runs once the hold ends.
    struct Hold {
        bool on = false;
        std::vector<std::pair<QPointer<QObject>, std::function<void()>>> then;
    };
    // The server's address and database, for the messages about it (never the password).
    QString serverName() const;
    // A lost connection's message: what failed, then what became of the work and what follows.
    QString lostMessage(const QString &failure) const;
    // What a transaction that lost its connection ends in.
    static ServerUnreachable lostTransaction();
    // A statement kept for `sql`, moved into `query`; false when none is kept.
    bool reuseStatement(const QString &sql, QSqlQuery &query, std::vector<detail::TextTarget> &targets) const;
    void keepStatement(const QString &sql, QSqlQuery &&query, std::vector<detail::TextTarget> &&targets,
                       quint64 generation) const;
    // Statements done with, by text: a save or a lookup run many times prepares its statements
    // once per connection instead of once per run. A standard container, since a QMultiHash
    // copies its values when it detaches and a QSqlQuery is not meant to be copied.
    mutable std::unordered_multimap<QString, detail::IdleStatement> idle_;
    mutable quint64 statementUses_ = 0;
    mutable quint64 generation_ = 0;   // changes when the kept statements are dropped

    QString alias_;
    DbConfig config_;
    const Schema *schema_;
    const SqlDialect *dialect_;
    QString connectionName_;
    mutable QSqlDatabase handle_;       // kept here: the registry answers only its own thread
    std::unique_ptr<ServerLink> link_;
    mutable bool lost_ = false;
    std::shared_ptr<Hold> held_ = std::make_shared<Hold>();
    // Counts the connections made and closed: a statement knows its own, and that it is gone.
    mutable quint64 connection_ = 0;
    int depth_ = 0;
    int busyTimeoutMs_ = kBusyTimeoutMs;
    bool rollbackOnly_ = false;
    mutable QStringList heldLocks_;
    bool checksWriteLevel_ = false;     // set once ensureSchema brought the tables up to date
    mutable std::optional<QSet<QString>> tables_;   // a server's tables, in lower case, once asked
    mutable std::optional<QSet<QString>> columns_;  // its columns as "table.column", in lower case
    void forgetCatalogue() const;
    void releaseLocks();
    QStringList serverColumnsToModify(const TableDef &t) const;
    void updateTextColumns(const TableDef &t);
    void renewIndexesOfOwnCollations(const TableDef &t);
    void dropIndexesDeclaredAnew(const TableDef &t);
    // A server's table whose key may hold an empty part, made by an earlier version.
    void letKeyPartsBeEmpty(const TableDef &t);
};

// A prepared statement with named parameters (":param1"). Values are always bound,
// never spliced into the text. Every exec is checked and its failure thrown as DbError.
//
// A statement is prepared once per connection and text: when a SqlQuery ends, its statement is
// reset and kept by the Database for the next SqlQuery of the same text.
class SqlQuery {
public:
    SqlQuery(const Database &db, const QString &sql);
    ~SqlQuery();
    SqlQuery(SqlQuery &&other) noexcept;
    SqlQuery(const SqlQuery &) = delete;
    SqlQuery &operator=(const SqlQuery &) = delete;
    SqlQuery &operator=(SqlQuery &&) = delete;
    SqlQuery &bind(const QString &name, const QVariant &value);
    SqlQuery &bindAll(const QVariantMap &values);
    SqlQuery &exec(const QString &what = {});

    // Reading the rows touches the client's copy of them, which goes with the connection: a
    // statement whose connection was closed since it ran (lost, and maybe made again by a lookup
    // in the middle of a walk) fails with the loss instead.
    bool next() { checkConnection(); return q_.next(); }
    bool first() { checkConnection(); return q_.first(); }
    QVariant value(const QString &field) const;
    QVariant value(int i) const { checkConnection(); return q_.value(i); }
    QSqlRecord record() const { checkConnection(); return q_.record(); }
    // The row at hand, by its columns' names.
    QVariantMap row() const;
    // Throws the loss when the connection this statement ran on was closed since.
    void checkConnection() const;
    int numRowsAffected() const { return q_.numRowsAffected(); }
    QVariant lastInsertId() const { return q_.lastInsertId(); }
    QSqlQuery &qt() { return q_; }
    const QString &sql() const { return sql_; }

    // Storage form of a program value: dates ISO, booleans 0/1, money as its double.
    static QVariant toDb(const QVariant &v);

private:
    // Prepares the text on the current connection (once more on a new one when the old was
    // found lost outside a transaction: nothing had run).
    void prepare();
    // Prepares again on a new connection with the values bound so far.
    void prepareAgain();
    bool run();
    // A statement that leaves nothing stored whatever became of it, safe to run again after its
    // connection was lost: a read, or the making or dropping of a listing's temporary work
    // table, which lives and dies with its connection.
    bool storesNothing() const;
    // A statement that creates, drops or renames a table.
    bool changesTables() const;
    // A statement that writes rows (INSERT, UPDATE, DELETE, REPLACE): outside a transaction it
    // passes the write-level gate itself.
    bool writesRows() const;

    const Database &db_;
    QString sql_;
    QSqlQuery q_;
    quint64 generation_ = 0;
    quint64 connection_ = 0;   // the connection it was prepared on
    quint64 ranOn_ = 0;        // the connection its rows came from; 0 before it ran
    bool keep_ = false;   // prepared, not moved away, no failed exec
    // Column positions by the names asked for: a listing reads a score of fields by name on
    // every row, and asking the driver for the record each time copied all its fields.
    mutable QHash<QString, int> columns_;
    // The declared text columns an INSERT or UPDATE writes from its bound values, so that a
    // value longer than its column is refused by name before it reaches the database.
    std::vector<detail::TextTarget> textTargets_;
    void findTextTargets();
};

// Runs one statement and returns the first column of the first row (null when no row).
QVariant scalar(const Database &db, const QString &sql, const QVariantMap &binds = {});
// Runs one statement and returns the first column of every row as text (lists of codes).
QStringList columnTexts(const Database &db, const QString &sql, const QVariantMap &binds = {});
// Runs one statement whose first two columns are a code and its name, every row.
QList<CodeName> codeNames(const Database &db, const QString &sql, const QVariantMap &binds = {});
// Runs one statement that returns no rows; returns the rows affected.
int execute(const Database &db, const QString &sql, const QVariantMap &binds = {});
// Writes one row of `table` with these values, by their columns' names (every value bound).
void insertRow(const Database &db, const QString &table, const QVariantMap &values);

// Rolls back in its destructor unless committed.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();
    // Rolls back at once instead of at the end of the scope.
    void rollbackNow();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
private:
    Database &db_;
    bool done_ = false;
};

} // namespace ravelmon
