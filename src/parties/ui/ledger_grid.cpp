#include "ledger_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "parties/ledger.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/text_rules.h"
#include "platform/guarded.h"

namespace ravelmon::parties {

namespace {
QList<GridColumn> columnsOf(const LedgerBook &book)
{
    QList<GridColumn> cols;
    for (const QString &f : book.gridFields()) {
        int width = 90;
        if (f == QLatin1String("Concepto"))
            width = 240;
        else if (f == QLatin1String("Hora"))
            width = 70;
        cols << GridColumn{f, f, width};
    }
    return cols;
}
} // namespace

// ---------------------------------------------------------------- model

LedgerGridModel::LedgerGridModel(LedgerBook &book, MessageBox &msg, QObject *parent)
    : DatasetModel(book.dataset(), columnsOf(book), parent), book_(book), msg_(msg)
{
    // The row being inserted sits after the last one; show its edits as they are made.
    connect(&book.dataset(), &Dataset::fieldChanged, this, [this] {
        Dataset &ds = dataset();
        if (ds.state() == DsState::Insert && ds.recordCount() < rowCount())
            emit dataChanged(index(ds.recordCount(), 0), index(ds.recordCount(), columnCount() - 1));
    });
}

ColType LedgerGridModel::columnType(int column) const
{
    const Column *c = dataset().def().column(columns().value(column).field);
    return c ? c->type : ColType::Text;
}

Qt::ItemFlags LedgerGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = DatasetModel::flags(index);
    if (index.isValid() && columns()[index.column()].field != QLatin1String("Saldo"))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant LedgerGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::EditRole || !index.isValid())
        return DatasetModel::data(index, role);
    Dataset &ds = dataset();
    const QVector<QVariant> values =
        (ds.state() == DsState::Insert && index.row() == ds.recordCount()) ? ds.currentValues() : ds.rowValues(index.row());
    const QVariant v = values.value(ds.def().columnIndex(columns()[index.column()].field));
    if (v.isNull())
        return QString();
    switch (columnType(index.column())) {
    case ColType::Money: return Money::fromDb(v).toEditText();
    case ColType::Date: return formatDate(v.toDate());
    case ColType::Time: return formatTime(v.toTime());
    default: return v.toString();
    }
}

std::optional<QVariant> LedgerGridModel::parse(int column, const QString &typed) const
{
    switch (columnType(column)) {
    case ColType::Money: {
        const QString t = normaliseTyped(typed, TextRule::Amount).trimmed();
        if (t.isEmpty())
            return QVariant();
        const auto m = Money::parse(t);
        if (!m)
            return std::nullopt;
        return QVariant::fromValue(*m);
    }
    case ColType::Date: {
        QString t = typed;
        t.remove(' ');
        const auto d = parseDate(t == QLatin1String("//") ? QString() : typed);
        if (!d)
            return std::nullopt;
        return d->isValid() ? QVariant(*d) : QVariant();
    }
    case ColType::Time: {
        const auto h = parseTime(typed);
        if (!h)
            return std::nullopt;
        return h->isValid() ? QVariant(*h) : QVariant();
    }
    default: {
        const QString t = normaliseTyped(typed, TextRule::FreeText);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    }
}

bool LedgerGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Dataset &ds = dataset();
    const bool insertRow = ds.state() == DsState::Insert && index.row() == ds.recordCount();
    if (!insertRow && index.row() != ds.recNo())
        return false;
    const QString typed = value.toString();
    const auto parsed = parse(index.column(), typed);
    if (!parsed) {
        const bool isDate = columnType(index.column()) == ColType::Date;
        msg_.warning(QStringLiteral("'%1' no es %2").arg(typed, isDate ? QStringLiteral("una fecha válida")
                                                                        : columnType(index.column()) == ColType::Time
                                                                              ? QStringLiteral("una hora válida")
                                                                              : QStringLiteral("un importe válido")));
        return false;
    }
    return guarded(msg_, [&] {
        if (!ds.isEditing())
            ds.edit();
        ds.setValue(columns()[index.column()].field, *parsed);
    });
}

// ---------------------------------------------------------------- delegate

LedgerDelegate::LedgerDelegate(LedgerBook &book, LedgerGridModel &model, QObject *parent)
    : QStyledItemDelegate(parent), book_(book), model_(model)
{
}

