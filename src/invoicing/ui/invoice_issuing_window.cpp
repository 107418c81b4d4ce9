/*
 * Builds the invoice-issuing window and the small filter dialog it opens. TFEmifac gathers a
 * period, an invoice date, a company, an optional client or client multi-selection and the machine
 * filters into an IssuingChoice. It hands that choice to an InvoiceIssuing hub, which fills its
 * TFactuaux dataset with preliminary invoices; the grid and the B/A/J sums show them. followState
 * switches the buttons on the hub's preliminaryOpen flag: generating is possible only while
 * nothing is open, and editing, saving, cancelling and printing only while something is. Saving or
 * cancelling resets the window through inicializar, and every close passes through done, which
 * asks the hub first.
 */
#include "invoice_issuing_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "invoicing/invoice_layouts.h"
#include "invoicing/ui/invoice_maintenance_window.h"
#include "invoicing/ui/invoice_pickers.h"
#include "invoicing/ui/invoice_printing.h"
#include "platform/dates.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::invoicing {

// ---------------------------------------------------------------- filter dialog

TFFiltrosFac::TFFiltrosFac(const QStringList &models, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FFiltrosFac"));
    setWindowTitle(QStringLiteral("Configuración de facturación"));
    auto *lay = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral(" Filtros de facturación "), this);
    auto *g = new QGridLayout(box);
    EditTipo = new QComboBox(box);
    EditTipo->setObjectName(QStringLiteral("EditTipo"));
    EditTipo->setToolTip(QStringLiteral("Tipo de Máquinas"));
    // The leading empty item is the current one at first, so tipo() returns an empty string until
    // the user picks a type.
    EditTipo->addItems({QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("J"), QStringLiteral("X")});
    EditModelo = new QComboBox(box);
    EditModelo->setObjectName(QStringLiteral("EditModelo"));
    EditModelo->setToolTip(QStringLiteral("Modelo  (opcional)"));
    // The same empty first item for the model, so modelo() is empty unless a listed model is
    // chosen.
    EditModelo->addItem(QString());
    EditModelo->addItems(models);
    g->addWidget(new QLabel(QStringLiteral("Tipo ")), 0, 0);
    g->addWidget(EditTipo, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Modelo ")), 1, 0);
    g->addWidget(EditModelo, 1, 1);
    lay->addWidget(box);
    BotonAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    BotonAceptar->setObjectName(QStringLiteral("BotonAceptar"));
    lay->addWidget(BotonAceptar, 0, Qt::AlignRight);
    // Only Aceptar accepts, but filtros() reads both combos whatever the dialog's result, so a
    // dialog closed any other way still yields its current texts.
    connect(BotonAceptar, &QPushButton::clicked, this, &QDialog::accept);
}

QString TFFiltrosFac::tipo() const { return EditTipo->currentText(); }
QString TFFiltrosFac::modelo() const { return EditModelo->currentText(); }

// ---------------------------------------------------------------- issuing window

