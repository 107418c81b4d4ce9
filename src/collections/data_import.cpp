#include "data_import.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "invoicing/invoice_issuing.h"
#include "invoicing/invoice_numbers.h"
#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/number_text.h"
#include "platform/session.h"
#include "platform/utility_run.h"

namespace ravelmon::collections {

namespace {

QString importText(const char *s) { return QString::fromUtf8(s); }

constexpr int ImportProgressEvery = 500;

// Reads the whole file and checks its body against its header, writing nothing: a damaged or
// cut copy says so.
void checkWholeBody(const QString &path, const Schema &schema)
{
    RavelmonReader reader(path, &schema);
    std::vector<std::pair<QString, qint64>> seen;
    for (auto item = reader.next(); item.kind != RavelmonReader::Item::End; item = reader.next()) {
        if (item.kind == RavelmonReader::Item::Table)
            seen.emplace_back(item.table, 0);
        else
            ++seen.back().second;
    }
    checkRavelmonBody(reader.header(), reader.bodyChecksum(), seen);
}

void refuseImportedBefore(Database &db, const QByteArray &checksum, const QString &path = {})
{
    SqlQuery q(db, QStringLiteral("SELECT Fecha, Hora, Usuario FROM Importaciones WHERE Suma = :s"));
    q.bind(QStringLiteral(":s"), QString::fromLatin1(checksum)).exec(importText("buscando importaciones anteriores"));
    if (!q.next())
        return;
    // The header's checksum is that of a file imported before; an altered or cut copy of it is
    // told as what it is.
    if (!path.isEmpty())
        checkWholeBody(path, db.schema());
    throw UserError(importText("Este fichero ya se importó el %1 a las %2 (usuario %3). No se añade nada.")
                        .arg(formatDate(dateFromIso(q.value(0).toString().left(10))), q.value(1).toString().left(8),
                             q.value(2).toString()));
}

// Columns two copies of a ledger row may differ in: the row number and what is computed or
// renumbered on arrival.
bool comparedInLedgers(const Column &c)
{
    return c.type != ColType::AutoInc && c.name != QLatin1String("Saldo") && c.name != QLatin1String("IdCarga");
}

bool emptyValue(const QVariant &v, const Column &c) { return v.isNull() || (c.isText() && v.toString().isEmpty()); }

// Two values of one column are the same; a null and an empty text are one (engines store either).
bool sameValue(const QVariant &a, const QVariant &b, const Column &c)
{
    if (emptyValue(a, c) || emptyValue(b, c))
        return emptyValue(a, c) == emptyValue(b, c);
    return ravelmonText(a, c.type) == ravelmonText(b, c.type);
}

// A value as a conflict shows it.
QString shownValue(const QVariant &v, const Column &c)
{
    if (emptyValue(v, c))
        return importText("(vacío)");
    switch (c.type) {
    case ColType::Money: {
        const Money m = Money::fromDb(v);
        return m.roundedHalfEven(2) == m ? m.toString(true, 2) : m.toString(true, 4);
    }
    case ColType::Date:
        return formatDate(v.toDate());
    case ColType::DateTime:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case ColType::Text:
    case ColType::Memo: {
        QString t = v.toString().simplified();
        return t.size() > 40 ? t.left(40) + QStringLiteral("…") : t;
    }
    default:
        return ravelmonText(v, c.type);
    }
}

// A row's values for comparing two whole rows: every column but those `skip` says.
QByteArray signature(const std::vector<QVariant> &v, const std::vector<const Column *> &columns,
                     const std::function<bool(const Column &)> &skip)
{
    QByteArray s;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (skip(*columns[i]))
            continue;
        s += emptyValue(v[i], *columns[i]) ? QByteArray("\\N") : ravelmonText(v[i], columns[i]->type).toUtf8();
        s += '\t';
    }
    return s;
}

int columnAt(const std::vector<const Column *> &columns, const QString &name)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->name == name)
            return int(i);
    return -1;
}

} // namespace

// A record the file gives more than once (its recordColumns twice): how many copies, the first
// one and the first copy unlike it. Copies alike are one record, taken once; copies that differ
// are a fault of the file, and none of them is written.
struct RepeatedRecord {
    int copies = 0;
    std::vector<QVariant> first, other;   // `other` stays empty while every copy is alike
    bool differs() const { return !other.empty(); }
    bool seen = false;   // while importing: its first copy has been read
};
// By table, then by the record's identity (identityPart of each of its columns).
struct RepeatedRecords {
    QHash<QString, QHash<QString, RepeatedRecord>> tables;
};

namespace {

// By table: the hashes of the identities that come more than once.
using TwiceHashed = QHash<QString, QSet<size_t>>;

// One column of a record's identity, one text however the file writes the value: a null and an
// empty text are the same; each part carries its length, so two parts never run together.
QString identityPart(const QVariant &v, const Column &c)
{
    if (emptyValue(v, c))
        return QStringLiteral("-");
    const QString text = ravelmonText(v, c.type);
    return QString::number(text.size()) + QLatin1Char(':') + text;
}

// A field as the file gives it, typed as the import reads it. A text that does not fit its
// column stays a text: the import refuses the file on it.
QVariant fileValue(const std::optional<QString> &text, const Column &c)
{
    if (!text || (text->isEmpty() && (!c.isText() || c.emptyKeyPart)))
        return {};
    QString why;
    const std::optional<QVariant> v = ravelmonValue(*text, c, &why);
    return v ? *v : QVariant(*text);
}

// A table of the file as the search for repeated records reads it.
struct ScannedTable {
    QString table;                         // empty: a table the import refuses, or rows without names
    std::vector<const Column *> columns;   // the file's, in its order
    std::vector<int> identityAt;           // where its recordColumns are

