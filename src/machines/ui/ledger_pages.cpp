/*
 * Builds the machine window's three ledger pages. Each page has a grid over its ledger's dataset,
 * a DataBinder whose edits write the current row, and a DbNavigator on the same dataset, so grid,
 * edits and navigator follow one current row. Each page owns its ledger object and re-emits the
 * ledger's saldoChanged where it declares that signal. open() sets navigator buttons and read-only
 * state before opening the ledger. close() first stores or drops a pending row through
 * storePending, then closes the ledger. RowLookDelegate lets a grid column compute each cell's
 * text and alignment from its row.
 */
#include "ledger_pages.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "platform/dataset.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/ui/skins.h"

namespace ravelmon::machines {

// Fills the option as the base delegate does, then lets the look function change it; with an empty
// function the cell keeps the base delegate's look.
void RowLookDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (look_)
        look_(option, index);
}

namespace {

// Buttons of a writable ledger: moving, insert, delete, post and cancel; the vouchers and coin
// changes pages swap this for nav::BrowseSet when their ledger is not writable.
constexpr int LedgerButtons = nav::First | nav::Prior | nav::Next | nav::Last | nav::Insert | nav::Delete | nav::Post | nav::Cancel;

// Navigator bound to ds, showing only the buttons in mask, skinned with the session's navigator
// skin set.
DbNavigator *makeNavigator(Session &s, Dataset &ds, QWidget *parent, int mask)
{
    auto *nav = new DbNavigator(s.msg(), parent);
    nav->setDataset(&ds);
    nav->setVisibleButtons(mask);
    nav->setSkinSet(navigatorSkinSet(s));
    return nav;
}

// The page's outer layout, flush with the tab.
QVBoxLayout *flatLayout(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    return v;
}

// Each column gives a field, a heading and a width, as {"Debe", "Carga", 70} shows the Debe field
// under the heading Carga, 70 wide.
DbGrid *makeGrid(QWidget *parent, MessageBox &msg, const QString &name, Dataset &ds, QList<GridColumn> columns)
{
    auto *grid = new DbGrid(parent);
    grid->setObjectName(name);
    grid->setMessageBox(&msg);
    grid->setDataset(ds, std::move(columns));
    return grid;
}

// Creates an edit for field, names it Edit plus the field (Debe gives EditDebe) and binds it with
// rule. It is added to form under caption, which may differ from the field (Carga over Debe). The
// edit is returned so a caller can add actions to it.
QLineEdit *addEdit(QFormLayout *form, DataBinder *binder, const QString &caption, const QString &field,
                   TextRule rule = TextRule::FreeText)
{
    auto *e = binder->newEdit(field);
    e->setObjectName(QStringLiteral("Edit") + field);
    binder->bind(e, field, rule);
    form->addRow(caption, e);
    return e;
}

// Leaving a ledger (another page, the window closing) leaves its row: what is typed is stored,
// a date still in its edit included. The window stores it before it lets its page or itself go,
// and stays where the row is refused; a row refused here all the same is dropped after its message.
void storePending(Session &s, Dataset &ds, DataBinder &binder)
{
    // Nothing to store when the ledger is closed or its row is not in edit.
    if (!ds.isActive() || !ds.isEditing())
        return;
    // Typing the binder refuses drops the whole pending row, so the ledger can still be closed.
    if (!binder.commitTyping()) {
        dropPendingEdit(ds);
        return;
    }
    // Posts only if the row is still in edit once the typing is committed. A failed post drops the
    // row as well, so the ledger leaves here either posted or without its pending edit.
    if (ds.isEditing() && !guarded(s.msg(), [&] { ds.post(); }))
        dropPendingEdit(ds);
}

} // namespace

// ---------------------------------------------------------------- expenses

MachineExpensesPage::MachineExpensesPage(Session &s, Dataset &maquinas, QWidget *parent)
    : QWidget(parent), s_(s), ledger_(std::make_unique<MachineExpenses>(s, maquinas))
{
    Dataset &ds = ledger_->dataset();
    auto *v = flatLayout(this);
    grid_ = makeGrid(this, s_.msg(), QStringLiteral("GridGastos"), ds,
                     {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                      {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 180},
                      {QStringLiteral("Debe"), QStringLiteral("Debe"), 80},
                      {QStringLiteral("Haber"), QStringLiteral("Haber"), 80},
                      {QStringLiteral("Saldo"), QStringLiteral("Saldo"), 90}});
    // Stretch 1 gives the grid whatever height the edits and navigator leave.
    v->addWidget(grid_, 1);

    binder_ = new DataBinder(ds, s.msg(), this);
    auto *row = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    addEdit(left, binder_, QStringLiteral("Fecha"), QStringLiteral("Fecha"));
    auto *concepto = new QComboBox;
    concepto->setObjectName(QStringLiteral("EditConcepto"));
    // Editable, so a concept outside MachineExpenses::conceptos() can still be typed; the list
    // only offers choices.
    concepto->setEditable(true);
    concepto->addItems(MachineExpenses::conceptos());
    binder_->bind(concepto, QStringLiteral("Concepto"));
    left->addRow(QStringLiteral("Concepto"), concepto);
    // Debe and Haber take amounts; the grid's Saldo column has no edit on this page.
    addEdit(right, binder_, QStringLiteral("Debe"), QStringLiteral("Debe"), TextRule::Amount);
    addEdit(right, binder_, QStringLiteral("Haber"), QStringLiteral("Haber"), TextRule::Amount);
    // Stretches 2 and 1: the date and concept column gets two thirds of the width.
    row->addLayout(left, 2);
    row->addLayout(right, 1);
    v->addLayout(row);

    // All LedgerButtons are shown; this page restricts rights by hiding the whole navigator
    // through setEditable rather than swapping buttons.
    nav_ = makeNavigator(s, ds, this, LedgerButtons);
    v->addWidget(nav_);
    // Signal-to-signal connection: the page re-emits the ledger's saldoChanged for the window to
    // listen to.
    connect(ledger_.get(), &MachineLedger::saldoChanged, this, &MachineExpensesPage::saldoChanged);
}

