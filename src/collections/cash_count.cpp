/*
 * Manages the cash count, an Arqueos row keyed by machine and date, of one collection, either in a
 * new collection's entry or in the history. The constructor loads the client's fault-invoicing
 * flag, whether the machine has a board, whether later collections exist and any stored count; in
 * history mode it also decides whether the count is read-only. Changes go through store() and
 * remove(), which run their own transaction, or through a Dataset wired by attach(). Both paths
 * check again with refusedAsStoredNow, write the hopper through storeHopper, and use writeBack to
 * produce the values the collection takes.
 */
#include "cash_count.h"
#include "collection_save.h"

#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"

#include <QSqlRecord>

namespace ravelmon::collections {

namespace {

Money money(const QVariantMap &row, const char *column)
{
    return Money::fromDb(row.value(QLatin1String(column)));
}

QVariant dbMoney(Money m)
{
    return QVariant::fromValue(m);
}

// Device readings by bluetooth (1) and telemetry (4) are fixed once later collections exist.
bool deviceRead(const QVariant &ctrLec1)
{
    const int v = ctrLec1.isNull() ? 0 : ctrLec1.toInt();
    return v == 1 || v == 4;
}

} // namespace

// Only the columns named in kCashDenominations are added, skipping nulls and values of zero or
// less; any other column does not enter the total.
Money CashCount::total(const QVariantMap &count)
{
    Money sum;
    for (const char *d : kCashDenominations) {
        const QVariant v = count.value(QLatin1String(d));
        if (v.isNull())
            continue;
        const Money m = Money::fromDb(v);
        if (m > Money())
            sum += m;
    }
    return sum;
}

// The total is Black when it matches the gross plus the adjustment. Otherwise only a client with
// FactuFallos N gets a second test that also counts faults and manual payments. Example: gross
// 100, Ajuste 5, Fallos 2, Picos 1 and a total of 108 is Black for N and Red for any other flag.
TotalColour CashCount::colour(Money total, Money eurBruto, const QVariantMap &count, const QString &factuFallos)
{
    const Money g = eurBruto + money(count, "Ajuste");
    if (total == g)
        return TotalColour::Black;
    if (factuFallos != QLatin1String("N"))
        return TotalColour::Red;
    return total == g + money(count, "Fallos") + money(count, "Picos") ? TotalColour::Black : TotalColour::Red;
}

// The edit's last two characters are dropped before parsing. Text that leaves no number, or does
// not parse, gives no colour; a negative amount is Red.
std::optional<TotalColour> CashCount::amountColour(const QString &editText)
{
    const QString number = editText.left(editText.size() - 2).trimmed();
    if (number.isEmpty())
        return std::nullopt;
    const auto m = Money::parse(number);
    if (!m)
        return std::nullopt;
    return *m < Money() ? TotalColour::Red : TotalColour::Black;
}

// The count's Fallos goes to the collection's Picos, its Picos to PicosReal and its Hopper to
// Fijo. EurBruto is set only in the cases below.
QVariantMap CashCount::writeBack(Mode mode, const QVariantMap &count, const QVariantMap &collection,
                                 const QString &factuFallos)
{
    const Money t = total(count);
    const Money ajuste = money(count, "Ajuste");
    const Money fallos = money(count, "Fallos");
    const Money picos = money(count, "Picos");
    const bool faultsOff = factuFallos == QLatin1String("N");

    QVariantMap out{{QStringLiteral("Fijo"), dbMoney(money(count, "Hopper"))},
                    {QStringLiteral("Picos"), dbMoney(fallos)},
                    {QStringLiteral("Bote"), dbMoney(money(count, "Bote"))},
                    {QStringLiteral("Ajuste"), dbMoney(ajuste)},
                    {QStringLiteral("Varios"), dbMoney(money(count, "Varios"))},
                    {QStringLiteral("PicosReal"), dbMoney(picos)}};

    if (mode == Mode::History) {
        // The history's gross follows the count only where faults are not invoiced, and an
        // empty count leaves it as it is.
        if (faultsOff && t > Money())
            out.insert(QStringLiteral("EurBruto"), dbMoney(t - ajuste - fallos - picos));
    } else if (t > Money()) {
        // Outside history a non-empty count sets the gross. With total 120, Ajuste 5, Fallos 3 and
        // Picos 2 it is 110 when faults are not invoiced, and 115 when they are.
        out.insert(QStringLiteral("EurBruto"), dbMoney(t - ajuste - (faultsOff ? fallos + picos : Money())));
    } else if (mode == Mode::NewCollection && faultsOff) {
        // An empty count leaves the computed gross, less faults and manual payments. What an
        // earlier store of this count took off is given back first, so storing again takes
        // them off once.
        const Money computed = money(collection, "EurBruto") + money(collection, "Picos") + money(collection, "PicosReal");
        // Example: a collection at EurBruto 90, Picos 6 and PicosReal 4 from an earlier store
        // gives computed 100. New Fallos 3 and Picos 2 then give 95, and storing them again over
        // 95, 3 and 2 still gives 95.
        out.insert(QStringLiteral("EurBruto"), dbMoney(computed - fallos - picos));
    }
    return out;
}

// A separate database for the rows is used only for a new collection; in history both reads and
// writes go through the session's database.
CashCount::CashCount(Session &s, Mode mode, QVariantMap collection, bool mayChange, Database *rows)
    : s_(s), mode_(mode), rows_(rows && mode == Mode::NewCollection ? *rows : s.db()), collection_(std::move(collection))
{
    maquina_ = collection_.value(QStringLiteral("Maquina")).toString();
    codLocal_ = collection_.value(QStringLiteral("CodLocal")).toString();
    fecha_ = collection_.value(QStringLiteral("Fecha")).toDate();
    load();
    // The first reason found wins: invoiced comes before later collections read by a device, which
    // comes before missing rights.
    if (mode_ == Mode::History) {
        if (!collection_.value(QStringLiteral("Factura")).toString().trimmed().isEmpty())
            readOnly_ = Invoiced;
        else if (deviceRead(collection_.value(QStringLiteral("CtrLec1"))) && later_)
            readOnly_ = LaterCollections;
        else if (!mayChange)
            readOnly_ = QString();
    }
}

// load() runs again from attach when a new row is posted, refreshing every flag and the stored
// row. The stored row comes from the rows database; the client, the machine and the later
// collections come from the session's.
void CashCount::load()
{
    Database &db = s_.db();
    SqlQuery c(db, QStringLiteral("SELECT FactuFallos FROM Clientes WHERE Codigo = :c"));
    c.bind(QStringLiteral(":c"), codLocal_).exec(QStringLiteral("leyendo el cliente"));
    // A client that is not found leaves the flag empty.
    factuFallos_ = c.next() ? c.value(0).toString() : QString();

    SqlQuery m(db, QStringLiteral("SELECT IMEI FROM MAQUINAS WHERE Codigo = :m"));
    m.bind(QStringLiteral(":m"), maquina_).exec(QStringLiteral("leyendo la máquina"));
    hasBoard_ = m.next() && !m.value(0).toString().trimmed().isEmpty();

    later_ = CollectionSave(s_.db()).hasLaterCollection(maquina_, fecha_);

    stored_.clear();
    // The match is on machine and date only, so a count another client stored for the same machine
    // and day is read too; heldByOther_ below catches it.
    SqlQuery a(rows_, QStringLiteral("SELECT * FROM Arqueos WHERE CodMaquina = :m AND Fecha = :f"));
    a.bind(QStringLiteral(":m"), maquina_).bind(QStringLiteral(":f"), fecha_).exec(QStringLiteral("leyendo el arqueo"));
    if (a.next()) {
        const QSqlRecord rec = a.record();
        const auto &def = db.schema().get(QStringLiteral("Arqueos"));
        // Column names as declared, whatever letter case the driver reports.
        for (int i = 0; i < rec.count(); ++i) {
            QString name = rec.fieldName(i);
            for (const auto &col : def.columns())
                if (col.name.compare(name, Qt::CaseInsensitive) == 0)
                    name = col.name;
            stored_.insert(name, a.value(i));
        }
    }
    hopperShown_ = money(stored_, "Hopper");

    const QString holder = stored_.value(QStringLiteral("CodLocal")).toString();
    // A row counts as held by another only when it names a client that is non-empty and differs
    // from this one.
    heldByOther_ = !stored_.isEmpty() && !holder.isEmpty() && holder != codLocal_;
    if (&rows_ != &db) {
        // The entry's count goes where another client's collection keeps its own: refused now
        // as its save would refuse it.
        heldByOther_ = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Arqueos WHERE CodMaquina = :m AND Fecha = :f AND "
                                                 "CodLocal <> :l"),
                              {{QStringLiteral(":m"), maquina_}, {QStringLiteral(":f"), fecha_}, {QStringLiteral(":l"), codLocal_}})
                           .toInt()
                       > 0;
    }
}

