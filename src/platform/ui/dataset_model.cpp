#include "dataset_model.h"

#include <QBrush>
#include <QHeaderView>

#include "platform/dates.h"
#include "platform/money.h"
#include "platform/ui/window_fit.h"

namespace ravelmon {

DatasetModel::DatasetModel(Dataset &ds, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), ds_(ds), columns_(std::move(columns))
{
    for (const auto &c : columns_)
        fieldIndex_ << ds_.def().columnIndex(c.field);
    connect(&ds_, &Dataset::rowsChanged, this, [this] { beginResetModel(); endResetModel(); });
    connect(&ds_, &Dataset::stateChanged, this, [this] { beginResetModel(); endResetModel(); });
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
    return ds_.recordCount() + (ds_.state() == DsState::Insert ? 1 : 0);
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString DatasetModel::display(int col, const QVariant &v) const
{
    const auto &c = columns_[col];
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
    try {
        return ds_.state() == DsState::Insert && row == ds_.recordCount() ? ds_.currentValues() : ds_.rowValues(row);
    } catch (const std::exception &) {
        return {};
    }
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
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

DbGrid::DbGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->hide();
}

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
    model_->setParent(this);
    setModel(model_);
    for (int i = 0; i < model_->columns().size(); ++i)
        if (model_->columns()[i].width > 0)
            setColumnWidth(i, model_->columns()[i].width);
    keepCaptionsWhole();
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &DbGrid::keepCaptionsWhole);
    connect(&ds, &Dataset::scrolled, this, &DbGrid::syncFromDataset);
    connect(&ds, &Dataset::rowsChanged, this, &DbGrid::syncFromDataset);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (syncing_ || !ds_ || !cur.isValid() || cur.row() == ds_->recNo() || cur.row() >= ds_->recordCount())
            return;
        syncing_ = true;
        try {
            ds_->moveTo(cur.row());
        } catch (...) {
        }
        syncing_ = false;
        syncFromDataset();
    });
    syncFromDataset();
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
    const int r = ds_->state() == DsState::Insert ? ds_->recordCount() : ds_->recNo();
    if (r >= 0 && r < model_->rowCount()) {
        const QModelIndex idx = model_->index(r, std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    syncing_ = false;
}

} // namespace ravelmon
