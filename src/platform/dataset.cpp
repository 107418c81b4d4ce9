#include "dataset.h"

#include "platform/save_settle.h"

#include "sql_condition.h"

#include <optional>

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <exception>
#include <stdexcept>
#include <utility>
#include <QSqlRecord>

#include "dates.h"
#include "errors.h"
#include "number_text.h"

namespace ravelmon {

// ---------------------------------------------------------------- Field

QString Field::name() const { return ds_->def_.columns()[size_t(index_)].name; }
ColType Field::type() const { return ds_->def_.columns()[size_t(index_)].type; }
QVariant Field::value() const
{
    return index_ < ds_->current_.size() ? ds_->current_[index_] : QVariant();
}
bool Field::isNull() const { return value().isNull(); }

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    switch (type()) {
    case ColType::Date: return isoDate(v.toDate());
    case ColType::Time: return isoTime(v.toTime());
    case ColType::DateTime: return isoDateTime(v.toDateTime());
    case ColType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

qlonglong Field::asInt() const { return value().toLongLong(); }
double Field::asFloat() const
{
    const QVariant v = value();
    return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toDouble() : v.toDouble();
}
Money Field::asMoney() const { return Money::fromDb(value()); }
QDate Field::asDate() const { return value().toDate(); }
QTime Field::asTime() const { return value().toTime(); }
QDateTime Field::asDateTime() const { return value().toDateTime(); }
bool Field::asBool() const { return value().toBool(); }
QByteArray Field::asBytes() const { return value().toByteArray(); }

QString Field::displayText() const { return ravelmon::displayText(type(), value()); }

QString displayText(ColType type, const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (type) {
    case ColType::Money: return Money::fromDb(v).toString();
    case ColType::Date: return formatDate(v.toDate());
    case ColType::Time: return formatTime(v.toTime());
    case ColType::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case ColType::Boolean: return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case ColType::Float: return counterText(v.toDouble());
    default: return v.toString();
    }
}

void Field::set(const QVariant &v) { ds_->setValue(name(), v); }
void Field::clear() { ds_->setValue(name(), QVariant()); }

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(Database &db, const QString &table, QObject *parent)
    : QObject(parent), db_(db), def_(db.schema().get(table))
{
    if (def_.primaryKey().isEmpty())
        throw UserError(QStringLiteral("La tabla %1 no tiene clave").arg(def_.name()));
}

Dataset::~Dataset()
{
    QObject::disconnect(masterConn_);
    QObject::disconnect(masterConn2_);
}

void Dataset::setIndexName(const QString &name)
{
    if (!name.isEmpty() && !def_.findIndex(name))
        throw UserError(QStringLiteral("La tabla %1 no tiene el índice %2").arg(def_.name(), name));
    checkBrowseMode();
    indexName_ = name;
    orderBy_.clear();
    if (isActive())
        refresh();
}

void Dataset::setOrderBy(const QStringList &columns)
{
    checkBrowseMode();
    orderBy_ = columns;
    indexName_.clear();
    if (isActive())
        refresh();
}

void Dataset::setFilter(const QString &where, const QVariantMap &binds)
{
    checkBrowseMode();
    filter_ = where;
    filterBinds_ = binds;
    if (isActive())
        refresh();
}

void Dataset::setRange(const QStringList &fields, const QVariantList &values)
{
    checkBrowseMode();
    rangeFields_ = fields;
    rangeValues_ = values;
    hasRange_ = true;
    if (isActive()) {
        loadKeys();
        setRow(keys_.empty() ? -1 : 0);
        emit rowsChanged();
    }
}

void Dataset::clearRange()
{
    checkBrowseMode();
    hasRange_ = false;
    rangeFields_.clear();
    rangeValues_.clear();
    if (isActive())
        refresh();
}

void Dataset::setMaster(Dataset *master, const QStringList &masterFields, const QStringList &detailFields)
{
    QObject::disconnect(masterConn_);
    QObject::disconnect(masterConn2_);
    if (master_)
        master_->details_.removeAll(this);
    if (master)
        master->details_.append(this);
    master_ = master;
    masterFields_ = masterFields;
    detailFields_ = detailFields;
    if (master) {
        masterConn_ = connect(master, &Dataset::scrolled, this, &Dataset::masterScrolled);
        masterConn2_ = connect(master, &Dataset::rowsChanged, this, &Dataset::masterScrolled);
    }
    if (isActive())
        masterScrolled();
}

QVariantList Dataset::masterRange() const
{
    QVariantList vals;
    for (const auto &f : masterFields_)
        vals << (master_ && master_->isActive() && !master_->isEmpty() ? master_->value(f) : QVariant());
    return vals;
}

void Dataset::applyMasterRange()
{
    hasRange_ = true;
    rangeFields_ = detailFields_;
    rangeValues_ = masterRange();
}

void Dataset::masterScrolled()
{
    if (!isActive() || !master_)
        return;
    if (isEditing() && hasRange_ && rangeFields_ == detailFields_) {
        const QVariantList range = masterRange();
        if (master_->own_ == OwnRecord::DroppedNew) {
            // A new master record dropped: what was typed under it has no record to belong to.
            cancel();
        } else if (rangeValues_ == range) {
            // The master's own record saved or put back as it was: a record being typed here
            // goes on, to be stored when the master moves or this one is left.
            return;
        } else if (master_->own_ == OwnRecord::Kept) {
            // ... under the key its save gave the master (a new record's number), never with
            // the one it had while being typed.
            followMasterKey(range);
            return;
        }
    }
    // A master that moved while its detail was editing posts the detail first: the change
    // belongs to the detail rows of the master it was typed under.
    checkBrowseMode();
    applyMasterRange();
    loadKeys();
    setRow(keys_.empty() ? -1 : 0);
    emit rowsChanged();
}

Dataset *Dataset::newMaster() const
{
    if (state_ != DsState::Insert || !master_ || master_->state_ != DsState::Insert || !hasRange_ || rangeFields_ != detailFields_)
        return nullptr;
    Dataset *above = master_->newMaster();
    return above ? above : master_.data();
}

std::vector<Dataset *> Dataset::typedDetails() const
{
    std::vector<Dataset *> typed;
    for (const QPointer<Dataset> &d : details_)
        if (d && d->state_ == DsState::Insert && d->hasRange_ && d->rangeFields_ == d->detailFields_)
            typed.push_back(d);
    return typed;
}

std::vector<QPointer<Dataset>> Dataset::takeTypedDetails()
{
    std::vector<QPointer<Dataset>> typed;
    if (state_ != DsState::Insert)
        return typed;
    for (Dataset *d : typedDetails()) {
        d->takeTyping();
        typed.emplace_back(d);
        for (const QPointer<Dataset> &below : d->takeTypedDetails())
            typed.push_back(below);
    }
    return typed;
}

void Dataset::storeTypedDetails()
{
    detailSaves_.clear();
    for (Dataset *d : typedDetails()) {
        // Not stored before this save, as the record it was typed under was not: a doubt left by
        // an unanswered commit of both is settled by this record's.
        d->unsure_.reset();
        detailSaves_.push_back({d, d->before(), {}});
        std::optional<Sent> &sent = detailSaves_.back().sent;
        d->postRecord(nullptr, sent);
        // As its own rules left it, as a save of its own reads it where a commit can go unanswered.
        if (db_.answersOnOwnThread() && !d->afterSaveRules_.empty())
            sent->atCommit = d->fetchRow(sent->key);
    }
}

std::vector<QPointer<Dataset>> Dataset::restoreTypedDetails(bool unsure, const QString &token)
{
    std::vector<QPointer<Dataset>> shown;
    const std::vector<DetailSave> saves = std::exchange(detailSaves_, {});
    for (auto it = saves.rbegin(); it != saves.rend(); ++it) {
        Dataset *d = it->ds;
        if (!d)
            continue;
        for (const QPointer<Dataset> &below : d->restoreTypedDetails(unsure, token))
            shown.push_back(below);
        if (d->restoreAfterFailedPost(it->was, it->sent))
            shown.emplace_back(d);
        // Stored in its master's transaction: known stored by its master's token.
        if (unsure && it->sent) {
            d->unsure_ = it->sent;
            d->unsure_->token = token;
        }
    }
    return shown;
}

void Dataset::followMasterKey(const QVariantList &range)
{
    for (int i = 0; i < detailFields_.size(); ++i) {
        const int col = def_.columnIndex(detailFields_[i]);
        if (col >= 0 && sameValue(current_[col], toProgram(col, SqlQuery::toDb(rangeValues_.value(i)))))
            setValue(detailFields_[i], range.value(i));
    }
    rangeValues_ = range;
}

QStringList Dataset::keyColumns() const { return def_.primaryKey(); }

QString Dataset::selectKeys() const
{
    QStringList kq;
    for (const auto &k : keyColumns())
        kq << db_.dialect().quoteName(k);
    return QStringLiteral("SELECT %1 FROM %2").arg(kq.join(QStringLiteral(", ")), db_.dialect().quoteName(def_.name()));
}

QString Dataset::keyCondition(const QVariantList &key, QVariantMap &binds) const
{
    // A key part may be stored empty (a breakdown without its machine): "=" would never find
    // that row again, so every part compares empty as equal to empty.
    QStringList conds;
    for (int i = 0; i < keyColumns().size(); ++i) {
        const QString p = QStringLiteral(":__k%1").arg(i);
        conds << db_.dialect().nullSafeEqual(db_.dialect().quoteName(keyColumns()[i]), p);
        binds.insert(p, key.value(i));
    }
    return conds.join(QStringLiteral(" AND "));
}

int Dataset::columnOrThrow(const QString &name) const
{
    const int i = def_.columnIndex(name);
    if (i < 0)
        throw UserError(QStringLiteral("Campo %1 no encontrado en %2").arg(name, def_.name()));
    return i;
}

QString Dataset::baseWhere(QVariantMap &binds) const
{
    QStringList conds;
    if (!filter_.isEmpty()) {
        conds << '(' + filter_ + ')';
        for (auto it = filterBinds_.begin(); it != filterBinds_.end(); ++it)
            binds.insert(it.key(), it.value());
    }
    if (hasRange_) {
        for (int i = 0; i < rangeFields_.size(); ++i) {
            const QVariant v = i < rangeValues_.size() ? rangeValues_[i] : QVariant();
            const QString q = db_.dialect().quoteName(rangeFields_[i]);
            if (v.isNull()) {
                conds << q + QStringLiteral(" IS NULL");
            } else {
                const QString p = QStringLiteral(":__rg%1").arg(i);
                conds << q + QStringLiteral(" = ") + p;
                binds.insert(p, v);
            }
        }
    }
    return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

QString Dataset::orderClause() const
{
    QStringList cols;
    if (!orderBy_.isEmpty()) {
        cols = orderBy_;
    } else if (!indexName_.isEmpty()) {
        const IndexDef *index = def_.findIndex(indexName_);
        for (const auto &c : index->columns) {
            const Column *col = def_.column(c);
            const bool text = col && (col->type == ColType::Text || col->type == ColType::Memo);
            cols << (index->caseInsensitive && text ? db_.dialect().caseInsensitiveOrder(c) : c);
        }
    }
    for (const auto &k : def_.primaryKey()) {
        bool have = false;
        for (const auto &c : cols)
            have = have || c.compare(k, Qt::CaseInsensitive) == 0;
        if (!have)
            cols << k;
    }
    QStringList q;
    for (const auto &c : cols) {
        // "Campo DESC" is allowed in an explicit order.
        const QStringList parts = c.split(' ', Qt::SkipEmptyParts);
        q << db_.dialect().quoteName(parts.value(0)) + (parts.size() > 1 ? ' ' + parts.mid(1).join(' ') : QString());
    }
    return QStringLiteral(" ORDER BY ") + q.join(QStringLiteral(", "));
}

QString Dataset::keyText(const QVariantList &key)
{
    QString t;
    for (const auto &v : key)
        t += (v.isNull() ? QStringLiteral("\x01") : v.toString()) + QChar(0x1f);
    return t;
}

void Dataset::loadKeys()
{
    // Read whole before anything is replaced: a read that fails (refused during a wait, a
    // server gone) leaves the cursor the rows it had.
    std::vector<QVariantList> keys;
    QHash<QString, int> keyIndex;
    QVariantMap binds;
    const QString sql = selectKeys() + baseWhere(binds) + orderClause();
    SqlQuery q(db_, sql);
    q.bindAll(binds).exec(QStringLiteral("leyendo %1").arg(def_.name()));
    const int n = keyColumns().size();
    QVector<int> cols;
    for (int i = 0; i < n; ++i)
        cols << def_.columnIndex(keyColumns()[i]);
    while (q.next()) {
        QVariantList key;
        for (int i = 0; i < n; ++i)
            key << toProgram(cols[i], q.value(i));
        keyIndex.insert(keyText(key), int(keys.size()));
        keys.push_back(std::move(key));
    }
    keys_ = std::move(keys);
    keyIndex_ = std::move(keyIndex);
    cache_.clear();
    unsureDelete_.reset();   // what is stored, read
}

QVariant Dataset::toProgram(int col, const QVariant &v) const
{
    if (v.isNull() || col < 0)
        return QVariant();
    switch (def_.columns()[size_t(col)].type) {
    case ColType::Text:
    case ColType::Memo: return v.toString();
    case ColType::Integer:
    case ColType::AutoInc: return v.toLongLong();
    case ColType::Float: return v.toDouble();
    // Held as Money from the first read: the stored REAL's float artefacts go at once.
    case ColType::Money: return QVariant::fromValue(Money::fromDb(v));
    case ColType::Date: {
        if (v.typeId() == QMetaType::QDate) return v;
        if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
        const QDate d = dateFromIso(v.toString());
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ColType::Time: {
        if (v.typeId() == QMetaType::QTime) return v;
        const QTime t = timeFromIso(v.toString());
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case ColType::DateTime: {
        if (v.typeId() == QMetaType::QDateTime) return v;
        const QDateTime dt = dateTimeFromIso(v.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ColType::Boolean: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        }
        return v.toLongLong() != 0;
    }
    case ColType::Graphic: return v.toByteArray();
    }
    return v;
}

QVector<QVariant> Dataset::fromRecord(const QSqlRecord &rec, const QSqlQuery &q) const
{
    QVector<QVariant> out(int(def_.columns().size()));
    for (int i = 0; i < rec.count(); ++i) {
        const int col = def_.columnIndex(rec.fieldName(i));
        if (col >= 0)
            out[col] = toProgram(col, q.value(i));
    }
    return out;
}

int Dataset::storedRows(const QVariantList &key) const
{
    QVariantMap binds;
    const QString where = keyCondition(key, binds);
    return scalar(db_, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(db_.dialect().quoteName(def_.name()), where), binds).toInt();
}

RecordDeletedError Dataset::deletedByOthers() const
{
    return RecordDeletedError(QStringLiteral("El registro de %1 ha sido borrado por otro usuario").arg(def_.name()));
}

QVector<QVariant> Dataset::fetchRow(const QVariantList &key)
{
    QVariantMap binds;
    SqlQuery q(db_, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(db_.dialect().quoteName(def_.name()), keyCondition(key, binds)));
    q.bindAll(binds).exec(QStringLiteral("leyendo %1").arg(def_.name()));
    if (!q.next())
        return {};
    return fromRecord(q.record(), q.qt());
}

QVector<QVariant> Dataset::rowAtHand(int row) const
{
    if (row < 0 || row >= recordCount())
        return {};
    if (row == row_ && state_ == DsState::Edit)
        return current_;
    if (!pending_.empty()) {
        const QString k = keyText(keys_[size_t(row)]);
        for (const Pending &p : pending_)
            if (keyText(p.key) == k)
                return p.values;
    }
    return cache_.value(row);
}

QVector<QVariant> Dataset::rowValues(int row)
{
    if (row < 0 || row >= recordCount())
        return {};
    if (row == row_ && state_ == DsState::Edit)
        return current_;
    if (!pending_.empty())
        if (const Pending *p = pendingFor(keys_[size_t(row)]))
            return p->values;
    auto it = cache_.find(row);
    if (it != cache_.end())
        return *it;
    if (cache_.size() > 4000)
        cache_.clear();
    // Fetch a page around the row so that a grid scrolls with few statements.
    const int from = row, to = std::min(recordCount(), row + 64);
    if (keyColumns().size() == 1) {
        QStringList ps;
        QVariantMap binds;
        for (int r = from; r < to; ++r) {
            const QString p = QStringLiteral(":__p%1").arg(r - from);
            ps << p;
            binds.insert(p, keys_[size_t(r)].value(0));
        }
        SqlQuery q(db_, QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)")
                            .arg(db_.dialect().quoteName(def_.name()), db_.dialect().quoteName(keyColumns()[0]), ps.join(',')));
        q.bindAll(binds).exec(QStringLiteral("leyendo %1").arg(def_.name()));
        const int kcol = def_.columnIndex(keyColumns()[0]);
        while (q.next()) {
            QVector<QVariant> vals = fromRecord(q.record(), q.qt());
            const int pos = positionOfKey({vals[kcol]});
            if (pos >= 0)
                cache_.insert(pos, vals);
        }
    } else {
        // One statement for the page: the cursor's own rows in its own order, from the row on.
        // Rows are matched by key, so one that moved meanwhile is simply read by itself below.
        QVariantMap binds;
        const QString where = baseWhere(binds);
        SqlQuery q(db_, QStringLiteral("SELECT * FROM ") + db_.dialect().quoteName(def_.name()) + where + orderClause()
                            + QStringLiteral(" LIMIT %1 OFFSET %2").arg(to - from).arg(from));
        q.bindAll(binds).exec(QStringLiteral("leyendo %1").arg(def_.name()));
        const QStringList kc = keyColumns();
        QList<int> kcols;
        for (const QString &k : kc)
            kcols << def_.columnIndex(k);
        while (q.next()) {
            QVector<QVariant> vals = fromRecord(q.record(), q.qt());
            QVariantList key;
            for (int c : kcols)
                key << vals[c];
            const int pos = positionOfKey(key);
            if (pos >= from && pos < to)
                cache_.insert(pos, vals);
        }
    }
    // A key the page statement could not match (an empty part, which IN never matches) is
    // read by itself.
    for (int r = from; r < to; ++r)
        if (!cache_.contains(r))
            cache_.insert(r, fetchRow(keys_[size_t(r)]));
    return cache_.value(row);
}

int Dataset::positionOfKey(const QVariantList &key) const
{
    return keyIndex_.value(keyText(key), -1);
}

QVariantList Dataset::currentKey() const
{
    QVariantList key;
    for (const auto &k : keyColumns())
        key << current_.value(def_.columnIndex(k));
    return key;
}

void Dataset::fire(std::vector<Hook> &hooks)
{
    // Copy: a hook may add hooks.
    auto copy = hooks;
    for (auto &h : copy)
        h(*this);
}

void Dataset::setRow(int row, bool fireScroll)
{
    const int was = row_;
    const QVector<QVariant> shown = current_;
    // Back on the row shown, found by its own key (the keys may have been read again).
    const auto backToShown = [&] {
        current_ = shown;
        const int found = positionOfKey(currentKey());
        row_ = found >= 0 ? found : std::min(was, recordCount() - 1);
    };
    if (keys_.empty()) {
        row_ = -1;
        current_ = QVector<QVariant>(int(def_.columns().size()));
        bof_ = eof_ = true;
    } else {
        // A row the database cannot give now (a server gone) leaves the cursor on the row it
        // showed: never on another row with the values of this one.
        row_ = std::clamp(row, 0, recordCount() - 1);
        try {
            fetchCurrent();
        } catch (...) {
            backToShown();
            throw;
        }
    }
    if (!fireScroll)
        return;
    try {
        fire(afterScroll);
        emit scrolled();
    } catch (...) {
        // What follows the cursor (its details, the boxes, the figures shown) could not all
        // follow it (a server gone, read from the cached row): it goes back to the row they
        // show, and they follow it back as far as they can, so that the window never shows one
        // record while the cursor stands on another.
        const bool moved = was >= 0 && !shown.isEmpty() && !keys_.empty() && shown != current_;
        if (moved) {
            backToShown();
            try {
                fire(afterScroll);
                emit scrolled();
            } catch (...) {
                // Told once: the failure of the move is what is told.
            }
        }
        throw;
    }
}

void Dataset::placeAt(int row, bool fireScroll)
{
    bof_ = eof_ = false;
    setRow(row, fireScroll);
    if (keys_.empty())
        bof_ = eof_ = true;
}

void Dataset::fetchCurrent()
{
    current_ = rowValues(row_);
    if (current_.isEmpty()) {
        // Somebody else removed the row; read it all again.
        const int keep = row_;
        loadKeys();
        row_ = keys_.empty() ? -1 : std::clamp(keep, 0, recordCount() - 1);
        current_ = row_ >= 0 ? rowValues(row_) : QVector<QVariant>(int(def_.columns().size()));
    }
}

void Dataset::open()
{
    if (isActive())
        return;
    if (master_)
        applyMasterRange();
    loadKeys();
    state_ = DsState::Browse;
    bof_ = true;
    eof_ = keys_.empty();
    setRow(0, false);
    bof_ = true;
    eof_ = keys_.empty();
    fire(afterOpen);
    emit stateChanged();
    emit rowsChanged();
    fire(afterScroll);
    emit scrolled();
}

void Dataset::close()
{
    if (!isActive())
        return;
    // What is typed under the record is stored while the record is still there to store it
    // under (the rules of its save, a balance walked, read it); refused, nothing closes. Not
    // under a new record, which closing drops unsaved: storing a detail would store it.
    if (state_ != DsState::Insert)
        storeDetails();
    fire(beforeClose);
    state_ = DsState::Inactive;
    unsure_.reset();
    pending_.clear();
    unsureApplied_.clear();
    keys_.clear();
    keyIndex_.clear();
    cache_.clear();
    current_.clear();
    row_ = -1;
    bof_ = eof_ = true;
    emit stateChanged();
    emit rowsChanged();
}

void Dataset::refresh()
{
    if (!isActive())
        return;
    checkBrowseMode();
    const QVariantList key = row_ >= 0 && row_ < recordCount() ? keys_[size_t(row_)] : QVariantList();
    const int oldRow = row_;
    if (master_)
        applyMasterRange();
    loadKeys();
    const int pos = key.isEmpty() ? -1 : positionOfKey(key);
    placeAt(pos < 0 ? oldRow : pos, true);
    emit rowsChanged();
}

void Dataset::first()
{
    const std::exception_ptr gone = leaveForMove();
    setRow(0);
    bof_ = true;
    eof_ = keys_.empty();
    rethrowAfterMove(gone);
}

void Dataset::last()
{
    const std::exception_ptr gone = leaveForMove();
    setRow(recordCount() - 1);
    eof_ = true;
    bof_ = keys_.empty();
    rethrowAfterMove(gone);
}

void Dataset::next()
{
    const std::exception_ptr gone = leaveForMove();
    if (keys_.empty() || row_ >= recordCount() - 1) {
        eof_ = true;
    } else {
        setRow(row_ + 1);
        bof_ = false;
        eof_ = false;
    }
    rethrowAfterMove(gone);
}

void Dataset::prior()
{
    const std::exception_ptr gone = leaveForMove();
    if (keys_.empty() || row_ <= 0) {
        bof_ = true;
    } else {
        setRow(row_ - 1);
        bof_ = false;
        eof_ = false;
    }
    rethrowAfterMove(gone);
}

void Dataset::moveTo(int row)
{
    const std::exception_ptr gone = leaveForMove();
    if (!keys_.empty()) {
        setRow(row);
        bof_ = eof_ = false;
    }
    rethrowAfterMove(gone);
}

bool Dataset::findKey(const QVariantList &values)
{
    QStringList fields = indexName_.isEmpty() ? def_.primaryKey() : def_.findIndex(indexName_)->columns;
    if (!orderBy_.isEmpty())
        fields = orderBy_;
    return locate(fields.mid(0, values.size()), values, {});
}

bool Dataset::locate(const QStringList &fields, const QVariantList &values, LocateOptions opt)
{
    const std::exception_ptr gone = leaveForMove();
    const bool found = locateLeft(fields, values, opt);
    rethrowAfterMove(gone);
    return found;
}

bool Dataset::locateLeft(const QStringList &fields, const QVariantList &values, LocateOptions opt)
{
    if (!isActive())
        return false;
    QVariantMap binds;
    QString where = baseWhere(binds);
    QStringList conds;
    for (int i = 0; i < fields.size(); ++i) {
        const int col = columnOrThrow(fields[i]);
        const QString q = db_.dialect().quoteName(def_.columns()[size_t(col)].name);
        const QVariant v = asKeyPart(def_.columns()[size_t(col)], values.value(i));
        if (v.isNull()) {
            conds << q + QStringLiteral(" IS NULL");
            continue;
        }
        const QString p = QStringLiteral(":__lc%1").arg(i);
        const bool text = def_.columns()[size_t(col)].type == ColType::Text || def_.columns()[size_t(col)].type == ColType::Memo;
        if (text && opt.partialKey) {
            // The escape character is one a server does not read as its own string escape.
            conds << (opt.caseInsensitive ? QStringLiteral("LOWER(%1) LIKE LOWER(%2)") : QStringLiteral("%1 LIKE %2")).arg(q, p) + likeEscape();
            binds.insert(p, likeLiteral(v.toString()) + '%');
        } else if (text && opt.caseInsensitive) {
            conds << QStringLiteral("LOWER(%1) = LOWER(%2)").arg(q, p);
            binds.insert(p, v);
        } else {
            conds << q + QStringLiteral(" = ") + p;
            binds.insert(p, v);
        }
    }
    if (!conds.isEmpty())
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + conds.join(QStringLiteral(" AND "));
    SqlQuery q(db_, selectKeys() + where + orderClause() + db_.dialect().limit(1));
    q.bindAll(binds).exec(QStringLiteral("buscando en %1").arg(def_.name()));
    if (!q.next())
        return false;
    QVariantList key;
    for (int i = 0; i < keyColumns().size(); ++i)
        key << toProgram(def_.columnIndex(keyColumns()[i]), q.value(i));
    const int pos = positionOfKey(key);
    if (pos < 0)
        return false;
    // A row looked for by value is read afresh.
    cache_.remove(pos);
    setRow(pos);
    bof_ = eof_ = false;
    return true;
}

Field Dataset::field(const QString &name)
{
    return Field(this, columnOrThrow(name));
}

QVariant Dataset::value(const QString &name) const
{
    return current_.value(columnOrThrow(name));
}

QVariantMap Dataset::currentRecord() const
{
    QVariantMap m;
    for (size_t i = 0; i < def_.columns().size(); ++i)
        m.insert(def_.columns()[i].name, current_.value(int(i)));
    return m;
}

void Dataset::setValue(const QString &name, const QVariant &v)
{
    const int i = columnOrThrow(name);
    if (!isEditing())
        throw UserError(QStringLiteral("La tabla %1 no está en edición").arg(def_.name()));
    QVariant typed = v;
    if (v.isValid() && !v.isNull()) {
        typed = toProgram(i, SqlQuery::toDb(typed));
        if (def_.columns()[size_t(i)].type == ColType::Text && v.typeId() == QMetaType::QString && v.toString().isNull())
            typed = QVariant();
        typed = asKeyPart(def_.columns()[size_t(i)], typed);
    } else {
        typed = QVariant();
    }
    if (current_[i] == typed && current_[i].isNull() == typed.isNull())
        return;
    current_[i] = typed;
    const QString canonical = def_.columns()[size_t(i)].name;
    auto hooks = onFieldChange;
    for (auto &h : hooks)
        h(*this, canonical);
    emit fieldChanged(canonical);
}

void Dataset::setStoredValue(const QString &name, const QVariant &v)
{
    const int i = columnOrThrow(name);
    const QVariant typed = v.isValid() && !v.isNull() ? toProgram(i, SqlQuery::toDb(v)) : QVariant();
    if (isEditing()) {
        current_[i] = typed;
        if (state_ == DsState::Edit && i < editOriginal_.size())
            editOriginal_[i] = typed;
        emit fieldChanged(def_.columns()[size_t(i)].name);
    }
}

bool Dataset::sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

QVector<QVariant> Dataset::defaultRecord() const
{
    QVector<QVariant> rec(int(def_.columns().size()));
    for (size_t i = 0; i < def_.columns().size(); ++i)
        rec[int(i)] = toProgram(int(i), SqlQuery::toDb(def_.columns()[i].defaultValue));
    return rec;
}

void Dataset::append()
{
    if (!isActive())
        throw UserError(QStringLiteral("La tabla %1 no está abierta").arg(def_.name()));
    if (cached_)
        throw UserError(QStringLiteral("La tabla %1 solo admite cambios de registros existentes").arg(def_.name()));
    checkBrowseMode();
    unsure_.reset();   // belongs to the record left
    current_ = defaultRecord();
    // A detail record starts with its master's key.
    if (hasRange_)
        for (int i = 0; i < rangeFields_.size(); ++i) {
            const int col = def_.columnIndex(rangeFields_[i]);
            if (col >= 0)
                current_[col] = toProgram(col, SqlQuery::toDb(rangeValues_.value(i)));
        }
    editKey_.clear();
    state_ = DsState::Insert;
    emit stateChanged();
    try {
        fire(onNewRecord);
    } catch (...) {
        cancel();
        throw;
    }
    begun_ = current_;
    // The new record is the current one: whatever follows the current record (details,
    // labels, lists a window fills itself) shows it, not the record before.
    emit scrolled();
}

void Dataset::edit()
{
    if (!isActive())
        throw UserError(QStringLiteral("La tabla %1 no está abierta").arg(def_.name()));
    if (isEditing())
        return;
    // Never an insert in its place: a cursor that shows no row (or lost them) would store a
    // second copy of a record that is there.
    if (keys_.empty())
        throw UserError(QStringLiteral("La tabla %1 no tiene ningún registro que modificar").arg(def_.name()));
    // The user's own delete whose answer was lost: the record is gone, nothing to change.
    if (unsureDelete_ && settleUnsureDelete())
        throw Abort();
    unsure_.reset();   // belongs to the record left
    fire(beforeEdit);
    // Work on fresh values: another window may have changed the row.
    cache_.remove(row_);
    if (const Pending *p = pendingFor(keys_[size_t(row_)])) {
        current_ = p->values;
    } else {
        const auto fresh = fetchRow(keys_[size_t(row_)]);
        if (!fresh.isEmpty())
            current_ = fresh;
    }
    editKey_ = currentKey();
    editOriginal_ = current_;
    state_ = DsState::Edit;
    emit stateChanged();
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    const QScopedValueRollback dropping(own_, state_ == DsState::Insert ? OwnRecord::DroppedNew : OwnRecord::Kept);
    // What the record showed before the edit, should the database not answer now.
    QVector<QVariant> asRead = state_ == DsState::Edit ? editOriginal_ : cache_.value(row_);
    if (asRead.isEmpty())
        asRead = QVector<QVariant>(int(def_.columns().size()));
    state_ = DsState::Browse;
    editKey_.clear();
    editOriginal_.clear();
    cache_.clear();
    unsure_.reset();
    // The edit is dropped whatever happens: a record that cannot be read again (a server that
    // went away) shows as it was read, the cursor ends in browse with its hooks and signals
    // run, and only then is the first failure thrown. So a window can always drop what was
    // typed and close, with one message.
    std::exception_ptr failure;
    const auto keepingTheFirstFailure = [&failure](const std::function<void()> &step) {
        try {
            step();
        } catch (const std::exception &) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    keepingTheFirstFailure([this] {
        if (!keys_.empty())
            fetchCurrent();
        else
            current_ = QVector<QVariant>(int(def_.columns().size()));
    });
    if (failure)
        current_ = asRead;
    keepingTheFirstFailure([this] { emit stateChanged(); });
    keepingTheFirstFailure([this] { fire(afterCancel); });
    keepingTheFirstFailure([this] { emit scrolled(); });
    if (failure)
        std::rethrow_exception(failure);
}

std::exception_ptr Dataset::leaveForMove()
{
    const bool typing = isEditing();
    try {
        checkBrowseMode();
    } catch (const RecordDeletedError &) {
        // A detail's record deleted by another workstation: its typing is dropped, so nothing
        // keeps this record; the move goes on (the other details left first), then it is told.
        if (typing || isEditing())
            throw;
        const std::exception_ptr gone = std::current_exception();
        checkBrowseMode();
        return gone;
    }
    return nullptr;
}

void Dataset::rethrowAfterMove(const std::exception_ptr &gone)
{
    if (gone)
        std::rethrow_exception(gone);
}

void Dataset::storeDetails()
{
    // Copy: storing may add or drop details.
    const auto details = details_;
    for (const QPointer<Dataset> &d : details)
        if (d && d->isActive())
            d->checkBrowseMode();
}

void Dataset::checkBrowseMode()
{
    // A detail still being typed is stored before its master leaves the record it was typed
    // under: refused, the master stays there with it.
    storeDetails();
    if (!isEditing())
        return;
    takeTyping();
    if (dropUntypedNew_ && isUntypedNew()) {
        const QScopedValueRollback dropping(droppingUntyped_, true);
        cancel();
        return;
    }
    if (cancelUnchanged_ && state_ == DsState::Edit && !isModified()) {
        cancel();
        return;
    }
    post();
}

bool Dataset::isUntypedNew() const
{
    if (state_ != DsState::Insert || begun_.size() != current_.size())
        return false;
    for (int i = 0; i < current_.size(); ++i)
        if (!sameValue(current_[i], begun_[i]))
            return false;
    return true;
}

bool Dataset::isModified() const
{
    if (state_ == DsState::Insert)
        return true;
    if (state_ != DsState::Edit)
        return false;
    for (int i = 0; i < current_.size(); ++i)
        if (!sameValue(current_[i], editOriginal_.value(i)))
            return true;
    return false;
}

void Dataset::post()
{
    if (!isEditing())
        return;
    takeTyping();
    if (!isEditing())
        return;
    // Nothing is stored under a record that is not: one typed under a new record is stored by
    // that record's save, after it.
    if (Dataset *owner = newMaster(); owner && owner->own_ == OwnRecord::None) {
        owner->post();
        return;
    }
    const QScopedValueRollback saving(own_, OwnRecord::Kept);
    const std::vector<QPointer<Dataset>> typed = takeTypedDetails();
    // What a save found stored (settled) left typed under it goes on as under any stored record.
    const auto storeTypedLeft = [&typed] {
        for (const QPointer<Dataset> &d : typed)
            if (d && d->isEditing())
                d->post();
    };
    QString changedSince;
    if (unsure_ && !cached_ && settleUnsureSave(changedSince)) {
        showStored();
        // Never in silence: the user pressed to save, and nothing was written; what another
        // workstation changed in it since stands, and is named.
        if (db_.onStoredAlready)
            db_.onStoredAlready(QStringLiteral("El registro de %1 ya estaba guardado: no se ha guardado de nuevo.").arg(def_.name())
                                + changedSince);
        storeTypedLeft();
        return;
    }
    fire(checkBeforePost);
    for (const QPointer<Dataset> &d : typed)
        if (d && d->isEditing())
            d->fire(d->checkBeforePost);
    if (cached_) {
        keepPost();
        return;
    }
    const Before was = before();
    const QVector<QVariant> typedNow = current_;   // before the save's own rules write into it
    std::optional<Sent> sent;
    std::optional<Transaction> tx;
    if (postInTransaction_ || db_.transactionDepth() == 0)
        tx.emplace(db_);
    // The records stored with this one are typed again when it fails, before it shows so: a
    // detail following its master's record finds its own there.
    const auto restore = [&](bool unsure) {
        const bool shownStored = restoreAfterFailedPost(was, sent);
        const std::vector<QPointer<Dataset>> details = restoreTypedDetails(unsure, sent ? sent->token : QString());
        if (shownStored)
            emitRestored();
        for (const QPointer<Dataset> &d : details)
            if (d)
                d->emitRestored();
    };
    try {
        postRecord(tx ? &*tx : nullptr, sent);
    } catch (const RecordChangedError &) {
        if (tx)
            tx->rollbackNow();
        // Inside a caller's transaction the record cannot be read as stored: the caller's
        // rollback comes first, and the edit stays as it was.
        if (db_.transactionDepth() > 0)
            throw;
        throw reloadAfterConflict(typedNow);
    } catch (const RecordDeletedError &) {
        if (tx)
            tx->rollbackNow();
        // As with a change: inside a caller's transaction the edit stays for the caller.
        if (db_.transactionDepth() > 0) {
            restore(false);
            throw;
        }
        dropDeletedEdit();
        throw;
    } catch (const SaveOutcomeUnknown &) {
        if (sent && sent->stored)
            throw;   // stored: what failed came after
        // Its own commit went unanswered: the next post asks the server what it holds first.
        const bool unsure = sent && db_.transactionDepth() == 0;
        restore(unsure);
        if (unsure)
            unsure_ = sent;
        throw;
    } catch (...) {
        if (sent && sent->stored)
            throw;
        if (tx)
            tx->rollbackNow();
        restore(false);
        throw;
    }
    unsure_.reset();
    detailSaves_.clear();
    storeTypedLeft();
}

Dataset::Before Dataset::before() const
{
    return {state_, current_, editOriginal_, editKey_, keys_, keyIndex_, cache_, row_, bof_, eof_};
}

bool Dataset::restoreAfterFailedPost(const Before &b, const std::optional<Sent> &sent)
{
    // Shown as stored already (the failure came after the write): shown again as being typed.
    const bool shownStored = state_ != b.state;
    state_ = b.state;
    editOriginal_ = b.editOriginal;
    editKey_ = b.editKey;
    keys_ = b.keys;
    keyIndex_ = b.keyIndex;
    cache_ = b.cache;
    row_ = b.row;
    bof_ = b.bof;
    eof_ = b.eof;
    if (sent) {
        // What was written, as the user will save it again; a number the server gave the new
        // row is not the record's until it is stored.
        current_ = sent->values;
        for (int i = 0; i < current_.size(); ++i)
            if (state_ == DsState::Insert && def_.columns()[size_t(i)].type == ColType::AutoInc)
                current_[i] = b.current.value(i);
    }
    return shownStored;
}

void Dataset::emitRestored()
{
    // The failure that ended the post is the one told: what the windows following the cursor
    // fail to read again meanwhile (the same lost server) adds nothing to it.
    for (const auto &tell : std::initializer_list<std::function<void()>>{[this] { emit stateChanged(); }, [this] { emit rowsChanged(); },
                                                                          [this] { fire(afterScroll); }, [this] { emit scrolled(); }}) {
        try {
            tell();
        } catch (const std::exception &) {
        }
    }
}

bool Dataset::sameRow(const QVector<QVariant> &a, const QVector<QVariant> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i]))
            return false;
    return true;
}

bool Dataset::settleUnsureSave(QString &changedSince)
{
    const Sent sent = *unsure_;
    // A read that fails keeps the doubt for the next try.
    const bool tokenStored = !sent.token.isEmpty() && saveTokenStored(db_, sent.token);
    // Not stored: nothing of it is in the rows, and the post goes again as it was typed; a change
    // whose record another workstation deleted meanwhile is said to be so, never refused for the
    // key it would take.
    if (!tokenStored) {
        const bool gone = !sent.keyBefore.isEmpty() && fetchRow(sent.keyBefore).isEmpty();
        unsure_.reset();
        if (gone)
            throw deletedByOthers();
        return false;
    }
    // Stored, but the row gone from the key it was sent with (deleted or moved since by another
    // workstation): a new record is saved anew, and a change is told stored, what stands shown.
    const QVector<QVariant> stored = fetchRow(sent.key);
    unsure_.reset();
    if (stored.isEmpty()) {
        if (state_ != DsState::Edit)
            return false;
        // A change stored, then moved to another key or deleted by another workstation: nothing
        // is written over what stands, and what was typed since has no record to go to.
        if (!sameRow(current_, sent.values))
            throw deletedByOthers();
        editKey_ = sent.key;
        changedSince = QStringLiteral(" Otro puesto lo ha cambiado o borrado después; la ventana muestra lo guardado.");
        return true;
    }
    // What another workstation changed since, against the row as the save left it (its own
    // rules' writes included): named, and left as it is.
    const QVector<QVariant> &left = sent.atCommit.isEmpty() ? sent.values : sent.atCommit;
    std::vector<SaveSettle::Otherwise> others;
    for (int i = 0; i < stored.size() && i < left.size(); ++i) {
        const QString &name = def_.columns()[size_t(i)].name;
        if (shownField(name) && valueText(i, stored[i]) != valueText(i, left[i]))
            others.push_back({name, valueText(i, stored[i]), valueText(i, left[i])});
    }
    const QString lines = SaveSettle::otherwiseLines(others, [this](const QString &f) { return captionOf(f); });
    if (!lines.isEmpty())
        changedSince = QStringLiteral(" Otro puesto lo ha cambiado después:\n\n") + lines;
    // Stored: from here on an edit of that row, with what was typed since the save over it.
    QVector<QVariant> now = stored;
    for (int i = 0; i < current_.size() && i < sent.values.size(); ++i)
        if (!sameValue(current_[i], sent.values[i]) && !(state_ == DsState::Insert && def_.columns()[size_t(i)].type == ColType::AutoInc))
            now[i] = current_[i];
    const bool wasInsert = state_ == DsState::Insert;
    current_ = now;
    editKey_ = sent.key;
    editOriginal_ = stored;
    state_ = DsState::Edit;
    if (wasInsert)
        emit stateChanged();
    return !isModified();
}

QVariantList Dataset::shownKey() const
{
    return row_ >= 0 && row_ < recordCount() ? keys_[size_t(row_)] : QVariantList();
}

void Dataset::showStoredRows(const QVariantList &key, int row)
{
    loadKeys();
    const int pos = key.isEmpty() ? -1 : positionOfKey(key);
    placeAt(pos < 0 ? row : pos, false);
    emit rowsChanged();
    fire(afterScroll);
    emit scrolled();
}

bool Dataset::settleUnsureDelete()
{
    // A record being typed meanwhile is left alone: the next read shows the rows.
    if (!unsureDelete_ || !isActive() || isEditing())
        return false;
    const QVariantList deleted = *unsureDelete_;
    const bool shown = keyText(shownKey()) == keyText(deleted);
    showStoredRows(shownKey(), row_);   // its read of the keys ends the doubt
    return shown && positionOfKey(deleted) < 0;
}

void Dataset::showStored()
{
    const QVariantList key = editKey_;
    const int oldRow = row_;
    loadKeys();
    state_ = DsState::Browse;
    editKey_.clear();
    editOriginal_.clear();
    const int pos = positionOfKey(key);
    placeAt(pos < 0 ? oldRow : pos, false);
    emit stateChanged();
    emit rowsChanged();
    fire(afterCommit);
    fire(afterScroll);
    emit scrolled();
}

void Dataset::lockRows(const std::vector<const QVector<QVariant> *> &rows)
{
    QStringList names;
    for (const QVector<QVariant> *row : rows)
        if (!row->isEmpty())
            names += def_.saveLocks([&](const QString &column) { return row->value(def_.columnIndex(column)); });
    db_.lockAllUntilEnd(names);
}

void Dataset::postRecord(Transaction *tx, std::optional<Sent> &sent)
{
    // What the save's rules walk, and the key it looks for, are held first: what they read then
    // includes whatever another workstation stored before.
    lockRows({&current_, &editOriginal_});
    fire(beforePost);
    // A rule may have given the record what it is locked by (its machine, its key).
    lockRows({&current_});
    checkRequired();
    const auto &dialect = db_.dialect();
    const QVariantList newKey = currentKey();
    bool keyChanged = state_ == DsState::Insert || keyText(newKey) != keyText(editKey_);
    bool keyIsAuto = false;
    for (const auto &k : keyColumns())
        keyIsAuto = keyIsAuto || def_.column(k)->type == ColType::AutoInc;
    if (keyChanged && !(keyIsAuto && state_ == DsState::Insert && newKey.value(0).isNull()))
        checkNoDuplicate(newKey);

    QVariantList postedKey = newKey;
    sent = Sent{newKey, current_};
    if (state_ == DsState::Insert) {
        QStringList cols, params;
        QVariantMap binds;
        for (size_t i = 0; i < def_.columns().size(); ++i) {
            const Column &c = def_.columns()[i];
            if (c.type == ColType::AutoInc && current_[int(i)].isNull())
                continue;
            const QString p = QStringLiteral(":__v%1").arg(i);
            cols << dialect.quoteName(c.name);
            params << p;
            binds.insert(p, current_[int(i)]);
        }
        SqlQuery q(db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(dialect.quoteName(def_.name()), cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
        q.bindAll(binds).exec(QStringLiteral("guardando en %1").arg(def_.name()));
        if (keyIsAuto) {
            for (int i = 0; i < keyColumns().size(); ++i) {
                const int col = def_.columnIndex(keyColumns()[i]);
                if (def_.columns()[size_t(col)].type == ColType::AutoInc && current_[col].isNull()) {
                    current_[col] = q.lastInsertId().toLongLong();
                    postedKey[i] = current_[col];
                    sent->values[col] = current_[col];
                }
            }
        }
        // The row is looked for by the number the server gave it.
        sent->key = postedKey;
    } else {
        sent->keyBefore = editKey_;
        writeUpdate(editKey_, editOriginal_, current_);
    }
    state_ = DsState::Browse;
    editKey_.clear();
    editOriginal_.clear();
    const int oldRow = row_;
    loadKeys();
    const int pos = positionOfKey(postedKey);
    placeAt(pos < 0 ? oldRow : pos, false); // not found: the posted row falls outside the filter or range
    emit stateChanged();
    emit rowsChanged();
    fire(afterSaveRules_);
    if (sent->keyBefore.isEmpty())
        storeTypedDetails();   // a new record: what was typed under it goes with it
    if (tx && db_.answersOnOwnThread() && (!afterSaveRules_.empty() || !detailSaves_.empty()))
        sent->atCommit = fetchRow(postedKey);
    if (tx && db_.transactionDepth() == 1)
        sent->token = writeSaveToken(db_);
    fire(afterPost);
    if (tx)
        tx->commit();
    sent->stored = true;
    fire(afterCommit);
    fire(afterScroll);
    emit scrolled();
}

void Dataset::addAfterSaveRule(Hook rule)
{
    if (!def_.hasAfterSaveRules())
        throw std::logic_error("after-save rule on a table not declared to have them: " + def_.name().toStdString());
    afterSaveRules_.push_back(std::move(rule));
}

void Dataset::addCaptionSource(QObject *owner, CaptionSource source)
{
    std::erase_if(captionSources_, [](const auto &s) { return s.first.isNull(); });
    captionSources_.emplace_back(owner, std::move(source));
}

void Dataset::addTypingSource(QObject *owner, std::function<void()> source)
{
    std::erase_if(typingSources_, [](const auto &s) { return s.first.isNull(); });
    typingSources_.emplace_back(owner, std::move(source));
}

void Dataset::takeTyping()
{
    // Copy: a source may add sources.
    const auto sources = typingSources_;
    for (const auto &[owner, source] : sources)
        if (owner && isEditing())
            source();
}

QString Dataset::captionOf(const QString &field) const
{
    for (auto it = captionSources_.rbegin(); it != captionSources_.rend(); ++it)
        if (it->first)
            if (const QString caption = it->second(field); !caption.isEmpty())
                return caption;
    return field;
}

namespace {
QString conflictText(const Column &c, const QVariant &v);
} // namespace

void Dataset::checkRequired() const
{
    for (size_t i = 0; i < def_.columns().size(); ++i) {
        const Column &c = def_.columns()[i];
        const QVariant &v = current_[int(i)];
        // As the restore of a copy and the import judge a row: what is saved comes back.
        if ((v.isNull() && !c.takesNull() && c.type != ColType::AutoInc) || (c.isText() && !c.takesBlank() && isBlank(v.toString())))
            throw UserError(QStringLiteral("Debe rellenar el campo %1").arg(captionOf(c.name)));
        if (!c.cut)
            refuseTooLong(c, v);   // a work table's column cuts it when written
        // Only what this save changes: a value stored before (an older installation's) is kept.
        if (beyondLimits(c, v) && (state_ != DsState::Edit || !sameValue(v, editOriginal_.value(int(i)))))
            throw UserError(QStringLiteral("El campo %1 tiene %2, fuera de lo admitido para %3.")
                                .arg(captionOf(c.name), conflictText(c, v), limitsText(c)));
    }
}

void Dataset::checkNoDuplicate(const QVariantList &key) const
{
    if (storedRows(key) > 0)
        throw DuplicateKeyError(duplicateMessage_.isEmpty() ? QStringLiteral("Clave duplicada en %1").arg(def_.name())
                                                            : duplicateMessage_);
}

void Dataset::writeUpdate(const QVariantList &key, const QVector<QVariant> &original, const QVector<QVariant> &values)
{
    // Only the fields this edit changed are written, and only while the row still holds
    // what was read when the edit began: another workstation's save of the same fields is
    // refused instead of overwritten, and what others wrote to other fields (a hopper
    // check, a balance) stays.
    const auto &dialect = db_.dialect();
    QStringList sets, guards;
    QVariantMap binds;
    const QString where = keyCondition(key, binds);
    for (size_t i = 0; i < def_.columns().size(); ++i) {
        const Column &c = def_.columns()[i];
        const QVariant &now = values[int(i)];
        const QVariant was = original.value(int(i));
        if (sameValue(now, was))
            continue;
        const QString name = dialect.quoteName(c.name);
        const QString p = QStringLiteral(":__v%1").arg(i);
        sets << name + QStringLiteral(" = ") + p;
        binds.insert(p, now);
        const QString o = QStringLiteral(":__o%1").arg(i);
        if (was.isNull()) {
            guards << name + QStringLiteral(" IS NULL");
        } else if (c.type == ColType::Money || c.type == ColType::Float) {
            // Stored as binary floating point: equal to the last decimal kept.
            guards << QStringLiteral("ABS(%1 - %2) < 0.00005").arg(name, o);
            binds.insert(o, was);
        } else {
            guards << name + QStringLiteral(" = ") + o;
            binds.insert(o, was);
        }
    }
    int affected = 0;
    if (!sets.isEmpty()) {
        const QString cond = where + (guards.isEmpty() ? QString() : QStringLiteral(" AND ") + guards.join(QStringLiteral(" AND ")));
        SqlQuery q(db_, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(dialect.quoteName(def_.name()), sets.join(QStringLiteral(", ")), cond));
        q.bindAll(binds).exec(QStringLiteral("guardando en %1").arg(def_.name()));
        affected = q.numRowsAffected();
    }
    if (affected > 1)
        throw keptTwice(key, affected, false);
    if (affected == 0) {
        if (storedRows(key) == 0)
            throw deletedByOthers();
        if (!sets.isEmpty())
            throw RecordChangedError(QStringLiteral("El registro ha sido modificado por otro usuario"));
    }
}

namespace {

// A value as a message names it: short, and never a password.
QString plainText(const Column &c, const QVariant &v)
{
    static const QRegularExpression secret(QStringLiteral("pass|clave"), QRegularExpression::CaseInsensitiveOption);
    if (secret.match(c.name).hasMatch())
        return QStringLiteral("****");
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return QStringLiteral("(vacío)");
    QString t;
    switch (c.type) {
    case ColType::Money: t = Money::fromDb(v).toString(); break;
    case ColType::Date: t = formatDate(v.toDate()); break;
    case ColType::Time: t = formatTime(v.toTime()); break;
    case ColType::DateTime: t = v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); break;
    case ColType::Boolean: t = v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No"); break;
    case ColType::Float: t = counterText(v.toDouble()); break;
    case ColType::Graphic: return QStringLiteral("(imagen)");
    default: t = v.toString().simplified(); break;
    }
    return t.size() > 40 ? t.left(39) + QStringLiteral("…") : t;
}

// ... as the conflict message quotes it.
QString conflictText(const Column &c, const QVariant &v)
{
    const QString t = plainText(c, v);
    return t.startsWith(QLatin1Char('(')) || t == QLatin1String("****") ? t : QStringLiteral("«%1»").arg(t);
}

} // namespace

QString Dataset::valueText(int col, const QVariant &v) const { return plainText(def_.columns()[size_t(col)], v); }

bool Dataset::shownField(const QString &field) const
{
    bool followed = false;
    for (auto it = captionSources_.rbegin(); it != captionSources_.rend(); ++it)
        if (it->first) {
            followed = true;
            if (!it->second(field).isEmpty())
                return true;
        }
    return !followed;
}

DbError Dataset::keptTwice(const QVariantList &key, int rows, bool deletion) const
{
    QStringList parts;
    for (int i = 0; i < keyColumns().size(); ++i) {
        const Column &c = *def_.column(keyColumns()[i]);
        parts << captionOf(c.name) + QLatin1Char(' ') + conflictText(c, key.value(i));
    }
    const QString record = QStringLiteral("el registro de %1 con %2 está guardado %3 veces con la misma clave, y el programa no "
                                          "puede distinguirlos")
                               .arg(def_.name(), parts.join(QStringLiteral(", ")))
                               .arg(rows);
    return DbError((deletion ? QStringLiteral("No se ha borrado nada: %1; se habrían borrado todos.")
                             : QStringLiteral("No se ha guardado nada: %1; el cambio se habría escrito en todos."))
                       .arg(record)
                   + QStringLiteral(" «Comprobar la base de datos», en las utilidades de la empresa, los lista con lo que los "
                                    "distingue."));
}

RecordChangedError Dataset::reloadAfterConflict(const QVector<QVariant> &typed)
{
    // What the user typed: not what the save's own rules wrote into the record (a count, a stamp).
    std::vector<RecordChangedError::Change> mine;
    for (size_t i = 0; i < def_.columns().size(); ++i)
        if (!sameValue(typed.value(int(i)), editOriginal_.value(int(i))))
            mine.push_back({def_.columns()[i].name, typed.value(int(i))});

    // As a cancel does, but with the row read again: what the other workstation stored.
    state_ = DsState::Browse;
    editKey_.clear();
    editOriginal_.clear();
    cache_.clear();
    fetchCurrent();
    emit stateChanged();
    fire(afterCancel);
    fire(afterScroll);
    emit scrolled();

    // Only what stands otherwise than typed, and only what the window shows.
    QStringList lines;
    for (const auto &c : mine) {
        const int i = def_.columnIndex(c.field);
        const Column &col = def_.columns()[size_t(i)];
        if (!shownField(col.name) || sameValue(typed.value(i), current_.value(i))
            || valueText(i, typed.value(i)) == valueText(i, current_.value(i)))
            continue;
        lines << QStringLiteral("%1: usted escribió %2; ahora tiene %3").arg(captionOf(col.name), conflictText(col, typed.value(i)),
                                                                              conflictText(col, current_.value(i)));
    }
    const QString text = QStringLiteral("El registro ha sido modificado por otro usuario mientras usted lo cambiaba: sus cambios no "
                                        "se han guardado y la ventana muestra ahora el registro tal como está guardado.") +
                         (lines.isEmpty() ? QString() : QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
    return RecordChangedError(text, this, std::move(mine));
}

void Dataset::dropDeletedEdit()
{
    // What was typed under it has no record to belong to either.
    const QScopedValueRollback dropping(own_, OwnRecord::DroppedNew);
    const QVariantList key = editKey_;
    current_ = editOriginal_;
    state_ = DsState::Browse;
    editKey_.clear();
    editOriginal_.clear();
    cache_.clear();
    unsure_.reset();
    // The deletion is what the user is told; a read that fails now (the server gone meanwhile)
    // leaves the rows for the next action to read.
    for (const auto &step : std::initializer_list<std::function<void()>>{[this] { emit stateChanged(); }, [this] { fire(afterCancel); },
                                                                         [this, &key] { showStoredRows(key, row_); }}) {
        try {
            step();
        } catch (const std::exception &) {
        }
    }
}

void RecordChangedError::reapply() const
{
    if (!ds_)
        return;
    ds_->edit();
    for (const Change &c : changes_)
        ds_->setValue(c.field, c.typed);
}

// ---------------------------------------------------------------- cached updates

void Dataset::setCachedUpdates(bool on)
{
    if (cached_ == on)
        return;
    if (!on)
        cancelUpdates();
    cached_ = on;
}

Dataset::Pending *Dataset::pendingFor(const QVariantList &key)
{
    const QString k = keyText(key);
    for (Pending &p : pending_)
        if (keyText(p.key) == k)
            return &p;
    return nullptr;
}

QVariantMap Dataset::asMap(const QVector<QVariant> &values) const
{
    QVariantMap m;
    for (size_t i = 0; i < def_.columns().size(); ++i)
        m.insert(def_.columns()[i].name, values.value(int(i)));
    return m;
}

QVariant Dataset::storedValue(const QString &name) const
{
    const int i = columnOrThrow(name);
    if (row_ >= 0 && row_ < recordCount()) {
        const QString k = keyText(keys_[size_t(row_)]);
        for (const Pending &p : pending_)
            if (keyText(p.key) == k)
                return p.original.value(i);
    }
    if (state_ == DsState::Edit)
        return editOriginal_.value(i);
    return current_.value(i);
}

void Dataset::keepPost()
{
    if (state_ == DsState::Insert)
        throw UserError(QStringLiteral("La tabla %1 solo admite cambios de registros existentes").arg(def_.name()));
    fire(beforePost);
    checkRequired();
    const QVariantList stored = keys_[size_t(row_)];
    Pending *p = pendingFor(stored);
    const QVariantList newKey = currentKey();
    // The database is asked now, so a repeated key is said while the record is still in edit.
    if (keyText(newKey) != keyText(stored) && keyText(newKey) != keyText(editKey_))
        checkNoDuplicate(newKey);
    if (!p && isModified()) {
        pending_.push_back({stored, editOriginal_, current_});
    } else if (p) {
        p->values = current_;
        bool same = true;
        for (int i = 0; i < current_.size() && same; ++i)
            same = sameValue(current_[i], p->original.value(i));
        if (same)
            pending_.erase(pending_.begin() + (p - pending_.data()));
    }
    state_ = DsState::Browse;
    editKey_.clear();
    editOriginal_.clear();
    emit stateChanged();
    emit rowsChanged();
    fire(afterPost);
    fire(afterScroll);
    emit scrolled();
}

QVariantList Dataset::keyOf(const QVector<QVariant> &values) const
{
    QVariantList key;
    for (const auto &k : keyColumns())
        key << values.value(def_.columnIndex(k));
    return key;
}

void Dataset::settleUnsureApply()
{
    // Kept until every row is read: a retry that meets the server still away settles next time.
    const std::vector<Pending> sent = unsureApplied_;
    for (const Pending &s : sent) {
        Pending *p = pendingFor(s.key);
        if (!p)
            continue;
        const QVariantList newKey = keyOf(s.values);
        // A key the change moved, still under the old key as it was: nothing of it arrived.
        if (keyText(newKey) != keyText(s.key)) {
            const QVector<QVariant> old = fetchRow(s.key);
            if (!old.isEmpty() && sameRow(old, s.original))
                continue;
        }
        const QVector<QVariant> stored = fetchRow(newKey);
        if (stored.isEmpty())
            continue;
        bool arrived = true;
        for (int i = 0; i < s.values.size() && arrived; ++i)
            arrived = sameValue(s.values[i], s.original.value(i)) || sameValue(stored.value(i), s.values[i]);
        if (!arrived)
            continue;
        // Stored: what is left to write is what was typed since, over the row as it is stored.
        p->key = newKey;
        p->original = stored;
        if (sameRow(p->values, stored))
            pending_.erase(pending_.begin() + (p - pending_.data()));
    }
    unsureApplied_.clear();
}

void Dataset::applyUpdates()
{
    checkBrowseMode();
    if (pending_.empty())
        return;
    // The current row is found again by the key it will have.
    QVariantList key = shownKey();
    if (const Pending *p = key.isEmpty() ? nullptr : pendingFor(key))
        key = keyOf(p->values);
    // After a commit that went unanswered, the changes it stored are not written again (nor
    // refused as another user's).
    const bool unsure = !unsureApplied_.empty();
    settleUnsureApply();
    const bool storedAlready = unsure && pending_.empty();
    if (!pending_.empty()) {
        size_t writing = pending_.size();   // the change being written, when one is
        try {
            Transaction tx(db_);
            std::vector<const QVector<QVariant> *> rows;
            for (const Pending &p : pending_)
                rows.insert(rows.end(), {&p.original, &p.values});
            lockRows(rows);
            for (writing = 0; writing < pending_.size(); ++writing) {
                const Pending &p = pending_[writing];
                const QVariantMap was = asMap(p.original), now = asMap(p.values);
                auto hooks = onApplyChange;
                for (auto &h : hooks)
                    h(*this, was, now);
                const QVariantList newKey = keyOf(p.values);
                if (keyText(newKey) != keyText(p.key))
                    checkNoDuplicate(newKey);
                writeUpdate(p.key, p.original, p.values);
            }
            tx.commit();
        } catch (const SaveOutcomeUnknown &) {
            unsureApplied_ = pending_;
            throw;
        } catch (const RecordDeletedError &) {
            // Another workstation deleted that record: its change has nothing to go into. It is
            // told once; the rows show as stored, the other changes still kept for the next apply.
            if (writing < pending_.size())
                pending_.erase(pending_.begin() + std::ptrdiff_t(writing));
            cache_.clear();
            showStoredRows(key, row_);
            throw;
        }
    }
    pending_.clear();
    showStoredRows(key, row_);
    if (storedAlready && db_.onStoredAlready)
        db_.onStoredAlready(QStringLiteral("Los cambios de %1 ya estaban guardados: no se han guardado de nuevo.").arg(def_.name()));
}

void Dataset::cancelUpdates()
{
    if (isEditing())
        cancel();
    unsureApplied_.clear();
    if (pending_.empty())
        return;
    pending_.clear();
    cache_.clear();
    if (!isActive())
        return;
    if (!keys_.empty())
        fetchCurrent();
    emit rowsChanged();
    fire(afterScroll);
    emit scrolled();
}

void Dataset::remove()
{
    if (!isActive())
        return;
    if (cached_)
        throw UserError(QStringLiteral("La tabla %1 solo admite cambios de registros existentes").arg(def_.name()));
    // A record not yet stored is dropped, also when it is the first of an empty table.
    if (state_ == DsState::Insert) {
        cancel();
        return;
    }
    if (keys_.empty())
        return;
    if (state_ == DsState::Edit)
        cancel();
    // The user's own delete whose answer was lost is not told as another's.
    if (unsureDelete_ && settleUnsureDelete())
        throw Abort();
    fire(beforeDelete);
    QVariantMap binds;
    const QVariantList key = currentKey();
    const QString where = keyCondition(key, binds);
    const int oldRow = row_;
    {
        // As with a post: in a transaction, what the after-delete hooks write stands or falls
        // with the deletion.
        std::optional<Transaction> tx;
        if (postInTransaction_ || db_.transactionDepth() == 0)
            tx.emplace(db_);
        const Before was = before();
        bool deleted = false, gone = false;
        try {
            lockRows({&was.current});
            const int rows = execute(db_, QStringLiteral("DELETE FROM %1 WHERE %2").arg(db_.dialect().quoteName(def_.name()), where), binds);
            if (rows == 0) {
                gone = true;
                throw deletedByOthers();
            }
            if (rows > 1)
                throw keptTwice(key, rows, true);
            deleted = true;
            loadKeys();
            placeAt(oldRow, false);
            emit rowsChanged();
            fire(afterDelete);
            if (tx)
                tx->commit();
        } catch (const SaveOutcomeUnknown &e) {
            // Its commit went unanswered: the row may be gone or not. The cursor shows it until
            // it is read again, once the loss has been told.
            restoreAfterFailedPost(was, std::nullopt);
            current_ = was.current;
            if (deleted)
                emitRestored();
            unsureDelete_ = key;
            db_.afterLostAction(this, [self = QPointer<Dataset>(this)] {
                try {
                    if (self)
                        self->settleUnsureDelete();
                } catch (const std::exception &) {
                    // Still unreachable: the next action on the cursor reads it again.
                }
            });
            // Told as what it was: a deletion, not changes.
            throw unansweredSave(e.reason(), Unanswered::Deletion);
        } catch (...) {
            if (tx) {
                // Rolled back: the rows are those the cursor had, with no read of a connection
                // that may be gone.
                tx->rollbackNow();
                restoreAfterFailedPost(was, std::nullopt);
                current_ = was.current;
                if (deleted)
                    emitRestored();
            }
            // Deleted elsewhere meanwhile: said, and the rows shown as they are stored.
            if (gone && db_.transactionDepth() == 0) {
                try {
                    showStoredRows(shownKey(), oldRow);
                } catch (const std::exception &) {
                }
            }
            throw;
        }
    }
    fire(afterScroll);
    emit scrolled();
}

void Dataset::appendRecord(const QVariantMap &values)
{
    append();
    for (auto it = values.begin(); it != values.end(); ++it)
        setValue(it.key(), it.value());
    post();
}

void followStoredRow(Dataset *ds, const QString &keyField, const QVariant &key, const QStringList &fields)
{
    if (!ds || ds->state() == DsState::Inactive || ds->state() == DsState::Insert || ds->isEmpty())
        return;
    if (ds->value(keyField).toString() != key.toString())
        return;
    if (ds->state() == DsState::Browse) {
        ds->refresh();
        return;
    }
    const SqlDialect &d = ds->database().dialect();
    SqlQuery q(ds->database(), QStringLiteral("SELECT * FROM %1 WHERE %2").arg(d.quoteName(ds->tableName()), d.nullSafeEqual(d.quoteName(keyField), QStringLiteral(":k"))));
    q.bind(QStringLiteral(":k"), key).exec(QStringLiteral("leyendo %1").arg(ds->tableName()));
    if (!q.next())
        return;
    for (const auto &f : fields)
        ds->setStoredValue(f, q.value(f));
}

} // namespace ravelmon
