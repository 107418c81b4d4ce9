/*
 * Shows one ledger's dataset as an editable table and keeps the view's cursor and the dataset's
 * current row in step in both directions. The model turns each column's stored value into the text
 * its editor shows, and turns typed text back into a value for its type; when it cannot, it warns.
 * The delegate builds an editor for each column type and tags it with its column. Its event filter
 * keeps an editor open, uncommitted, while its text cannot be parsed, and asks the grid to say so.
 * The grid calls book_.rowLeft() before any move to another row; syncing_ stops the
 * dataset-to-view sync and the view-to-dataset moves from answering each other. The dataset's
 * typing-source hook commits the open cell before any store, and throws Abort when that cell is
 * refused.
 */
#include "ledger_grid.h"

#include "platform/ui/input_edits.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "parties/ledger.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/text_rules.h"
#include "platform/errors.h"
#include "platform/guarded.h"

namespace ravelmon::parties {

namespace {
// Each grid field becomes a column whose title is the field name. The width is 90, except
// "Concepto" at 240 and "Hora" at 70.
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
        // The row being inserted sits one past the stored records. For example, with recordCount()
        // at 5 it is model row 5, so it is repainted only when the model shows that extra row,
        // that is when rowCount() is above 5.
        Dataset &ds = dataset();
        if (ds.state() == DsState::Insert && ds.recordCount() < rowCount())
            emit dataChanged(index(ds.recordCount(), 0), index(ds.recordCount(), columnCount() - 1));
    });
}

// Finds the column's field in the dataset definition; a field the definition lacks counts as Text.
ColType LedgerGridModel::columnType(int column) const
{
    const Column *c = dataset().def().column(columns().value(column).field);
    return c ? c->type : ColType::Text;
}

// Only "Saldo" stays read-only; every other valid cell adds ItemIsEditable to the base flags.
Qt::ItemFlags LedgerGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = DatasetModel::flags(index);
    if (index.isValid() && columns()[index.column()].field != QLatin1String("Saldo"))
        f |= Qt::ItemIsEditable;
    return f;
}

// Only the edit role is changed. The value is taken from the row as shown, at the field's position
// in the definition, and is formatted as it would be typed, so the editor opens with text that
// parse() takes back. A null value opens as empty text.
QVariant LedgerGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::EditRole || !index.isValid())
        return DatasetModel::data(index, role);
    const QVector<QVariant> values = rowShown(index.row());
    const QVariant v = values.value(dataset().def().columnIndex(columns()[index.column()].field));
    if (v.isNull())
        return QString();
    switch (columnType(index.column())) {
    case ColType::Money: return Money::fromDb(v).toEditText();
    case ColType::Date: return formatDate(v.toDate());
    case ColType::Time: return formatTime(v.toTime());
    default: return v.toString();
    }
}