TFEmifac::TFEmifac(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), hub_(std::make_unique<InvoiceIssuing>(s))
{
    setObjectName(QStringLiteral("FEmifac"));
    setWindowTitle(QStringLiteral("Emisión de Facturas"));
    auto *lay = new QVBoxLayout(this);
    // Every button is identified by its object name and carries a tooltip.
    auto button = [](const QString &name, const QString &caption, const QString &hint, QWidget *parent) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setToolTip(hint);
        return b;
    };

    auto *sel = new QHBoxLayout;
    auto *period = new QGroupBox(QStringLiteral(" Periodo de Recaudaciones"), this);
    auto *gp = new QGridLayout(period);
    DesdeFecha = new DateEdit(s_.msg(), period, QStringLiteral("DesdeFecha"));
    HastaFecha = new DateEdit(s_.msg(), period, QStringLiteral("HastaFecha"));
    gp->addWidget(new QLabel(QStringLiteral("Desde fecha ")), 0, 0);
    gp->addWidget(DesdeFecha, 0, 1);
    gp->addWidget(new QLabel(QStringLiteral("Hasta fecha ")), 1, 0);
    gp->addWidget(HastaFecha, 1, 1);
    sel->addWidget(period);

    auto *choice = new QGroupBox(this);
    auto *gc = new QGridLayout(choice);
    EditControl = new QComboBox(choice);
    EditControl->setObjectName(QStringLiteral("EditControl"));
    EditControl->setToolTip(QStringLiteral("Empresa para Facturación (campo obligatorio)"));
    CheckEmpresa = new QCheckBox(choice);
    CheckEmpresa->setObjectName(QStringLiteral("CheckEmpresa"));
    CheckEmpresa->setToolTip(QStringLiteral("Habilita/deshabilita el filtro de Empresa para las recaudaciones a facturar"));
    CheckEmpresa->setChecked(true);
    gc->addWidget(new QLabel(QStringLiteral("Empresa ")), 0, 0);
    gc->addWidget(EditControl, 0, 1);
    gc->addWidget(CheckEmpresa, 0, 2);
    EditLocal = new QLineEdit(choice);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setMaxLength(5);
    EditLocal->setToolTip(QStringLiteral("Código de Cliente a Facturar (campo opcional)"));
    // Left button: several clients; right button: the client search.
    bindClientPickers(s_, windows_, EditLocal, this, 9, 1, &variosClientes_);
    gc->addWidget(new QLabel(QStringLiteral("Cliente ")), 1, 0);
    gc->addWidget(EditLocal, 1, 1);
    BtnFiltros = button(QStringLiteral("BtnFiltros"), QStringLiteral("Otros filtros"), QStringLiteral("Otros filtros de Facturación"), choice);
    gc->addWidget(BtnFiltros, 1, 2);
    FechaFra = new DateEdit(s_.msg(), choice, QStringLiteral("FechaFra"));
    FechaFra->setToolTip(QStringLiteral("Fecha de Facturación (campo obligatorio)"));
    gc->addWidget(new QLabel(QStringLiteral("Fecha de Facturas ")), 2, 0);
    gc->addWidget(FechaFra, 2, 1);
    BotonGenerar = button(QStringLiteral("BotonGenerar"), QStringLiteral("Generar Facturas previas"),
                          QStringLiteral("Genera las Facturas previamente en la lista"), choice);
    gc->addWidget(BotonGenerar, 2, 2);
    sel->addWidget(choice, 1);
    lay->addLayout(sel);

    auto *list = new QGroupBox(QStringLiteral("   Lista de Facturas previas"), this);
    auto *ll = new QVBoxLayout(list);
    Grid = new DbGrid(list);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The grid is bound to the hub's preliminary dataset. Each entry gives the field, the column
    // caption and the width in pixels.
    Grid->setDataset(hub_->TFactuaux(), {{QStringLiteral("NumFra"), QStringLiteral("Factura"), 110},
                                         {QStringLiteral("FacturaEmp"), QStringLiteral("Fra. Emp."), 90},
                                         {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                         {QStringLiteral("CodLocal"), QStringLiteral("Cód."), 50},
                                         {QStringLiteral("NomCliente"), QStringLiteral("Local"), 180},
                                         {QStringLiteral("RecaudaB"), QStringLiteral("Recaud.  B"), 80},
                                         {QStringLiteral("IngresosA"), QStringLiteral("Recaud.  A"), 80},
                                         {QStringLiteral("IngresosJ"), QStringLiteral("Recaud.  J"), 80}});
    // The grid is read-only; an invoice is corrected through the TFModiFac window that modificar
    // opens.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ll->addWidget(Grid, 1);
    auto *sums = new QHBoxLayout;
    sums->addStretch();
    auto sum = [sums, list](const QString &name) {
        auto *e = new QLineEdit(list);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        sums->addWidget(e);
        return e;
    };
    SumaB = sum(QStringLiteral("SumaB"));
    SumaA = sum(QStringLiteral("SumaA"));
    SumaJ = sum(QStringLiteral("SumaJ"));
    ll->addLayout(sums);
    auto *nav = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), list);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setVisibleButtons(nav::BrowseSet);
    Navega->setDataset(&hub_->TFactuaux());
    nav->addWidget(Navega);
    nav->addStretch();
    BModificar = button(QStringLiteral("BModificar"), QStringLiteral("Titular"),
                        QStringLiteral("Modifica los datos del titular en la factura seleccionada"), list);
    BotonConce = button(QStringLiteral("BotonConce"), QStringLiteral("Concepto "),
                        QStringLiteral("Modificar Concepto General de todas las Facturas"), list);
    BotonAnular = button(QStringLiteral("BotonAnular"), QStringLiteral("Cancelar"), QStringLiteral("Anula el proceso de Facturación"), list);
    BotonGrabar = button(QStringLiteral("BotonGrabar"), QStringLiteral("Grabar"),
                         QStringLiteral("Grabar las Facturas generadas una vez  impresas"), list);
    for (QPushButton *b : {BModificar, BotonConce, BotonAnular, BotonGrabar})
        nav->addWidget(b);
    ll->addLayout(nav);
    lay->addWidget(list, 1);

    auto *out = new QHBoxLayout;
    BotonListado = button(QStringLiteral("BotonListado"), QStringLiteral("Listado"),
                          QStringLiteral("Listado previo por impresora de Facturas a emitir "), this);
    BotonPanta = button(QStringLiteral("BotonPanta"), QString(), QStringLiteral("Listado previo por pantalla de Facturas a emitir "), this);
    BotonPanta->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BotonImprimir = button(QStringLiteral("BotonImprimir"), QStringLiteral("Facturas"), QStringLiteral("Imprimir las Facturas generadas"), this);
    PantaFactu = button(QStringLiteral("PantaFactu"), QString(), QStringLiteral("Ver Facturas en Pantalla "), this);
    PantaFactu->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BotonCerrar = button(QStringLiteral("BotonCerrar"), QStringLiteral("Cerrar"), QString(), this);
    for (QPushButton *b : {BotonListado, BotonPanta, BotonImprimir, PantaFactu})
        out->addWidget(b);
    out->addStretch();
    out->addWidget(BotonCerrar);
    lay->addLayout(out);

    connect(BotonGenerar, &QPushButton::clicked, this, [this] { generar(); });
    // The button is tied to the registry's TFModiFac entry, and followState enables or disables it
    // through allowOpener instead of setEnabled.
    bindOpener(BModificar, windows_, QStringLiteral("TFModiFac"), [this] { modificar(); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click obeys the same gate as the button, so it does nothing while no
        // preliminary set is open.
        if (BModificar->isEnabled())
            modificar();
    });
    connect(BotonConce, &QPushButton::clicked, this, [this] { concepto(); });
    connect(BotonGrabar, &QPushButton::clicked, this, [this] { grabar(); });
    connect(BotonAnular, &QPushButton::clicked, this, [this] { cancelar(); });
    connect(BtnFiltros, &QPushButton::clicked, this, [this] { filtros(); });
    connect(BotonListado, &QPushButton::clicked, this, [this] { listado(1); });
    connect(BotonImprimir, &QPushButton::clicked, this, [this] { facturas(1); });
    connect(PantaFactu, &QPushButton::clicked, this, [this] { facturas(0); });
    connect(BotonPanta, &QPushButton::clicked, this, [this] { listado(0); });
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(EditControl, &QComboBox::activated, this, [this] {
        // The company code travels as the item's data, not its caption. It reaches the hub as soon
        // as an item is activated, not only when generating.
        guarded(s_.msg(), [this] { hub_->chooseCompany(EditControl->currentData().toString()); });
    });
    resize(960, 620);
}

