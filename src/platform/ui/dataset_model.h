#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include "platform/dataset.h"

namespace ravelmon {

class MessageBox;

struct GridColumn {
    QString field;
    QString caption;
    int width = 0;              // pixels; 0 = automatic
    std::function<QString(const QVariant &)> format = {}; // overrides the field's display text
};

// A read-only grid model over a dataset. Rows are fetched from the dataset on demand, so a
// big table shows without being loaded whole.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetModel(Dataset &ds, QList<GridColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    Dataset &dataset() const { return ds_; }
    const QList<GridColumn> &columns() const { return columns_; }
    // Renames a column's title (titles the user chose, read when the grid shows).
    void setColumnCaption(int column, const QString &caption);
    // Background colour of a row (coloured ledgers); return an invalid QColor for none.
    std::function<QColor(const QVector<QVariant> &row)> rowColor;

protected:
    // The values a row shows: the row being inserted sits at the end, the row being edited
    // shows its edits. Asked while a view paints, so it never throws: a row the database cannot
    // give now (a server gone away, or busy with the statement the program waits for) shows
    // empty until the grid paints again. Over a database server a paint never asks the server
    // (its wait would turn the event loop inside the paint): a row not read yet shows empty and
    // is read just after, once no other statement waits.
    QVector<QVariant> rowShown(int row) const;

private:
    // Reads the rows a paint found missing, then has them painted.
    void fetchWanted();
    void scheduleFetch() const;
    mutable QList<int> wanted_;
    mutable bool fetchScheduled_ = false;
    // A read that failed is not asked again by every paint: until the rows change, or (a lost
    // server) until the connection has been made again by the user's next action.
    bool fetchFailed_ = false;
    bool fetchLost_ = false;
    QString display(int col, const QVariant &v) const;
    Dataset &ds_;
    QList<GridColumn> columns_;
    QVector<int> fieldIndex_;
};

// A grid typed in place (an edit trigger, cells the model lets edit): a new row of `ds`,
// however it was begun (a navigator's "+", a window's own button), takes the cursor, so what is
// typed next goes into it, as a record window's first box takes it. DbGrid does it for itself.
void typeNewRowsInGrid(QAbstractItemView &grid, Dataset &ds);

// A table view that follows the dataset's current record and moves it when a row is clicked.
class DbGrid : public QTableView {
    Q_OBJECT
public:
    DbGrid(QWidget *parent = nullptr);
    void setDataset(Dataset &ds, QList<GridColumn> columns);
    // The same with a model of the caller's (an editable one, say) over `ds`; the grid owns it.
    void setDataset(Dataset &ds, DatasetModel *model);
    DatasetModel *datasetModel() const { return model_; }
    // Widens the columns narrower than their caption, so no heading is cut.
    void keepCaptionsWhole();
    // Where a row left by a click or a key is told when its record was deleted by another
    // workstation (the typing in it is dropped with it). Other refusals of a move keep the
    // row as typed, and the grid stays on it quietly.
    void setMessageBox(MessageBox *msg) { msg_ = msg; }

protected:
    void showEvent(QShowEvent *e) override;
    // A cell whose commit stores its row (a grid typed in place) has the model reset under its
    // editor, which takes the editor away before the delegate closes it: the cursor stays in
    // the grid, and the close of the editor it no longer has is let go.
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void syncFromDataset();
    QPointer<QWidget> takenEditor_;
    DatasetModel *model_ = nullptr;
    QPointer<Dataset> ds_;
    MessageBox *msg_ = nullptr;
    bool syncing_ = false;
    bool resetting_ = false;   // the model is being reset
};

} // namespace ravelmon
