#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/money.h"

namespace ravelmon {
class Database;
class Dataset;
class MessageBox;
namespace parties {

// The five running ledgers of what a client owes.
enum class LedgerKind { Prestamos, PrestamosRec, PrestamosPer, Vales, ValesCarga };

struct LedgerInfo {
    LedgerKind kind;
    QString table;
    QString group;            // caption of its group on the page
    QStringList concepts;     // offered in the grid; the concept stays free text
    bool hasTime;             // `Vales` keeps the time of the movement
    QString deleteQuestion;
    QString printHint;
    int reportMode;           // the financial reports selector's mode for this ledger
    QString subaccountField;  // the client's accounting sub-account shown beside it, if any
};

const LedgerInfo &ledgerInfo(LedgerKind kind);
const QList<LedgerKind> &allLedgers();

// A client's rows in ledger order: date, time (where kept), then the row id, so two rows of
// one day keep the order they were written in. The grid, the balance walk and the appends
// all use this one order.
QStringList ledgerOrder(LedgerKind kind);
// The index that gives that order with the client first.
QString ledgerIndex();

// The running balance after a row: the balance before it + Debe - Haber (empty amounts as 0).
// The one rule of the clients' ledgers and of the machines' expenses and load vouchers.
inline Money balanceAfter(Money before, Money debe, Money haber) { return before + debe - haber; }

// The client's current balance: `Saldo` of the last row in ledger order (0 when none or empty).
Money lastBalance(Database &db, LedgerKind kind, const QString &cliente);

// Walks the client's rows from the first to the last, writing running + Debe - Haber into
// each `Saldo` (empty amounts as 0), in one transaction. Returns the final balance.
Money recomputeBalances(Database &db, LedgerKind kind, const QString &cliente);

// A movement written by other windows (a collection repaying a loan, a machine's vouchers
// moving to the client), in one transaction under the client's ledger lock. Appended at the
// end of the ledger, its `Saldo` is the last row's balance + debe - haber; dated before rows
// already written, it lands among them and the client's balances are walked again, so every
// later `Saldo` includes it. Returns the new row's balance.
struct LedgerMovement {
    QDate fecha;
    QString concepto;
    Money debe;
    Money haber;
    QTime hora;               // `Vales` only; ignored by the others
};
Money appendMovement(Database &db, LedgerKind kind, const QString &cliente, const LedgerMovement &m);

// One ledger as the page keeps it: a dataset on the ledger's table following the client,
// in ledger order, whose balances are walked again after every stored row and deletion.
class LedgerBook {
public:
    // `clientes` is the master: the book shows its current client's rows.
    LedgerBook(Database &db, MessageBox &msg, LedgerKind kind, Dataset &clientes);
    ~LedgerBook();
    LedgerBook(const LedgerBook &) = delete;
    LedgerBook &operator=(const LedgerBook &) = delete;

    LedgerKind kind() const { return kind_; }
    const LedgerInfo &info() const { return ledgerInfo(kind_); }
    Dataset &dataset() { return *ds_; }
    QString cliente() const;

    void open();
    void close();
    bool isOpen() const;

    // "Saldo actual": the balance shown for the client; none while it could not be read (a
    // server gone), never another client's.
    std::optional<Money> balance() const { return balance_; }
    // Reads the last row's balance again (a move to another client, a page shown).
    void showLastBalance();
    // Walks the balances again, keeping the current row.
    void recompute();
    // The cursor left the row (another row, a new one, the window closing): a row being
    // typed is stored, which walks the balances. Leaving a column inside the row stores
    // nothing, so every column of the row can be reached by keyboard.
    void rowLeft();
    // Grid columns in their order.
    QStringList gridFields() const;

    // Called with the new balance whenever it changes.
    std::function<void(std::optional<Money>)> onBalance;

private:
    void setBalance(std::optional<Money> m);
    Database &db_;
    MessageBox &msg_;
    LedgerKind kind_;
    Dataset &clientes_;
    std::unique_ptr<Dataset> ds_;
    std::optional<Money> balance_;
    bool walking_ = false;
};

} // namespace parties
} // namespace ravelmon