// Returns nullopt for text that is not a value of the column's type, and an empty QVariant (null)
// for a cell cleared on purpose.
std::optional<QVariant> LedgerGridModel::parse(int column, const QString &typed, bool thousandsDotTyped) const
{
    switch (columnType(column)) {
    case ColType::Money: {
        QString fault;
        return typedAmount(*dataset().def().column(columns()[column].field), typed, &fault, thousandsDotTyped);
    }
    case ColType::Date: {
        // An untouched date box still holds its separators; with its spaces removed it equals
        // "//", which is read as empty and stored as null instead of being refused.
        QString t = typed;
        t.remove(' ');
        const auto d = parseDate(t == QLatin1String("//") ? QString() : typed);
        if (!d)
            return std::nullopt;
        // A date that parses to an invalid QDate is stored as null, not refused; the time branch
        // below does the same.
        return d->isValid() ? QVariant(*d) : QVariant();
    }
    case ColType::Time: {
        const auto h = parseTypedTime(typed);
        if (!h)
            return std::nullopt;
        return h->isValid() ? QVariant(*h) : QVariant();
    }
    default: {
        // Free text gets the same rule as the concept editor's textEdited handler; text left empty
        // by it is stored as null.
        const QString t = normaliseTyped(typed, TextRule::FreeText);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    }
}

// Only reports the problem; parse() is run first and has already refused the text.
void LedgerGridModel::warnNotValid(int column, const QString &typed, bool thousandsDotTyped) const
{
    const ColType t = columnType(column);
    if (t == ColType::Money) {
        // What the amount box says of it, under the column's title.
        QString fault;
        // The reason parse() found is not kept, so the amount is checked again here only to get
        // its fault text.
        typedAmount(*dataset().def().column(columns()[column].field), typed, &fault, thousandsDotTyped);
        msg_.warning(amountRefusal(columns()[column].caption, fault));
        return;
    }
    msg_.warning(QStringLiteral("'%1' no es %2").arg(typed, t == ColType::Date   ? QStringLiteral("una fecha válida")
                                                            : t == ColType::Time ? QStringLiteral("una hora válida")
                                                                                 : QStringLiteral("un importe válido")));
}

// The view's own path has no thousands-dot hint, so it passes false; the delegate calls setTyped
// itself when it knows the hint.
bool LedgerGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return role == Qt::EditRole && setTyped(index, value.toString(), false);
}

bool LedgerGridModel::setTyped(const QModelIndex &index, const QString &typed, bool thousandsDotTyped)
{
    // A cell in any row other than the dataset's current row, or the insert row just past the last
    // record, returns false without touching the dataset.
    if (!index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Dataset &ds = dataset();
    const bool insertRow = ds.state() == DsState::Insert && index.row() == ds.recordCount();
    if (!insertRow && index.row() != ds.recNo())
        return false;
    const auto parsed = parse(index.column(), typed, thousandsDotTyped);
    if (!parsed) {
        warnNotValid(index.column(), typed, thousandsDotTyped);
        return false;
    }
    // The row goes into edit only if it is not already editing. A failure in edit or setValue is
    // reported through msg_ and makes this return false.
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

// The "ledgerColumn" property marks a ledger editor. refuses() and the event filter check only
// QLineEdit editors that carry it. The concept combo carries it on the combo itself, not on its
// line edit, so it is never refused.
QWidget *LedgerDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = makeEditor(parent, option, index);
    editor->setProperty("ledgerColumn", index.column());
    return editor;
}

// Parses the editor's current text again on each call; true only for a tagged QLineEdit whose text
// parse() rejects.
bool LedgerDelegate::refuses(QWidget *editor) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    return e && e->property("ledgerColumn").isValid()
           && !model_.parse(e->property("ledgerColumn").toInt(), e->text(), thousandsDotTyped(e));
}

bool LedgerDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor || !editor->property("ledgerColumn").isValid())
        return QStyledItemDelegate::eventFilter(object, event);
    // Returning false lets focus leave, but the event never reaches
    // QStyledItemDelegate::eventFilter, so the delegate's usual commit-and-close on focus loss
    // does not happen.
    if (event->type() == QEvent::FocusOut && refuses(editor)) {
        // Not committed, nor closed: what it holds stays to be put right. Left for another box
        // (not for the message that says it), it is said once the leave is over.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost because the window was deactivated or a popup opened is not reported. The
        // zero-delay timer, owned by the editor, checks again once focus has settled, and says
        // nothing if the text was corrected or focus came back.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QTimer::singleShot(0, editor, [this, editor] {
                if (refuses(editor) && !editor->hasFocus() && tellRefused)
                    tellRefused(editor);
            });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Only Tab, Backtab, Return and Enter are handled here; Escape and every other key go to the
    // base filter.
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Return && key != Qt::Key_Enter)
        return QStyledItemDelegate::eventFilter(object, event);
    if (refuses(editor)) {
        // Said, and the cell stays open with what was typed.
        if (tellRefused)
            tellRefused(editor);
        // Consuming the key keeps the view from moving the cursor away from the refused cell.
        return true;
    }
    emit commitData(editor);
    // Tab goes on to the next cell, Shift+Tab to the previous one, and Return or Enter submits.
    // Returning true keeps the view from handling the key again.
    emit closeEditor(editor, key == Qt::Key_Tab ? EditNextItem
                             : key == Qt::Key_Backtab ? EditPreviousItem
                                                      : SubmitModelCache);
    return true;
}

