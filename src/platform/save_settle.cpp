#include "save_settle.h"

#include <QSqlRecord>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "platform/sql_dialect.h"

namespace ravelmon {

namespace {

std::vector<SaveSettle::Otherwise> otherwiseThan(const QVariantMap &sent, const QVariantMap &now)
{
    std::vector<SaveSettle::Otherwise> out;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (const QVariant was = sent.value(it.key()); was != it.value())
            out.push_back({it.key(), was, it.value()});
    return out;
}

QString shownValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    const QString text = v.toString().trimmed();
    return text.isEmpty() ? QStringLiteral("(vacío)") : text;
}

} // namespace

std::optional<SaveSettle::Stored> SaveSettle::storedBefore(const QVariantMap &typed, const QVariantMap &values)
{
    marks_.clear();
    typed_ = typed;
    values_ = values;
    // Found stored by an earlier try: the same save is told against it again, without a read.
    if (found_ && found_->typed == typed)
        return Stored{found_->row, otherwiseThan(found_->values, values)};
    found_.reset();
    if (!unsure_)
        return std::nullopt;
    if (unsure_->typed != typed) {
        unsure_.reset();
        return std::nullopt;
    }
    // A row the save inserted is its own by its key alone: what another workstation changed in
    // it since never makes it "not stored". A row it only changed is known by what it holds.
    std::vector<QVariantMap> found;
    bool stored = !unsure_->marks.empty();
    for (const Mark &m : unsure_->marks) {
        found.push_back(readRow(m));
        stored = stored && !found.back().isEmpty() && (m.created || found.back() == m.row);
    }
    // The doubt is over once read, and, when the save was stored, once what follows it has run.
    if (stored && unsure_->then)
        unsure_->then();
    const Sent sent = *std::exchange(unsure_, std::nullopt);
    if (!stored)
        return std::nullopt;
    found_ = Found{sent.typed, sent.values, found.front()};
    return Stored{found_->row, otherwiseThan(sent.values, values)};
}

QString SaveSettle::otherwiseLines(const std::vector<Otherwise> &otherwise, const std::function<QString(const QString &)> &caption)
{
    QStringList lines;
    for (const Otherwise &o : otherwise) {
        const QString name = caption ? caption(o.field).trimmed() : QString();
        lines << QStringLiteral("%1: guardado %2, escrito ahora %3")
                     .arg(name.isEmpty() ? o.field : name, shownValue(o.stored), shownValue(o.typed));
    }
    return lines.join(QLatin1Char('\n'));
}

void SaveSettle::mark(const QString &table, const QVariantMap &row, bool created)
{
    // Only the save's own transaction, on a connection whose commit can go unanswered, is read.
    if (!db_.answersOnOwnThread() || db_.transactionDepth() != 1)
        return;
    const TableDef &def = db_.schema().get(table);
    const SqlDialect &d = db_.dialect();
    Mark m{table, {}, {}, {}, created};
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
            unsure_ = Sent{typed_, values_, std::exchange(marks_, {}), std::move(then)};
        throw;
    }
    marks_.clear();
    if (then)
        then();
}

void SaveSettle::forget()
{
    unsure_.reset();
    found_.reset();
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
