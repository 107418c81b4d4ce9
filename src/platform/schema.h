#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace ravelmon {

class Database;

enum class ColType { Text, Integer, Float, Money, Date, Time, DateTime, Boolean, Memo, Graphic, AutoInc };

// How a text column compares, the same on every engine. A code (the default: keys, codes of
// zones, collectors, models, serial numbers) compares exactly as stored, byte by byte. A name
// (of a client, a town, a concept) sorts as a Spanish reader expects ("Álamo" among the A's,
// "ñ" after "n"), yet still tells case, accents and trailing blanks apart, so two values are
// equal only when identical and a listing groups exactly the rows it sorted together.
enum class TextKind { Code, Name };

// How a box reads a number typed into it, said once with the column it holds (TableDef::rate,
// TableDef::counter) or with a box no record holds (makeAmountBox).
enum class NumberKind {
    // Money and counters (amounts and decimal numbers unless said otherwise): the dot typed where
    // no separator stands is the decimal comma, and the thousands' dot once three digits follow
    // it (25.000 typed is 25000), as such a box cannot mean three decimals.
    Amount,
    // Rates and coordinates, of any decimals: the dot is the decimal comma always (12.345 is
    // 12,345; -3.703 is -3,703), typed or pasted.
    Rate,
    // Whole numbers (whole columns unless said otherwise: a margin, days, a port, a number): a
    // dot or a comma is refused, never dropped.
    Whole,
};

// The numbers a column holds, from `least` to `most` (both taken), named by `kind` when one is
// refused ("importes", "días").
struct NumberLimits {
    double least = 0;
    double most = 0;
    QString kind;
};

// What a column may hold, declared with its table: its kind (type), width, whether it is required,
// part of the key and, then, whether that part may be empty, whether it takes several lines, and
// the limits of its numbers and dates (see numberLimits). Every judge of a value reads it here: a
// record's save, the record boxes, the import of a RAVELMON file and the restore of a copy, so
// that what one takes the others take.
struct Column {
    QString name;
    ColType type = ColType::Text;
    int size = 0;            // characters of a text column
    bool required = false;   // never empty: a post with this field null, or a text of blanks, is refused
    QVariant defaultValue;   // value of a new record (null = empty)
    TextKind kind = TextKind::Code;
    // A longer text is cut to the column rather than refused: the columns of a listing's work
    // table, which copy values of wider columns to print them (see TableDef::cutsToWidth).
    bool cut = false;
    // Part of its table's key (TableDef::key). A key part is never null, unless the table says
    // a record may leave it empty (TableDef::keyMayBeEmpty).
    bool keyPart = false;
    bool emptyKeyPart = false;
    // A text of several lines, typed in a notes box (every memo is one). Any text may hold line
    // ends and tabs; a text of several lines may hold the other control characters earlier notes
    // boxes kept from a paste too (see storedTextFault).
    bool severalLines = false;
    // Numbers of a kind narrower than their type's: the days of a collection, from 0 to a century.
    std::optional<NumberLimits> limits;
    // An amount the program works out for a listing (a sum, an average), never typed nor read from
    // a file: held only to what a Money holds, with the decimals its computation gave.
    bool workedOut = false;
    // How its box reads a number typed, when not as its type says (numberKind).
    std::optional<NumberKind> number;

    bool isText() const { return type == ColType::Text || type == ColType::Memo; }
    // Characters the column holds at most; 0 when unlimited (memos and non-text columns).
    int maxChars() const { return type == ColType::Text ? (size > 0 ? size : 255) : 0; }
    // Whether the column may be left empty (null): not when required, nor when it is a key part
    // that may not be empty.
    bool takesNull() const { return !required && (!keyPart || emptyKeyPart); }
    // Whether a text of blanks (empty, or spaces only) is a value of it: not when required.
    bool takesBlank() const { return !required; }
    // The decimals a box shows and takes: an amount's two (stored with four, which what the
    // program works out keeps), as many as typed of another decimal number (-1), none of a whole one.
    int typedDecimals() const;
    // How its box reads a number: as declared, else a whole column's as a whole number and
    // another number's as an amount.
    NumberKind numberKind() const;
};