    ScannedTable(const Schema &schema, const RavelmonReader::Item &item)
    {
        const TransferTable *t = findTransferTable(item.table);
        const TableDef *def = t ? schema.find(t->table) : nullptr;
        if (!def)
            return;
        for (const QString &name : item.columns) {
            const Column *c = def->column(name);
            if (!c)
                return;
            columns.push_back(c);
        }
        // A ledger written without its row numbers names no record: its rows are counted as ever.
        for (const QString &k : recordColumns(*def)) {
            const int at = int(item.columns.indexOf(k));
            if (at < 0)
                return;
            identityAt.push_back(at);
        }
        table = t->table;
    }
    QString identity(const RavelmonReader::Item &row) const
    {
        QString id;
        for (int at : identityAt)
            id += identityPart(fileValue(row.fields[size_t(at)], *columns[size_t(at)]), *columns[size_t(at)]);
        return id;
    }
};

// The records whose identity's hash comes more than once (`twice`), read again whole: those
// given more than once, alike or not. Nullopt when `goOn` says to stop.
std::optional<RepeatedRecords> findRepeatedRecords(const Schema &schema, const QString &path, const TwiceHashed &twice,
                                                   const std::function<bool()> &goOn)
{
    RepeatedRecords repeated;
    RavelmonReader reader(path, &schema);
    std::optional<ScannedTable> t;
    const QSet<size_t> *hashes = nullptr;
    qint64 rows = 0;
    for (auto item = reader.next(); item.kind != RavelmonReader::Item::End; item = reader.next()) {
        if (item.kind == RavelmonReader::Item::Table) {
            t.emplace(schema, item);
            const auto it = twice.constFind(t->table);
            hashes = t->table.isEmpty() || it == twice.cend() ? nullptr : &*it;
            continue;
        }
        if (++rows % ImportProgressEvery == 0 && !goOn())
            return std::nullopt;
        if (!hashes)
            continue;
        const QString id = t->identity(item);
        if (!hashes->contains(qHash(id)))
            continue;
        std::vector<QVariant> values(t->columns.size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = fileValue(item.fields[i], *t->columns[i]);
        RepeatedRecord &r = repeated.tables[t->table][id];
        if (r.copies++ == 0) {
            r.first = std::move(values);
            continue;
        }
        if (r.differs())
            continue;
        for (size_t i = 0; i < values.size(); ++i)
            if (!sameValue(values[i], r.first[i], *t->columns[i])) {
                r.other = std::move(values);
                break;
            }
    }
    // Two identities of one hash are two records.
    for (auto table = repeated.tables.begin(); table != repeated.tables.end(); ++table)
        table->removeIf([](const auto &r) { return r.value().copies < 2; });
    return repeated;
}

// What a client or machine of the file points to, which this database must have.
struct Reference {
    const char *table, *column, *target, *targetColumn, *label;
};
const Reference References[] = {
    {"Clientes", "Empresa", "Empresa", "Control", "empresa"},
    {"Clientes", "Zona", "Zonas", "Zona", "zona"},
    {"Clientes", "Recaudador", "Empleados", "Codigo", "recaudador"},
    {"MAQUINAS", "Empresa", "Empresa", "Control", "empresa"},
    {"MAQUINAS", "Modelo", "Modelos", "Codigo", "modelo"},
};

enum class Fate { Fresh, NeedsUnknown, LeftOut, Present, Conflict };

// The fate of a row that needs two things: the less fortunate one.
Fate worse(Fate a, Fate b) { return std::max(a, b); }

// A row of the invoices or their lines, kept until the invoice can be judged whole.
struct HeldRow {
    qint64 line = 0;
    std::vector<QVariant> values;
    Fate reference = Fate::Fresh;   // what its client allows
    QString repeated;               // a line the file gives again with other contents: why
};

// An invoice as a collection's stamp is judged against it: its client, its company number and
// the machines its lines bill.
struct StampedInvoice {
    QString client, facturaEmp;
    QStringList machines;   // one line a machine: a few
};

// An invoice of the file, once judged.
struct FileInvoice {
    Fate fate = Fate::Fresh;
    ConflictKind kind = ConflictKind::Differs;   // when a conflict
    StampedInvoice invoice;
};

// One pass over the file: checks every row and says what becomes of it; when `apply` is set it
// also writes (the caller holds the transaction).
class ImportPass {
public:
    // `repeated`: the records the file gives more than once, as a check found them. Null while
    // they are not known: a check then notes the identities that come twice instead.
    ImportPass(Database &db, bool apply, bool addUnknown, std::shared_ptr<const RepeatedRecords> repeated)
        : db_(db), apply_(apply), addUnknown_(addUnknown)
    {
        if (repeated)
            repeated_ = *repeated;
        else if (!apply_)
            twice_.emplace();
    }

    ImportPlan plan;
    ImportResult result;

    // One reading of the file; `expectedChecksum` is the checked file's, when applying.
    void run(const QString &path, const TransferProgress &progress, const QByteArray &expectedChecksum = {})
    {
        RavelmonReader reader(path, &db_.schema());
        plan.path = path;
        plan.header = reader.header();
        qint64 total = 0;
        for (const auto &c : plan.header.counts)
            total += c.second;
        if (!expectedChecksum.isEmpty() && plan.header.checksum != expectedChecksum)
            throw UserError(importText("El fichero ha cambiado desde que se comprobó. Vuelva a comprobarlo antes de importar."));
        if (!apply_)
            refuseImportedBefore(db_, plan.header.checksum, path);
        qint64 done = 0;
        std::vector<std::pair<QString, qint64>> seen;
        for (auto item = reader.next(); item.kind != RavelmonReader::Item::End; item = reader.next()) {
            if (item.kind == RavelmonReader::Item::Table) {
                seen.emplace_back(item.table, 0);
                startTable(item);
                continue;
            }
            ++seen.back().second;
            row(item);
            if (++done % ImportProgressEvery == 0 && progress && !progress(done, total)) {
                result.cancelled = true;
                return;
            }
        }
        settleInvoices();
        noteTwice();
        // The checksum covers the whole body, so it is known only now; an apply rolls back on it.
        checkRavelmonBody(plan.header, reader.bodyChecksum(), seen);
        if (progress)
            progress(total, total);
    }

    static bool isMachineLedger(const QString &table)
    {
        return table == QLatin1String("Hopper") || table == QLatin1String("GastosMaq") || table == QLatin1String("CargasMaq");
    }

    void walkBalances()
    {
        // Every machine's and ledger's locks the walks take, at once: in the one order a device's
        // posting takes them too, so the two never wait for each other in a circle.
        QStringList locks;
        for (const auto &[table, codes] : touched_)
            for (const QString &code : codes)
                locks += isMachineLedger(table) ? machines::machineLocks(code) : QStringList{lockName(table, code)};
        db_.lockAllUntilEnd(locks);
        for (const auto &[table, codes] : touched_) {
            for (const QString &code : codes) {
                if (table == QLatin1String("Hopper"))
                    machines::HopperLedger(db_).CalcuSaldo(code);
                else if (isMachineLedger(table))
                    machines::recomputeLedgerBalance(db_, table, code);
                else
                    for (parties::LedgerKind k : parties::allLedgers())
                        if (parties::ledgerInfo(k).table == table)
                            parties::recomputeBalances(db_, k, code);
            }
        }
    }

    // The identities that came more than once in the file, when the pass noted them.
    const std::optional<TwiceHashed> &twice() const { return twice_; }

    // The invoice counters of whoever got invoices continue after the highest number stored.
    void raiseCounters() { result.counters = invoicing::raiseCountersToStored(db_, invoicedClients_, invoicedCompanies_); }

private:
    [[noreturn]] void refuse(qint64 line, const QString &field, const QString &why) const
    {
        refuseRavelmonField(line, table_->table, field, why);
    }

    void startTable(const RavelmonReader::Item &item)
    {
        const TransferTable *t = findTransferTable(item.table);
        if (!t || !db_.schema().find(t->table))
            throw UserError(importText("Fichero RAVELMON no válido, línea %1: la tabla %2 no se puede importar. No se importa nada.")
                                .arg(item.line)
                                .arg(item.table));
        noteTwice();
        // The invoices are judged once their lines are read.
        if (t->table != QLatin1String("Lineas"))
            settleInvoices();
        // A record comes before the rows that need it, an invoice before the collections that carry it.
        const int order = int(t - transferTables().data());
        if (order <= lastTable_)
            throw UserError(importText("Fichero RAVELMON no válido, línea %1: la tabla %2 está repetida o fuera de su orden. "
                                       "No se importa nada.").arg(item.line).arg(t->table));
        lastTable_ = order;
        table_ = t;
        def_ = &db_.schema().get(t->table);
        columns_.clear();
        for (const QString &name : item.columns) {
            const Column *c = def_->column(name);
            if (!c || c->type == ColType::Graphic || std::find(columns_.begin(), columns_.end(), c) != columns_.end())
                throw UserError(importText("Fichero RAVELMON no válido, línea %1: la tabla %2 no tiene el campo %3. No se importa nada.")
                                    .arg(item.line)
                                    .arg(t->table, name));
            columns_.push_back(c);
        }
        auto index = [&](const QString &name) { return name.isEmpty() ? -1 : int(item.columns.indexOf(name)); };
        clientAt_ = index(t->clientColumn);
        machineAt_ = index(t->machineColumn);
        isRecord_ = t->dateColumn.isEmpty();
        isInvoices_ = t->table == QLatin1String("Facturas");
        isLines_ = t->table == QLatin1String("Lineas");
        keyed_ = !def_->hasAutoInc();
        QStringList needed = keyed_ ? def_->primaryKey() : QStringList();
        if (isLines_)
            needed = {QStringLiteral("Factura"), QStringLiteral("Fecha")};
        keyAt_.clear();
        for (const QString &k : needed) {
            const int at = int(item.columns.indexOf(k));
            if (at < 0)
                throw UserError(importText("Fichero RAVELMON no válido, línea %1: a la tabla %2 le falta el campo %3. "
                                           "No se importa nada.").arg(item.line).arg(t->table, k));
            keyAt_.push_back(at);
        }
        markAt_ = t->table == QLatin1String("Recauda") ? index(QStringLiteral("Factura")) : -1;
        identityAt_.clear();
        for (const QString &k : recordColumns(*def_))
            identityAt_.push_back(index(k));
        // A ledger written without its row numbers names no record: its rows are counted as ever.
        if (std::find(identityAt_.begin(), identityAt_.end(), -1) != identityAt_.end())
            identityAt_.clear();
        const auto it = repeated_.tables.find(t->table);
        repeatedHere_ = it == repeated_.tables.end() ? nullptr : &*it;
        plan.tables.push_back({t->table, t->caption});
        if (apply_)
            result.added.emplace_back(t->table, 0);
        counts_ = &plan.tables.back();
        seen_.clear();
        present_.reset();
        here_.reset();
        if (keyed_) {
            QStringList names, where;
            for (const Column *c : columns_)
                names << db_.dialect().quoteName(c->name);
            // A key part may be empty (a breakdown without its machine): found as such.
            for (const QString &k : def_->primaryKey())
                where << db_.dialect().nullSafeEqual(db_.dialect().quoteName(k), QStringLiteral(":") + k);
            // Most rows are new: a count answers them, the whole row is read only when there is one.
            present_ = std::make_unique<SqlQuery>(db_, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                                           .arg(t->table, where.join(QStringLiteral(" AND "))));
            here_ = std::make_unique<SqlQuery>(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                        .arg(names.join(QStringLiteral(", ")), t->table,
                                                             where.join(QStringLiteral(" AND "))));
        }
        if (isInvoices_ || isLines_) {
            (isInvoices_ ? invoiceColumns_ : lineColumns_) = columns_;
            (isInvoices_ ? invoicesAt_ : linesAt_) = plan.tables.size() - 1;
            pendingInvoices_ = true;
        }
        if (isLines_) {
            lineFacturaAt_ = keyAt_[0];
            lineFechaAt_ = keyAt_[1];
            lineMachineAt_ = int(item.columns.indexOf(QStringLiteral("Maquina")));
        }
        insert_.reset();
        if (apply_ && !isInvoices_ && !isLines_)
            insert_ = insertFor(t->table, columns_);
    }

    std::unique_ptr<SqlQuery> insertFor(const QString &table, const std::vector<const Column *> &columns)
    {
        QStringList names, marks;
        for (const Column *c : columns)
            if (c->type != ColType::AutoInc) {
                names << db_.dialect().quoteName(c->name);
                marks << QStringLiteral(":") + c->name;
            }
        return std::make_unique<SqlQuery>(db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                   .arg(table, names.join(QStringLiteral(", ")),
                                                        marks.join(QStringLiteral(", "))));
    }

    void insertRow(SqlQuery &insert, const std::vector<const Column *> &columns, const std::vector<QVariant> &v,
                   const QString &caption)
    {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->type != ColType::AutoInc)
                insert.bind(QStringLiteral(":") + columns[i]->name, v[i]);
        insert.exec(importText("añadiendo %1").arg(caption));
    }

    bool knownHere(QHash<QString, bool> &cache, const QString &table, const QString &column, const QString &code)
    {
        auto it = cache.find(code);
        if (it == cache.end())
            it = cache.insert(code, scalar(db_, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :c").arg(table, column),
                                           {{QStringLiteral(":c"), code}}).toLongLong() > 0);
        return *it;
    }
    bool knownHere(QHash<QString, bool> &cache, const QString &table, const QString &code)
    {
        return knownHere(cache, table, QStringLiteral("Codigo"), code);
    }

    // Whether the row's client or machine is here, arrives with the file, or is missing.
    Fate reference(const std::vector<QVariant> &v, int at, QHash<QString, bool> &cache, const QString &table,
                   const QSet<QString> &inFile)
    {
        if (at < 0 || v[size_t(at)].isNull() || v[size_t(at)].toString().isEmpty())
            return Fate::Fresh;
        const QString code = v[size_t(at)].toString();
        if (knownHere(cache, table, code))
            return Fate::Fresh;
        return inFile.contains(code) ? Fate::NeedsUnknown : Fate::LeftOut;
    }

    Fate references(const std::vector<QVariant> &v)
    {
        return worse(reference(v, clientAt_, clientsHere_, QStringLiteral("Clientes"), clientsInFile_),
                     reference(v, machineAt_, machinesHere_, QStringLiteral("MAQUINAS"), machinesInFile_));
    }

    // A key that may have empty parts (the server's unique index lets such a key come twice) is
    // looked for under its lock, as a record's save looks for it (Dataset).
    void lockKey(const std::vector<QVariant> &v)
    {
        if (!def_->allowsEmptyKeyParts())
            return;
        for (const QString &lock : def_->saveLocks([&](const QString &column) {
                 const int at = columnAt(columns_, column);
                 return at < 0 ? QVariant() : v[size_t(at)];
             }))
            db_.lockUntilEnd(lock);
    }

    // The row here with the same key, its columns as the file carries them.
    std::optional<std::vector<QVariant>> rowHere(const std::vector<QVariant> &v)
    {
        const QStringList key = def_->primaryKey();
        for (size_t i = 0; i < keyAt_.size(); ++i)
            present_->bind(QStringLiteral(":") + key[qsizetype(i)], v[size_t(keyAt_[i])]);
        present_->exec(importText("buscando %1 en la base de datos").arg(table_->caption));
        if (!present_->next() || present_->value(0).toLongLong() == 0)
            return std::nullopt;
        for (size_t i = 0; i < keyAt_.size(); ++i)
            here_->bind(QStringLiteral(":") + key[qsizetype(i)], v[size_t(keyAt_[i])]);
        here_->exec(importText("buscando %1 en la base de datos").arg(table_->caption));
        if (!here_->next())
            return std::nullopt;
        std::vector<QVariant> row(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i)
            row[i] = typedValue(here_->value(int(i)), columns_[i]->type);
        return row;
    }

    void addConflict(const QString &text, ConflictKind kind)
    {
        ++plan.conflictCount;
        if (plan.conflictList.size() < ConflictsListed)
            plan.conflictList << text;
        ConflictGroup &g = plan.conflictGroups[size_t(kind)];
        ++g.count;
        if (g.list.size() < ConflictsListed)
            g.list << text;
    }

    // "Recaudaciones 02/11/2026 00007 0001": the table and the row's key.
    QString rowName(const std::vector<QVariant> &v) const
    {
        QStringList parts{table_->caption};
        for (int at : keyAt_)
            parts << shownValue(v[size_t(at)], *columns_[size_t(at)]);
        return parts.join(QLatin1Char(' '));
    }

    // The columns two rows of the current table differ in, three at most by `shown(caption, a's
    // value, b's value)`, then how many more.
    QString differingColumns(const std::vector<QVariant> &a, const std::vector<QVariant> &b,
                             const std::function<QString(const QString &, const QString &, const QString &)> &shown) const
    {
        QStringList texts;
        int more = 0;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (sameValue(a[i], b[i], *columns_[i]))
                continue;
            if (texts.size() == 3) {
                ++more;
                continue;
            }
            texts << shown(columnCaption(columns_[i]->name), shownValue(a[i], *columns_[i]), shownValue(b[i], *columns_[i]));
        }
        QString text = texts.join(QStringLiteral("; "));
        if (more > 0)
            text += importText(" y %1 más").arg(countOf(more, importText("campo"), importText("campos")));
        return text;
    }

