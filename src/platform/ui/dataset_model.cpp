/*
 * Shows a Dataset's rows in a grid and keeps the grid's row in step with the dataset's record.
 * DatasetModel answers each cell through rowShown. That gives the record being inserted, a row
 * already read, or a blank row queued for a deferred read (fetchWanted) when the database answers
 * on its own thread. DbGrid owns the model. It moves the dataset when the user picks a row, and
 * moves its own selection when the dataset scrolls or its rows change. Its syncing_ and resetting_
 * flags stop either direction from echoing back into the other.
 */
#include "dataset_model.h"

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QTimer>
#include <utility>

#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/money.h"
#include "platform/off_thread.h"
#include "platform/ui/window_fit.h"

namespace ravelmon {

// fieldIndex_ holds, per grid column, the dataset column it shows. A negative index, checked in
// display and data, leaves the column without a value from the row.
DatasetModel::DatasetModel(Dataset &ds, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), ds_(ds), columns_(std::move(columns))
{
    for (const auto &c : columns_)
        fieldIndex_ << ds_.def().columnIndex(c.field);
    // A new row set or state drops the queued reads and the failure flags, so rows are fetched
    // again from scratch.
    const auto reset = [this] {
        wanted_.clear();
        fetchFailed_ = fetchLost_ = false;
        beginResetModel();
        endResetModel();
    };
    connect(&ds_, &Dataset::rowsChanged, this, reset);
    connect(&ds_, &Dataset::stateChanged, this, reset);
    // A field edit repaints only the current record's row, not the whole grid.
    connect(&ds_, &Dataset::fieldChanged, this, [this] {
        const int r = ds_.recNo();
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !ds_.isActive())
        return 0;
    // While inserting, one extra row at index recordCount shows the record being typed.
    return ds_.recordCount() + (ds_.state() == DsState::Insert ? 1 : 0);
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString DatasetModel::display(int col, const QVariant &v) const
{
    const auto &c = columns_[col];
    // A column's own format wins over the type-based formatting, and it is given null values too.
    if (c.format)
        return c.format(v);
    if (v.isNull())
        return {};
    const int fi = fieldIndex_[col];
    if (fi < 0)
        return v.toString();
    switch (ds_.def().columns()[size_t(fi)].type) {
    case ColType::Money: return Money::fromDb(v).toString();
    case ColType::Date: return formatDate(v.toDate());
    case ColType::Time: return formatTime(v.toTime());
    case ColType::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case ColType::Boolean: return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case ColType::Float: {
        // Never grouped: a float column holds readings, days and percentages, not amounts.
        return QString::number(v.toDouble(), 'f', 2).replace('.', ',');
    }
    default: return v.toString();
    }
}

QVector<QVariant> DatasetModel::rowShown(int row) const
{
    if (ds_.state() == DsState::Insert && row == ds_.recordCount())
        return ds_.currentValues();
    // Here a paint never waits on the database. A row not at hand shows blank and is queued, and
    // dataChanged repaints it once read.
    if (ds_.database().answersOnOwnThread()) {
        QVector<QVariant> held = ds_.rowAtHand(row);
        auto *self = const_cast<DatasetModel *>(this);
        // A lost connection stops further queuing until the database reports it connected again.
        if (fetchLost_ && !ds_.database().connectionLost())
            self->fetchLost_ = false;
        if (held.isEmpty() && row >= 0 && row < ds_.recordCount() && !fetchFailed_ && !fetchLost_) {
            if (!wanted_.contains(row))
                wanted_ << row;
            scheduleFetch();
        }
        return held;
    }
    // Otherwise the row is read at once, and a failed read shows a blank row.
    try {
        return ds_.rowValues(row);
    } catch (const std::exception &) {
        return {};
    }
}

void DatasetModel::scheduleFetch() const
{
    // At most one pass is pending, and rows wanted before it runs join the same batch.
    if (fetchScheduled_)
        return;
    fetchScheduled_ = true;
    auto *self = const_cast<DatasetModel *>(this);
    QTimer::singleShot(0, self, [self] { afterWaits(self, [self] { self->fetchWanted(); }); });
}

void DatasetModel::fetchWanted()
{
    fetchScheduled_ = false;
    // The list is taken out first, so rows re-queued by a busy server go to a later pass.
    const QList<int> rows = std::exchange(wanted_, {});
    int low = -1, high = -1;
    for (int row : rows) {
        if (!ds_.isActive() || row >= ds_.recordCount() || !ds_.rowAtHand(row).isEmpty())
            continue;   // read already with an earlier row's page
        try {
            ds_.rowValues(row);
        } catch (const ServerBusy &) {
            // Another statement waits (this one came from its own event loop): after it.
            wanted_ << row;
            scheduleFetch();
            continue;
        } catch (const ServerUnreachable &) {
            // Told by whatever the user does next, which connects again; not by a paint.
            fetchLost_ = true;
            break;
        } catch (const std::exception &) {
            fetchFailed_ = true;
            break;
        }
        low = low < 0 ? row : std::min(low, row);
        // The repaint range runs from the row through the 63 after it, clipped to the last record.
        // Row 100 of 150 records gives 100..149.
        high = std::max(high, std::min(ds_.recordCount() - 1, row + 63));
    }
    if (low >= 0)
        emit dataChanged(index(low, 0), index(high, columnCount() - 1));
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // With no values for the row, every role answers empty.
    const QVector<QVariant> values = rowShown(index.row());
    if (values.isEmpty())
        return {};
    if (role == Qt::DisplayRole) {
        const int fi = fieldIndex_[index.column()];
        return display(index.column(), fi >= 0 ? values.value(fi) : QVariant());
    }
    if (role == Qt::TextAlignmentRole) {
        const int fi = fieldIndex_[index.column()];
        if (fi >= 0) {
            const auto t = ds_.def().columns()[size_t(fi)].type;
            if (t == ColType::Money || t == ColType::Float || t == ColType::Integer)
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // rowColor sees the whole row's values; an invalid colour leaves the default background.
    if (role == Qt::BackgroundRole && rowColor) {
        const QColor c = rowColor(values);
        if (c.isValid())
            return QBrush(c);
    }
    return {};
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
        return columns_[section].caption;
    return {};
}

// The grid is read-only by default and selects one whole row.
DbGrid::DbGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->hide();
}

// A column outside the model is ignored.
void DatasetModel::setColumnCaption(int column, const QString &caption)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DbGrid::setDataset(Dataset &ds, QList<GridColumn> columns)
{
    setDataset(ds, new DatasetModel(ds, std::move(columns), this));
}

void DbGrid::setDataset(Dataset &ds, DatasetModel *model)
{
    ds_ = &ds;
    model_ = model;
    // The grid becomes the model's parent, so the model lives as long as the grid.
    model_->setParent(this);
    setModel(model_);
    for (int i = 0; i < model_->columns().size(); ++i)
        if (model_->columns()[i].width > 0)
            setColumnWidth(i, model_->columns()[i].width);
    keepCaptionsWhole();
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &DbGrid::keepCaptionsWhole);
    connect(&ds, &Dataset::scrolled, this, &DbGrid::syncFromDataset);
    connect(&ds, &Dataset::rowsChanged, this, &DbGrid::syncFromDataset);
    typeNewRowsInGrid(*this, ds);
    // What the view does to its rows while the model resets (an editor it puts away hands the
    // cursor on) never moves the record: the grid shows the record the dataset stands on.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        resetting_ = false;
        syncFromDataset();
    });
    // A row the user picks moves the dataset there. Changes made by syncFromDataset itself, during
    // a reset, or onto the insert row are not passed on.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (syncing_ || resetting_ || !ds_ || !cur.isValid() || cur.row() >= ds_->recordCount())
            return;
        // The new row being inserted is the last one shown: a click on the row before it leaves
        // it as well.
        if (cur.row() == ds_->recNo() && ds_->state() != DsState::Insert)
            return;
        syncing_ = true;
        // A deleted record is reported through msg_ when one is set, and other failures are
        // dropped. Either way, syncFromDataset then puts the selection back on the record the
        // dataset stands on.
        try {
            ds_->moveTo(cur.row());
        } catch (const RecordDeletedError &e) {
            if (msg_)
                tellFailure(*msg_, e);
        } catch (...) {
        }
        syncing_ = false;
        syncFromDataset();
    });
    syncFromDataset();
}