TFEmifac::~TFEmifac() = default;

void TFEmifac::prepare()
{
    // The order matters. The period dates are cleared first, then the company combo is filled and
    // the hub is started, and inicializar comes last, so followState reads the hub's state after
    // begin().
    Navega->setSkinSet(navigatorSkinSet(s_));
    DesdeFecha->clear();
    HastaFecha->clear();
    guarded(s_.msg(), [this] {
        fillCodeCombo(EditControl, hub_->empresas());
        hub_->begin();
    });
    inicializar();
}

void TFEmifac::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    // The window deletes itself once the modal loop ends, so no caller may keep a pointer to it
    // after open returns.
    deleteLater();
}

void TFEmifac::inicializar()
{
    // Only the invoice date, the machine filters and the client multi-selection are reset. The
    // period dates, the company and its check box keep their values for the next generation.
    FechaFra->clear();
    filtroModelo_.clear();
    filtroTipoMaquina_.clear();
    variosClientes_.clear();
    followState();
    DesdeFecha->setFocus();
}

void TFEmifac::followState()
{
    // The flag splits the buttons into two groups that are never enabled together: Generar when no
    // preliminary set exists, all the rest when one does.
    const bool open = hub_->preliminaryOpen();
    BotonGenerar->setEnabled(!open);
    allowOpener(BModificar, open);
    for (QPushButton *b : {BotonConce, BotonAnular, BotonGrabar})
        b->setEnabled(open);
    for (QPushButton *b : {BotonListado, BotonPanta, BotonImprimir, PantaFactu})
        b->setEnabled(open);
    showSums();
}

void TFEmifac::showSums()
{
    // The sums stay default-constructed when nothing is open or when hub_->sums() fails. In the
    // failing case, guarded reports the error and the default values are shown.
    InvoiceIssuing::Sums sums;
    if (hub_->preliminaryOpen())
        guarded(s_.msg(), [&] { sums = hub_->sums(); });
    const bool open = hub_->preliminaryOpen();
    SumaB->setText(open ? sums.b.toString() : QString());
    SumaA->setText(open ? sums.a.toString() : QString());
    SumaJ->setText(open ? sums.j.toString() : QString());
}

