/*
 * Keeps per-machine running balances in the load voucher (CargasMaq) and expense (GastosMaq)
 * ledgers, mirrors load vouchers into the hopper ledger, and ties three ledger pages to the
 * machines table. The free functions do the SQL: recomputeLedgerBalance walks a machine's rows in
 * ledger order under that machine's locks and rewrites only the stale Saldo values, and
 * lastLedgerBalance reads the newest stored one. Each MachineLedger owns a detail dataset that
 * follows the current machine. keepBalance hooks that dataset so balances are recomputed after
 * saves, deletes, opens and machine changes. LoadVouchers adds hooks that write a voucher's hopper
 * mirror after it is saved and remove it after it is deleted.
 */
#include "machine_ledgers.h"

#include "hopper_ledger.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::machines {

// The ledger order: GastosMaq rows sort by date then Id, and the other ledger also by time between
// them. The balance walk follows it, and it decides which row counts as last.
QString ledgerOrder(const QString &table)
{
    return table.compare(QLatin1String("GastosMaq"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Fecha, Id")
                                                                              : QStringLiteral("Fecha, Hora, Id");
}

namespace {

void checkLedgerTable(const QString &table)
{
    // The table name goes into the statement text, so only the two ledgers are accepted.
    if (table.compare(QLatin1String("GastosMaq"), Qt::CaseInsensitive) != 0
        && table.compare(QLatin1String("CargasMaq"), Qt::CaseInsensitive) != 0)
        throw UserError(QStringLiteral("La tabla %1 no lleva saldo por máquina").arg(table));
}

// What one machine's locks guard (machineLocks).
constexpr const char *kMachineGuarded[] = {"CargasMaq", "GastosMaq", "Hopper", "Recauda"};

} // namespace

// One lock name per guarded table for this machine, so four names for any code;
// recomputeLedgerBalance takes them all until its transaction ends.
QStringList machineLocks(const QString &maquina)
{
    QStringList names;
    for (const char *guarded : kMachineGuarded)
        names << lockName(QLatin1String(guarded), maquina);
    return names;
}

// Pairs the same four guarded tables with `column`, so save locks cover the same set as
// machineLocks.
std::vector<SaveLock> machineSaveLocks(const QString &column)
{
    std::vector<SaveLock> locks;
    for (const char *guarded : kMachineGuarded)
        locks.push_back({QLatin1String(guarded), column});
    return locks;
}

Money recomputeLedgerBalance(Database &db, const QString &table, const QString &maquina, int *changedRows)
{
    checkLedgerTable(table);
    Transaction t(db);
    // Read under the machine's locks: a row another workstation stores meanwhile waits for the walk.
    db.lockAllUntilEnd(machineLocks(maquina));
    // The walk starts from a zero balance, so the first row's Saldo depends only on its own Debe
    // and Haber.
    Money saldo;
    std::vector<std::pair<qlonglong, Money>> changed;
    {
        SqlQuery q(db, QStringLiteral("SELECT Id, Debe, Haber, Saldo FROM %1 WHERE Maquina = :m ORDER BY %2")
                           .arg(table, ledgerOrder(table)));
        q.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("leyendo %1").arg(table));
        while (q.next()) {
            saldo = parties::balanceAfter(saldo, Money::fromDb(q.value(1)), Money::fromDb(q.value(2)));
            // A null Saldo counts as stale too, so rows never balanced are written. Rows already
            // right are left untouched.
            if (q.value(3).isNull() || Money::fromDb(q.value(3)) != saldo)
                changed.emplace_back(q.value(0).toLongLong(), saldo);
        }
    }
    // The updates run only after the reading query's scope has closed, and one prepared statement
    // is reused for each changed row.
    SqlQuery upd(db, QStringLiteral("UPDATE %1 SET Saldo = :s WHERE Id = :id").arg(table));
    for (const auto &[id, s] : changed)
        upd.bind(QStringLiteral(":s"), s.toDouble()).bind(QStringLiteral(":id"), id).exec(QStringLiteral("guardando el saldo de %1").arg(table));
    t.commit();
    // Returns the final running balance, which is zero when the machine has no rows.
    if (changedRows)
        *changedRows = int(changed.size());
    return saldo;
}

Money lastLedgerBalance(Database &db, const QString &table, const QString &maquina)
{
    checkLedgerTable(table);
    QString order = ledgerOrder(table);
    // Turns "Fecha, Hora, Id" into "Fecha DESC, Hora DESC, Id", and the DESC appended in the
    // statement completes the Id. The single row read is therefore the last one in ledger order.
    order.replace(QLatin1String(","), QLatin1String(" DESC,"));
    return Money::fromDb(scalar(db, QStringLiteral("SELECT Saldo FROM %1 WHERE Maquina = :m ORDER BY %2 DESC").arg(table, order) + db.dialect().limit(1),
                          {{QStringLiteral(":m"), maquina}}));
}

// When `id` is already the newest row, or the machine has no rows, nothing is walked and false is
// returned. A row that sorts before others, such as one dated yesterday while today's rows exist,
// makes every balance of the machine recomputed and returns true.
bool walkAfterInsert(Database &db, const QString &table, const QString &maquina, qlonglong id)
{
    checkLedgerTable(table);
    QString order = ledgerOrder(table);
    order.replace(QLatin1String(","), QLatin1String(" DESC,"));
    const QVariant last = scalar(db, QStringLiteral("SELECT Id FROM %1 WHERE Maquina = :m ORDER BY %2 DESC").arg(table, order) + db.dialect().limit(1),
                                 {{QStringLiteral(":m"), maquina}});
    if (last.isNull() || last.toLongLong() == id)
        return false;
    recomputeLedgerBalance(db, table, maquina);
    return true;
}

// Returns 0 and writes nothing when the voucher is missing or its amount is zero. Otherwise it
// returns the new hopper row's Id.
qlonglong mirrorLoadVoucher(Database &db, Dataset *maquinas, qlonglong voucherId, const QString &usuario)
{
    SqlQuery v(db, QStringLiteral("SELECT Maquina, Fecha, Concepto, Debe, Haber, Hora FROM CargasMaq WHERE Id = :id"));
    v.bind(QStringLiteral(":id"), voucherId).exec(QStringLiteral("leyendo el vale de carga"));
    if (!v.next())
        return 0;
    const QString maquina = v.value(0).toString();
    // Debe minus Haber, so a recovery voucher with Haber 50 and Debe 0 enters the hopper as -50.
    const Money importe = Money::fromDb(v.value(3)) - Money::fromDb(v.value(4));
    if (importe.isZero())
        return 0;
    const QString local = scalar(db, QStringLiteral("SELECT Local FROM MAQUINAS WHERE Codigo = :c"), {{QStringLiteral(":c"), maquina}}).toString();
    const QDate fecha = dateFromIso(v.value(1).toString());
    Transaction t(db);
    HopperLedger ledger(db);
    // The voucher Id goes into the hopper row, which is how removeLoadVoucherMirror finds it
    // later. The append and the rederive from the voucher's date commit together.
    const qlonglong id = ledger.appendRow(maquina, fecha, v.value(2).toString(), importe, local, usuario, v.value(5).toTime(), voucherId);
    ledger.rederive(maquina, fecha, maquinas);
    t.commit();
    return id;
}

bool removeLoadVoucherMirror(Database &db, Dataset *maquinas, qlonglong voucherId)
{
    // Only the lowest-Id hopper row linked to the voucher is deleted. The hopper is then rederived
    // from that row's date in the same transaction.
    SqlQuery h(db, QStringLiteral("SELECT Id, Maquina, Fecha FROM Hopper WHERE IdCarga = :v ORDER BY Id"));
    h.bind(QStringLiteral(":v"), voucherId).exec(QStringLiteral("buscando el movimiento del vale"));
    if (!h.next())
        return false;
    const qlonglong id = h.value(0).toLongLong();
    const QString maquina = h.value(1).toString();
    const QDate fecha = dateFromIso(h.value(2).toString());
    Transaction t(db);
    execute(db, QStringLiteral("DELETE FROM Hopper WHERE Id = :id"), {{QStringLiteral(":id"), id}});
    HopperLedger(db).rederive(maquina, fecha, maquinas);
    t.commit();
    return true;
}

// ---------------------------------------------------------------- MachineLedger

MachineLedger::MachineLedger(Session &s, Dataset &maquinas, const QString &table, const QString &machineField,
                             const QString &index)
    : s_(s), maquinas_(maquinas), ds_(std::make_unique<Dataset>(s.db(), table))
{
    ds_->setIndexName(index);
    // Master/detail link: the ledger shows only rows whose `machineField` equals the current
    // machine's Codigo.
    ds_->setMaster(&maquinas_, {QStringLiteral("Codigo")}, {machineField});
}

MachineLedger::~MachineLedger() = default;

void MachineLedger::open()
{
    ds_->open();
    // Emitted after opening so a shown balance is read again for the rows just loaded.
    emit saldoChanged();
}

void MachineLedger::close() { ds_->close(); }
bool MachineLedger::isOpen() const { return ds_->isActive(); }

QString MachineLedger::maquina() const
{
    // Empty when the machines table is closed or has no rows. A machine being inserted into an
    // empty table still yields its typed Codigo.
    if (!maquinas_.isActive() || (maquinas_.isEmpty() && maquinas_.state() != DsState::Insert))
        return {};
    return maquinas_.value(QStringLiteral("Codigo")).toString();
}

namespace {

// Balances are rewritten after every post and delete, and whenever another machine becomes
// current (rows written elsewhere come in without one), so a stored Saldo is never stale.
void keepBalance(MachineLedger &l, Dataset &ds, const QString &table, std::function<QString()> maquina)
{
    // Captures the ledger and its dataset by reference. It remembers the current row's Id so the
    // cursor returns to that row after the refresh.
    auto recompute = [&l, &ds, table, maquina] {
        const QString m = maquina();
        if (m.isEmpty() || !ds.isActive())
            return;
        const QVariant id = ds.isEmpty() ? QVariant() : ds.value(QStringLiteral("Id"));
        recomputeLedgerBalance(ds.database(), table, m);
        ds.refresh();
        if (!id.isNull())
            ds.locate(QStringLiteral("Id"), id);
        emit l.saldoChanged();
    };
    // A stored or deleted row and the balances it changes are one unit.
    ds.setPostInTransaction(true);
    ds.addAfterSaveRule([recompute](Dataset &) { recompute(); });
    ds.afterDelete.push_back([recompute](Dataset &) { recompute(); });
    // On open, the dataset is reread only when the walk actually rewrote a balance.
    ds.afterOpen.push_back([table, maquina](Dataset &d) {
        const QString m = maquina();
        int changed = 0;
        if (!m.isEmpty())
            recomputeLedgerBalance(d.database(), table, m, &changed);
        if (changed > 0)
            d.refresh();
    });
    QObject::connect(&l.maquinas(), &Dataset::scrolled, &l, [&l, &ds, table, maquina] {
        const QString m = maquina();
        int changed = 0;
        // Skipped while a row is being edited, because a refresh would discard the edit.
        // saldoChanged is still emitted so the shown balance follows the new machine.
        if (!m.isEmpty() && ds.isActive() && !ds.isEditing())
            recomputeLedgerBalance(ds.database(), table, m, &changed);
        if (changed > 0) {
            const QVariant id = ds.isEmpty() ? QVariant() : ds.value(QStringLiteral("Id"));
            ds.refresh();
            if (!id.isNull())
                ds.locate(QStringLiteral("Id"), id);
        }
        emit l.saldoChanged();
    });
}

} // namespace

// ---------------------------------------------------------------- MachineExpenses

void MachineLedger::guard(std::vector<int> processes)
{
    // Keeps the list for writable() and also hands it to guardWrites for the dataset's own checks.
    guards_ = processes;
    guardWrites(s_, *ds_, std::move(processes));
}

bool MachineLedger::writable()
{
    // Writable only when every guarded process has Full access. An empty list would always allow
    // writing.
    for (const int p : guards_)
        if (s_.rights().access(p) != Access::Full)
            return false;
    return true;
}

MachineExpenses::MachineExpenses(Session &s, Dataset &maquinas)
    : MachineLedger(s, maquinas, QStringLiteral("GastosMaq"), QStringLiteral("Maquina"), QStringLiteral("iMaquina"))
{
    keepBalance(*this, *ds_, QStringLiteral("GastosMaq"), [this] { return maquina(); });
    guard({ExpensesProcess});
}

// The stored Saldo of the last row, which keepBalance keeps current. It is zero with no current
// machine.
Money MachineExpenses::saldoActual()
{
    const QString m = maquina();
    return m.isEmpty() ? Money() : lastLedgerBalance(s_.db(), QStringLiteral("GastosMaq"), m);
}

const QStringList &MachineExpenses::conceptos()
{
    static const QStringList l{QStringLiteral("AMORTIZACION"), QStringLiteral("REPARACION"), QStringLiteral("GASTOS VARIOS"),
                               QStringLiteral("MANO DE OBRA"), QStringLiteral("MATERIALES"), QStringLiteral("OTROS")};
    return l;
}

// ---------------------------------------------------------------- LoadVouchers

LoadVouchers::LoadVouchers(Session &s, Dataset &maquinas)
    : MachineLedger(s, maquinas, QStringLiteral("CargasMaq"), QStringLiteral("Maquina"), QStringLiteral("iMaquina"))
{
    Dataset &ds = *ds_;
    // A voucher moves the machine's hopper: what the machine and its hopper page may write.
    guard({MachinesProcess, HopperProcess});
    // New vouchers take the current date, a time truncated to whole seconds, and the current
    // machine's Local.
    ds.onNewRecord.push_back([this](Dataset &d) {
        const QDateTime now = s_.clock().now();
        d.setValue(QStringLiteral("Fecha"), now.date());
        d.setValue(QStringLiteral("Hora"), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        d.setValue(QStringLiteral("Local"), maquinas_.value(QStringLiteral("Local")));
    });
    ds.beforePost.push_back([this](Dataset &d) {
        const Money debe = d.field(QStringLiteral("Debe")).asMoney();
        const Money haber = d.field(QStringLiteral("Haber")).asMoney();
        // On insert, Haber above zero wins: the concept is forced to RecuperacionHopper. Debe only
        // fills an empty concept. A row with both amounts at zero is not mirrored.
        if (d.state() == DsState::Insert) {
            mirrorPending_ = false;
            if (haber > Money()) {
                d.setValue(QStringLiteral("Concepto"), hopper::RecuperacionHopper);
                mirrorPending_ = true;
            } else if (debe > Money()) {
                // A load always carries its concept, however the row was left.
                if (d.field(QStringLiteral("Concepto")).asString().isEmpty())
                    d.setValue(QStringLiteral("Concepto"), hopper::CargaHopper);
                mirrorPending_ = true;
            }
            return;
        }
        // On an edit, the stored amounts are compared with the typed ones. This hook sets
        // mirrorPending_ only for inserts, so the hopper is left as it was and amountEdited_
        // triggers the warning after the commit.
        SqlQuery q(d.database(), QStringLiteral("SELECT Debe, Haber FROM CargasMaq WHERE Id = :id"));
        q.bind(QStringLiteral(":id"), d.value(QStringLiteral("Id"))).exec(QStringLiteral("leyendo el vale de carga"));
        amountEdited_ = q.next() && (Money::fromDb(q.value(0)) != debe || Money::fromDb(q.value(1)) != haber);
    });
    ds.addAfterSaveRule([this](Dataset &d) {
        if (!mirrorPending_)
            return;
        mirrorPending_ = false;
        // Runs after the save so the new row's Id exists. The cursor is then put back on the
        // voucher after the mirror is written.
        const QVariant id = d.value(QStringLiteral("Id"));
        mirrorLoadVoucher(d.database(), &maquinas_, id.toLongLong(), s_.usuarioActual());
        if (d.isActive())
            d.locate(QStringLiteral("Id"), id);
    });
    ds.beforeDelete.push_back([this](Dataset &d) {
        if (!s_.msg().confirm(QString::fromUtf8(AskDelete)))
            throw Abort();
        // The Id is taken before the delete because the row is gone by the time afterDelete runs.
        deletingId_ = d.value(QStringLiteral("Id")).toLongLong();
    });
    ds.afterDelete.push_back([this](Dataset &d) {
        const qlonglong id = deletingId_;
        // Cleared before use so a later delete cannot reuse a previous voucher's Id.
        deletingId_ = 0;
        if (id != 0)
            removeLoadVoucherMirror(d.database(), &maquinas_, id);
    });
    // After the mirror hooks, so the balance sees the final rows.
    keepBalance(*this, ds, QStringLiteral("CargasMaq"), [this] { return maquina(); });
    // The warning waits until after the commit, so it is not shown for a save that is rolled back.
    ds.afterCommit.push_back([this](Dataset &) {
        if (amountEdited_) {
            amountEdited_ = false;
            s_.msg().warning(QString::fromUtf8(LedgerNotChanged));
        }
    });
}

Money LoadVouchers::saldoActual()
{
    const QString m = maquina();
    return m.isEmpty() ? Money() : lastLedgerBalance(s_.db(), QStringLiteral("CargasMaq"), m);
}

// ---------------------------------------------------------------- CoinChanges

CoinChanges::CoinChanges(Session &s, Dataset &maquinas)
    : MachineLedger(s, maquinas, QStringLiteral("Cambios"), QStringLiteral("CODMAQ"), QStringLiteral("iCODMAQ"))
{
    Dataset &ds = *ds_;
    guard({MachinesProcess, HopperProcess});
    ds.onNewRecord.push_back([this](Dataset &d) {
        const QDateTime now = s_.clock().now();
        d.setValue(QStringLiteral("Fecha"), now.date());
        d.setValue(QStringLiteral("Hora"), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    });
    // A change must balance: the coins withdrawn and the coins loaded must be equal once both are
    // rounded half-even to cents. For example, 10.00 withdrawn against 5.00 + 5.00 loaded passes.
    ds.beforePost.push_back([this](Dataset &d) {
        if (!balanced(d)) {
            s_.msg().warning(QString::fromUtf8(NotBalanced));
            throw Abort();
        }
    });
    ds.beforeDelete.push_back([this](Dataset &) {
        if (!s_.msg().confirm(QString::fromUtf8(AskDelete)))
            throw Abort();
    });
}

// The withdrawn side lists eleven denominations, including 100 and 200. The loaded side has nine.
const QStringList &CoinChanges::retiradoFields()
{
    static const QStringList l{QStringLiteral("IMP010R"), QStringLiteral("IMP020R"), QStringLiteral("IMP050R"),
                               QStringLiteral("IMP1R"),   QStringLiteral("IMP2R"),   QStringLiteral("IMP5R"),
                               QStringLiteral("IMP10R"),  QStringLiteral("IMP20R"),  QStringLiteral("IMP50R"),
                               QStringLiteral("IMP100R"), QStringLiteral("IMP200R")};
    return l;
}

const QStringList &CoinChanges::cargadoFields()
{
    static const QStringList l{QStringLiteral("IMP010C"), QStringLiteral("IMP020C"), QStringLiteral("IMP050C"),
                               QStringLiteral("IMP1C"),   QStringLiteral("IMP2C"),   QStringLiteral("IMP5C"),
                               QStringLiteral("IMP10C"),  QStringLiteral("IMP20C"),  QStringLiteral("IMP50C")};
    return l;
}

// The sum of amount fields of a ledger's current row (empty ones count 0).
static Money sumOf(Dataset &ds, const QStringList &fields)
{
    Money sum;
    for (const auto &f : fields)
        sum += ds.field(f).asMoney();
    return sum;
}

Money CoinChanges::importe(Dataset &cambios)
{
    return sumOf(cambios, cargadoFields());
}

// Same sum taken from a raw row, with each field's position found through the dataset's column
// definitions.
Money CoinChanges::importe(const QVector<QVariant> &row, Dataset &cambios)
{
    Money sum;
    for (const auto &f : cargadoFields())
        sum += Money::fromDb(row.value(cambios.def().columnIndex(f)));
    return sum;
}

bool CoinChanges::balanced(Dataset &cambios)
{
    return sumOf(cambios, retiradoFields()).roundedHalfEven(2) == importe(cambios).roundedHalfEven(2);
}

const QStringList &LoadVouchers::breakdownFields()
{
    static const QStringList fields{QStringLiteral("E010"), QStringLiteral("E020"), QStringLiteral("E050"),
                                    QStringLiteral("E1"),   QStringLiteral("E2"),   QStringLiteral("E5"),
                                    QStringLiteral("E10"),  QStringLiteral("E20"),  QStringLiteral("E50")};
    return fields;
}

Money LoadVouchers::breakdownTotal(Dataset &vales)
{
    // Zero when the ledger is closed, or empty and not editing. A voucher being inserted into an
    // empty ledger is still summed.
    if (!vales.isActive() || (vales.isEmpty() && !vales.isEditing()))
        return Money();
    return sumOf(vales, breakdownFields());
}

void LoadVouchers::applyBreakdown(Dataset &vales)
{
    if (!vales.isEditing())
        vales.edit();
    // Writes the breakdown total into Debe, entering edit mode first if needed. For example, E5 =
    // 10 and E20 = 20 give Debe 30.
    vales.setValue(QStringLiteral("Debe"), QVariant::fromValue(breakdownTotal(vales)));
}

} // namespace ravelmon::machines