// When the dataset starts inserting, an editable, visible grid without focus takes it, but only if
// the new last row has an editable cell.
void typeNewRowsInGrid(QAbstractItemView &grid, Dataset &ds)
{
    QObject::connect(&ds, &Dataset::stateChanged, &grid, [&grid, &ds] {
        QAbstractItemModel *model = grid.model();
        if (ds.state() != DsState::Insert || !model || !grid.isVisible() || grid.editTriggers() == QAbstractItemView::NoEditTriggers
            || grid.hasFocus())
            return;
        const int row = model->rowCount() - 1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->flags(model->index(row, c)) & Qt::ItemIsEditable) {
                grid.setFocus(Qt::OtherFocusReason);
                return;
            }
    });
}

void DbGrid::commitData(QWidget *editor)
{
    // An editor already hidden after its commit is not committed again.
    if (editor && editor == takenEditor_)
        return;   // its typing is stored
    QWidget *focus = QApplication::focusWidget();
    // Noted before the commit because committing can hide the editor and drop the focus.
    const bool typing = editor && focus && (focus == editor || editor->isAncestorOf(focus));
    QTableView::commitData(editor);
    // A commit that hid the editor marks it as taken. Its later commits and closing are then
    // skipped, and the cursor moves to the grid if it was typing there.
    if (editor && !editor->isVisible()) {
        takenEditor_ = editor;
        if (typing)
            setFocus(Qt::OtherFocusReason);
    }
}

void DbGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor && editor == takenEditor_)
        return;
    QTableView::closeEditor(editor, hint);
}

void DbGrid::keepCaptionsWhole()
{
    keepHeadingsWhole(horizontalHeader());
}

void DbGrid::showEvent(QShowEvent *e)
{
    keepCaptionsWhole();
    QTableView::showEvent(e);
}

void DbGrid::syncFromDataset()
{
    if (syncing_ || !ds_ || !model_)
        return;
    syncing_ = true;
    // While inserting, the record shown is the extra last row; otherwise it is recNo. The current
    // column is kept, or column 0 when there is none.
    const int r = ds_->state() == DsState::Insert ? ds_->recordCount() : ds_->recNo();
    if (r >= 0 && r < model_->rowCount()) {
        const QModelIndex idx = model_->index(r, std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    syncing_ = false;
}

} // namespace ravelmon