MachineExpensesPage::~MachineExpensesPage() = default;

// Rights are not read here; the plugin calls setEditable before each open of this page.
void MachineExpensesPage::open() { ledger_->open(); }
void MachineExpensesPage::close()
{
    // The pending row is stored or dropped while the ledger is still open, before close() runs.
    storePending(s_, ledger_->dataset(), *binder_);
    ledger_->close();
}

void MachineExpensesPage::setEditable(bool on)
{
    // The navigator is hidden outright, not reduced to browse buttons as on the other two pages.
    nav_->setVisible(on);
    binder_->setReadOnly(!on);
}

// ---------------------------------------------------------------- load vouchers

LoadVouchersPage::LoadVouchersPage(Session &s, Dataset &maquinas, QWidget *parent)
    : QWidget(parent), s_(s), ledger_(std::make_unique<LoadVouchers>(s, maquinas))
{
    Dataset &ds = ledger_->dataset();
    auto *v = flatLayout(this);
    // The vouchers page keeps grid, edits and navigator together in one titled box under the flat
    // layout.
    auto *group = new QGroupBox(QStringLiteral(" Vales de carga Hopper "), this);
    auto *gv = new QVBoxLayout(group);
    grid_ = makeGrid(group, s_.msg(), QStringLiteral("GridVales"), ds,
                     {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                      {QStringLiteral("Hora"), QStringLiteral("Hora"), 70},
                      {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 150},
                      {QStringLiteral("Debe"), QStringLiteral("Carga"), 70},
                      {QStringLiteral("Haber"), QStringLiteral("Recuper."), 70},
                      {QStringLiteral("Saldo"), QStringLiteral("Saldo"), 70}});
    gv->addWidget(grid_, 1);

    binder_ = new DataBinder(ds, s.msg(), this);
    // The edits live in their own widget so setMachineType can enable or disable them all at once.
    edits_ = new QWidget(group);
    auto *row = new QHBoxLayout(edits_);
    row->setContentsMargins(0, 0, 0, 0);
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    addEdit(left, binder_, QStringLiteral("Fecha"), QStringLiteral("Fecha"));
    addEdit(left, binder_, QStringLiteral("Hora"), QStringLiteral("Hora"));
    // Carga edits Debe and Recuper. edits Haber, matching the grid's headings for those fields.
    QLineEdit *carga = addEdit(right, binder_, QStringLiteral("Carga"), QStringLiteral("Debe"), TextRule::Amount);
    // A trailing action inside the Carga edit. This page never connects its triggered signal; it
    // only names it, gives it a tip and triggers it on a double click.
    BotonDesglose = carga->addAction(QIcon::fromTheme(QStringLiteral("view-list-details")), QLineEdit::TrailingPosition);
    BotonDesglose->setObjectName(QStringLiteral("BotonDesgloseCarga"));
    BotonDesglose->setToolTip(QStringLiteral("Carga de Hopper"));
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        // Column 3 is Debe, headed Carga. The double click triggers the action only while it is
        // enabled, so a disabled button cannot be reached this way.
        if (i.column() == 3 && BotonDesglose->isEnabled())
            BotonDesglose->trigger();
    });
    addEdit(right, binder_, QStringLiteral("Recuper."), QStringLiteral("Haber"), TextRule::Amount);
    row->addLayout(left);
    row->addLayout(right);
    gv->addWidget(edits_);

    nav_ = makeNavigator(s, ds, group, LedgerButtons);
    // The voucher's own question replaces the navigator's.
    nav_->setConfirmDelete(false);
    gv->addWidget(nav_);
    v->addWidget(group);
    connect(ledger_.get(), &MachineLedger::saldoChanged, this, &LoadVouchersPage::saldoChanged);
}

LoadVouchersPage::~LoadVouchersPage() = default;

