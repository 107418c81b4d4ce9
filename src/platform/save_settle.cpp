#include "save_settle.h"

#include <QSqlRecord>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "platform/sql_dialect.h"

namespace ravelmon {

std::optional<QVariantMap> SaveSettle::storedBefore(const QVariantMap &typed)
{
    marks_.clear();
    typed_ = typed;
    if (!unsure_)
        return std::nullopt;
    if (unsure_->typed != typed) {
        unsure_.reset();
        return std::nullopt;
    }
    std::vector<QVariantMap> found;
    bool stored = !unsure_->marks.empty();
    for (const Mark &m : unsure_->marks) {
        found.push_back(readRow(m));
        stored = stored && !found.back().isEmpty() && (m.numbered || found.back() == m.row);
    }
    // The doubt is over once read, and, when the save was stored, once what follows it has run.
    if (stored && unsure_->then)
        unsure_->then();
    unsure_.reset();
    if (!stored)
        return std::nullopt;
    return found.front();
}

void SaveSettle::mark(const QString &table, const QVariantMap &row, bool numbered)
{
    // Only the save's own transaction, on a connection whose commit can go unanswered, is read.
    if (!db_.answersOnOwnThread() || db_.transactionDepth() != 1)
        return;
    const TableDef &def = db_.schema().get(table);
    const SqlDialect &d = db_.dialect();
    Mark m{table, {}, {}, {}, numbered};
    QStringList parts;
    for (const QString &k : def.primaryKey()) {
        const QString p = QStringLiteral(":__k%1").arg(parts.size());
        parts << d.nullSafeEqual(d.quoteName(k), p);
        m.binds.insert(p, row.value(k));
    }
    m.where = parts.join(QStringLiteral(" AND "));
    m.row = readRow(m);
    if (m.row.isEmpty())
        throw std::logic_error("a save marked a row it did not write: " + table.toStdString());
    marks_.push_back(std::move(m));
}

void SaveSettle::commit(Transaction &t, std::function<void()> then)
{
    const bool own = db_.transactionDepth() == 1;
    try {
        t.commit();
    } catch (const SaveOutcomeUnknown &) {
        if (own)
            unsure_ = Sent{typed_, std::exchange(marks_, {}), std::move(then)};
        throw;
    }
    marks_.clear();
    if (then)
        then();
}

void SaveSettle::forget()
{
    unsure_.reset();
    marks_.clear();
}

QVariantMap SaveSettle::readRow(const Mark &m) const
{
    SqlQuery q(db_, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(db_.dialect().quoteName(m.table), m.where));
    q.bindAll(m.binds).exec(QStringLiteral("leyendo %1").arg(m.table));
    QVariantMap row;
    if (!q.next())
        return row;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

} // namespace ravelmon