QWidget *LedgerDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    switch (model_.columnType(index.column())) {
    case ColType::Money: {
        auto *e = new QLineEdit(parent);
        e->setAlignment(Qt::AlignRight);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?\\d*([,.]\\d{0,4})?$")), e));
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &typed) {
            const QString t = normaliseTyped(typed, TextRule::Amount);
            if (t != typed) {
                const int pos = e->cursorPosition();
                e->setText(t);
                e->setCursorPosition(pos);
            }
        });
        return e;
    }
    case ColType::Date: {
        auto *e = new QLineEdit(parent);
        e->setInputMask(QStringLiteral("99/99/9999; "));
        return e;
    }
    case ColType::Time: {
        auto *e = new QLineEdit(parent);
        e->setInputMask(QStringLiteral("99:99:99; "));
        return e;
    }
    default: {
        auto *c = new QComboBox(parent);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(book_.info().concepts);
        c->lineEdit()->setMaxLength(30);
        QLineEdit *e = c->lineEdit();
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &typed) {
            const QString t = normaliseTyped(typed, TextRule::FreeText);
            if (t != typed) {
                const int pos = e->cursorPosition();
                e->setText(t);
                e->setCursorPosition(pos);
            }
        });
        return c;
    }
    }
}

void LedgerDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *c = qobject_cast<QComboBox *>(editor))
        c->setEditText(text);
    else if (auto *e = qobject_cast<QLineEdit *>(editor))
        e->setText(text);
}

void LedgerDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (auto *c = qobject_cast<QComboBox *>(editor))
        text = c->currentText();
    else if (auto *e = qobject_cast<QLineEdit *>(editor))
        text = e->text();
    if (text == index.data(Qt::EditRole).toString())
        return;   // unchanged: the row does not go into edit
    model->setData(index, text, Qt::EditRole);
}

// ---------------------------------------------------------------- grid

LedgerGrid::LedgerGrid(LedgerBook &book, MessageBox &msg, QWidget *parent) : QTableView(parent), book_(book), msg_(msg)
{
    model_ = new LedgerGridModel(book, msg, this);
    setModel(model_);
    setItemDelegate(new LedgerDelegate(book, *model_, this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->hide();
    for (int i = 0; i < model_->columns().size(); ++i)
        setColumnWidth(i, model_->columns()[i].width);
    Dataset &ds = book.dataset();
    connect(&ds, &Dataset::scrolled, this, &LedgerGrid::syncFromDataset);
    connect(&ds, &Dataset::rowsChanged, this, &LedgerGrid::syncFromDataset);
    connect(&ds, &Dataset::stateChanged, this, &LedgerGrid::syncFromDataset);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &LedgerGrid::currentChangedInView);
}

void LedgerGrid::syncFromDataset()
{
    if (syncing_)
        return;
    Dataset &ds = book_.dataset();
    syncing_ = true;
    const int r = ds.state() == DsState::Insert ? ds.recordCount() : ds.recNo();
    if (r >= 0 && r < model_->rowCount()) {
        const QModelIndex idx = model_->index(r, std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        scrollTo(idx);
    }
    syncing_ = false;
}

void LedgerGrid::selectColumn(int column)
{
    const int r = std::max(0, currentIndex().row());
    if (r < model_->rowCount())
        setCurrentIndex(model_->index(r, column));
}

void LedgerGrid::currentChangedInView(const QModelIndex &cur, const QModelIndex &prev)
{
    if (syncing_ || !cur.isValid())
        return;
    Dataset &ds = book_.dataset();
    const int dsRow = ds.state() == DsState::Insert ? ds.recordCount() : ds.recNo();
    if (cur.row() != dsRow) {
        // Another row: the row being edited is stored first (and the balances walked).
        syncing_ = true;
        const int target = cur.row();
        guarded(msg_, [&] {
            if (ds.isEditing())
                ds.post();
            if (target < ds.recordCount())
                ds.moveTo(target);
        });
        syncing_ = false;
        syncFromDataset();
        return;
    }
    // Only a row being edited is stored by leaving a column; checked now, as the user may
    // start editing again before the deferred store runs.
    if (ds.isEditing() && prev.isValid() && prev.row() == cur.row() && prev.column() != cur.column() && prev.column() >= 2) {
        const int left = prev.column();
        QPointer<LedgerGrid> self(this);
        // After the view has finished moving: storing the row resets the model.
        QTimer::singleShot(0, this, [self, left] {
            if (!self)
                return;
            guarded(self->msg_, [&] { self->book_.columnLeft(left); });
        });
    }
}

bool LedgerGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger == QAbstractItemView::AllEditTriggers || !index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable)
        || !(editTriggers() & trigger))
        return QTableView::edit(index, trigger, event);
    Dataset &ds = book_.dataset();
    if (!ds.isActive())
        return false;
    const bool insertRow = ds.state() == DsState::Insert && index.row() == ds.recordCount();
    if (!insertRow) {
        bool ok = true;
        syncing_ = true;
        ok = guarded(msg_, [&] {
            if (index.row() != ds.recNo() || !ds.isEditing()) {
                if (index.row() != ds.recNo())
                    ds.moveTo(index.row());
                // Typing into a cell starts editing the row at once.
                ds.edit();
            }
        });
        syncing_ = false;
        if (!ok)
            return false;
    }
    const QModelIndex again = model_->index(index.row(), index.column());
    setCurrentIndex(again);
    return QTableView::edit(again, trigger, event);
}

} // namespace ravelmon::parties
