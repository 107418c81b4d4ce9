#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <optional>

#include "platform/ui/dataset_model.h"

namespace ravelmon {
class MessageBox;
namespace parties {

class LedgerBook;

// The ledger grid's model: every column but the balance is edited in the grid, with the
// typing rules of the record windows (a "." in an amount is the decimal comma).
class LedgerGridModel : public DatasetModel {
    Q_OBJECT
public:
    LedgerGridModel(LedgerBook &book, MessageBox &msg, QObject *parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    ColType columnType(int column) const;
    // Parses a typed cell into the field's value; nullopt when it is not one ("12a" in an amount).
    std::optional<QVariant> parse(int column, const QString &text) const;

private:
    LedgerBook &book_;
    MessageBox &msg_;
};

// Editors of the ledger cells: amounts with the decimal-comma rule, the concept as a free
// text with the ledger's offered concepts, dates and times with their masks.
class LedgerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    LedgerDelegate(LedgerBook &book, LedgerGridModel &model, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    LedgerBook &book_;
    LedgerGridModel &model_;
};

// The grid of one ledger: typing starts editing the row at once; leaving an amount column
// or the row stores it, which walks the balances.
class LedgerGrid : public QTableView {
    Q_OBJECT
public:
    LedgerGrid(LedgerBook &book, MessageBox &msg, QWidget *parent = nullptr);
    LedgerGridModel *ledgerModel() const { return model_; }
    void selectColumn(int column);

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void syncFromDataset();
    void currentChangedInView(const QModelIndex &cur, const QModelIndex &prev);
    LedgerBook &book_;
    MessageBox &msg_;
    LedgerGridModel *model_;
    bool syncing_ = false;
};

} // namespace parties
} // namespace ravelmon
