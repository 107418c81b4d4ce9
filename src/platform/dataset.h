#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "database.h"
#include "errors.h"
#include "money.h"

namespace ravelmon {

class Dataset;
class RecordChangedError;
class RecordDeletedError;

enum class DsState { Inactive, Browse, Edit, Insert };

// A value of a column of type `type` as a grid or a report shows it (Field::displayText).
QString displayText(ColType type, const QVariant &v);

// A typed view of one field of the current record. Empty (null) is kept apart from 0 and "".
class Field {
public:
    Field(Dataset *ds, int index) : ds_(ds), index_(index) {}

    QString name() const;
    ColType type() const;
    QVariant value() const;
    bool isNull() const;

    QString asString() const;          // empty -> ""
    qlonglong asInt() const;           // empty -> 0
    double asFloat() const;            // empty -> 0
    Money asMoney() const;             // empty -> 0
    QDate asDate() const;              // empty -> invalid
    QTime asTime() const;
    QDateTime asDateTime() const;
    bool asBool() const;               // empty -> false
    QByteArray asBytes() const;
    // As a grid or a report shows it: money "1.234,56", dates dd/mm/yyyy, booleans "Sí"/"No".
    QString displayText() const;

    void set(const QVariant &v);
    void clear();
    Field &operator=(const QVariant &v) { set(v); return *this; }

private:
    Dataset *ds_;
    int index_;
};

// A table cursor: rows in key order or in a named index's order, narrowed by a filter and a
// range; one current record; browse, edit and insert states; and the events the windows
// hang their rules on.
//
// Rows are identified by the table's key. The cursor keeps the ordered list of keys and
// fetches whole rows on demand, so a big table does not live in memory.
class Dataset : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<void(Dataset &)>;
    using FieldHook = std::function<void(Dataset &, const QString &field)>;

    Dataset(Database &db, const QString &table, QObject *parent = nullptr);
    ~Dataset() override;

    Database &database() const { return db_; }
    const TableDef &def() const { return def_; }
    const QString &tableName() const { return def_.name(); }

    // Order, filter and range take effect at the next open or refresh (a refresh runs at once when active).
    void setIndexName(const QString &name);
    const QString &indexName() const { return indexName_; }
    void setOrderBy(const QStringList &columns);   // explicit order; the key breaks ties
    void setFilter(const QString &where, const QVariantMap &binds = {});
    void clearFilter() { setFilter(QString()); }
    const QString &filter() const { return filter_; }
    void setRange(const QStringList &fields, const QVariantList &values);
    void clearRange();
    // The detail follows the master's current record: detailFields = masterFields.
    void setMaster(Dataset *master, const QStringList &masterFields, const QStringList &detailFields);
    Dataset *master() const { return master_; }
    // The fields that hold the master's (setMaster's detailFields).
    const QStringList &detailFields() const { return detailFields_; }
    // The new record, not stored yet, that the record being inserted here is typed under: the
    // master's (or, when that one is typed under another, the outermost's); null when none.
    // Nothing is stored under a record that is not stored: that record's save stores this one
    // after it, in its transaction (a post here is that save), and dropping it drops this one.
    Dataset *newMaster() const;

    void open();
    void close();
    bool isActive() const { return state_ != DsState::Inactive; }
    // Re-reads the rows, keeping the current record when it still passes.
    void refresh();

