/*
 * Builds the Qt dialogs for the financial reports and for the income and expense books, and
 * registers the report selector and the book window in a window registry. TFSelFinanciero keeps
 * its choices in a FinancialSelection: on each change it pulls widget values into the selection,
 * lets the selection react, then applies the selection back to the widgets. run() checks a
 * FinancialRequest before handing a FinancialReport to the listing runner. TFModFinanciero shows
 * both books in two tabbed grids backed by one IncomeExpenseBook, opens a TFIngresos or TFGastos
 * entry window for new or edited rows, and reloads the grid afterwards. TFPreListFinanciero
 * gathers a book, a period, a concept and a client for a book listing, and database steps run
 * inside guarded(), whose boolean result decides whether a step goes on.
 */
#include "finance_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "parties/ui/listing_controls.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "invoicing/ui/selector_controls.h"
#include "platform/ui/heading.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/selector_button.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

namespace {

// Makes a named line edit with a character limit; the callers here use 5 for client codes and 4
// for the machine code.
QLineEdit *financeEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

// Checks button `id`, or none with -1.
void checkFinanceRadio(QButtonGroup *group, int id)
{
    // An exclusive group will not let its checked button be unchecked, so exclusivity is switched
    // off while every button is cleared and then switched back on.
    if (id < 0) {
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
    } else if (QAbstractButton *b = group->button(id)) {
        b->setChecked(true);
    }
}

} // namespace

// ------------------------------------------------------------------ financial reports