QWidget *LedgerDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // A money cell gets a line edit set up by makeAmountBox; dates and times get their masked
    // edits. Any other type gets an editable combo that offers the ledger's concepts, never adds
    // what is typed, and caps the text at 30 characters.
    switch (model_.columnType(index.column())) {
    case ColType::Money: {
        auto *e = new QLineEdit(parent);
        makeAmountBox(e);
        return e;
    }
    case ColType::Date:
        return new DateEdit(parent);
    case ColType::Time:
        return new TimeEdit(parent);
    default: {
        auto *c = new QComboBox(parent);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(book_.info().concepts);
        c->lineEdit()->setMaxLength(30);
        QLineEdit *e = c->lineEdit();
        // Normalises the text on each keystroke and keeps the cursor where it was. Because setText
        // does not emit textEdited, this does not loop.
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
    // Reaching a cell by keyboard selects what it holds: typing replaces it, as in any grid.
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *c = qobject_cast<QComboBox *>(editor)) {
        c->setEditText(text);
        c->lineEdit()->selectAll();
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        e->setText(text);
        e->selectAll();
    }
}

// Reads the combo's current text or the line edit's text; any other editor gives empty text.
void LedgerDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (auto *c = qobject_cast<QComboBox *>(editor))
        text = c->currentText();
    else if (auto *e = qobject_cast<QLineEdit *>(editor))
        text = e->text();
    if (text == index.data(Qt::EditRole).toString())
        return;   // unchanged: the row does not go into edit
    // The thousands-dot hint can only be read from a line edit, and only when writing to this
    // delegate's own model; everything else goes through setData, which passes false.
    if (auto *e = qobject_cast<QLineEdit *>(editor); e && model == &model_)
        model_.setTyped(index, text, thousandsDotTyped(e));
    else
        model->setData(index, text, Qt::EditRole);
}

// ---------------------------------------------------------------- grid

LedgerGrid::LedgerGrid(LedgerBook &book, MessageBox &msg, QWidget *parent) : QTableView(parent), book_(book), msg_(msg)
{
    // The model and delegate are children of the grid, so they are destroyed with it.
    model_ = new LedgerGridModel(book, msg, this);
    setModel(model_);
    delegate_ = new LedgerDelegate(book, *model_, this);
    // Sends the delegate's refusals through the grid, so that each refusal is said once per user
    // action (see told_).
    delegate_->tellRefused = [this](QWidget *editor) { tellRefused(editor); };
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press starts editing, which is why typing into a cell puts its row into edit at once
    // (see edit()).
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->hide();
    // Uses the widths set by columnsOf.
    for (int i = 0; i < model_->columns().size(); ++i)
        setColumnWidth(i, model_->columns()[i].width);
    Dataset &ds = book.dataset();
    // Any scroll, change of rows or change of state in the dataset moves the view's cursor to the
    // dataset's row.
    connect(&ds, &Dataset::scrolled, this, &LedgerGrid::syncFromDataset);
    connect(&ds, &Dataset::rowsChanged, this, &LedgerGrid::syncFromDataset);
    connect(&ds, &Dataset::stateChanged, this, &LedgerGrid::syncFromDataset);
    // Moves the dataset when the user moves the cursor to another row; the currentChanged override
    // runs first and may take the move back.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &LedgerGrid::currentChangedInView);
    typeNewRowsInGrid(*this, ds);
    // Whoever stores the row (the navigator, another client, the window closing) stores what
    // its open cell shows; none is stored while the cell holds what it refuses.
    ds.addTypingSource(this, [this] {
        if (!commitEditor())
            throw Abort();
    });
}