    int recordCount() const { return int(keys_.size()); }
    bool isEmpty() const { return keys_.empty(); }
    int recNo() const { return row_; }                 // 0-based; -1 when empty
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }

    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    // Exact match on the leading fields of the current index (or the key).
    bool findKey(const QVariantList &values);
    struct LocateOptions { bool caseInsensitive = false; bool partialKey = false; };
    bool locate(const QStringList &fields, const QVariantList &values, LocateOptions opt);
    bool locate(const QString &field, const QVariant &value) { return locate(QStringList{field}, {value}, {}); }

    Field field(const QString &name);
    Field field(int index) { return Field(this, index); }
    bool hasField(const QString &name) const { return def_.columnIndex(name) >= 0; }
    QVariant value(const QString &name) const;
    void setValue(const QString &name, const QVariant &v);
    // A value another part of the program has just stored in this row: the record being
    // edited shows it and counts it as read, so the edit's save neither writes it again nor
    // takes it for another workstation's change.
    void setStoredValue(const QString &name, const QVariant &v);
    bool isNull(const QString &name) const { return value(name).isNull(); }
    // Values of the current record, by column position.
    const QVector<QVariant> &currentValues() const { return current_; }
    QVariantMap currentRecord() const;
    // Values of any row of the cursor, for grids (cached).
    QVector<QVariant> rowValues(int row);
    // The same without asking the database: empty unless the row is at hand (being edited,
    // changed in memory, or read already).
    QVector<QVariant> rowAtHand(int row) const;
    QVariantList currentKey() const;

    DsState state() const { return state_; }
    bool isEditing() const { return state_ == DsState::Edit || state_ == DsState::Insert; }
    void append();
    void insert() { append(); }
    void edit();
    void post();
    void cancel();
    void remove();
    // Posts when editing (what a navigation or a closing does), its details' records first.
    void checkBrowseMode();
    // Stores what its details are still typing, as leaving this record does, this record left
    // as it is (a window's page or the window itself going). A refusal throws, what was typed
    // kept. Closing a stored record does this first, so nothing closes under a refused detail.
    void storeDetails();
    // An edit whose values are all as they were read is cancelled, not posted, when the
    // cursor leaves it (so its before-post rules do not run for nothing).
    void setCancelUnchangedOnLeave(bool on) { cancelUnchanged_ = on; }
    // A new record in which nothing was typed since it began (its values as append and the
    // new-record hooks left them) is dropped, not stored blank, however the cursor leaves it:
    // a navigation, its master moving on, the window closing (a ledger's row).
    void setDropUntypedNewOnLeave(bool on) { dropUntypedNew_ = on; }
    // In insert, nothing typed since the record began.
    bool isUntypedNew() const;
    // An untyped new record is being dropped as the cursor leaves it (afterCancel may ask: it
    // changed nothing stored).
    bool droppingUntypedNew() const { return droppingUntyped_; }
    // In edit: some value differs from what was read; in insert: always.
    bool isModified() const;

    // Shortcut: append, set the values, post.
    void appendRecord(const QVariantMap &values);

    // Events. A before-hook refuses by throwing Abort (silent) or UserError (shown by the window).
    // afterCommit runs once a post is stored for good (after the transaction, when posting in
    // one): the place for messages, so no question holds the database while it waits.
    // checkBeforePost runs first, before a post's transaction begins: checks and questions that
    // write nothing, so a refusal's message never holds the database either.
    std::vector<Hook> onNewRecord, beforeEdit, checkBeforePost, beforePost, afterPost, afterCommit, beforeDelete, afterDelete,
        afterScroll, afterCancel, afterOpen, beforeClose;
    std::vector<FieldHook> onFieldChange;
    // The program's rules of what a save writes in its own transaction beside the record or into
    // it (balances walked, a history row, the machine's hopper): they run after the write, before
    // the afterPost hooks, on a table declared to have them (TableDef::afterSaveRules; any other
    // is refused), so the schema names every table whose saves run such rules. Where a commit
    // can go unanswered the row is read once they have run: what they wrote into it is theirs,
    // and a save settled afterwards still knows the user's own row.
    void addAfterSaveRule(Hook rule);

    // Cached updates: while on, posting an edited record keeps its new values in memory (the
    // cursor shows them) instead of writing them; `applyUpdates` writes every kept change in one
    // transaction, `cancelUpdates` drops them all. Only edits are kept: appending or removing a
    // record is refused meanwhile. Turning it off, or closing, drops what is kept.
    void setCachedUpdates(bool on);
    bool cachedUpdates() const { return cached_; }
    bool hasPendingUpdates() const { return !pending_.empty(); }
    int pendingCount() const { return int(pending_.size()); }
    // Writes the kept changes in the order first made, each hook of onApplyChange first, all in
    // one transaction: a failure writes none and keeps them. After a commit that went unanswered
    // they are kept too, and the next apply writes only those the server did not store.
    void applyUpdates();
    void cancelUpdates();
    // Runs inside the apply's transaction before each kept change is written, with the row as
    // stored and as it will be.
    using ApplyHook = std::function<void(Dataset &, const QVariantMap &was, const QVariantMap &now)>;
    std::vector<ApplyHook> onApplyChange;
    // The current record's value as the table holds it now: before this edit and before any
    // change kept in memory.
    QVariant storedValue(const QString &name) const;

    // The caption a window shows a field under ("Teléfono" for Telefono), for the messages that
    // name fields; a field no window captions is named by its column. Each window's binder adds
    // a source, asked newest first while its owner lives.
    using CaptionSource = std::function<QString(const QString &field)>;
    void addCaptionSource(QObject *owner, CaptionSource source);
    QString captionOf(const QString &field) const;

    // What a window still holds typed and has not written (a date or an hour half way through
    // its box) is written into the record before a save or a leave decides on it. A source
    // that cannot write it says why and throws Abort: the save stops and the typing stays.
    void addTypingSource(QObject *owner, std::function<void()> source);
    // Writes what the sources hold typed into the record being edited; a source that cannot
    // throws Abort, having said why. A window's save question asks it first, so that a typing
    // refused is said once and no question is asked over it.
    void takeTyping();

    // The message used when a post would repeat the key.
    void setDuplicateKeyMessage(const QString &m) { duplicateMessage_ = m; }
    // Outside a caller's transaction each post (with what its before-post and after-post hooks
    // write) and each delete runs in one of its own, so a rule that touches other rows on save
    // stands or falls with the record, and only the save's commit can end with its outcome
    // unknown. Inside a caller's transaction they are part of it; with this on, one that fails
    // undoes the caller's too.
    void setPostInTransaction(bool on) { postInTransaction_ = on; }

