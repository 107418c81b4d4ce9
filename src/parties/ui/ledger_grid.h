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
    // "'12a' no es un importe válido" and the like.
    void warnNotValid(int column, const QString &typed) const;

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

protected:
    // Tab, Shift+Tab and Enter leave a cell even while its date or hour is half typed; what
    // is not a date (or an hour) keeps the cell open with the message, so nothing is lost.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    LedgerBook &book_;
    LedgerGridModel &model_;
};

// The grid of one ledger: typing starts editing the row at once; Tab and Shift+Tab walk the
// row's typed columns (the balance is skipped) and go on to the next or previous row; leaving
// the row stores it, which walks the balances. Tab past the last row stores it and starts a
// new one, so rows can be typed one after another without the mouse.
class LedgerGrid : public QTableView {
    Q_OBJECT
public:
    LedgerGrid(LedgerBook &book, MessageBox &msg, QWidget *parent = nullptr);
    LedgerGridModel *ledgerModel() const { return model_; }
    void selectColumn(int column);
    // Writes what is typed in an open cell into the row and stores the row (the window is
    // closing or the ledger is about to close).
    void commitPending();
    // Only writes what is typed in an open cell into the row.
    void commitEditor();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void hideEvent(QHideEvent *event) override;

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