// What a number or a date may be in a column beyond its type, the same for every judge of a
// value (the boxes as it is typed, a record's save for a value it changes, the import of a
// RAVELMON file, the restore of a copy): outside it a value is a slip of the keyboard or damage,
// never business. An amount from -1.000.000 € to 1.000.000 € (none of this business comes near)
// with at most four decimals; any other number below 10^15 either sign (a double holds whole
// numbers exactly to 9·10^15); a column's own limits where it has them; a date, with or without
// its hour, from FirstTypedDate to LastTypedDate (01/01/1900 to 31/12/2099, dates.h). An amount
// worked out for a listing is held to what a Money holds only.
inline constexpr double AmountLimit = 1000000;
// A share in hundredths of the whole (the operator's share of a collection): 0 to 100.
inline NumberLimits percentageLimits() { return {0, 100, QStringLiteral("porcentajes")}; }
NumberLimits numberLimits(const Column &c);
// What the column admits as a refusal says it after "fuera de lo admitido para ": "importes (de
// -1.000.000 € a 1.000.000 €)", "fechas (del 01/01/1900 al 31/12/2099)"; empty for a column
// held to nothing beyond its type (a text, an hour).
QString limitsText(const Column &c);
// Whether `value`, as the program holds it (a number, a Money, a date), lies beyond `c`'s limits.
bool beyondLimits(const Column &c, const QVariant &value);

// Whether `text` holds nothing but blanks: what a required text may not be.
bool isBlank(const QString &text);
// Why `text` cannot be a value of the text column `c`, empty when it can: blank where it is
// required ("no puede estar vacío"), a character the column never holds ("lleva un carácter de
// control (código 27)"), longer than its width ("tiene 6 caracteres y el campo admite 4"; not
// for a column that cuts). The words follow "el campo X".
QString textFault(const Column &c, const QString &text);

// A key part that may be empty is empty one way only: null. An empty text given for it (a file's
// empty field, a value set by code) is that same empty part, so two rows the program shows alike
// never hold two keys: the value as such a column stores and finds it.
QVariant asKeyPart(const Column &c, const QVariant &value);

// "El campo Local admite 40 caracteres.": a text longer than its column, refused by name.
QString tooLongMessage(const Column &c);
// Throws UserError with that message when `value` does not fit `c`.
void refuseTooLong(const Column &c, const QVariant &value);
// The value as `c` stores it: cut to the column when the column cuts, else refused when longer.
QVariant fitToColumn(const Column &c, const QVariant &value);
// The first `max` characters (code points) of `text`.
QString firstChars(const QString &text, int max);
// Characters as the databases count them (code points, not UTF-16 units).
int charCount(const QString &text);

// The name of the lock (Database::lockUntilEnd) that guards what `guarded` names (a ledger, a
// history) of one `code` (a client, a machine): "ravelmon:Prestamos:00001"; without a code, the
// whole of it: "ravelmon:Empresa".
QString lockName(const QString &guarded, const QString &code = QString());

// A named lock the save of a row takes: that of `guarded` for the row's value of `column`
// (lockName), or of the whole of `guarded` when no column is named.
struct SaveLock {
    QString guarded;
    QString column;
};

struct IndexDef {
    QString name;
    QStringList columns;
    bool unique = false;
    bool caseInsensitive = false;   // text columns order and match without regard to case
};

// One table as the program knows it: columns in their fixed order, key and named indexes.
// Each table is declared once, by the subsystem that owns it.
class TableDef {
public:
    explicit TableDef(QString name) : name_(std::move(name)) {}

    TableDef &text(const QString &name, int size = 255) { return add({name, ColType::Text, size}); }
    TableDef &integer(const QString &name) { return add({name, ColType::Integer}); }
    TableDef &floating(const QString &name) { return add({name, ColType::Float}); }
    TableDef &money(const QString &name) { return add({name, ColType::Money}); }
    TableDef &date(const QString &name) { return add({name, ColType::Date}); }
    TableDef &time(const QString &name) { return add({name, ColType::Time}); }
    TableDef &dateTime(const QString &name) { return add({name, ColType::DateTime}); }
    TableDef &boolean(const QString &name) { return add({name, ColType::Boolean}); }
    TableDef &memo(const QString &name) { return add({name, ColType::Memo}); }
    TableDef &graphic(const QString &name) { return add({name, ColType::Graphic}); }
    TableDef &autoInc(const QString &name) { return add({name, ColType::AutoInc}); }
    TableDef &add(Column c);

    // Marks the last declared column as required, or sets its new-record value.
    TableDef &required();
    TableDef &defaultValue(const QVariant &v);
    // Marks text columns that hold names (Spanish order) rather than codes.
    TableDef &names(const QStringList &columns);
    // A listing's work table: each text column declared so far takes a longer value cut to its
    // width, as the listing prints it, instead of refusing it (the value came from a wider
    // column the user typed elsewhere, not here).
    TableDef &cutsToWidth();
    // A listing's work table: each amount declared so far is one the program works out
    // (Column::workedOut).
    TableDef &workedOut();