    // What differs between the file's row and the one here, both values of each column.
    QString differences(const std::vector<QVariant> &file, const std::vector<QVariant> &here) const
    {
        return differingColumns(here, file, [](const QString &caption, const QString &mine, const QString &theirs) {
            return importText("%1 aquí %2, en el fichero %3").arg(caption, mine, theirs);
        });
    }

    // The record of `v`, given again by the file with other contents: what its copies say.
    QString contradiction(const RepeatedRecord &r) const
    {
        return importText("aparece %1 veces en el fichero, con contenido distinto (%2)")
            .arg(r.copies)
            .arg(differingColumns(r.first, r.other, [](const QString &caption, const QString &a, const QString &b) {
                return importText("%1 %2 y %3").arg(caption, a, b);
            }));
    }

    // The record a row of the current table is: its recordColumns as identityPart writes them.
    QString identity(const std::vector<QVariant> &v) const
    {
        QString id;
        for (int at : identityAt_)
            id += identityPart(v[size_t(at)], *columns_[size_t(at)]);
        return id;
    }

    // The record of this row among those the file gives more than once; null when given once.
    // While they are not known, the row's identity is noted instead.
    RepeatedRecord *repeatOf(const std::vector<QVariant> &v)
    {
        if (identityAt_.empty())
            return nullptr;
        if (twice_) {
            hashes_.push_back(qHash(identity(v)));
            return nullptr;
        }
        if (!repeatedHere_)
            return nullptr;
        const auto it = repeatedHere_->find(identity(v));
        return it == repeatedHere_->end() ? nullptr : &*it;
    }