// Rereads the collection within the caller's save; only history counts are checked. Gone comes
// before invoiced, then later collections, then a changed hopper.
std::optional<QString> CashCount::refusedAsStoredNow(const QVariantMap &count)
{
    if (mode_ != Mode::History)
        return std::nullopt;
    SqlQuery c(s_.db(), QStringLiteral("SELECT CtrLec1, Factura FROM Recauda WHERE Maquina = :m AND Fecha = :f AND CodLocal = :l"));
    c.bind(QStringLiteral(":m"), maquina_).bind(QStringLiteral(":f"), fecha_).bind(QStringLiteral(":l"), codLocal_);
    c.exec(QStringLiteral("leyendo la recaudación"));
    if (!c.next())
        return CollectionGone;
    // Invoiced since the count opened: its invoice holds its amounts.
    if (!c.value(1).toString().trimmed().isEmpty())
        return Invoiced;
    // Refreshing later_ here also changes what hopperEditable and hopperCheckEditable answer
    // afterwards.
    later_ = CollectionSave(s_.db()).hasLaterCollection(maquina_, fecha_);
    if (later_ && deviceRead(c.value(0)))
        return LaterCollections;
    // The hopper of a collection that is no longer the latest is not the machine's.
    if (later_ && money(count, "Hopper") != hopperShown_)
        return HopperOfAnEarlierCollection;
    return std::nullopt;
}

