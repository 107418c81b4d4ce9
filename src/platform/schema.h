#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace ravelmon {

class Database;

enum class ColType { Text, Integer, Float, Money, Date, Time, DateTime, Boolean, Memo, Graphic, AutoInc };

struct Column {
    QString name;
    ColType type = ColType::Text;
    int size = 0;            // characters of a text column
    bool required = false;   // a post with this field empty is refused
    QVariant defaultValue;   // value of a new record (null = empty)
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

    TableDef &key(const QStringList &columns);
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
};

// All tables of one database, and the rows that must exist in a new one.
class Schema {
public:
    TableDef &table(const QString &name);
    const TableDef *find(const QString &name) const;
    const TableDef &get(const QString &name) const;   // throws when undeclared
    const std::vector<std::unique_ptr<TableDef>> &tables() const { return tables_; }

    // Seeds run after the tables exist, on every opening; they must be idempotent.
    void addSeed(std::function<void(Database &)> seed) { seeds_.push_back(std::move(seed)); }
    const std::vector<std::function<void(Database &)>> &seeds() const { return seeds_; }

private:
    std::vector<std::unique_ptr<TableDef>> tables_;
    std::vector<std::function<void(Database &)>> seeds_;
};

} // namespace ravelmon
