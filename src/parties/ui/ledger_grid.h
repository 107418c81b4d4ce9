#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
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
    // `thousandsDotTyped`: an amount's single dot was typed as the thousands' (amountInBox).
    std::optional<QVariant> parse(int column, const QString &text, bool thousandsDotTyped = false) const;
    // "'12a' no es un importe válido" and the like.
    void warnNotValid(int column, const QString &typed, bool thousandsDotTyped = false) const;
    // Writes a cell typed into the row; a value the cell refuses is said and nothing is written.
    bool setTyped(const QModelIndex &index, const QString &typed, bool thousandsDotTyped);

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
    // The cell's editor holds what its column refuses (an amount with three decimals, a date
    // that is none).
    bool refuses(QWidget *editor) const;
    // Says what the editor holds is refused, the cursor back in it (the grid's).
    std::function<void(QWidget *editor)> tellRefused;

protected:
    // Tab, Shift+Tab and Enter leave a cell even while its date or hour is half typed; what
    // is refused (no date, an amount with more decimals than it takes) keeps the cell open with
    // the message, so nothing is lost. Leaving it otherwise (another box, the message itself)
    // keeps it open as well; Escape puts back what it held.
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
    // closing or the ledger is about to close). False when the cell holds what it refuses: said,
    // and kept open with the row unstored.
    bool commitPending();
    // Only writes what is typed in an open cell into the row; false as commitPending.
    bool commitEditor();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void hideEvent(QHideEvent *event) override;
    // A cell holding what it refuses keeps the cursor: neither a click nor a key moves it away.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Escape with no cell open cancels the row being typed.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncFromDataset();
    void currentChangedInView(const QModelIndex &cur, const QModelIndex &prev);
    // The open cell's editor when it holds what its column refuses; null otherwise.
    QWidget *refusedEditor(const QModelIndex &index) const;
    // Once per user action, the cursor put back in the editor.
    void tellRefused(QWidget *editor);
    LedgerDelegate *delegate_ = nullptr;
    QString told_;   // the refused typing said in this user action
    LedgerBook &book_;
    MessageBox &msg_;
    LedgerGridModel *model_;
    bool syncing_ = false;
};

} // namespace parties
} // namespace ravelmon
