/*
 * Holds the column and table model that every judge of a value reads, plus the helpers that apply
 * it. Text widths are counted in code points: a value longer than its column is cut or refused,
 * and textFault gives the first reason a text is refused. numberLimits and beyondLimits fix the
 * range of numbers and dates. TableDef is filled by chained calls in which required, defaultValue,
 * rate, counter, severalLines and limits act on the column declared just before them, and
 * keyMayBeEmpty must follow key. Schema owns the tables, finds them by name without regard to
 * case, and keeps seeds, earliest shapes and upgrades in order.
 */
#include "schema.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dates.h"
#include "errors.h"
#include "money.h"
#include "number_text.h"
#include "outside_text.h"

namespace ravelmon {

QString tooLongMessage(const Column &c)
{
    return QStringLiteral("El campo %1 admite %2.").arg(c.name, countOf(c.maxChars(), QStringLiteral("carácter"), QStringLiteral("caracteres")));
}

void refuseTooLong(const Column &c, const QVariant &value)
{
    const int max = c.maxChars();
    // Null values, non-text values and columns with no width (a memo, max 0) pass unchecked.
    if (max <= 0 || value.isNull() || value.typeId() != QMetaType::QString)
        return;
    const QString text = value.toString();
    // The UTF-16 size is checked first because it is never below the code-point count: "😀😀😀" is 6
    // units but 3 characters, so with max 4 it passes and charCount decides.
    if (text.size() > max && charCount(text) > max)
        throw UserError(tooLongMessage(c));
}

QString firstChars(const QString &text, int max)
{
    int n = 0;
    // A surrogate pair counts once, at its high half, and the cut falls before the unit that would
    // exceed max, so a pair is never split: max 2 on "a😀b" counts a=1, the pair 2, b=3 and returns
    // left(3), "a😀".
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate() && ++n > max)
            return text.left(i);
    return text;
}