// A new collection's hopper can always be typed. In history it can be typed only on a writable
// count, for a machine with no board and no later collection.
bool CashCount::hopperEditable() const
{
    if (mode_ == Mode::NewCollection)
        return true;
    return !readOnly() && !hasBoard_ && !later_;
}

// Only a machine with a board and no later collection has a check to edit. In history that follows
// read-only; in an entry it waits until the reading has been fetched.
bool CashCount::hopperCheckEditable(bool readingFetched) const
{
    if (!hasBoard_ || later_)
        return false;
    return mode_ == Mode::History ? !readOnly() : readingFetched;
}

// The keys plus zero in each of the six amount columns; new records made through attach start from
// it too.
QVariantMap CashCount::newCount() const
{
    QVariantMap row{{QStringLiteral("CodMaquina"), maquina_}, {QStringLiteral("Fecha"), fecha_},
                    {QStringLiteral("CodLocal"), codLocal_}};
    for (const char *m : {"Hopper", "Fallos", "Varios", "Bote", "Ajuste", "Picos"})
        row.insert(QLatin1String(m), dbMoney(Money()));
    return row;
}

// A read-only history count is refused without a message; a count held by another client is
// refused with a warning.
bool CashCount::refuseChange()
{
    if (mode_ == Mode::History && readOnly())
        return true;
    if (heldByOtherClient()) {
        s_.msg().show(OtherClientsCount, MsgKind::Warning, MsgButtons::Ok);
        return true;
    }
    return false;
}

// In an entry, a machine with a board and a positive adjustment may not be stored while its hopper
// is zero.
bool CashCount::refuseStore(const QVariantMap &count)
{
    if (refuseChange())
        return true;
    if (mode_ == Mode::NewCollection && hasBoard_ && money(count, "Ajuste") > Money() && money(count, "Hopper").isZero()) {
        s_.msg().show(MustCheckHopper, MsgKind::Warning, MsgButtons::Ok);
        return true;
    }
    return false;
}