Dataset &LoadVouchersPage::vouchers() { return ledger_->dataset(); }
void LoadVouchersPage::open()
{
    // Browse only without the rights its saves need (which each save asks again).
    const bool writable = ledger_->writable();
    // Rights are read again at each open and applied before the ledger opens: full buttons and
    // typing only when writable.
    nav_->setVisibleButtons(writable ? LedgerButtons : nav::BrowseSet);
    binder_->setReadOnly(!writable);
    ledger_->open();
}
void LoadVouchersPage::close()
{
    storePending(s_, ledger_->dataset(), *binder_);
    ledger_->close();
}

void LoadVouchersPage::setMachineType(const QString &tipo)
{
    // Grid, edits and navigator are enabled together from the machine type; a type without
    // vouchers leaves the page shown but inert.
    const bool on = hopper::tipoConVales(tipo);
    grid_->setEnabled(on);
    edits_->setEnabled(on);
    nav_->setEnabled(on);
}

// ---------------------------------------------------------------- coin changes

CoinChangesPage::CoinChangesPage(Session &s, Dataset &maquinas, QWidget *parent)
    : QWidget(parent), s_(s), ledger_(std::make_unique<CoinChanges>(s, maquinas))
{
    Dataset &ds = ledger_->dataset();
    auto *v = flatLayout(this);
    auto *group = new QGroupBox(QStringLiteral(" Cambios "), this);
    auto *gl = new QHBoxLayout(group);

    auto *left = new QVBoxLayout;
    // Column 2 names the Id field under Importe, but the delegate below replaces its text.
    grid_ = makeGrid(group, s_.msg(), QStringLiteral("GridCambios"), ds,
                     {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                      {QStringLiteral("Hora"), QStringLiteral("Hora"), 70},
                      {QStringLiteral("Id"), QStringLiteral("Importe "), 90}});
    // "Importe " is what was loaded, computed from the row, not stored.
    grid_->setItemDelegateForColumn(2, new RowLookDelegate(
                                           [&ds](QStyleOptionViewItem *o, const QModelIndex &i) {
                                               // A row being inserted is not stored yet. When it
                                               // sits at index recordCount() (index 3 with three
                                               // stored rows), its values come from the edit
                                               // buffer; any other row uses its stored values.
                                               const QVector<QVariant> row = ds.state() == DsState::Insert && i.row() == ds.recordCount()
                                                                                 ? ds.currentValues()
                                                                                 : ds.rowValues(i.row());
                                               // CoinChanges::importe computes the amount from the
                                               // whole row and the dataset; it is right-aligned
                                               // like a number.
                                               o->text = CoinChanges::importe(row, ds).toString();
                                               o->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
                                           },
                                           grid_));
    left->addWidget(grid_, 1);
    nav_ = makeNavigator(s, ds, group, LedgerButtons);
    // As on the vouchers page, the navigator asks no delete question of its own.
    nav_->setConfirmDelete(false);
    left->addWidget(nav_);
    gl->addLayout(left, 1);

    binder_ = new DataBinder(ds, s.msg(), this);
    // Nine captions, matched by index to the fields of each column, so each field list given must
    // hold at least nine entries.
    static const QStringList captions{QStringLiteral("Moneda 0,10 €"), QStringLiteral("Moneda 0,20 €"), QStringLiteral("Moneda 0,50 €"),
                                      QStringLiteral("Moneda 1 €"),    QStringLiteral("Moneda 2 €"),    QStringLiteral("Billete 5 €"),
                                      QStringLiteral("Billete 10 €"),  QStringLiteral("Billete 20 €"),  QStringLiteral("Billete 50 €")};
    // Adds a titled box with one amount edit per caption, binding captions[i] to fields[i].
    auto addColumn = [&](const QString &title, const QStringList &fields) {
        auto *box = new QGroupBox(title, group);
        auto *f = new QFormLayout(box);
        for (int i = 0; i < captions.size(); ++i)
            addEdit(f, binder_, captions[i], fields[i], TextRule::Amount);
        gl->addWidget(box);
    };
    // The 100 and 200 € notes taken out have no edits; they still count in the balance test.
    addColumn(QStringLiteral("Retirado"), CoinChanges::retiradoFields().mid(0, 9));
    // Cargado uses its field list whole, in the same caption order as Retirado.
    addColumn(QStringLiteral("Cargado"), CoinChanges::cargadoFields());
    v->addWidget(group);
}

CoinChangesPage::~CoinChangesPage() = default;

// Same rights handling as the vouchers page: full buttons and editable edits only when the ledger
// is writable.
void CoinChangesPage::open()
{
    const bool writable = ledger_->writable();
    nav_->setVisibleButtons(writable ? LedgerButtons : nav::BrowseSet);
    binder_->setReadOnly(!writable);
    ledger_->open();
}
void CoinChangesPage::close()
{
    storePending(s_, ledger_->dataset(), *binder_);
    ledger_->close();
}

} // namespace ravelmon::machines