// indexWidget gives the open editor of that cell, if there is one.
QWidget *LedgerGrid::refusedEditor(const QModelIndex &index) const
{
    QWidget *editor = index.isValid() ? indexWidget(index) : nullptr;
    return editor && delegate_->refuses(editor) ? editor : nullptr;
}

// The key "column\ntext" names what was said. For example, "12a" typed in column 3 gives "3\n12a",
// and it is warned once, whether the trigger is the focus-out timer, a key, a click or a store,
// until the next user action clears it.
void LedgerGrid::tellRefused(QWidget *editor)
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (!e)
        return;
    const int column = e->property("ledgerColumn").toInt();
    const QString told = QString::number(column) + QLatin1Char('\n') + e->text();
    if (told_ != told) {
        told_ = told;
        model_->warnNotValid(column, e->text(), thousandsDotTyped(e));
        // The user's next action says it again; the click that answers the message is still
        // part of this one.
        atNextUserAction(this, [this, told] {
            // Cleared only if nothing else was said since then, so a newer refusal is not
            // forgotten.
            if (told_ == told)
                told_.clear();
        });
    }
    // Focus goes back to the editor only while it is visible.
    if (e->isVisible())
        e->setFocus(Qt::OtherFocusReason);
}

void LedgerGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Only a real move away from a cell that holds refused text is taken back.
    QWidget *editor = current != previous ? refusedEditor(previous) : nullptr;
    if (!editor) {
        QTableView::currentChanged(current, previous);
        return;
    }
    // Back to the cell, its editor left open.
    syncing_ = true;
    selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    tellRefused(editor);
}

void LedgerGrid::keyPressEvent(QKeyEvent *event)
{
    // Escape with no cell open drops the row being typed (the open cell's own Escape puts back
    // what it held first); it never goes on to close the window over a row still typed.
    Dataset &ds = book_.dataset();
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && ds.isEditing()) {
        // A failure while cancelling is shown through msg_, and the key is still consumed.
        guarded(msg_, [&ds] { ds.cancel(); });
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void LedgerGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // A click on another cell while the current one is refused is reported and swallowed, so it
    // neither selects nor starts editing; a click on the same cell goes through.
    if (QWidget *editor = at != currentIndex() ? refusedEditor(currentIndex()) : nullptr) {
        tellRefused(editor);
        return;
    }
    QTableView::mousePressEvent(event);
}

void LedgerGrid::syncFromDataset()
{
    // Skips the dataset signals that this grid's own moves cause.
    if (syncing_)
        return;
    Dataset &ds = book_.dataset();
    syncing_ = true;
    // The view row is the dataset's recNo(), or recordCount() while inserting. The current column
    // is kept, and is 0 when there is none. A row the model does not show yet leaves the cursor
    // where it is.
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
    // Stays on the current row, or on row 0 when there is none. The ledger panel uses this to move
    // to column 2 after Delete.
    const int r = std::max(0, currentIndex().row());
    if (r < model_->rowCount())
        setCurrentIndex(model_->index(r, column));
}

void LedgerGrid::currentChangedInView(const QModelIndex &cur, const QModelIndex &)
{
    // Not for a move the grid took back (a refused cell keeps the cursor).
    if (syncing_ || !cur.isValid() || cur != currentIndex())
        return;
    Dataset &ds = book_.dataset();
    const int dsRow = ds.state() == DsState::Insert ? ds.recordCount() : ds.recNo();
    // A move within the same row leaves the dataset alone.
    if (cur.row() != dsRow) {
        // Another row: the row being edited is stored first (and the balances walked).
        syncing_ = true;
        const int target = cur.row();
        guarded(msg_, [&] {
            // The row is stored before the move. A target past the stored records (the insert row)
            // is not moved to.
            book_.rowLeft();
            if (target < ds.recordCount())
                ds.moveTo(target);
        });
        // The view then follows wherever the dataset ended up. If rowLeft() threw, that is the row
        // it was on.
        syncing_ = false;
        syncFromDataset();
        return;
    }
}