// Does nothing in an entry or when the hopper is unchanged. Both callers reach it only after
// refusedAsStoredNow has passed in the same save, so a changed hopper here belongs to a collection
// with no later one.
void CashCount::storeHopper(Money hopper)
{
    if (mode_ != Mode::History || hopper == hopperShown_)
        return;
    Database &db = s_.db();
    // The collection's own check row carries the counted hopper: an installation's or a hopper
    // check breakdown's of the same day is their own count, not this one.
    const QString recaudador =
        scalar(db, QStringLiteral("SELECT Recaudador FROM Recauda WHERE Maquina = :m AND Fecha = :f AND CodLocal = :l"),
               {{QStringLiteral(":m"), maquina_}, {QStringLiteral(":f"), fecha_}, {QStringLiteral(":l"), codLocal_}})
            .toString();
    machines::HopperLedger ledger(db);
    // Only the check row collectionCheck finds for this machine, day, client and collector is
    // corrected. The balances from that date on are then derived again.
    if (const auto own = ledger.collectionCheck(maquina_, fecha_, codLocal_, recaudador)) {
        execute(db, QStringLiteral("UPDATE Hopper SET Importe = :i WHERE Id = :id"),
                {{QStringLiteral(":i"), dbMoney(hopper)}, {QStringLiteral(":id"), own->id}});
        // The balances from the count on, and the machine's Hopper, follow the count.
        ledger.rederive(maquina_, fecha_);
    }
    // Without a check row of its own (the automatic closing was off) the ledger has no count to
    // correct: only the machine's last count takes it.
    machines::storeMachineFields(db, nullptr, maquina_, {{QStringLiteral("HopperAut"), dbMoney(hopper)}});
}

// Starts from the stored row, or a fresh one, overlays the edited fields and forces the keys. It
// returns the collection's new values, or nothing when the store is refused or the guarded block
// does not finish.
std::optional<QVariantMap> CashCount::store(const QVariantMap &edited)
{
    QVariantMap count = exists() ? stored_ : newCount();
    for (auto it = edited.begin(); it != edited.end(); ++it)
        count.insert(it.key(), it.value());
    // The row stays this collection's, whatever the caller passed.
    count.insert(QStringLiteral("CodMaquina"), maquina_);
    count.insert(QStringLiteral("Fecha"), fecha_);
    count.insert(QStringLiteral("CodLocal"), codLocal_);
    if (refuseStore(count))
        return std::nullopt;

    std::optional<QVariantMap> result;
    guarded(s_.msg(), [&] {
        Database &db = rows_;
        const auto &def = db.schema().get(QStringLiteral("Arqueos"));
        QVariantMap row;
        // Only columns that the Arqueos schema declares are written; any extra keys in the edited
        // map are dropped.
        for (const auto &col : def.columns())
            if (count.contains(col.name))
                row.insert(col.name, count.value(col.name));

        Transaction t(db);
        // A count of a past collection writes the machine's hopper: its locks first, as a
        // record's save of Arqueos takes them.
        db.lockAllUntilEnd(machines::machineLocks(maquina_));
        // Checked again once the locks are held, so an invoice or a later collection saved since
        // the window opened refuses the store before anything is written.
        if (const auto why = refusedAsStoredNow(count))
            throw UserError(*why);
        // The delete matches machine and date but not client; refuseChange has already refused a
        // count another client holds.
        execute(db, QStringLiteral("DELETE FROM Arqueos WHERE CodMaquina = :m AND Fecha = :f"),
                {{QStringLiteral(":m"), maquina_}, {QStringLiteral(":f"), fecha_}});
        insertRow(db, QStringLiteral("Arqueos"), row);
        const Money hopper = money(count, "Hopper");
        storeHopper(hopper);
        t.commit();
        // The cached row and hopper change only after the commit, so a failed store leaves them as
        // they were loaded.
        result = writeBack(mode_, count, collection_, factuFallos_);
        stored_ = row;
        hopperShown_ = hopper;
    });
    return result;
}

