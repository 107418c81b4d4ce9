#pragma once

#include <QStyledItemDelegate>
#include <QWidget>

class QAction;
#include <functional>
#include <memory>

namespace ravelmon {
class Dataset;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
}

namespace ravelmon::machines {

class CoinChanges;
class LoadVouchers;
class MachineExpenses;

// A delegate that lets a grid change how a cell of a row looks (colour, computed text).
class RowLookDelegate : public QStyledItemDelegate {
public:
    using Look = std::function<void(QStyleOptionViewItem *, const QModelIndex &)>;
    RowLookDelegate(Look look, QObject *parent) : QStyledItemDelegate(parent), look_(std::move(look)) {}
protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
private:
    Look look_;
};

// The machine window's ledger pages. Each shows one ledger of the machine current in the given
// table, with its grid, the edits of the current row and its navigator; the window opens the
// ledger when its page is shown and closes it when another page is chosen.

// " Gastos y Amortización de Máquina" of the "Financiero" page.
class MachineExpensesPage : public QWidget {
    Q_OBJECT
public:
    MachineExpensesPage(Session &s, Dataset &maquinas, QWidget *parent = nullptr);
    ~MachineExpensesPage() override;
    MachineExpenses &ledger() { return *ledger_; }
    DbNavigator *navigator() const { return nav_; }
    void open();
    void close();
    // Browse-only rights: the navigator hides and the edits turn read-only.
    void setEditable(bool on);
signals:
    void saldoChanged();
private:
    Session &s_;
    std::unique_ptr<MachineExpenses> ledger_;
    DbGrid *grid_ = nullptr;
    DbNavigator *nav_ = nullptr;
    DataBinder *binder_ = nullptr;
};

// " Vales de carga Hopper " of the "Gestión de Hopper" page.
class LoadVouchersPage : public QWidget {
    Q_OBJECT
public:
    LoadVouchersPage(Session &s, Dataset &maquinas, QWidget *parent = nullptr);
    ~LoadVouchersPage() override;
    LoadVouchers &ledger() { return *ledger_; }
    // The vouchers of the current machine (the hopper-load breakdown edits its current row).
    Dataset &vouchers();
    DbNavigator *navigator() const { return nav_; }
    void open();
    void close();
    // Vouchers exist only for machines of types B, E, C and R.
    void setMachineType(const QString &tipo);
    // The button of the "Carga" edit that opens the load's breakdown; a double click on the
    // grid's "Carga" column triggers it too.
    QAction *BotonDesglose = nullptr;
signals:
    void saldoChanged();
private:
    Session &s_;
    std::unique_ptr<LoadVouchers> ledger_;
    DbGrid *grid_ = nullptr;
    DbNavigator *nav_ = nullptr;
    DataBinder *binder_ = nullptr;
    QWidget *edits_ = nullptr;
};

// " Cambios " of the "Gestión de Hopper" page.
class CoinChangesPage : public QWidget {
    Q_OBJECT
public:
    CoinChangesPage(Session &s, Dataset &maquinas, QWidget *parent = nullptr);
    ~CoinChangesPage() override;
    CoinChanges &ledger() { return *ledger_; }
    DbNavigator *navigator() const { return nav_; }
    void open();
    void close();
private:
    Session &s_;
    std::unique_ptr<CoinChanges> ledger_;
    DbGrid *grid_ = nullptr;
    DbNavigator *nav_ = nullptr;
    DataBinder *binder_ = nullptr;
};

} // namespace ravelmon::machines