bool LedgerGrid::commitPending()
{
    // A refused cell stops things before the row is stored.
    if (!commitEditor())
        return false;
    guarded(msg_, [&] { book_.rowLeft(); });
    return true;
}

bool LedgerGrid::commitEditor()
{
    if (QWidget *editor = refusedEditor(currentIndex())) {
        tellRefused(editor);
        return false;
    }
    // These are the view's commitData and closeEditor slots, called directly. NoHint closes the
    // editor without moving the cursor.
    if (QWidget *editor = indexWidget(currentIndex()); editor && state() == QAbstractItemView::EditingState) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return true;
}

void LedgerGrid::hideEvent(QHideEvent *event)
{
    // A page changed or the window closed: nothing typed is lost.
    if (book_.isOpen())
        commitPending();
    QTableView::hideEvent(event);
}

QModelIndex LedgerGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Only Tab and Shift+Tab (MoveNext and MovePrevious) are reworked; other moves go to the base.
    if (action != MoveNext && action != MovePrevious)
        return QTableView::moveCursor(action, modifiers);
    const QModelIndex cur = currentIndex();
    // The balance is taken to be the last column, so the walk covers columns 0 to saldo-1. For
    // example, with 5 columns saldo is 4: Tab from column 3 reaches 4 and wraps to column 0 of the
    // next row, and Shift+Tab from column 0 goes to column 3 of the previous row.
    const int saldo = model_->columns().size() - 1;   // the balance is computed, never typed
    // With no current cell, the walk starts at the first cell.
    if (!cur.isValid())
        return model_->index(0, 0);
    int row = cur.row();
    int col = cur.column();
    if (action == MoveNext) {
        if (++col >= saldo) {
            col = 0;
            ++row;
        }
    } else if (--col < 0) {
        col = saldo - 1;
        --row;
    }
    // Shift+Tab from the first cell of the first row stays put.
    if (row < 0)
        return cur;
    if (row == cur.row())
        return model_->index(row, col);
    // Leaving the row: it is stored now, before the view moves, as storing resets the model.
    Dataset &ds = book_.dataset();
    // Tab past the last row the model shows appends a new record.
    const bool append = row >= model_->rowCount();
    bool ok = true;
    syncing_ = true;
    ok = guarded(msg_, [&] {
        book_.rowLeft();
        if (append)
            ds.append();
        else if (row < ds.recordCount())
            ds.moveTo(row);
    });
    syncing_ = false;
    if (!ok) {
        // The row was refused: the cursor stays in it, with what was typed.
        const int back = ds.state() == DsState::Insert ? ds.recordCount() : ds.recNo();
        return model_->index(back, cur.column());
    }
    // After an append the dataset is inserting, so the target is recordCount(), the new row after
    // the stored ones.
    const int target = ds.state() == DsState::Insert ? ds.recordCount() : ds.recNo();
    return model_->index(target, col);
}

bool LedgerGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A cell opened by Tab (the view's own call) also puts its row into edit first: doing it
    // later, with the editor open, would reset the model under the editor.
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable)
        || (trigger != QAbstractItemView::AllEditTriggers && !(editTriggers() & trigger)))
        return QTableView::edit(index, trigger, event);
    Dataset &ds = book_.dataset();
    // With an inactive dataset, no editor opens.
    if (!ds.isActive())
        return false;
    // The insert row is already in edit, so there is nothing to move to or start.
    const bool insertRow = ds.state() == DsState::Insert && index.row() == ds.recordCount();
    if (!insertRow) {
        bool ok = true;
        syncing_ = true;
        ok = guarded(msg_, [&] {
            // The row is moved to, or put into edit, only when needed. A failure leaves no editor
            // open.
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
    // The index is taken again after the dataset moves or starts editing, and the cursor is placed
    // on the cell before the editor opens.
    const QModelIndex again = model_->index(index.row(), index.column());
    setCurrentIndex(again);
    return QTableView::edit(again, trigger, event);
}

} // namespace ravelmon::parties