void CashCount::attach(Dataset &arqueos, std::function<void(const QVariantMap &)> stored)
{
    arqueos.setFilter(QStringLiteral("CodMaquina = :cm AND Fecha = :cf"),
                      {{QStringLiteral(":cm"), maquina_}, {QStringLiteral(":cf"), fecha_}});
    // The save runs in a transaction, so the beforePost checks, the row and the after-save hopper
    // write are committed together or not at all.
    arqueos.setPostInTransaction(true);
    arqueos.onNewRecord.push_back([this](Dataset &ds) {
        const QVariantMap row = newCount();
        for (auto it = row.begin(); it != row.end(); ++it)
            ds.setValue(it.key(), it.value());
    });
    arqueos.beforeEdit.push_back([this](Dataset &) {
        if (refuseChange())
            throw Abort();
    });
    arqueos.beforePost.push_back([this](Dataset &ds) {
        // The row stays this collection's: a new one may not take another client's place.
        ds.setValue(QStringLiteral("CodMaquina"), maquina_);
        ds.setValue(QStringLiteral("Fecha"), fecha_);
        // A new row takes this collection's client and reloads, so a count another client stored
        // since opening is found before refuseStore runs.
        if (ds.state() == DsState::Insert) {
            ds.setValue(QStringLiteral("CodLocal"), codLocal_);
            load();
        }
        if (refuseStore(ds.currentRecord()))
            throw Abort();
        // Said once the save is rolled back, so no other workstation waits on the message.
        if (const auto why = refusedAsStoredNow(ds.currentRecord()))
            throw UserError(*why);
    });
    arqueos.addAfterSaveRule([this](Dataset &ds) { storeHopper(Money::fromDb(ds.value(QStringLiteral("Hopper")))); });
    // The cache and the caller's callback are updated only after the commit; the callback receives
    // writeBack's values.
    arqueos.afterCommit.push_back([this, stored = std::move(stored)](Dataset &ds) {
        const QVariantMap count = ds.currentRecord();
        stored_ = count;
        hopperShown_ = money(count, "Hopper");
        if (stored)
            stored(writeBack(mode_, count, collection_, factuFallos_));
    });
    arqueos.beforeDelete.push_back([this](Dataset &) {
        if (refuseChange() || !s_.msg().ask(AskDelete, MsgKind::Confirmation, MsgButtons::YesNo))
            throw Abort();
    });
    arqueos.afterDelete.push_back([this](Dataset &) {
        // In the deletion's transaction, holding the machine: a collection invoiced since keeps its count.
        if (const auto why = refusedAsStoredNow(stored_))
            throw UserError(*why);
        stored_.clear();
        hopperShown_ = Money();
    });
}

// Returns false when there is no stored count or a change is refused. The delete runs under the
// machine's locks, after the same recheck a store makes.
bool CashCount::remove()
{
    if (!exists() || refuseChange())
        return false;
    return guarded(s_.msg(), [&] {
        Transaction t(rows_);
        rows_.lockAllUntilEnd(machines::machineLocks(maquina_));
        if (const auto why = refusedAsStoredNow(stored_))
            throw UserError(*why);
        SqlQuery q(rows_, QStringLiteral("DELETE FROM Arqueos WHERE CodMaquina = :m AND Fecha = :f"));
        q.bind(QStringLiteral(":m"), maquina_).bind(QStringLiteral(":f"), fecha_).exec(QStringLiteral("borrando el arqueo"));
        t.commit();
        stored_.clear();
        hopperShown_ = Money();
    });
}

// Unlike remove, the delete is scoped to the client as well, so another client's count of the same
// machine and day stays. It runs on the given database with no checks or locks of its own.
void CashCount::removeFor(Database &db, const QString &maquina, const QDate &fecha, const QString &codLocal)
{
    SqlQuery q(db, QStringLiteral("DELETE FROM Arqueos WHERE CodMaquina = :m AND Fecha = :f AND CodLocal = :l"));
    q.bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":f"), fecha).bind(QStringLiteral(":l"), codLocal);
    q.exec(QStringLiteral("borrando el arqueo"));
}

} // namespace ravelmon::collections