    // The current table's identities that came more than once, noted when the table ends; a
    // table's hashes are kept only until then.
    void noteTwice()
    {
        if (!twice_ || hashes_.empty())
            return;
        std::sort(hashes_.begin(), hashes_.end());
        for (size_t i = 1; i < hashes_.size(); ++i)
            if (hashes_[i] == hashes_[i - 1])
                (*twice_)[table_->table].insert(hashes_[i]);
        std::vector<size_t>().swap(hashes_);
    }

    // A record as the lists name it: its table and key ("Recaudaciones 02/11/2026 00007 0001"); a
    // ledger's row, without a key of its own, by its date, client or machine, and its number in
    // the file.
    QString recordName(const std::vector<QVariant> &v) const
    {
        if (keyed_)
            return rowName(v);
        QStringList parts{table_->caption};
        for (const QString &name : {table_->dateColumn, table_->machineColumn.isEmpty() ? table_->clientColumn : table_->machineColumn})
            if (const int at = name.isEmpty() ? -1 : columnAt(columns_, name); at >= 0)
                parts << shownValue(v[size_t(at)], *columns_[size_t(at)]);
        parts << importText("(nº %1 del fichero)").arg(fileNumber(v));
        return parts.join(QLatin1Char(' '));
    }

    // A ledger's or an invoice line's row number in the sending installation, which names it in
    // the file.
    QString fileNumber(const std::vector<QVariant> &v) const
    {
        QStringList parts;
        for (int at : identityAt_)
            parts << shownValue(v[size_t(at)], *columns_[size_t(at)]);
        return parts.join(QLatin1Char(' '));
    }

    // Why a stamp cannot name this invoice (`here`, or in the file); empty when it can: the
    // invoice is of the collection's client, carries the stamp's company number and bills its
    // machine.
    static QString stampMismatch(const QString &numFra, bool here, const StampedInvoice &inv, const QString &client,
                                 const QString &facturaEmp, const QString &machine)
    {
        const QString where = here ? importText("aquí") : importText("en el fichero");
        const auto shown = [](const QString &number) { return number.isEmpty() ? importText("ninguno") : number; };
        if (inv.client != client)
            return importText("lleva la factura %1, que %2 es del cliente %3").arg(numFra, where, inv.client);
        if (inv.facturaEmp != facturaEmp)
            return importText("lleva la factura %1 con el número de empresa %2, que %3 tiene el número de empresa %4")
                .arg(numFra, shown(facturaEmp), where, shown(inv.facturaEmp));
        if (!inv.machines.contains(machine))
            return here ? importText("lleva la factura %1, que aquí es otra factura sin la máquina %2").arg(numFra, machine)
                        : importText("lleva la factura %1, que en el fichero no factura la máquina %2").arg(numFra, machine);
        return {};
    }

    // The invoices here of a number, read once.
    const std::vector<StampedInvoice> &invoicesHere(const QString &numFra)
    {
        auto it = invoicesHere_.find(numFra);
        if (it != invoicesHere_.end())
            return *it;
        std::vector<StampedInvoice> found;
        SqlQuery q(db_, QStringLiteral("SELECT CodLocal, FacturaEmp, Fecha FROM Facturas WHERE NumFra = :n"));
        q.bind(QStringLiteral(":n"), numFra).exec(importText("buscando la factura %1").arg(numFra));
        while (q.next()) {
            found.push_back({q.value(0).toString(), q.value(1).toString(),
                             columnTexts(db_, QStringLiteral("SELECT Maquina FROM Lineas WHERE Factura = :n AND Fecha = :f"),
                                         {{QStringLiteral(":n"), numFra}, {QStringLiteral(":f"), q.value(2)}})});
        }
        return *invoicesHere_.insert(numFra, std::move(found));
    }

    // A collection that carries an invoice's numbers ("NumFra*FacturaEmp"): the invoice, in the
    // file or here, must be of its client and company number and bill its machine. One in
    // neither cannot be told from an invoice this office will number alike, so the collection
    // waits until it comes with its invoice. Empty when the stamp can be taken; `kind` says
    // under which heading the conflict is listed.
    QString markConflict(const std::vector<QVariant> &v, ConflictKind *kind)
    {
        *kind = ConflictKind::Differs;
        if (markAt_ < 0 || emptyValue(v[size_t(markAt_)], *columns_[size_t(markAt_)]))
            return {};
        const QString mark = v[size_t(markAt_)].toString();
        const QString numFra = mark.section(QLatin1Char('*'), 0, 0), facturaEmp = mark.section(QLatin1Char('*'), 1);
        const QString client = clientAt_ >= 0 ? v[size_t(clientAt_)].toString() : QString();
        const QString machine = machineAt_ >= 0 ? v[size_t(machineAt_)].toString() : QString();
        if (const auto it = invoicesInFile_.constFind(numFra); it != invoicesInFile_.cend()) {
            if (it->fate == Fate::Conflict) {
                // Listed beside its invoice.
                *kind = it->kind;
                return importText("lleva la factura %1, que no se importa (vea la factura en esta lista)").arg(numFra);
            }
            *kind = ConflictKind::FileFault;
            return stampMismatch(numFra, false, it->invoice, client, facturaEmp, machine);
        }
        const std::vector<StampedInvoice> &here = invoicesHere(numFra);
        if (here.empty()) {
            *kind = ConflictKind::InvoiceMissing;
            return importText("lleva la factura %1, que no está ni aquí ni en el fichero").arg(numFra);
        }
        QString why;
        for (const StampedInvoice &inv : here) {
            const QString mismatch = stampMismatch(numFra, true, inv, client, facturaEmp, machine);
            if (mismatch.isEmpty())
                return {};
            if (why.isEmpty())
                why = mismatch;
        }
        return why;
    }

    // Clients and machines new here that point to what this database lacks.
    void noteDangling(const std::vector<QVariant> &v, const QString &code, const QString &label)
    {
        QStringList missing;
        for (const Reference &r : References) {
            if (table_->table != QLatin1String(r.table))
                continue;
            const int at = columnAt(columns_, QString::fromLatin1(r.column));
            if (at < 0 || emptyValue(v[size_t(at)], *columns_[size_t(at)]))
                continue;
            const QString value = v[size_t(at)].toString();
            const QString target = QString::fromLatin1(r.target);
            if (target == QLatin1String("Modelos") && modelsInFile_.contains(value))
                continue;
            if (!knownHere(referencesHere_[target], target, QString::fromLatin1(r.targetColumn), value))
                missing << QString::fromLatin1(r.label) + QLatin1Char(' ') + value;
        }
        if (!missing.isEmpty())
            plan.dangling << importText("%1 %2  %3: %4")
                                 .arg(table_->table == QLatin1String("Clientes") ? importText("Cliente") : importText("Máquina"),
                                      code, label, missing.join(QStringLiteral(", ")));
    }

