#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/money.h"
#include "platform/schema.h"

namespace ravelmon {
class Database;
class Dataset;
class Session;
}

namespace ravelmon::machines {

// The locks that guard one machine's counters, days and hopper: its collections, its hopper
// ledger, its load vouchers and its expenses (lockName of each with the machine's code). Whatever
// writes one of them takes all of these, with any other lock it needs, in one
// Database::lockAllUntilEnd before its first read, so two writers of one machine wait for each
// other and never in a circle.
QStringList machineLocks(const QString &maquina);
// The same locks as a table declares them for its saves (TableDef::afterSaveRules), the machine's
// code in `column`: a record's save of any of the machine's tables takes them all.
std::vector<SaveLock> machineSaveLocks(const QString &column);

// The order of one machine's rows of "GastosMaq" or "CargasMaq", as the columns of an ORDER BY:
// date, time when the table has one, row id.
QString ledgerOrder(const QString &table);

// Rewrites the running balance (parties::balanceAfter: previous Saldo + Debe - Haber) of one
// machine's rows of a Debe/Haber ledger ("GastosMaq" or "CargasMaq") in ledger order: date, time
// when the table has one, row id. Only rows whose Saldo differs are written, in one transaction.
// Returns the final balance; `changedRows` gets the number of rows rewritten.
Money recomputeLedgerBalance(Database &db, const QString &table, const QString &maquina, int *changedRows = nullptr);
// The Saldo of the machine's last row in ledger order (0 when it has none or it is empty).
Money lastLedgerBalance(Database &db, const QString &table, const QString &maquina);

// After row `id` was inserted into the machine's ledger with the last balance + its amount: when
// its date puts it before rows already written, walks the machine's balances again (inside the
// caller's transaction) so every later Saldo includes it. Returns whether it walked.
bool walkAfterInsert(Database &db, const QString &table, const QString &maquina, qlonglong id);

// Writes the hopper-ledger mirror of a load voucher (a "Hopper" row linked by IdCarga, amount
// Debe - Haber, the machine's current Local, the given user) and re-derives the ledger's balances
// and the machine's Hopper from its date (nothing moves when a later check already counted it),
// in one transaction. Nothing is written when the amount is 0. Other writers of
// vouchers call this so that deleting the voucher finds its mirror. Returns the mirror's id (0 when none).
qlonglong mirrorLoadVoucher(Database &db, Dataset *maquinas, qlonglong voucherId, const QString &usuario);
// Removes the mirror of a voucher and re-derives the balances and the Hopper from its date.
// A voucher without a mirror changes nothing. Returns whether a mirror was removed.
bool removeLoadVoucherMirror(Database &db, Dataset *maquinas, qlonglong voucherId);

// Base of the three ledgers of the machine window: a detail dataset of the machine table
// (its code in `machineField`) kept in the table's ledger order. Each save and deletion needs,
// as stored at that moment, the right to modify the page the ledger stands on (expenses 220),
// and for load vouchers and coin changes, which move the machine's hopper, the machines window's
// (201) and the hopper page's (225).
class MachineLedger : public QObject {
    Q_OBJECT
public:
    static constexpr int MachinesProcess = 201, ExpensesProcess = 220, HopperProcess = 225;

    ~MachineLedger() override;

    Dataset &dataset() { return *ds_; }
    Dataset &maquinas() { return maquinas_; }
    void open();
    void close();
    bool isOpen() const;
    // The machine the ledger follows ("" when none).
    QString maquina() const;
    // Whether the user may write it now (the rights its saves need, as the session reads them):
    // its page shows the navigator's browse buttons only otherwise.
    bool writable();

signals:
    // The balance shown beside the ledger may have changed.
    void saldoChanged();

protected:
    MachineLedger(Session &s, Dataset &maquinas, const QString &table, const QString &machineField, const QString &index);
    // Its saves and deletions need the right to modify each of `processes` (guardWrites).
    void guard(std::vector<int> processes);
    Session &s_;
    std::vector<int> guards_;
    Dataset &maquinas_;
    std::unique_ptr<Dataset> ds_;
};

// Expenses and amortisation of a machine ("GastosMaq"), with their running balance.
class MachineExpenses : public MachineLedger {
    Q_OBJECT
public:
    MachineExpenses(Session &s, Dataset &maquinas);
    // "Saldo actual ": the last row's balance.
    Money saldoActual();
    static const QStringList &conceptos();
};

// Hopper load vouchers of a machine ("CargasMaq"). A voucher inserted with a load or a recovery is
// mirrored into the hopper ledger and moves the machine's Hopper; deleting it removes its mirror.
// Editing the amount of a stored voucher changes only the voucher balance, and says so.
class LoadVouchers : public MachineLedger {
    Q_OBJECT
public:
    LoadVouchers(Session &s, Dataset &maquinas);
    // "Saldo actual por vales ".
    Money saldoActual();

    // The hopper-load breakdown of a voucher: the amount loaded in each coin and note, 0,10 to 50.
    static const QStringList &breakdownFields();
    // The sum of the breakdown of the current row (empty fields count 0).
    static Money breakdownTotal(Dataset &vales);
    // "Grabar" of the breakdown: the row's load amount (Debe) becomes that sum. The row is left
    // in edit; the machine window stores it.
    static void applyBreakdown(Dataset &vales);

    static constexpr const char *AskDelete = "¿DESEA BORRAR EL MOVIMIENTO DEL VALE SELECCIONADO?";
    static constexpr const char *LedgerNotChanged =
        "Se ha modificado el importe de un vale ya grabado: el control de Hopper y el Hopper de la máquina "
        "no se han modificado. Corríjalos a mano si es necesario.";

private:
    bool mirrorPending_ = false;
    bool amountEdited_ = false;
    qlonglong deletingId_ = 0;
};

// Coin changes of a machine ("Cambios"): what was taken out must equal what was put back.
class CoinChanges : public MachineLedger {
    Q_OBJECT
public:
    CoinChanges(Session &s, Dataset &maquinas);

    static const QStringList &retiradoFields();   // eleven, 100 and 200 notes included
    static const QStringList &cargadoFields();    // nine
    // "Importe " of the current row: the sum of the "Cargado" fields.
    static Money importe(Dataset &cambios);
    static Money importe(const QVector<QVariant> &row, Dataset &cambios);
    static bool balanced(Dataset &cambios);

    static constexpr const char *NotBalanced = " Imposible grabar cambios. Importes Retirado y Cargado no coinciden.";
    static constexpr const char *AskDelete = "¿DESEA BORRAR EL CAMBIO SELECCIONADO?";
};

} // namespace ravelmon::machines