signals:
    void stateChanged();
    void scrolled();          // the current record changed (also to a new record begun, or back)
    void rowsChanged();       // the set of rows changed (open, refresh, post, delete)
    void fieldChanged(const QString &field);

private:
    friend class Field;
    QString baseWhere(QVariantMap &binds) const;
    QString orderClause() const;
    QStringList keyColumns() const;
    // "SELECT <key columns> FROM <table>", the start of every statement that reads keys.
    QString selectKeys() const;
    // "k1 = :__k0 AND k2 = :__k1" for one row's key, its values put in binds; an empty part
    // finds an empty one.
    QString keyCondition(const QVariantList &key, QVariantMap &binds) const;
    // How many rows the table holds under `key` (0 or 1).
    int storedRows(const QVariantList &key) const;
    // "El registro de … ha sido borrado por otro usuario".
    RecordDeletedError deletedByOthers() const;
    // A change or a deletion by `key` that met `rows` rows: twins an earlier version could store
    // (a key with an empty part, which the table's own key does not keep single). Thrown before
    // the transaction ends, so it is undone, and named so the user can find the record.
    DbError keptTwice(const QVariantList &key, int rows, bool deletion) const;
    // Index of a column by name; an unknown name is refused.
    int columnOrThrow(const QString &name) const;
    void loadKeys();
    void fetchCurrent();
    QVector<QVariant> fetchRow(const QVariantList &key);
    QVector<QVariant> fromRecord(const QSqlRecord &rec, const QSqlQuery &q) const;
    int positionOfKey(const QVariantList &key) const;
    void setRow(int row, bool fireScroll = true);
    // Moves to a row after the keys were read again, with bof/eof as they then stand.
    void placeAt(int row, bool fireScroll);
    void fire(std::vector<Hook> &hooks);
    // What a post wrote: the row's key as written (a new row's number the server gave) and its values.
    struct Sent {
        QVariantList key;
        QVector<QVariant> values;
        QVariantList keyBefore;   // an edit's: the key the row had before it
        // The row as the save's own after-save rules left it, read just before the commit
        // (where a commit can go unanswered): what they wrote into it is theirs, not the user's.
        QVector<QVariant> atCommit;
        bool stored = false;   // committed: a failure after it leaves the record as stored
        // The token the save's transaction wrote (writeSaveToken): read after an unanswered
        // commit, it alone says whether that save was stored.
        QString token;
    };
    void postRecord(Transaction *tx, std::optional<Sent> &sent);
    // Takes the named locks a save or deletion of rows holding these values takes
    // (TableDef::saveLocks), in name order, before it reads or writes anything else.
    void lockRows(const std::vector<const QVector<QVariant> *> &rows);
    // The cursor as a post found it, to go back to when the post fails: what was typed stays
    // in edit, to save again, and no read is asked of a connection that may be gone.
    struct Before {
        DsState state;
        QVector<QVariant> current, editOriginal;
        QVariantList editKey;
        std::vector<QVariantList> keys;
        QHash<QString, int> keyIndex;
        QHash<int, QVector<QVariant>> cache;
        int row;
        bool bof, eof;
    };
    Before before() const;
    // True when the cursor had been shown as stored meanwhile: emitRestored() shows it again.
    bool restoreAfterFailedPost(const Before &b, const std::optional<Sent> &sent);
    // The records being inserted in this record's details, typed under it.
    std::vector<Dataset *> typedDetails() const;
    // The same, down through their own details, each with what its window still holds typed
    // written into it: those this new record's save stores.
    std::vector<QPointer<Dataset>> takeTypedDetails();
    // Stores them in this new record's save, after it, before its commit.
    void storeTypedDetails();
    // After that save failed: each shown as being typed again (those returned had been shown as
    // stored); `unsure` (its commit went unanswered) makes each one's next save ask the server.
    std::vector<QPointer<Dataset>> restoreTypedDetails(bool unsure, const QString &token);
    struct DetailSave {
        QPointer<Dataset> ds;
        Before was;
        std::optional<Sent> sent;
    };
    void emitRestored();
    // After a save whose commit went unanswered (unsure_), the next post first reads its token:
    // there, that save was stored, and this post becomes an edit of the stored row (under the
    // key it was sent with) with what was typed since, whatever another workstation changed in
    // the row meanwhile; `changedSince` then says what of it stands otherwise (the fields
    // changed, or the row gone from its key). True when nothing is left to write. Not there, nothing of it was stored: the post goes again as it was typed (a new
    // record refused as repeated when another workstation stored one under its key meanwhile, an
    // edit guarded by the row as read), never over another's record.
    bool settleUnsureSave(QString &changedSince);
    // After a delete whose commit went unanswered: the rows are read again, so the cursor shows
    // what is stored (the row gone or still there), once the connection may be used again.
    // True when the row the cursor showed is gone. A read that fails leaves it for the next one.
    bool settleUnsureDelete();
    // Shows the record being edited as stored, in browse, without writing (after settling).
    void showStored();
    // The key of the row shown; empty when none.
    QVariantList shownKey() const;
    // Reads the rows again and stands on the row of `key`, or on `row` when it is gone.
    void showStoredRows(const QVariantList &key, int row);
    // After a save refused for another workstation's change: the record as stored now, in
    // browse, and the error that says so.
    // `typed`: the record as the user left it, before the save's own rules wrote into it.
    RecordChangedError reloadAfterConflict(const QVector<QVariant> &typed);
    // A field a window shows by a caption of its own; with no window following the cursor,
    // every field.
    bool shownField(const QString &field) const;
    // A value as a message quotes it: short, and never a password.
    QString valueText(int col, const QVariant &v) const;
    // After an edit's save found its row deleted by another workstation: the edit dropped, and
    // the rows shown as stored.
    void dropDeletedEdit();
    // Leaves the current record for a move (checkBrowseMode); a detail's deletion elsewhere,
    // its typing dropped, comes back to be thrown once the move is done, not before it.
    std::exception_ptr leaveForMove();
    static void rethrowAfterMove(const std::exception_ptr &gone);
    bool locateLeft(const QStringList &fields, const QVariantList &values, LocateOptions opt);
    void masterScrolled();
    // The master's values of the detail fields, as its current record holds them.
    QVariantList masterRange() const;
    // A record being typed here under the master's own record, which a save gave another key
    // (a new record's number): its link fields that held the old one take `range`.
    void followMasterKey(const QVariantList &range);
    void applyMasterRange();
    QVector<QVariant> defaultRecord() const;
    void checkRequired() const;
    // Refuses a key another row of the table holds already.
    void checkNoDuplicate(const QVariantList &key) const;
    // Writes the fields that differ between `was` and `now` to the row whose key is `key`, while
    // it still holds `was` in them.
    void writeUpdate(const QVariantList &key, const QVector<QVariant> &was, const QVector<QVariant> &now);
    struct Pending {
        QVariantList key;              // the row's key as stored
        QVector<QVariant> original;    // as stored when first changed
        QVector<QVariant> values;      // as it will be
    };
    Pending *pendingFor(const QVariantList &key);
    // The key a row of `values` has.
    QVariantList keyOf(const QVector<QVariant> &values) const;
    // After an applyUpdates whose commit went unanswered (unsureApplied_): each change found
    // stored as it was sent is taken as stored, what was typed since left to write over it.
    void settleUnsureApply();
    void keepPost();
    QVariantMap asMap(const QVector<QVariant> &values) const;
    static QString keyText(const QVariantList &key);
    QVariant toProgram(int col, const QVariant &dbValue) const;
    static bool sameValue(const QVariant &a, const QVariant &b);
    static bool sameRow(const QVector<QVariant> &a, const QVector<QVariant> &b);

    Database &db_;
    const TableDef &def_;
    QString indexName_;
    QStringList orderBy_;
    QString filter_;
    QVariantMap filterBinds_;
    QStringList rangeFields_;
    QVariantList rangeValues_;
    bool hasRange_ = false;
    QPointer<Dataset> master_;
    QList<QPointer<Dataset>> details_;   // the datasets whose master this is
    QStringList masterFields_, detailFields_;
    QMetaObject::Connection masterConn_, masterConn2_;

    DsState state_ = DsState::Inactive;
    std::vector<QVariantList> keys_;
    QHash<QString, int> keyIndex_;
    QHash<int, QVector<QVariant>> cache_;
    int row_ = -1;
    bool bof_ = true, eof_ = true;
    QVector<QVariant> current_;
    QVariantList editKey_;      // key of the record being edited, as it was before editing
    QVector<QVariant> editOriginal_;   // its values as read when editing began
    QString duplicateMessage_;
    bool postInTransaction_ = false;
    std::vector<Hook> afterSaveRules_;
    std::optional<Sent> unsure_;   // the last save's commit went unanswered
    std::vector<DetailSave> detailSaves_;   // what the save of a new record stored with it
    std::optional<QVariantList> unsureDelete_;   // the key of a delete whose commit went unanswered
    bool cancelUnchanged_ = false;
    bool dropUntypedNew_ = false;
    bool droppingUntyped_ = false;
    QVector<QVariant> begun_;   // a new record's values as it began
    // What this cursor is doing with its own record while its details hear of it: saving it
    // (or showing it again after a failed save) or dropping an edit of it, which a detail being
    // typed under it follows; or dropping a new one, which takes such a detail with it.
    enum class OwnRecord { None, Kept, DroppedNew };
    OwnRecord own_ = OwnRecord::None;
    bool cached_ = false;
    std::vector<Pending> pending_;
    std::vector<Pending> unsureApplied_;   // the changes of an applyUpdates whose commit went unanswered, as sent
    std::vector<std::pair<QPointer<QObject>, CaptionSource>> captionSources_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> typingSources_;
};