    std::vector<QVariant> values(const RavelmonReader::Item &item) const
    {
        std::vector<QVariant> v(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column &c = *columns_[i];
            const auto &text = item.fields[i];
            // What the column may hold is judged as the restore of a copy judges it. An empty
            // text in a key part that may be empty is that empty part, stored and found as null.
            if (!text || (text->isEmpty() && (!c.isText() || c.emptyKeyPart))) {
                if (!c.takesNull() && c.type != ColType::AutoInc)
                    refuse(item.line, c.name, importText("no puede estar vacío"));
                continue;
            }
            QString why;
            const auto value = ravelmonValue(*text, c, &why);
            if (!value)
                refuse(item.line, c.name, why);
            v[i] = *value;
        }
        return v;
    }

    // Numbers the issuing continues: an invoice's numbers and a client's counter beyond the last
    // sequence would leave the issuing of that client or company with nowhere to go.
    void checkNumbering(qint64 line, const std::vector<QVariant> &v) const
    {
        const QString last = groupedNumber(double(invoicing::LastInvoiceSequence), 0);
        if (isInvoices_) {
            for (const char *name : {"NumFra", "FacturaEmp"}) {
                const int at = columnAt(columns_, QString::fromLatin1(name));
                if (at >= 0 && !v[size_t(at)].isNull() && !invoicing::continuableInvoiceNumber(v[size_t(at)].toString()))
                    refuse(line, QString::fromLatin1(name),
                           importText("«%1» es un número de factura que la emisión no podría continuar: la numeración "
                                      "llega hasta el %2").arg(v[size_t(at)].toString(), last));
            }
        } else if (table_->table == QLatin1String("Clientes")) {
            const int at = columnAt(columns_, QStringLiteral("Factura"));
            if (at >= 0 && !v[size_t(at)].isNull()
                && (v[size_t(at)].toLongLong() < 0 || v[size_t(at)].toLongLong() > invoicing::LastInvoiceSequence))
                refuse(line, QStringLiteral("Factura"),
                       importText("«%1» está fuera de lo admitido para el contador de facturas (de 0 a %2)")
                           .arg(v[size_t(at)].toLongLong())
                           .arg(last));
        }
    }

    static void count(ImportTableCount &t, Fate fate)
    {
        switch (fate) {
        case Fate::Fresh: ++t.fresh; break;
        case Fate::Present: ++t.present; break;
        case Fate::Conflict: ++t.conflicts; break;
        case Fate::NeedsUnknown: ++t.needsUnknown; break;
        case Fate::LeftOut: ++t.leftOut; break;
        }
    }

    bool writes(Fate fate) const { return fate == Fate::Fresh || (fate == Fate::NeedsUnknown && addUnknown_); }

    // A row not written: what it counts as in the result.
    void tally(Fate fate, ConflictKind kind = ConflictKind::Differs)
    {
        if (fate == Fate::Conflict) {
            ++result.conflicts;
            ++result.conflictsByKind[size_t(kind)];
        } else if (fate != Fate::Present)
            ++result.leftOut;
    }

    void row(const RavelmonReader::Item &item)
    {
        std::vector<QVariant> v = values(item);
        checkNumbering(item.line, v);
        ++counts_->inFile;
        // A record the file gives again alike is taken once: the other copies are the record
        // already read. Given again with other contents, the file contradicts itself: no copy is
        // written, the first one neither (an invoice's copies are judged together below).
        RepeatedRecord *repeat = repeatOf(v);
        if (repeat && !repeat->differs()) {
            if (repeat->seen) {
                count(*counts_, Fate::Present);
                return;
            }
            repeat->seen = true;
            repeat = nullptr;
        }
        if (isInvoices_ || isLines_) {
            const Fate reference = references(v);
            QString repeated;
            if (repeat && isLines_)
                repeated = importText("su línea nº %1 %2").arg(fileNumber(v), contradiction(*repeat));
            (isInvoices_ ? invoices_ : lines_).push_back({item.line, std::move(v), reference, repeated});
            return;
        }
        if (repeat) {
            if (!repeat->seen)
                addConflict(recordName(v) + QStringLiteral(": ") + contradiction(*repeat), ConflictKind::FileFault);
            repeat->seen = true;
            count(*counts_, Fate::Conflict);
            if (apply_)
                tally(Fate::Conflict, ConflictKind::FileFault);
            return;
        }

        // A load-voucher mirror points at its voucher by the sending installation's number.
        int idCargaAt = -1;
        if (table_->table == QLatin1String("Hopper"))
            idCargaAt = columnAt(columns_, QStringLiteral("IdCarga"));
        if (idCargaAt >= 0 && !v[size_t(idCargaAt)].isNull())
            v[size_t(idCargaAt)] = voucherIds_.value(v[size_t(idCargaAt)].toLongLong());

        Fate fate = Fate::Fresh;
        ConflictKind kind = ConflictKind::Differs;
        const bool isClient = table_->table == QLatin1String("Clientes");
        const bool isMachine = table_->table == QLatin1String("MAQUINAS");
        if (table_->table == QLatin1String("Modelos"))
            modelsInFile_.insert(v[size_t(keyAt_.front())].toString());
        if (isClient || isMachine) {
            const QString code = v[size_t(keyAt_.front())].toString();
            if (knownHere(isClient ? clientsHere_ : machinesHere_, table_->table, code)) {
                fate = Fate::Present;
            } else {
                fate = Fate::NeedsUnknown;
                (isClient ? clientsInFile_ : machinesInFile_).insert(code);
                const int at = columnAt(columns_, isClient ? QStringLiteral("Local") : QStringLiteral("Modelo"));
                const QString label = at >= 0 ? v[size_t(at)].toString() : QString();
                (isClient ? plan.unknownClients : plan.unknownMachines) << code + QStringLiteral("  ") + label;
                if (!apply_)
                    noteDangling(v, code, label);
            }
        } else {
            fate = references(v);
            if (keyed_) {
                if (apply_)
                    lockKey(v);
                if (const auto here = rowHere(v)) {
                    // This office's records stay as they are; a movement with other content is a conflict.
                    const QString diff = isRecord_ ? QString() : differences(v, *here);
                    fate = diff.isEmpty() ? Fate::Present : Fate::Conflict;
                    if (fate == Fate::Conflict)
                        addConflict(rowName(v) + QStringLiteral(": ") + diff, kind);
                }
            } else {
                // Added only as many times as the file holds it beyond the identical rows here.
                QByteArray signature;
                for (size_t i = 0; i < columns_.size(); ++i)
                    if (comparedInLedgers(*columns_[i]))
                        signature += (v[i].isNull() ? QByteArray("\\N") : ravelmonText(v[i], columns_[i]->type).toUtf8()) + '\t';
                auto it = seen_.find(signature);
                if (it == seen_.end())
                    it = seen_.insert(signature, {identicalHere(v, true).toLongLong(), 0});
                if (++it->second <= it->first)
                    fate = Fate::Present;
            }
            if (fate != Fate::Present && fate != Fate::Conflict) {
                if (const QString why = markConflict(v, &kind); !why.isEmpty()) {
                    fate = Fate::Conflict;
                    addConflict(rowName(v) + QStringLiteral(": ") + why, kind);
                }
            }
        }
        if (fate == Fate::Present && table_->table == QLatin1String("Recauda")) {
            ++plan.presentCollections;
            if (plan.presentCollectionList.size() < PresentCollectionsListed)
                plan.presentCollectionList << QStringLiteral("%1  %2  %3").arg(formatDate(v[size_t(keyAt_[0])].toDate()),
                                                                               v[size_t(keyAt_[1])].toString(),
                                                                               v[size_t(keyAt_[2])].toString());
        }
        count(*counts_, fate);

        if (!apply_)
            return;
        if (!writes(fate)) {
            tally(fate, kind);
            // A voucher already here: its mirror points at the copy here.
            if (fate == Fate::Present && table_->table == QLatin1String("CargasMaq"))
                rememberVoucher(v, identicalHere(v, false));
            return;
        }
        if ((isClient || isMachine) && fate == Fate::NeedsUnknown)
            (isClient ? clientsHere_ : machinesHere_).insert(v[size_t(keyAt_.front())].toString(), true);
        insertRow(*insert_, columns_, v, table_->caption);
        ++result.added.back().second;
        if (table_->table == QLatin1String("CargasMaq"))
            rememberVoucher(v, insert_->lastInsertId());
        if (def_->column(QStringLiteral("Saldo")) || table_->table == QLatin1String("Hopper")) {
            const int at = table_->machineColumn.isEmpty() ? clientAt_ : machineAt_;
            if (at >= 0 && !v[size_t(at)].isNull())
                touched_[table_->table].insert(v[size_t(at)].toString());
        }
    }