    TableDef &key(const QStringList &columns);
    // Key parts a record may leave empty (null), declared after the key: a breakdown without its
    // client, machine, date or hour. Such a row is found again by its key all the same, and a
    // server keeps the key as a unique index over columns that take an empty value, since its
    // primary key would refuse one.
    TableDef &keyMayBeEmpty(const QStringList &columns);
    bool allowsEmptyKeyParts() const;
    // A record's save runs rules of the program that write in its transaction beside the record
    // or into it (Dataset::addAfterSaveRule): declared here, so every such table is known, with
    // the locks of what those rules read and write (a ledger's balances, a machine's hopper),
    // in the names the other writers of the same rows take them.
    TableDef &afterSaveRules(std::vector<SaveLock> locks);
    bool hasAfterSaveRules() const { return afterSaveRules_; }
    // The named locks a save or a deletion of a row takes first, before its transaction reads or
    // writes anything, given the row's value of a column: those of its after-save rules, and,
    // where the key may have empty parts, that of the row's key, which the server's unique index
    // cannot keep single (taken by every writer of such rows before it looks for the key).
    QStringList saveLocks(const std::function<QVariant(const QString &column)> &value) const;
    // Marks the last declared number column as a rate or a coordinate (NumberKind::Rate), or a
    // whole one as a counter, whose box reads the thousands' dot (NumberKind::Amount).
    TableDef &rate();
    TableDef &counter();
    // Marks the last declared column as a text of several lines, typed in a notes box.
    TableDef &severalLines();
    // Holds the last declared number column to `limits` (Column::limits).
    TableDef &limits(NumberLimits limits);
    TableDef &index(const QString &name, const QStringList &columns, bool unique = false);
    // An index whose text columns order without regard to case.
    TableDef &caseInsensitiveIndex(const QString &name, const QStringList &columns);

    const QString &name() const { return name_; }
    const std::vector<Column> &columns() const { return columns_; }
    const QStringList &primaryKey() const { return key_; }
    const std::vector<IndexDef> &indexes() const { return indexes_; }
    const IndexDef *findIndex(const QString &name) const;

    int columnIndex(const QString &name) const;   // case-insensitive; -1 when absent
    const Column *column(const QString &name) const;
    QStringList columnNames() const;
    bool hasAutoInc() const;

private:
    QString name_;
    std::vector<Column> columns_;
    QStringList key_;
    std::vector<IndexDef> indexes_;
    bool afterSaveRules_ = false;
    std::vector<SaveLock> saveLocks_;
};

// A table as a database holds it: its columns and the names of its indexes, as stored.
struct TableShape {
    QString name;
    QStringList columns;
    QStringList indexes;
};

// All tables of one database, and the rows that must exist in a new one.
class Schema {
public:
    TableDef &table(const QString &name);
    const TableDef *find(const QString &name) const;
    const TableDef &get(const QString &name) const;   // throws when undeclared
    // Marks the name columns of tables already declared: {table, "Column Column ..."}.
    void names(std::initializer_list<std::pair<const char *, const char *>> columnsByTable);
    const std::vector<std::unique_ptr<TableDef>> &tables() const { return tables_; }

    // Seeds run after the tables exist, on every opening; they must be idempotent.
    void addSeed(std::function<void(Database &)> seed) { seeds_.push_back(std::move(seed)); }
    const std::vector<std::function<void(Database &)>> &seeds() const { return seeds_; }

    // The tables of the earliest version whose databases this one still takes (its copies are
    // restored, then brought up to date by the start-up migration). What came later may be
    // missing from such a database; what they had may not. Empty: none earlier.
    void setEarliestShapes(std::vector<TableShape> shapes) { earliest_ = std::move(shapes); }
    const std::vector<TableShape> &earliestShapes() const { return earliest_; }
    const TableShape *earliestShape(const QString &table) const;

    // The write level of the program whose tables these are (0: none): a database records the
    // lowest level that may write to it, and a program of a lower one refuses to open it
    // (write_level.h). Set with declareWriteLevel.
    void setWriteLevel(int level) { writeLevel_ = level; }
    int writeLevel() const { return writeLevel_; }

    // A step of the upgrade to write level `level`: what a database of a lower level needs done
    // to its rows (a stored figure the earlier versions derived otherwise). It runs once, at the
    // opening that raises the level, inside the one transaction that raises it: a kill leaves
    // the level as it was, and the next opening runs it again. Returns what to tell the user
    // (empty: nothing), kept in the database in that same transaction until a user has seen it
    // (write_level.h, unseenUpgradeNotices).
    struct Upgrade {
        int level = 0;
        std::function<QString(Database &)> step;
    };
    void addUpgrade(int level, std::function<QString(Database &)> step) { upgrades_.push_back({level, std::move(step)}); }
    const std::vector<Upgrade> &upgrades() const { return upgrades_; }

private:
    std::vector<std::unique_ptr<TableDef>> tables_;
    int writeLevel_ = 0;
    std::vector<TableShape> earliest_;
    std::vector<std::function<void(Database &)>> seeds_;
    std::vector<Upgrade> upgrades_;
};

} // namespace ravelmon