// Keeps `ds` in step after `fields` of the row whose `keyField` is `key` were written by SQL
// elsewhere: when that row is current, a record being edited takes their stored values (so its
// later post neither writes old ones back nor takes them for another workstation's change) and a
// browsed one is read again. Nothing happens to an inactive dataset, one inserting, or another row.
void followStoredRow(Dataset *ds, const QString &keyField, const QVariant &key, const QStringList &fields);

// Thrown by a post that would repeat the table's key.
class DuplicateKeyError : public DbError {
public:
    using DbError::DbError;
};

// Thrown by the save or the deletion of a record that another workstation deleted since it was
// read ("El registro de … ha sido borrado por otro usuario"). From an edit's save outside a
// caller's transaction, by the time this is caught the edit is dropped (what was typed has no
// record to go into) and the dataset shows the rows as stored, in browse: the window goes on as
// after a cancel, and its next save, page change or closing finds nothing of the dead record
// left to store. A deletion shows the rows as stored too.
class RecordDeletedError : public DbError {
public:
    using DbError::DbError;
};

// Thrown by the save of an edited record that another workstation changed since it was read.
// Nothing of the edit is stored, and by the time this is caught the dataset shows the record
// as stored now (in browse, its hooks and signals run as after a cancel), so the window never
// goes on from the stale values. The message names the fields the user had changed, with what
// they typed and what is stored now. reapply() puts those changes back over the current
// record, in edit, for the user to look over and save again: the other workstation's changes
// to the other fields stay.
class RecordChangedError : public DbError {
public:
    struct Change {
        QString field;
        QVariant typed;
    };
    RecordChangedError(const QString &message, Dataset *ds = nullptr, std::vector<Change> changes = {})
        : DbError(message), ds_(ds), changes_(std::move(changes))
    {
    }
    // The dataset was given back the stored record and still holds it: reapply() may be offered.
    bool canReapply() const { return ds_ && !changes_.empty(); }
    // Edits the current record again with the user's values in the fields they changed.
    void reapply() const;
    const std::vector<Change> &changes() const { return changes_; }

private:
    QPointer<Dataset> ds_;
    std::vector<Change> changes_;
};

} // namespace ravelmon