    // Identical rows here, for a table whose rows have no key of their own.
    QVariant identicalHere(const std::vector<QVariant> &v, bool countThem)
    {
        QStringList where;
        QVariantMap binds;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (!comparedInLedgers(*columns_[i]))
                continue;
            const QString name = db_.dialect().quoteName(columns_[i]->name);
            if (v[i].isNull()) {
                where << name + QStringLiteral(" IS NULL");
            } else {
                where << name + QStringLiteral(" = :v%1").arg(i);
                binds.insert(QStringLiteral(":v%1").arg(i), v[i]);
            }
        }
        const QString what = countThem ? QStringLiteral("COUNT(*)") : QStringLiteral("MIN(%1)").arg(autoIncName());
        return scalar(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(what, table_->table, where.join(QStringLiteral(" AND "))),
                      binds);
    }

    QString autoIncName() const
    {
        for (const Column &c : def_->columns())
            if (c.type == ColType::AutoInc)
                return c.name;
        return {};
    }

    void rememberVoucher(const std::vector<QVariant> &v, const QVariant &idHere)
    {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i]->type == ColType::AutoInc && !v[i].isNull())
                voucherIds_.insert(v[i].toLongLong(), idHere);
    }

    static Money invoiceTotal(const std::vector<QVariant> &v, const std::vector<const Column *> &columns)
    {
        Money total;
        for (const char *name : {"TotalB", "TotalA", "TotalJ"})
            if (const int at = columnAt(columns, QString::fromLatin1(name)); at >= 0)
                total += Money::fromDb(v[size_t(at)]);
        return total;
    }

    // The lines an invoice has here, each as its signature, sorted.
    QList<QByteArray> linesHere(const QString &numFra, const QVariant &fecha)
    {
        QStringList names;
        for (const Column *c : lineColumns_)
            names << db_.dialect().quoteName(c->name);
        SqlQuery q(db_, QStringLiteral("SELECT %1 FROM Lineas WHERE Factura = :n AND Fecha = :f").arg(names.join(QStringLiteral(", "))));
        q.bind(QStringLiteral(":n"), numFra).bind(QStringLiteral(":f"), fecha).exec(importText("leyendo las líneas de la factura %1").arg(numFra));
        QList<QByteArray> out;
        std::vector<QVariant> v(lineColumns_.size());
        while (q.next()) {
            for (size_t i = 0; i < lineColumns_.size(); ++i)
                v[i] = typedValue(q.value(int(i)), lineColumns_[i]->type);
            out << signature(v, lineColumns_, [](const Column &c) { return c.type == ColType::AutoInc; });
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Why an invoice of the file cannot be taken: its number, or its company's number, is here
    // on another invoice. Empty when it is new here; `present` set when it is here the same.
    QString invoiceConflict(const HeldRow &inv, const std::vector<size_t> &lines, bool *present)
    {
        *present = false;
        const auto &cols = invoiceColumns_;
        const auto at = [&](const char *name) { return size_t(columnAt(cols, QString::fromLatin1(name))); };
        const QString numFra = inv.values[at("NumFra")].toString();
        const QVariant fecha = inv.values[at("Fecha")];
        // Both invoices by their date and total, the first thing a user compares.
        const auto both = [&](const QDate &hereDate, const Money &hereTotal) {
            return importText("aquí del %1 por %2, en el fichero del %3 por %4")
                .arg(formatDate(hereDate), hereTotal.toString(true), formatDate(fecha.toDate()),
                     invoiceTotal(inv.values, cols).toString(true));
        };
        QStringList names;
        for (const Column *c : cols)
            names << db_.dialect().quoteName(c->name);
        std::vector<std::vector<QVariant>> here;
        {
            SqlQuery q(db_, QStringLiteral("SELECT %1 FROM Facturas WHERE NumFra = :n").arg(names.join(QStringLiteral(", "))));
            q.bind(QStringLiteral(":n"), numFra).exec(importText("buscando la factura %1").arg(numFra));
            while (q.next()) {
                std::vector<QVariant> v(cols.size());
                for (size_t i = 0; i < cols.size(); ++i)
                    v[i] = typedValue(q.value(int(i)), cols[i]->type);
                here.push_back(std::move(v));
            }
        }
        if (!here.empty()) {
            const QString dates = both(here[0][at("Fecha")].toDate(), invoiceTotal(here[0], cols));
            if (here.size() > 1)
                return dates + importText("; aquí hay %1 facturas con ese número").arg(here.size());
            QStringList differ;
            for (size_t i = 0; i < cols.size(); ++i)
                // When each office sent it is its own business.
                if (cols[i]->name != QLatin1String("FechaEnvio") && !sameValue(inv.values[i], here[0][i], *cols[i]))
                    differ << columnCaption(cols[i]->name);
            if (!differ.isEmpty())
                return dates + importText("; difiere en ") + differ.join(QStringLiteral(", "));
            const auto noId = [](const Column &c) { return c.type == ColType::AutoInc; };
            QList<QByteArray> fileLines;
            for (size_t i : lines)
                fileLines << signature(lines_[i].values, lineColumns_, noId);
            std::sort(fileLines.begin(), fileLines.end());
            const QList<QByteArray> hereLines = linesHere(numFra, fecha);
            if (fileLines == hereLines) {
                *present = true;
                return {};
            }
            return dates + importText("; difieren sus líneas (%1 aquí, %2 en el fichero)").arg(hereLines.size()).arg(fileLines.size());
        }
        const size_t controlAt = at("Control"), empAt = at("FacturaEmp");
        if (controlAt >= cols.size() || empAt >= cols.size() || emptyValue(inv.values[empAt], *cols[empAt]))
            return {};
        const QString control = inv.values[controlAt].toString(), facturaEmp = inv.values[empAt].toString();
        SqlQuery q(db_, QStringLiteral("SELECT NumFra, Fecha, TotalB, TotalA, TotalJ FROM Facturas WHERE Control = :c AND FacturaEmp = :e"));
        q.bind(QStringLiteral(":c"), control).bind(QStringLiteral(":e"), facturaEmp).exec(importText("buscando la factura %1").arg(facturaEmp));
        if (!q.next())
            return {};
        const Money total = Money::fromDb(q.value(2)) + Money::fromDb(q.value(3)) + Money::fromDb(q.value(4));
        return importText("su número %1 de la empresa %2 lo lleva aquí la factura %3; ").arg(facturaEmp, control, q.value(0).toString())
               + both(typedValue(q.value(1), ColType::Date).toDate(), total);
    }

    // Why a new invoice's number is not one the issuing makes for it: a client's invoice is
    // numbered in that client's series ("client/year/n"), a sundry invoice without a client in
    // its company's. Taken, a number of another series would stand where that series' issuing
    // is still to go, moving no counter. A number of another form moves no counter and is taken
    // as it is. Empty when it is the invoice's own series.
    static QString seriesMismatch(const QString &numFra, const QString &client, const QString &control)
    {
        if (numFra.count(QLatin1Char('/')) != 2 || !invoicing::invoiceSequence(numFra))
            return {};
        const QString series = numFra.section(QLatin1Char('/'), 0, 0);
        if (!client.trimmed().isEmpty()) {
            if (series == client.trimmed())
                return {};
            return importText("su número es de la serie del cliente %1 y la factura es del cliente %2: la emisión numera "
                              "cada factura en la serie de su cliente").arg(series, client.trimmed());
        }
        if (series == control.trimmed())
            return {};
        return importText("su número es de la serie %1 y la factura, sin cliente, es de la empresa %2: la emisión la numera "
                          "en la serie de su empresa").arg(series, control.trimmed());
    }

    // Why a new invoice's totals and machine counts are not what its lines make, with both
    // figures of each; empty when they are. The arithmetic is the issuing's; base and tax, which
    // need the rates of the day, are left as the invoice has them. A sundry invoice has no lines:
    // its amounts are typed.
    QString linesDisagreement(const HeldRow &inv, const std::vector<size_t> &lines) const
    {
        const auto &cols = invoiceColumns_;
        const auto stated = [&](const char *name) {
            const int at = columnAt(cols, QString::fromLatin1(name));
            return at < 0 ? QVariant() : inv.values[size_t(at)];
        };
        if (stated("FacturaVaria").toBool())
            return lines.empty() ? QString()
                                 : importText("es una factura varia y trae %1")
                                       .arg(countOf(qint64(lines.size()), importText("línea"), importText("líneas")));
        const int tipoAt = columnAt(lineColumns_, QStringLiteral("Tipo")), brutoAt = columnAt(lineColumns_, QStringLiteral("Bruto"));
        const int localAt = columnAt(lineColumns_, QStringLiteral("Local"));
        std::vector<invoicing::MachineLine> made;
        for (size_t i : lines) {
            const auto &v = lines_[i].values;
            invoicing::MachineLine l;
            l.tipo = tipoAt >= 0 ? v[size_t(tipoAt)].toString() : QString();
            l.bruto = brutoAt >= 0 ? Money::fromDb(v[size_t(brutoAt)]) : Money();
            l.local = localAt >= 0 ? Money::fromDb(v[size_t(localAt)]) : Money();
            made.push_back(l);
        }
        const QVariantMap expected = invoicing::groupAmounts(made, invoicing::InvoiceRates{});
        const TableDef &facturas = db_.schema().get(QStringLiteral("Facturas"));
        QStringList differ;
        const auto compare = [&](const char *name) {
            const QString field = QString::fromLatin1(name);
            const Column &c = *facturas.column(field);
            const QVariant mine = stated(name), theirs = expected.value(field);
            const bool same = c.type == ColType::Money ? Money::fromDb(mine) == Money::fromDb(theirs)
                                                       : mine.toLongLong() == theirs.toLongLong();
            if (!same)
                differ << importText("%1 en la factura %2, según sus líneas %3")
                              .arg(columnCaption(field), shownValue(mine.isNull() ? QVariant(0) : mine, c), shownValue(theirs, c));
        };
        for (const invoicing::GroupFields &g : invoicing::invoiceGroupFields())
            for (const char *name : {g.incomeTotal, g.serviceTotal, g.machines})
                compare(name);
        return differ.isEmpty() ? QString() : importText("sus líneas no dan sus importes: ") + differ.join(QStringLiteral("; "));
    }

    // An invoice travels whole, with its lines, or not at all: judged once both are read.
    void settleInvoices()
    {
        if (!pendingInvoices_)
            return;
        pendingInvoices_ = false;
        const bool haveLines = linesAt_ != size_t(-1);
        const auto key = [](const QVariant &numFra, const QVariant &fecha) { return numFra.toString() + QLatin1Char('\t') + isoDate(fecha.toDate()); };
        QHash<QString, std::vector<size_t>> linesOf;
        for (size_t i = 0; i < lines_.size(); ++i)
            linesOf[key(lines_[i].values[size_t(lineKeyAt(0))], lines_[i].values[size_t(lineKeyAt(1))])].push_back(i);

        const auto &cols = invoiceColumns_;
        const int numAt = columnAt(cols, QStringLiteral("NumFra")), fechaAt = columnAt(cols, QStringLiteral("Fecha"));
        const int localAt = columnAt(cols, QStringLiteral("CodLocal")), controlAt = columnAt(cols, QStringLiteral("Control"));
        const int empAt = columnAt(cols, QStringLiteral("FacturaEmp"));
        // Counted first: every copy of a repeated number is refused, the first one too, so nothing
        // of it is written while the collections it bills are refused.
        const auto companyNumber = [&](const HeldRow &inv) {
            const QString facturaEmp = empAt >= 0 ? inv.values[size_t(empAt)].toString() : QString();
            return facturaEmp.isEmpty() ? QString()
                                        : (controlAt >= 0 ? inv.values[size_t(controlAt)].toString() : QString()) + QLatin1Char('\t') + facturaEmp;
        };
        QHash<QString, int> copiesOfNumber, copiesOfCompanyNumber;
        for (const HeldRow &inv : invoices_) {
            ++copiesOfNumber[inv.values[size_t(numAt)].toString()];
            if (const QString n = companyNumber(inv); !n.isEmpty())
                ++copiesOfCompanyNumber[n];
        }
        QSet<QString> repeatedListed, linesTaken;
        std::unique_ptr<SqlQuery> insertInvoice, insertLine;
        if (apply_) {
            insertInvoice = insertFor(QStringLiteral("Facturas"), cols);
            insertLine = insertFor(QStringLiteral("Lineas"), lineColumns_);
        }
        for (const HeldRow &inv : invoices_) {
            const QString k = key(inv.values[size_t(numAt)], inv.values[size_t(fechaAt)]);
            const std::vector<size_t> lines = linesOf.value(k);
            // Copies of one invoice share its lines: they count once.
            const bool linesCounted = linesTaken.contains(k);
            linesTaken.insert(k);
            const QString numFra = inv.values[size_t(numAt)].toString();
            const QString control = controlAt >= 0 ? inv.values[size_t(controlAt)].toString() : QString();
            const QString facturaEmp = empAt >= 0 ? inv.values[size_t(empAt)].toString() : QString();
            const QString client = localAt >= 0 ? inv.values[size_t(localAt)].toString() : QString();
            Fate fate = inv.reference;
            for (size_t i : lines)
                fate = worse(fate, lines_[i].reference);
            QString conflict;
            ConflictKind kind = ConflictKind::FileFault;
            bool present = false;
            bool listed = true;
            if (copiesOfNumber.value(numFra) > 1) {
                conflict = importText("viene repetida en el fichero");
                listed = !repeatedListed.contains(numFra);
                repeatedListed.insert(numFra);
            } else if (copiesOfCompanyNumber.value(companyNumber(inv)) > 1) {
                conflict = importText("su número %1 de la empresa %2 viene repetido en el fichero").arg(facturaEmp, control);
            } else if (const auto line = std::find_if(lines.begin(), lines.end(), [&](size_t i) { return !lines_[i].repeated.isEmpty(); });
                       line != lines.end()) {
                conflict = lines_[*line].repeated;
            } else {
                conflict = invoiceConflict(inv, lines, &present);
                kind = ConflictKind::Differs;
            }
            // New here: taken only as the issuing would have made it, in its series and from its lines.
            if (conflict.isEmpty() && !present) {
                kind = ConflictKind::FileFault;
                conflict = seriesMismatch(numFra, client, control);
                if (conflict.isEmpty() && haveLines)
                    conflict = linesDisagreement(inv, lines);
            }
            if (present)
                fate = Fate::Present;
            else if (!conflict.isEmpty())
                fate = Fate::Conflict;
            else if (!haveLines)
                fate = Fate::LeftOut;   // its lines did not come: never half an invoice
            if (fate == Fate::Conflict && listed)
                addConflict(importText("Factura %1%2: %3")
                                .arg(numFra, client.isEmpty() ? QString() : importText(" (cliente %1)").arg(client), conflict),
                            kind);
            if (!invoicesInFile_.contains(numFra) || fate == Fate::Conflict) {
                FileInvoice &f = invoicesInFile_[numFra];
                f.fate = fate;
                f.kind = kind;
                f.invoice = {client, facturaEmp, {}};
                if (lineMachineAt_ >= 0)
                    for (size_t i : lines)
                        f.invoice.machines << lines_[i].values[size_t(lineMachineAt_)].toString();
            }
            const size_t linesCounting = linesCounted ? 0 : lines.size();
            count(plan.tables[invoicesAt_], fate);
            for (size_t i = 0; i < linesCounting; ++i)
                count(plan.tables[linesAt_], fate);
            if (!apply_)
                continue;
            if (!writes(fate)) {
                tally(fate, kind);
                for (size_t i = 0; i < linesCounting; ++i)
                    tally(fate, kind);
                continue;
            }
            insertRow(*insertInvoice, cols, inv.values, plan.tables[invoicesAt_].caption);
            ++added(QStringLiteral("Facturas"));
            for (size_t i : lines) {
                insertRow(*insertLine, lineColumns_, lines_[i].values, plan.tables[linesAt_].caption);
                ++added(QStringLiteral("Lineas"));
            }
            if (localAt >= 0 && !inv.values[size_t(localAt)].toString().isEmpty())
                invoicedClients_.insert(inv.values[size_t(localAt)].toString());
            if (!control.isEmpty())
                invoicedCompanies_.insert(control);
        }
        // Lines whose invoice did not come stay out with it.
        for (auto it = linesOf.begin(); it != linesOf.end(); ++it) {
            if (linesTaken.contains(it.key()))
                continue;
            for (size_t n = 0; n < it->size(); ++n) {
                count(plan.tables[linesAt_], Fate::LeftOut);
                if (apply_)
                    tally(Fate::LeftOut);
            }
        }
        invoices_.clear();
        lines_.clear();
    }

    int lineKeyAt(int i) const { return i == 0 ? lineFacturaAt_ : lineFechaAt_; }

    qint64 &added(const QString &table)
    {
        for (auto &a : result.added)
            if (a.first == table)
                return a.second;
        result.added.emplace_back(table, 0);
        return result.added.back().second;
    }

    Database &db_;
    bool apply_, addUnknown_;
    const TransferTable *table_ = nullptr;
    const TableDef *def_ = nullptr;
    int lastTable_ = -1;
    std::vector<const Column *> columns_;
    int clientAt_ = -1, machineAt_ = -1, markAt_ = -1;
    bool keyed_ = true, isRecord_ = false, isInvoices_ = false, isLines_ = false;
    std::vector<int> keyAt_;
    RepeatedRecords repeated_;                                   // the file's records given more than once
    QHash<QString, RepeatedRecord> *repeatedHere_ = nullptr;     // ... of the current table
    std::vector<int> identityAt_;                                // where its recordColumns are; empty: none
    std::optional<TwiceHashed> twice_;                           // while the repeated records are not known
    std::vector<size_t> hashes_;                                 // ... the current table's identities
    ImportTableCount *counts_ = nullptr;
    std::unique_ptr<SqlQuery> present_, here_, insert_;
    QHash<QByteArray, std::pair<qint64, qint64>> seen_;   // identical rows: here before, in the file so far
    QHash<QString, bool> clientsHere_, machinesHere_;
    QHash<QString, QHash<QString, bool>> referencesHere_;   // table -> code -> here
    QSet<QString> clientsInFile_, machinesInFile_, modelsInFile_;
    QHash<qlonglong, QVariant> voucherIds_;              // the sender's CargasMaq Id -> ours
    std::map<QString, std::set<QString>> touched_;       // ledger -> clients or machines with new rows

    // The invoices and their lines, held until both are read.
    std::vector<HeldRow> invoices_, lines_;
    std::vector<const Column *> invoiceColumns_, lineColumns_;
    size_t invoicesAt_ = size_t(-1), linesAt_ = size_t(-1);
    int lineFacturaAt_ = -1, lineFechaAt_ = -1, lineMachineAt_ = -1;
    bool pendingInvoices_ = false;
    QHash<QString, FileInvoice> invoicesInFile_;                 // the file's invoices by NumFra
    QHash<QString, std::vector<StampedInvoice>> invoicesHere_;   // invoices here by NumFra, read once
    QSet<QString> invoicedClients_, invoicedCompanies_;
};

} // namespace