TFSelFinanciero::TFSelFinanciero(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("TFSelFinanciero"));
    setWindowTitle(QStringLiteral("Informes financieros"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *cuentas = new QGroupBox(QStringLiteral("Cuenta financiera"), this);
    // The ids of these groups are what setAccount() and setKind() receive on idClicked, and what
    // apply() checks back from sel_.cuenta and sel_.informe.
    RadioTipo = radioChoices(cuentas, financialAccounts());
    auto *informes = new QGroupBox(QStringLiteral("Tipo de informe"), this);
    RadioInforme = radioChoices(informes, financialKinds());
    top->addWidget(cuentas);
    top->addWidget(informes);
    lay->addLayout(top);

    auto *periodo = new QGroupBox(QStringLiteral(" Periodo del informe"), this);
    auto *pl = new QFormLayout(periodo);
    DesdeFecha = parties::listingDateEdit(s_.msg(), periodo, "DesdeFecha");
    HastaFecha = parties::listingDateEdit(s_.msg(), periodo, "HastaFecha");
    pl->addRow(QStringLiteral("Desde fecha "), DesdeFecha);
    pl->addRow(QStringLiteral("Hasta fecha "), HastaFecha);
    lay->addWidget(periodo);

    auto *datos = new QGridLayout;
    EditLocal = financeEdit(this, "EditLocal", 5);
    // Each search button is built with the edit it serves, so both codes can be picked from a list
    // as well as typed.
    LupaLocal = codeSearchButton(this, s_, windows_, QStringLiteral("TFBuscaClientes"), 4, EditLocal);
    EditMaquina = financeEdit(this, "EditMaquina", 4);
    LupaMaquina = codeSearchButton(this, s_, windows_, QStringLiteral("TFBuscaMaquinas"), 6, EditMaquina);
    ImporteMinimo = new MoneyEdit(s_.msg(), this, QStringLiteral("ImporteMinimo"));
    // Starts at Money::fromInt(1000). run() commits what is being typed before request() reads it,
    // so a value still being edited counts.
    ImporteMinimo->setMoney(Money::fromInt(1000));
    ImporteMinimo->setToolTip(QStringLiteral("Importe mínimo de recaudación (parte Local)"));
    datos->addWidget(new QLabel(QStringLiteral("Cliente "), this), 0, 0);
    datos->addWidget(EditLocal, 0, 1);
    datos->addWidget(LupaLocal, 0, 2);
    datos->addWidget(new QLabel(QStringLiteral("Máquina "), this), 1, 0);
    datos->addWidget(EditMaquina, 1, 1);
    datos->addWidget(LupaMaquina, 1, 2);
    datos->addWidget(new QLabel(QStringLiteral("Mínimo transferencias "), this), 2, 0);
    datos->addWidget(ImporteMinimo, 2, 1);
    lay->addLayout(datos);

    auto *filtros = new QGroupBox(QStringLiteral(" Filtros de Sumas y Saldos"), this);
    auto *fl = new QFormLayout(filtros);
    EditZona = new LookupCombo(filtros, QStringLiteral("EditZona"));
    EditZona->setToolTip(QStringLiteral("Zona de Recaudación (opcional)"));
    EditEmpresa = new LookupCombo(filtros, QStringLiteral("EditEmpresa"));
    EditEmpresa->setToolTip(QStringLiteral("Empresa  (opcional)"));
    fl->addRow(QStringLiteral("Zona "), EditZona);
    fl->addRow(QStringLiteral("Empresa "), EditEmpresa);
    chInactivos = new QCheckBox(QStringLiteral("Incluir inactivos"), filtros);
    chInactivos->setObjectName(QStringLiteral("chInactivos"));
    chInactivos->setToolTip(QStringLiteral("Incluir en los calculos los clientes y las máquinas inactivas"));
    fl->addRow(chInactivos);
    lay->addWidget(filtros);

    // The run buttons call run() with their tag: 0 for Pantalla and 1 for BImpresora.
    selectorRunButtons(this, lay, Pantalla, BImpresora, BotonNo, [this](int tag) { run(tag); });
    connect(RadioInforme, &QButtonGroup::idClicked, this, [this](int k) { setKind(k); });
    connect(RadioTipo, &QButtonGroup::idClicked, this, [this](int a) { setAccount(a); });

    guarded(s_.msg(), [&] {
        // Both lists start with an empty entry, so "no zone" and "no company" are the first
        // choices.
        QStringList zonas{QString()}, empresas{QString()};
        zonas << columnTexts(s_.db(), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona"));
        empresas << columnTexts(s_.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control"));
        EditZona->setItems(zonas);
        EditEmpresa->setItems(empresas);
    });
    checkFinanceRadio(RadioInforme, Detalle);
    // Brings the radios, edits, dates and filters in line with the starting selection in sel_.
    apply();
}

TFSelFinanciero::~TFSelFinanciero() = default;

void TFSelFinanciero::prepare(const OpenRequest &r)
{
    // The period is cleared on every showing. The client and machine codes come from the opener's
    // presets.
    DesdeFecha->setDate({});
    HastaFecha->setDate({});
    EditLocal->setText(r.preset(preset::EditLocal).toString());
    EditMaquina->setText(r.preset(preset::EditMaquina).toString());
    // pull() copies the presets into sel_ before shown() sets the selection up for the opener's
    // mode, so apply() writes the presets back and not older values.
    pull();
    sel_.shown(r.mode);
    apply();
    DesdeFecha->setFocus();
}

void TFSelFinanciero::open(const OpenRequest &request)
{
    prepare(request);
    // The dialog is shown modally. deleteLater then frees it once control returns to the event
    // loop, so it is not reused after open().
    showModal(*this);
    deleteLater();
}

void TFSelFinanciero::pull()
{
    // Only the fields that apply() writes back are copied. Dates, zone, company and minimum are
    // read directly by request().
    sel_.cliente = EditLocal->text();
    sel_.maquina = EditMaquina->text();
    sel_.inactivos = chInactivos->isChecked();
}

void TFSelFinanciero::apply()
{
    checkFinanceRadio(RadioTipo, sel_.cuenta);
    checkFinanceRadio(RadioInforme, sel_.informe);
    EditLocal->setText(sel_.cliente);
    EditMaquina->setText(sel_.maquina);
    // The enable flags are the selection's answer for the current account and report kind.
    EditLocal->setEnabled(sel_.clienteOn);
    EditMaquina->setEnabled(sel_.maquinaOn);
    // The search buttons also follow their window's registration.
    allowOpener(LupaLocal, sel_.clienteOn);
    allowOpener(LupaMaquina, sel_.maquinaOn);
    DesdeFecha->setEnabled(sel_.fechasOn);
    HastaFecha->setEnabled(sel_.fechasOn);
    if (!sel_.fechasOn) {
        DesdeFecha->setDate({});
        HastaFecha->setDate({});
    }
    EditZona->setEnabled(sel_.filtrosOn);
    EditEmpresa->setEnabled(sel_.filtrosOn);
    // The inactive checkbox is hidden rather than disabled. Its check is still set from sel_ and
    // still read by request().
    chInactivos->setVisible(sel_.inactivosShown);
    chInactivos->setChecked(sel_.inactivos);
}

void TFSelFinanciero::setKind(int kind)
{
    // Pull, change, apply: without the pull, apply() would overwrite codes typed since the last
    // change with stale values held in sel_.
    pull();
    sel_.kindChanged(kind);
    apply();
}

void TFSelFinanciero::setAccount(int account)
{
    pull();
    sel_.accountChanged(account);
    apply();
}

int TFSelFinanciero::account() const { return sel_.cuenta; }
int TFSelFinanciero::kind() const { return sel_.informe; }

FinancialRequest TFSelFinanciero::request() const
{
    FinancialRequest r;
    r.cuenta = sel_.cuenta;
    r.informe = sel_.informe;
    r.desde = DesdeFecha->dateText();
    r.hasta = HastaFecha->dateText();
    r.cliente = EditLocal->text();
    r.maquina = EditMaquina->text();
    r.zona = EditZona->currentText();
    r.empresa = EditEmpresa->currentText();
    r.minimo = ImporteMinimo->money();
    r.inactivos = chInactivos->isChecked();
    return r;
}

bool TFSelFinanciero::run(int tag)
{
    // If the typed minimum cannot be committed, nothing runs and false is returned.
    if (!ImporteMinimo->commitTyping())
        return false;
    pull();
    const FinancialRequest r = request();
    // financialCheck() returns a refusal text, empty when the request may run. A non-empty text is
    // shown as information and the report is not built.
    const QString refused = financialCheck(r);
    if (!refused.isEmpty()) {
        s_.msg().information(refused);
        return false;
    }
    bool out = false;
    guarded(s_.msg(), [&] {
        // The report is created through the factory only when runListing asks for it. out stays
        // false if guarded() stops on an error.
        out = parties::runListing(s_, tag, this, [&] { return std::make_unique<FinancialReport>(s_, r); });
    });
    return out;
}

// ------------------------------------------------------------------ entry windows

BookEntryWindow::BookEntryWindow(Session &s, Book book, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), entry_(std::make_unique<BookEntry>(s, book))
{
    // Income and expense windows differ only in object name, title, heading, concept list and the
    // number given to the client search.
    const bool income = book == Book::Ingresos;
    setObjectName(income ? QStringLiteral("TFIngresos") : QStringLiteral("TFGastos"));
    setWindowTitle(income ? QStringLiteral("Ingresos") : QStringLiteral("Gastos"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(income ? QStringLiteral("INGRESOS") : QStringLiteral("GASTOS"), this));
    auto *form = new QFormLayout;
    EditFecha = new DateEdit(s_.msg(), this, QStringLiteral("EditFecha"));
    EditConcepto = new QComboBox(this);
    EditConcepto->setObjectName(QStringLiteral("EditConcepto"));
    EditConcepto->setEditable(true);
    EditConcepto->addItems(bookConcepts(book));
    // No concept is preselected, and the combo is editable, so a concept that is not listed can be
    // typed.
    EditConcepto->setCurrentIndex(-1);
    EditImporte = new MoneyEdit(s_.msg(), this, QStringLiteral("EditImporte"));
    EditObservaciones = new QPlainTextEdit(this);
    EditObservaciones->setObjectName(QStringLiteral("EditObservaciones"));
    EditCli = financeEdit(this, "EditCli", 5);
    LupaCli = codeSearchButton(this, s_, windows, QStringLiteral("TFBuscaClientes"), income ? 35 : 36, EditCli,
                           QStringLiteral("Buscar Cliente en lista "));
    form->addRow(QStringLiteral("Fecha "), EditFecha);
    form->addRow(QStringLiteral("Concepto "), EditConcepto);
    form->addRow(QStringLiteral("Importe "), EditImporte);
    form->addRow(QStringLiteral("Observaciones "), EditObservaciones);
    auto *cli = new QHBoxLayout;
    cli->addWidget(EditCli);
    cli->addWidget(LupaCli);
    cli->addStretch();
    form->addRow(QStringLiteral("Cliente "), cli);
    lay->addLayout(form);
    auto *buttons = new QHBoxLayout;
    BGrabar = new QPushButton(QStringLiteral("Grabar"), this);
    BCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addStretch();
    buttons->addWidget(BGrabar);
    buttons->addWidget(BCancelar);
    lay->addLayout(buttons);
    // The window closes only when grabar() stores the row. Otherwise it stays open with the typed
    // values.
    connect(BGrabar, &QPushButton::clicked, this, [this] {
        if (grabar())
            accept();
    });
    connect(BCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

BookEntryWindow::~BookEntryWindow() = default;

void BookEntryWindow::showRow()
{
    // Reads entry_->current(), so entry() must have been started with startNew or startEdit before
    // this is called.
    const BookEntryInput in = entry_->current();
    EditFecha->setText(in.fecha);
    EditConcepto->setCurrentText(in.concepto);
    EditImporte->setText(in.importe);
    EditObservaciones->setPlainText(in.observaciones);
    EditCli->setText(in.cliente);
}

BookEntryInput BookEntryWindow::typed() const
{
    BookEntryInput in;
    in.fecha = EditFecha->dateText();
    in.concepto = EditConcepto->currentText();
    in.importe = EditImporte->text();
    in.observaciones = EditObservaciones->toPlainText();
    in.cliente = EditCli->text();
    return in;
}

bool BookEntryWindow::grabar()
{
    // The amount being typed is committed first. The result of guarded() is returned, so an error
    // in save keeps the window open.
    if (!EditImporte->commitTyping())
        return false;
    return guarded(s_.msg(), [&] { entry_->save(typed()); });
}

// ------------------------------------------------------------------ book listing

TFPreListFinanciero::TFPreListFinanciero(Session &s, const WindowRegistry *windows, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFPreListFinanciero"));
    setWindowTitle(QStringLiteral("Listado Ingresos / Gastos"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    DesdeFecha = parties::listingDateEdit(s_.msg(), this, "DesdeFecha");
    HastaFecha = parties::listingDateEdit(s_.msg(), this, "HastaFecha");
    EditConcepto = new QComboBox(this);
    EditConcepto->setObjectName(QStringLiteral("EditConcepto"));
    EditLocal = financeEdit(this, "EditLocal", 5);
    LupaLocal = codeSearchButton(this, s_, windows, QStringLiteral("TFBuscaClientes"), 37, EditLocal);
    form->addRow(QStringLiteral("Desde fecha "), DesdeFecha);
    form->addRow(QStringLiteral("Hasta fecha "), HastaFecha);
    form->addRow(QStringLiteral("Concepto"), EditConcepto);
    auto *cli = new QHBoxLayout;
    cli->addWidget(EditLocal);
    cli->addWidget(LupaLocal);
    cli->addStretch();
    form->addRow(QStringLiteral("Cliente "), cli);
    lay->addLayout(form);
    auto *tipo = new QGroupBox(QStringLiteral("Tipo de informe"), this);
    RadioTipo = radioChoices(tipo, {QStringLiteral("Ingresos"), QStringLiteral("Gastos")});
    // Ingresos, id 0, is checked at start. bookChanged() and request() treat any id other than 1
    // as Ingresos.
    checkFinanceRadio(RadioTipo, 0);
    lay->addWidget(tipo);
    auto *buttons = new QHBoxLayout;
    BImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    BImprimir->setToolTip(QStringLiteral("Visualizar, Imprimir, Exportar el informe"));
    BCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    BCerrar->setToolTip(QStringLiteral("Cerrar"));
    buttons->addWidget(BImprimir);
    buttons->addStretch();
    buttons->addWidget(BCerrar);
    lay->addLayout(buttons);
    connect(BImprimir, &QPushButton::clicked, this, [this] { imprimir(); });
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(RadioTipo, &QButtonGroup::idClicked, this, [this](int) { bookChanged(); });
    // Fills the concept list for the starting book.
    bookChanged();
}

void TFPreListFinanciero::bookChanged()
{
    guarded(s_.msg(), [&] {
        // The list is rebuilt on every switch from the concepts already used in the chosen book,
        // after an empty entry that means any concept, so an earlier choice is lost.
        const Book b = RadioTipo->checkedId() == 1 ? Book::Gastos : Book::Ingresos;
        EditConcepto->clear();
        EditConcepto->addItem(QString());
        EditConcepto->addItems(conceptsInUse(s_.db(), b));
    });
}

BookListingRequest TFPreListFinanciero::request() const
{
    BookListingRequest r;
    r.book = RadioTipo->checkedId() == 1 ? Book::Gastos : Book::Ingresos;
    r.desde = DesdeFecha->dateText();
    r.hasta = HastaFecha->dateText();
    r.concepto = EditConcepto->currentText();
    // The client code is trimmed; concept and dates are passed as shown.
    r.cliente = EditLocal->text().trimmed();
    return r;
}

bool TFPreListFinanciero::imprimir()
{
    bool out = false;
    guarded(s_.msg(), [&] {
        const BookListingRequest r = request();
        // Tag 0 is passed, the same tag the Pantalla button gives in TFSelFinanciero.
        out = parties::runListing(s_, 0, this, [&] { return std::make_unique<TFLisModFinanciero>(s_, r); });
    });
    return out;
}

// ------------------------------------------------------------------ book window

TFModFinanciero::TFModFinanciero(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), book_(s)
{
    setObjectName(QStringLiteral("TFModFinanciero"));
    setWindowTitle(QStringLiteral("Ingresos / Gastos"));
    auto *lay = new QVBoxLayout(this);
    Paginas = new QTabWidget(this);
    // int(b) indexes grids_ and the button arrays of size 2, and tab 1 maps to Gastos in
    // currentBook(). That holds only while Ingresos and Gastos convert to 0 and 1 and the tabs are
    // added in this order.
    for (Book b : {Book::Ingresos, Book::Gastos}) {
        const int i = int(b);
        auto *page = new QWidget;
        auto *pl = new QVBoxLayout(page);
        auto *grid = new QTableWidget(0, 4, page);
        grid->setObjectName(b == Book::Ingresos ? QStringLiteral("GridIngresos") : QStringLiteral("GridGastos"));
        grid->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Concepto"), QStringLiteral("Importe"),
                                         QStringLiteral("Cliente")});
        // The grid is read-only with single whole-row selection; rows change only through the
        // entry window.
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        grids_[i] = grid;
        pl->addWidget(grid, 1);
        auto *row = new QHBoxLayout;
        // The navigator: first, prior, next, last.
        const std::pair<const char *, std::function<int(int, int)>> moves[] = {
            {"|<", [](int, int) { return 0; }},
            {"<", [](int at, int) { return std::max(0, at - 1); }},
            {">", [](int at, int n) { return std::min(n - 1, at + 1); }},
            {">|", [](int, int n) { return n - 1; }},
        };
        // Each move maps the current row and row count to a target. With 5 rows at row 0, "<"
        // stays at 0 and ">" goes to 1; at row 4, ">" stays at 4; with no current row (-1), both
        // give 0.
        for (const auto &[caption, to] : moves) {
            auto *nb = new QToolButton(page);
            nb->setText(QString::fromLatin1(caption));
            // The grid pointer and the move function are captured by value, so the slot keeps
            // working after the loop's locals are gone.
            connect(nb, &QToolButton::clicked, this, [grid, to] {
                // With no rows, n - 1 would be -1, so the moves are skipped.
                if (grid->rowCount() > 0)
                    grid->selectRow(to(grid->currentRow(), grid->rowCount()));
            });
            row->addWidget(nb);
        }
        row->addStretch();
        BNuevo[i] = new QPushButton(QStringLiteral("Nuevo"), page);
        BModificar[i] = new QPushButton(QStringLiteral("Modificar"), page);
        BEliminar[i] = new QPushButton(QStringLiteral("Eliminar"), page);
        for (QPushButton *pb : {BNuevo[i], BModificar[i], BEliminar[i]})
            row->addWidget(pb);
        pl->addLayout(row);
        // These slots take no book; they act on the tab that is shown, as read by currentBook().
        connect(BNuevo[i], &QPushButton::clicked, this, [this] { nuevo(); });
        connect(BModificar[i], &QPushButton::clicked, this, [this] { modificar(); });
        // A double click on any cell edits the current row, like Modificar.
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { modificar(); });
        connect(BEliminar[i], &QPushButton::clicked, this, [this] { eliminar(); });
        Paginas->addTab(page, b == Book::Ingresos ? QStringLiteral("      Ingresos      ") : QStringLiteral("       Gastos       "));
    }
    lay->addWidget(Paginas, 1);
    auto *buttons = new QHBoxLayout;
    BListado = new QPushButton(QStringLiteral("Imprimir"), this);
    BListado->setToolTip(QStringLiteral("Visualizar, Imprimir, Exportar el informe"));
    BCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    buttons->addWidget(BListado);
    buttons->addStretch();
    buttons->addWidget(BCerrar);
    lay->addLayout(buttons);
    connect(BListado, &QPushButton::clicked, this, [this] { listado(); });
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 480);
    // Both grids are filled at construction, before the dialog is shown.
    for (Book b : {Book::Ingresos, Book::Gastos})
        reload(b);
}

TFModFinanciero::~TFModFinanciero() = default;

void TFModFinanciero::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

Book TFModFinanciero::currentBook() const { return Paginas->currentIndex() == 1 ? Book::Gastos : Book::Ingresos; }

qlonglong TFModFinanciero::currentId(Book b) const
{
    const int row = grids_[int(b)]->currentRow();
    const auto &rows = book_.rows(b);
    // Grid rows match book_.rows(b) one to one, because reload() builds them that way. A row
    // outside that range gives 0, the same as no selection.
    return row >= 0 && row < int(rows.size()) ? rows[size_t(row)].id : 0;
}

void TFModFinanciero::reload(Book b, qlonglong keepId)
{
    // The grid is rebuilt from book_.rows(b) whether or not the reload succeeded.
    guarded(s_.msg(), [&] { book_.reload(b); });
    QTableWidget *grid = grids_[int(b)];
    const auto &rows = book_.rows(b);
    grid->setRowCount(int(rows.size()));
    // The selection falls back to the first row, or to none when the list is empty. The row whose
    // id equals keepId wins: with keepId 42 at row 3, row 3 is selected; if 42 is gone, row 0 is
    // selected.
    int keep = rows.empty() ? -1 : 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        const BookRow &row = rows[size_t(r)];
        // Columns are date, concept, amount and client name; the amount column is right-aligned.
        const QString texts[] = {formatDate(row.fecha), row.concepto, row.importe.toString(), row.nomLocal};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
        if (keepId != 0 && row.id == keepId)
            keep = r;
    }
    if (keep >= 0)
        grid->selectRow(keep);
    const int i = int(b);
    // Nothing to change or delete on an empty list.
    BModificar[i]->setEnabled(!rows.empty());
    BEliminar[i]->setEnabled(!rows.empty());
}

std::unique_ptr<BookEntryWindow> TFModFinanciero::entryWindow(Book b)
{
    // The returned pointer owns the window, so the window is destroyed when the caller's pointer
    // goes out of scope.
    if (b == Book::Ingresos)
        return std::make_unique<TFIngresos>(s_, windows_, this);
    return std::make_unique<TFGastos>(s_, windows_, this);
}

void TFModFinanciero::nuevo()
{
    const Book b = currentBook();
    auto w = entryWindow(b);
    // If a new row cannot be started, no window is shown.
    if (!guarded(s_.msg(), [&] { w->entry().startNew(); }))
        return;
    w->showRow();
    showModal(*w);
    // The grid reloads after the window closes, whether the row was saved or cancelled, and the
    // selection returns to the first row.
    reload(b);
}

void TFModFinanciero::modificar()
{
    const Book b = currentBook();
    const qlonglong id = currentId(b);
    // Without a selected row there is nothing to edit.
    if (id == 0)
        return;
    auto w = entryWindow(b);
    bool found = false;
    // startEdit may report that the row no longer exists. Then no window is shown, but the grid
    // still reloads and keeps the row with this id selected if it is still present.
    if (!guarded(s_.msg(), [&] { found = w->entry().startEdit(id); }))
        return;
    if (found) {
        w->showRow();
        showModal(*w);
    }
    reload(b, id);
}

void TFModFinanciero::eliminar()
{
    const Book b = currentBook();
    const qlonglong id = currentId(b);
    bool removed = false;
    guarded(s_.msg(), [&] { removed = book_.remove(b, id); });
    // The grid reloads only when remove reports that a row was removed.
    if (removed)
        reload(b);
}

void TFModFinanciero::listado()
{
    // The listing dialog lives on the stack and is destroyed when showModal returns, unlike the
    // registered windows, which use deleteLater.
    TFPreListFinanciero w(s_, windows_, this);
    showModal(w);
}

// ------------------------------------------------------------------ registration

void registerFinanceWindows(WindowRegistry &windows, Session &s)
{
    // The openers capture windows and s by reference, so both must outlive every opener held by
    // the registry.
    windows.add(QStringLiteral("TFSelFinanciero"), freshOpener<TFSelFinanciero>([&windows, &s](const OpenRequest &r) {
                    return new TFSelFinanciero(s, &windows, r.parent);
                }));
    windows.add(QStringLiteral("TFModFinanciero"), freshOpener<TFModFinanciero>([&windows, &s](const OpenRequest &r) {
                    return new TFModFinanciero(s, &windows, r.parent);
                }));
}

} // namespace ravelmon::invoicing
