#include "save_settle.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QUuid>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "platform/sql_dialect.h"

namespace ravelmon {

namespace {

QString shownValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    const QString text = v.toString().trimmed();
    return text.isEmpty() ? QStringLiteral("(vacío)") : text;
}

QString tokenTable() { return QString::fromLatin1(kSaveTokenTable); }

bool keepsTokens(const Database &db) { return db.hasSchema() && db.schema().find(tokenTable()); }

} // namespace

void declareSaveTokens(Schema &schema)
{
    schema.table(tokenTable())
        .text(QStringLiteral("Sello"), 38).required()
        .dateTime(QStringLiteral("Momento"))
        .key({QStringLiteral("Sello")})
        .index(QStringLiteral("iMomento"), {QStringLiteral("Momento")});
    schema.addSeed(dropOldSaveTokens);
}

QString writeSaveToken(Database &db)
{
    if (!db.answersOnOwnThread() || !keepsTokens(db))
        return {};
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    execute(db, QStringLiteral("INSERT INTO %1 (Sello, Momento) VALUES (:s, :m)").arg(db.dialect().quoteName(tokenTable())),
            {{QStringLiteral(":s"), token}, {QStringLiteral(":m"), QDateTime::currentDateTime()}});
    return token;
}

bool saveTokenStored(Database &db, const QString &token)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Sello = :s").arg(db.dialect().quoteName(tokenTable())),
                  {{QStringLiteral(":s"), token}})
               .toInt()
           > 0;
}

void dropOldSaveTokens(Database &db)
{
    if (!keepsTokens(db))
        return;
    execute(db, QStringLiteral("DELETE FROM %1 WHERE Momento < :m").arg(db.dialect().quoteName(tokenTable())),
            {{QStringLiteral(":m"), QDateTime::currentDateTime().addDays(-7)}});
}

std::optional<SaveSettle::Stored> SaveSettle::storedBefore(const QVariantMap &typed, const QVariantMap &values)
{
    marks_.clear();
    token_.clear();
    typed_ = typed;
    values_ = values;
    // Found by an earlier try: the same save is told against it again, without a read.
    if (found_ && found_->typed == typed)
        return toldAgainst(*found_, values);
    found_.reset();
    if (!unsure_)
        return std::nullopt;
    if (unsure_->typed != typed) {
        unsure_.reset();
        return std::nullopt;
    }
    // The token says whether the commit was stored; each marked row is then looked for by its
    // key: stored, it is the save's own, whatever another workstation changed in it since; not
    // stored, a row under that key is another's.
    const bool stored = saveTokenStored(db_, unsure_->token);
    std::vector<QVariantMap> found;
    bool all = !unsure_->marks.empty();
    bool any = false;
    for (const Mark &m : unsure_->marks) {
        found.push_back(readRow(m));
        all = all && !found.back().isEmpty();
        any = any || (m.written == Written::Inserted && !found.back().isEmpty());
    }
    // The doubt is over once read, and, when the save was stored, once what follows it has run.
    if (stored && unsure_->then)
        unsure_->then();
    const Sent sent = *std::exchange(unsure_, std::nullopt);
    // Not stored, and nothing another's under its keys: it is saved now.
    if ((!stored && !any) || sent.marks.empty())
        return std::nullopt;
    // Stored, it is never written again, even where another workstation has deleted a row of it
    // since (what the save wrote beside that row, a loan's repayment, stays written once).
    size_t first = 0;
    while (!stored && (found[first].isEmpty() || sent.marks[first].written != Written::Inserted))
        ++first;
    Found f{sent.typed, sent.values, found[first].isEmpty() ? sent.marks[first].row : found[first], {}, {}, stored, stored && !all};
    for (size_t i = 0; i < sent.marks.size(); ++i)
        if (const Mark &m = sent.marks[i]; m.shown && !found[i].isEmpty() && (stored || m.written == Written::Inserted)) {
            f.shownSent.insert(m.shown(m.row));
            f.shownFound.insert(m.shown(found[i]));
        }
    // A save named by nothing typed cannot be told from the next one: the next try is that one.
    if (typed.isEmpty())
        return toldAgainst(f, values);
    found_ = std::move(f);
    return toldAgainst(*found_, values);
}

SaveSettle::Stored SaveSettle::toldAgainst(const Found &f, const QVariantMap &values)
{
    Stored out{f.row, {}, f.own, false, f.deleted};
    for (auto it = values.begin(); it != values.end(); ++it)
        out.retyped = out.retyped || f.values.value(it.key()) != it.value();
    QStringList fields = values.keys() + f.shownFound.keys();
    fields.sort();
    fields.removeDuplicates();
    for (const QString &field : fields) {
        // Named when another workstation changed it since (or stored it otherwise), or when it
        // is typed otherwise than it was sent; and then only when stored otherwise than typed.
        // Another's row is named wherever it holds otherwise than typed, and what it cannot hold
        // (a loan's repayment typed with a collection) as not stored.
        const bool shown = f.shownFound.contains(field);
        const bool changed = !f.own || (shown && f.shownFound.value(field) != f.shownSent.value(field));
        const bool retyped = values.contains(field) && f.values.value(field) != values.value(field);
        if (!changed && !retyped)
            continue;
        const QVariant stored = shown ? f.shownFound.value(field) : f.own ? f.values.value(field) : QVariant();
        const QVariant typed = values.contains(field) ? values.value(field) : f.shownSent.value(field);
        if (shownValue(stored) != shownValue(typed))
            out.otherwise.push_back({field, stored, typed});
    }
    return out;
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

void SaveSettle::mark(const QString &table, const QVariantMap &row, Shown shown, Written written)
{
    // Only the save's own transaction, on a connection whose commit can go unanswered, is read.
    if (!db_.answersOnOwnThread() || db_.transactionDepth() != 1)
        return;
    if (marks_.empty())
        token_ = writeSaveToken(db_);
    const TableDef &def = db_.schema().get(table);
    const SqlDialect &d = db_.dialect();
    Mark m{table, {}, {}, {}, std::move(shown), written};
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
            unsure_ = Sent{token_, typed_, values_, std::exchange(marks_, {}), std::move(then)};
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
    return q.next() ? q.row() : QVariantMap();
}

} // namespace ravelmon