const ImportTableCount *ImportPlan::table(const QString &name) const
{
    for (const ImportTableCount &t : tables)
        if (t.table == name)
            return &t;
    return nullptr;
}

qint64 ImportPlan::rowsToAdd(bool addUnknown) const
{
    qint64 n = 0;
    for (const ImportTableCount &t : tables)
        n += t.fresh + (addUnknown ? t.needsUnknown : 0);
    return n;
}

qint64 ImportResult::total() const
{
    qint64 n = 0;
    for (const auto &a : added)
        n += a.second;
    return n;
}

ImportPlan checkRavelmonFile(Session &s, const QString &path, const TransferProgress &progress)
{
    requireProcess(s, ImportProcess, false);
    ImportPass pass(s.db(), false, false, nullptr);
    pass.run(path, progress);
    if (pass.result.cancelled)
        throw Abort();
    // A file seldom gives a record twice: only then are the rows of those identities read again,
    // and the file checked again knowing them.
    auto repeated = std::make_shared<RepeatedRecords>();
    if (!pass.twice()->isEmpty()) {
        qint64 total = 0;
        for (const auto &c : pass.plan.header.counts)
            total += c.second;
        std::optional<RepeatedRecords> found =
            findRepeatedRecords(s.db().schema(), path, *pass.twice(), [&] { return !progress || progress(0, total); });
        if (!found)
            throw Abort();
        *repeated = std::move(*found);
    }
    const bool any = std::any_of(repeated->tables.cbegin(), repeated->tables.cend(), [](const auto &t) { return !t.isEmpty(); });
    if (!any) {
        pass.plan.repeated = std::move(repeated);
        return pass.plan;
    }
    ImportPass again(s.db(), false, false, repeated);
    again.run(path, progress);
    if (again.result.cancelled)
        throw Abort();
    again.plan.repeated = std::move(repeated);
    return again.plan;
}