void TFEmifac::generar()
{
    // datesTaken checks all three date boxes, and the dereferences below rely on it having
    // returned true.
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha, FechaFra}))
        return;
    IssuingChoice c;
    c.desde = *DesdeFecha->date();
    c.hasta = *HastaFecha->date();
    c.fechaFra = *FechaFra->date();
    c.empresa = EditControl->currentData().toString();
    c.soloEmpresa = CheckEmpresa->isChecked();
    c.local = EditLocal->text().trimmed();
    c.clientes = variosClientes_;
    c.tipo = filtroTipoMaquina_;
    c.modelo = filtroModelo_;
    // The wait cursor lasts until the function returns. followState runs even if prepare failed,
    // so the buttons match whatever state the hub reached.
    WaitCursor wait;
    guarded(s_.msg(), [&] { hub_->prepare(c); });
    followState();
}

void TFEmifac::modificar()
{
    // An open set with no rows gives nothing to edit, so the dialog is not opened.
    if (!hub_->preliminaryOpen() || hub_->TFactuaux().isEmpty())
        return;
    OpenRequest r;
    r.mode = 0;
    r.parent = this;
    guarded(s_.msg(), [&] {
        // The request opens TFModiFac modally on this window. Afterwards the dataset is refreshed
        // so that the grid shows the edited record, and showSums recomputes the totals.
        windows_->open(QStringLiteral("TFModiFac"), r);
        hub_->TFactuaux().refresh();
    });
    showSums();
}

void TFEmifac::concepto()
{
    // Without a positive copiasGastos setting the button silently does nothing.
    if (hub_->settings().copiasGastos <= 0)
        return;
    TFConceFac dialog(hub_->settings(), this);
    showModal(dialog);
}

void TFEmifac::grabar()
{
    int saved = 0;
    // Both conditions must hold: save() must not throw and must report at least one invoice.
    // Otherwise only the buttons are re-synced and the set stays open.
    if (guarded(s_.msg(), [&] { saved = hub_->save(); }) && saved > 0) {
        // The window shows it done before saying so: no totals, nothing left to save or cancel.
        inicializar();
        // The count message is skipped when the hub reports foundStored. With saved = 1 it reads
        // "Se ha grabado 1 factura."; with saved = 4 it reads "Se han grabado 4 facturas.".
        if (!hub_->foundStored())
            s_.msg().information(saved == 1 ? QStringLiteral("Se ha grabado 1 factura.")
                                             : QStringLiteral("Se han grabado %1 facturas.").arg(saved));
        return;
    }
    followState();
}

void TFEmifac::cancelar()
{
    // guarded's result is ignored, so the window resets even when cancel fails. Because
    // followState re-reads the hub, the buttons still reflect what the hub actually holds.
    guarded(s_.msg(), [this] { hub_->cancel(); });
    inicializar();
}

void TFEmifac::listado(int tag)
{
    if (!hub_->preliminaryOpen())
        return;
    guarded(s_.msg(), [&] {
        // The listing is built inside guarded, so a failure while constructing it is reported like
        // a failure while printing. tag 1 prints and 0 previews.
        TFLisFacturasPrevias listing(s_, hub_->heading());
        report::printOrPreview(s_, listing.layout(), tag, this);
    });
}

void TFEmifac::facturas(int mode)
{
    if (!hub_->preliminaryOpen())
        return;
    guarded(s_.msg(), [&] {
        // The preliminary invoices in the company's layouts, with this window's settings.
        InvoiceDocuments docs = invoiceDocuments(s_, hub_->heading().control, hub_->settings(), invoiceKeysOf(hub_->TFactuaux()),
                                                 InvoiceOutputMode(mode), InvoiceTables::preliminary());
        printInvoiceDocuments(s_, docs, mode, this);
    });
}

void TFEmifac::filtros()
{
    QStringList models;
    // If the model query fails, the dialog opens with only the empty model entry.
    guarded(s_.msg(), [&] { models = hub_->modelos(); });
    TFFiltrosFac dialog(models, this);
    showModal(dialog);
    // Whatever the dialog shows when it closes replaces both filters.
    filtroTipoMaquina_ = dialog.tipo();
    filtroModelo_ = dialog.modelo();
}

void TFEmifac::done(int result)
{
    // Every way of closing comes through here: Cerrar, Escape and the title-bar button. If
    // mayClose throws, guarded reports it and mayClose stays true, so the window still closes.
    bool mayClose = true;
    guarded(s_.msg(), [&] { mayClose = hub_->mayClose(); });
    if (!mayClose)
        return;
    // finish() runs before the base class closes the dialog, while the hub still exists.
    guarded(s_.msg(), [this] { hub_->finish(); });
    QDialog::done(result);
}

} // namespace ravelmon::invoicing