QVariant fitToColumn(const Column &c, const QVariant &value)
{
    // A column that does not cut keeps the value untouched, or throws when it is too long.
    if (!c.cut) {
        refuseTooLong(c, value);
        return value;
    }
    const int max = c.maxChars();
    if (max <= 0 || value.isNull() || value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    // A text longer in units but not in characters comes back whole from firstChars.
    return text.size() > max ? QVariant(firstChars(text, max)) : value;
}

QVariant asKeyPart(const Column &c, const QVariant &value)
{
    // Only an exactly empty text becomes null; a text of spaces, or a non-text value, is kept as
    // given.
    if (c.emptyKeyPart && value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return {};
    return value;
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

QString textFault(const Column &c, const QString &text)
{
    // The checks run in order and the first fault found is returned: blank, then a character the
    // column never holds, then width.
    if (!c.takesBlank() && isBlank(text))
        return QStringLiteral("no puede estar vacío");
    if (const QString fault = storedCharacterFault(text, c.severalLines); !fault.isEmpty())
        return fault;
    if (const int max = c.maxChars(); !c.cut && max > 0 && text.size() > max && charCount(text) > max)
        return QStringLiteral("tiene %1 caracteres y el campo admite %2").arg(charCount(text)).arg(max);
    return {};
}

int Column::typedDecimals() const
{
    switch (type) {
    case ColType::Money: return 2;
    case ColType::Float: return -1;
    default: return 0;
    }
}

NumberKind Column::numberKind() const
{
    if (number)
        return *number;
    // With nothing declared, every type other than Integer and AutoInc, dates and texts included,
    // reads as an amount.
    return type == ColType::Integer || type == ColType::AutoInc ? NumberKind::Whole : NumberKind::Amount;
}

namespace {
// Other numbers stay below it, either sign.
constexpr double NumberLimit = 1e15;
} // namespace

NumberLimits numberLimits(const Column &c)
{
    if (c.limits)
        return *c.limits;
    switch (c.type) {
    case ColType::Money: {
        // A worked-out amount may reach the largest whole number of units an int64 holds, divided
        // by Money's scale. A typed one stops at AmountLimit.
        const double most = c.workedOut ? double(std::numeric_limits<int64_t>::max() / Money::Scale) : AmountLimit;
        return {-most, most, QStringLiteral("importes")};
    }
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::Float: {
        // The largest double below 10^15, so the inclusive test in beyondLimits refuses 10^15
        // itself, keeping the limit strict as documented.
        const double most = std::nextafter(NumberLimit, 0.0);
        return {-most, most, QStringLiteral("un número")};
    }
    default:
        // Every other type gets the whole double range and no kind name.
        return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), {}};
    }
}

QString limitsText(const Column &c)
{
    switch (c.type) {
    case ColType::Date:
    case ColType::DateTime:
        return QStringLiteral("fechas (del %1 al %2)").arg(formatDate(FirstTypedDate), formatDate(LastTypedDate));
    case ColType::Money:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::Float: {
        const NumberLimits l = numberLimits(c);
        if (c.type == ColType::Money)
            return QStringLiteral("%1 (de %2 a %3)")
                .arg(l.kind, Money::fromDouble(l.least).toString(true, 0), Money::fromDouble(l.most).toString(true, 0));
        // Without the column's own limits, the round 10^15 is named rather than the value just
        // below it.
        if (!c.limits)
            return QStringLiteral("%1 (menos de %2 en valor absoluto)").arg(l.kind, groupedNumber(NumberLimit, 0));
        return QStringLiteral("%1 (de %2 a %3)").arg(l.kind, groupedNumber(l.least, 0), groupedNumber(l.most, 0));
    }
    default:
        return {};
    }
}

bool beyondLimits(const Column &c, const QVariant &value)
{
    // Emptiness is not judged here: required and takesNull decide whether a null may be stored.
    if (value.isNull() || !value.isValid())
        return false;
    switch (c.type) {
    case ColType::Date:
    case ColType::DateTime: {
        const QDate d = c.type == ColType::Date ? value.toDate() : value.toDateTime().date();
        // An invalid date is never called out of range; only a valid date outside the typed range
        // is.
        return d.isValid() && !isTypedDateInRange(d);
    }
    case ColType::Money:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::Float: {
        const double v = value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>().toDouble() : value.toDouble();
        const NumberLimits l = numberLimits(c);
        return !std::isfinite(v) || v < l.least || v > l.most;
    }
    default:
        return false;
    }
}

int charCount(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++n;
    return n;
}

TableDef &TableDef::add(Column c)
{
    // columnIndex falls back to a case-insensitive match, so "Fecha" and "FECHA" count as the same
    // repeated column, and names stay unique regardless of case.
    if (columnIndex(c.name) >= 0)
        throw UserError(QStringLiteral("Campo repetido %1 en la tabla %2").arg(c.name, name_));
    // A memo is a note: several lines.
    if (c.type == ColType::Memo)
        c.severalLines = true;
    // A column declared after key() still learns that it is a key part, matched without regard to
    // case.
    c.keyPart = key_.contains(c.name, Qt::CaseInsensitive);
    columns_.push_back(std::move(c));
    return *this;
}

TableDef &TableDef::required()
{
    columns_.back().required = true;
    return *this;
}

TableDef &TableDef::defaultValue(const QVariant &v)
{
    columns_.back().defaultValue = v;
    return *this;
}

TableDef &TableDef::names(const QStringList &columns)
{
    for (const auto &n : columns) {
        const int i = columnIndex(n);
        if (i < 0 || !columns_[size_t(i)].isText())
            throw UserError(QStringLiteral("El campo %1 de la tabla %2 no es un texto declarado").arg(n, name_));
        columns_[size_t(i)].kind = TextKind::Name;
    }
    return *this;
}

TableDef &TableDef::cutsToWidth()
{
    for (Column &c : columns_)
        if (c.type == ColType::Text)
            c.cut = true;
    return *this;
}

TableDef &TableDef::workedOut()
{
    for (Column &c : columns_)
        if (c.type == ColType::Money)
            c.workedOut = true;
    return *this;
}

TableDef &TableDef::key(const QStringList &columns)
{
    // Every earlier key mark is cleared, emptyKeyPart included, so keyMayBeEmpty has to be called
    // after the last key().
    for (Column &c : columns_)
        c.keyPart = c.emptyKeyPart = false;
    for (const QString &k : columns) {
        const int i = columnIndex(k);
        // A key name not yet declared marks nothing here; add() marks it when the column arrives.
        if (i >= 0)
            columns_[size_t(i)].keyPart = true;
    }
    key_ = columns;
    return *this;
}

TableDef &TableDef::keyMayBeEmpty(const QStringList &columns)
{
    for (const QString &k : columns) {
        const int i = columnIndex(k);
        // The column must already be declared and be part of the key.
        if (i < 0 || !columns_[size_t(i)].keyPart)
            throw UserError(QStringLiteral("El campo %1 de la tabla %2 no es de la clave").arg(k, name_));
        columns_[size_t(i)].emptyKeyPart = true;
    }
    return *this;
}

bool TableDef::allowsEmptyKeyParts() const
{
    return std::any_of(columns_.begin(), columns_.end(), [](const Column &c) { return c.emptyKeyPart; });
}

QString lockName(const QString &guarded, const QString &code)
{
    // A null code names the whole lock ("ravelmon:Empresa"); an empty but non-null code still
    // appends the colon.
    return QStringLiteral("ravelmon:") + guarded + (code.isNull() ? QString() : QLatin1Char(':') + code);
}

TableDef &TableDef::afterSaveRules(std::vector<SaveLock> locks)
{
    afterSaveRules_ = true;
    saveLocks_ = std::move(locks);
    return *this;
}

QStringList TableDef::saveLocks(const std::function<QVariant(const QString &column)> &value) const
{
    QStringList out;
    for (const SaveLock &l : saveLocks_)
        out << (l.column.isEmpty() ? lockName(l.guarded) : lockName(l.guarded, value(l.column).toString()));
    // This lock is taken only for tables with an emptiable key part, alongside the after-save
    // locks.
    if (allowsEmptyKeyParts()) {
        // An empty part is one value however it is held (null or an empty text), and a date or
        // an hour reads the same from a record and from a device's row.
        QStringList parts;
        for (const QString &k : key_) {
            const QVariant v = value(k);
            // Each key name must be a declared column, since its type is read here.
            const ColType type = column(k)->type;
            // A null part becomes an empty string, so a null client and an empty-text client join
            // to the same key, e.g. "|M1" for parts {null, "M1"}.
            parts << (v.isNull() ? QString()
                      : type == ColType::Date ? isoDate(v.toDate())
                      : type == ColType::Time ? isoTime(v.toTime())
                                              : v.toString());
        }
        out << lockName(name_, parts.join(QLatin1Char('|')));
    }
    return out;
}

TableDef &TableDef::rate()
{
    Column &c = columns_.back();
    // A rate applies to Float or Money columns only; counter (below) applies to Integer columns
    // only. Both override numberKind's default for the last column.
    if (c.type != ColType::Float && c.type != ColType::Money)
        throw UserError(QStringLiteral("El campo %1 de la tabla %2 no es un número con decimales").arg(c.name, name_));
    c.number = NumberKind::Rate;
    return *this;
}

TableDef &TableDef::limits(NumberLimits limits)
{
    columns_.back().limits = std::move(limits);
    return *this;
}

TableDef &TableDef::counter()
{
    Column &c = columns_.back();
    if (c.type != ColType::Integer)
        throw UserError(QStringLiteral("El campo %1 de la tabla %2 no es un número entero").arg(c.name, name_));
    c.number = NumberKind::Amount;
    return *this;
}

TableDef &TableDef::severalLines()
{
    if (!columns_.back().isText())
        throw UserError(QStringLiteral("El campo %1 de la tabla %2 no es un texto").arg(columns_.back().name, name_));
    columns_.back().severalLines = true;
    return *this;
}

TableDef &TableDef::index(const QString &name, const QStringList &columns, bool unique)
{
    indexes_.push_back({name, columns, unique});
    return *this;
}

TableDef &TableDef::caseInsensitiveIndex(const QString &name, const QStringList &columns)
{
    indexes_.push_back({name, columns, false, true});
    return *this;
}

const IndexDef *TableDef::findIndex(const QString &name) const
{
    for (const auto &i : indexes_)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

int TableDef::columnIndex(const QString &name) const
{
    // Names come as declared nearly always: an exact compare finds them without folding case.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == name)
            return int(i);
    // Since add refuses names that differ only in case, this fallback finds at most one column.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const Column *TableDef::column(const QString &name) const
{
    const int i = columnIndex(name);
    return i < 0 ? nullptr : &columns_[size_t(i)];
}

QStringList TableDef::columnNames() const
{
    QStringList out;
    for (const auto &c : columns_)
        out << c.name;
    return out;
}

bool TableDef::hasAutoInc() const
{
    for (const auto &c : columns_)
        if (c.type == ColType::AutoInc)
            return true;
    return false;
}

TableDef &Schema::table(const QString &name)
{
    // Table names are unique regardless of case, because find compares without case.
    if (find(name))
        throw UserError(QStringLiteral("Tabla declarada dos veces: %1").arg(name));
    tables_.push_back(std::make_unique<TableDef>(name));
    return *tables_.back();
}

const TableDef *Schema::find(const QString &name) const
{
    for (const auto &t : tables_)
        if (t->name().compare(name, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

const TableDef &Schema::get(const QString &name) const
{
    if (const auto *t = find(name))
        return *t;
    throw UserError(QStringLiteral("Tabla no declarada: %1").arg(name));
}

void Schema::names(std::initializer_list<std::pair<const char *, const char *>> columnsByTable)
{
    for (const auto &[table, columns] : columnsByTable) {
        // find returns a const pointer to a table that tables_ owns as non-const, so the cast only
        // restores write access.
        auto *t = const_cast<TableDef *>(find(QString::fromLatin1(table)));
        if (!t)
            throw UserError(QStringLiteral("Tabla no declarada: %1").arg(QString::fromLatin1(table)));
        // Column names are split on single spaces, with empty pieces skipped, so repeated spaces
        // do no harm. Each named column must be a declared text column, or TableDef::names throws.
        t->names(QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
}

const TableShape *Schema::earliestShape(const QString &table) const
{
    // Matched without regard to case, like find. A table missing from the earliest shapes comes
    // back as null.
    for (const TableShape &t : earliest_)
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace ravelmon