ImportResult importRavelmonFile(Session &s, const ImportPlan &plan, bool addUnknown, const TransferProgress &progress)
{
    requireProcess(s, ImportProcess, true);
    Database &db = s.db();
    const QDateTime at = s.clock().now();
    Transaction tx(db);
    db.lockUntilEnd(QStringLiteral("ravelmon:importacion"));
    // Invoices and their numbering move together with the issuing's.
    db.lockUntilEnd(invoicing::NumberingLock);
    refuseImportedBefore(db, plan.header.checksum);
    ImportPass pass(db, true, addUnknown, plan.repeated);
    // The file may have changed since it was checked: its checksum must still be the checked one.
    pass.run(plan.path, progress, plan.header.checksum);
    const RavelmonHeader &header = pass.plan.header;
    if (pass.result.cancelled) {
        tx.rollbackNow();
        return pass.result;
    }
    pass.walkBalances();
    pass.raiseCounters();
    // Recorded only when complete: a file imported without its unknown clients, or with rows
    // that differ from what is here, may come again.
    if (pass.result.leftOut == 0 && pass.result.conflicts == 0)
        execute(db, QStringLiteral("INSERT INTO Importaciones (Suma, Origen, Fichero, Fecha, Hora, Usuario, Filas) "
                                   "VALUES (:s, :o, :f, :d, :h, :u, :n)"),
                {{QStringLiteral(":s"), QString::fromLatin1(header.checksum)},
                 {QStringLiteral(":o"), header.installation},
                 {QStringLiteral(":f"), QFileInfo(plan.path).fileName()},
                 {QStringLiteral(":d"), at.date()},
                 {QStringLiteral(":h"), at.time()},
                 {QStringLiteral(":u"), s.usuarioActual()},
                 {QStringLiteral(":n"), pass.result.total()}});
    tx.commit();
    return pass.result;
}

} // namespace ravelmon::collections
