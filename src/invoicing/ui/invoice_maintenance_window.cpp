#include "invoice_maintenance_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

#include "invoicing/ui/invoice_printing.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/input_edits.h"
#include "invoicing/ui/invoice_pickers.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"
#include "platform/wait_cursor.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

// ---------------------------------------------------------------- print configuration

TFConceFac::TFConceFac(InvoicePrintSettings &settings, QWidget *parent) : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("FConceFac"));
    setWindowTitle(QStringLiteral("Configuración de impresión"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *lay = new QVBoxLayout(this);
    auto *one = new QGroupBox(QStringLiteral(" Impresión de Facturas   ( Formato 1 y 4 ) "), this);
    auto *g1 = new QGridLayout(one);
    EditConcepto = new QLineEdit(settings_.concepto, one);
    EditConcepto->setObjectName(QStringLiteral("EditConcepto"));
    CheckIVA = new QCheckBox(QStringLiteral("Imprimir IVA soportado"), one);
    CheckFDO = new QCheckBox(QStringLiteral("Imprimir 'Fdo. El Establecimiento'"), one);
    g1->addWidget(new QLabel(QStringLiteral("Concepto ")), 0, 0);
    g1->addWidget(EditConcepto, 0, 1);
    g1->addWidget(CheckIVA, 1, 1);
    g1->addWidget(CheckFDO, 2, 1);
    lay->addWidget(one);
    auto *two = new QGroupBox(QStringLiteral(" Impresión de Facturas   ( Formato 2 ) "), this);
    auto *g2 = new QGridLayout(two);
    EditConceptoLocal = new QLineEdit(settings_.conceptoLocal, two);
    EditConceptoLocal->setObjectName(QStringLiteral("EditConceptoLocal"));
    EditConceptoEmpresa = new QLineEdit(settings_.conceptoEmpresa, two);
    EditConceptoEmpresa->setObjectName(QStringLiteral("EditConceptoEmpresa"));
    g2->addWidget(new QLabel(QStringLiteral("Concepto Local ")), 0, 0);
    g2->addWidget(EditConceptoLocal, 0, 1);
    g2->addWidget(new QLabel(QStringLiteral("Concepto Empresa ")), 1, 0);
    g2->addWidget(EditConceptoEmpresa, 1, 1);
    lay->addWidget(two);
    CheckIVA->setChecked(settings_.verIva);
    CheckFDO->setChecked(settings_.verFdo);
    BotonAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    lay->addWidget(BotonAceptar, 0, Qt::AlignRight);
    connect(BotonAceptar, &QPushButton::clicked, this, [this] {
        settings_.concepto = EditConcepto->text();
        settings_.verIva = CheckIVA->isChecked();
        settings_.verFdo = CheckFDO->isChecked();
        settings_.conceptoLocal = EditConceptoLocal->text();
        settings_.conceptoEmpresa = EditConceptoEmpresa->text();
        accept();
    });
    resize(620, 240);
}

void TFConceFac::keyPressEvent(QKeyEvent *e)
{
    // Only "Aceptar" closes it.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------- maintenance window

TFSelModiFac::TFSelModiFac(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), hub_(std::make_unique<InvoiceMaintenance>(s)),
      output_(std::make_unique<InvoiceOutput>(s, *hub_, [this](InvoiceDocument &doc, int mode) {
          printInvoiceDocument(s_, doc, mode, this);
      }))
{
    setObjectName(QStringLiteral("FSelModiFac"));
    output_->setProgress(batchProgress(this, QStringLiteral("Enviando facturas")));
    setWindowTitle(QStringLiteral("Mantenimiento de Facturas"));
    auto *lay = new QVBoxLayout(this);

    auto *sel = new QGroupBox(this);
    auto *gs = new QGridLayout(sel);
    DesdeFecha = new DateEdit(s_.msg(), sel, QStringLiteral("DesdeFecha"));
    HastaFecha = new DateEdit(s_.msg(), sel, QStringLiteral("HastaFecha"));
    gs->addWidget(new QLabel(QStringLiteral("Desde fecha ")), 0, 0);
    gs->addWidget(DesdeFecha, 0, 1);
    gs->addWidget(new QLabel(QStringLiteral("Hasta fecha ")), 0, 2);
    gs->addWidget(HastaFecha, 0, 3);
    EditLocal = new QLineEdit(sel);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setMaxLength(5);
    EditLocal->setToolTip(QStringLiteral("Código de Cliente a Facturar (campo opcional)"));
    // Left button: several clients; right button: the client search.
    bindClientPickers(s_, windows_, EditLocal, this, 8, 2, &variosClientes_);
    gs->addWidget(new QLabel(QStringLiteral("Cliente ")), 1, 0);
    gs->addWidget(EditLocal, 1, 1);
    EditEmpresa = new QComboBox(sel);
    EditEmpresa->setObjectName(QStringLiteral("EditEmpresa"));
    EditEmpresa->setToolTip(QStringLiteral("Empresa para Facturación (campo obligatorio)"));
    gs->addWidget(new QLabel(QStringLiteral("Empresa ")), 1, 2);
    gs->addWidget(EditEmpresa, 1, 3);
    CheckFactuSinImporte = new QCheckBox(QStringLiteral("No incluir facturas sin importe de servicios"), sel);
    CheckFactuSinImporte->setObjectName(QStringLiteral("CheckFactuSinImporte"));
    gs->addWidget(CheckFactuSinImporte, 2, 1, 1, 2);
    BotonGenerar = new QPushButton(QStringLiteral("Filtrar lista"), sel);
    BotonGenerar->setObjectName(QStringLiteral("BotonGenerar"));
    BotonGenerar->setToolTip(QStringLiteral("Ver lista de las Facturas del periodo seleccionado"));
    gs->addWidget(BotonGenerar, 2, 3);
    lay->addWidget(sel);

    auto *list = new QGroupBox(QStringLiteral("   Lista de Facturas del periodo indicado"), this);
    auto *ll = new QVBoxLayout(list);
    Grid = new DbGrid(list);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setDataset(hub_->TFacturas(), {{QStringLiteral("NumFra"), QStringLiteral("Factura"), 100},
                                         {QStringLiteral("FacturaEmp"), QStringLiteral("Fra. Emp."), 100},
                                         {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                         {QStringLiteral("CodLocal"), QStringLiteral("Cód."), 50},
                                         {QStringLiteral("NomCliente"), QStringLiteral("Local"), 180},
                                         {QStringLiteral("RecaudaB"), QStringLiteral("Recaud.  B"), 80},
                                         {QStringLiteral("IngresosA"), QStringLiteral("Recaud.  A"), 80},
                                         {QStringLiteral("IngresosJ"), QStringLiteral("Recaud.  J"), 80},
                                         {QStringLiteral("FechaEnvio"), QStringLiteral("Fec. Envío"), 80}});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ll->addWidget(Grid, 1);
    auto *nav = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), list);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setVisibleButtons(nav::BrowseSet);
    Navega->setDataset(&hub_->TFacturas());
    nav->addWidget(Navega);
    nav->addStretch();
    auto button = [](const QString &name, const QString &caption, const QString &hint, QWidget *parent) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setToolTip(hint);
        return b;
    };
    BModificar = button(QStringLiteral("BModificar"), QStringLiteral("Titular "), QStringLiteral("Modifica la Factura seleccionada"), list);
    BotonConce = button(QStringLiteral("BotonConce"), QStringLiteral("Concepto "), QStringLiteral("Modificar Concepto para imprimir Factura"), list);
    BotonAnular = button(QStringLiteral("BotonAnular"), QStringLiteral("Cancelar"), QStringLiteral("Cancela los cambios realizados en todas las Facturas"), list);
    BotonGrabar = button(QStringLiteral("BotonGrabar"), QStringLiteral("Grabar"), QStringLiteral("Grabar las Facturas generadas una vez  impresas"), list);
    for (QPushButton *b : {BModificar, BotonConce, BotonAnular, BotonGrabar})
        nav->addWidget(b);
    ll->addLayout(nav);
    lay->addWidget(list, 1);

    auto *out = new QGroupBox(this);
    auto *ol = new QHBoxLayout(out);
    EditControl = new QComboBox(out);
    EditControl->setObjectName(QStringLiteral("EditControl"));
    EditControl->setToolTip(EditEmpresa->toolTip());
    ol->addWidget(new QLabel(QStringLiteral("Empresa ")));
    ol->addWidget(EditControl, 1);
    PantaFactu = button(QStringLiteral("PantaFactu"), QString(), QStringLiteral("Ver la factura seleccionada en pantalla"), out);
    PantaFactu->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BotonImprimir = button(QStringLiteral("BotonImprimir"), QStringLiteral("Factura"), QStringLiteral("Imprimir la factura seleccionada"), out);
    BtnEnviar = button(QStringLiteral("BtnEnviar"), QStringLiteral("Enviar Fra."), QStringLiteral("Enviar a través de Outlook la factura seleccionada"), out);
    BtnImprimirTodo = button(QStringLiteral("BtnImprimirTodo"), QStringLiteral("Impr. todas"), QStringLiteral("Imprimir todas las facturas de la lista"), out);
    BtnEnviarTodas = button(QStringLiteral("BtnEnviarTodas"), QStringLiteral("Enviar todas"), QStringLiteral("Enviar a través de Outlook todas las factura de la lista."), out);
    BotonCerrar = button(QStringLiteral("BotonCerrar"), QStringLiteral("Cerrar"), QString(), out);
    for (QPushButton *b : {PantaFactu, BotonImprimir, BtnEnviar, BtnImprimirTodo, BtnEnviarTodas, BotonCerrar})
        ol->addWidget(b);
    lay->addWidget(out);

    connect(BotonGenerar, &QPushButton::clicked, this, [this] { filtrar(); });
    bindOpener(BModificar, windows_, QStringLiteral("TFModiFac"), [this] { modificar(); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (BModificar->isEnabled())
            modificar();
    });
    connect(BotonConce, &QPushButton::clicked, this, [this] { concepto(); });
    connect(BotonGrabar, &QPushButton::clicked, this, [this] { grabar(); });
    connect(BotonAnular, &QPushButton::clicked, this, [this] { cancelar(); });
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(PantaFactu, &QPushButton::clicked, this, [this] { imprimir(0); });
    connect(BotonImprimir, &QPushButton::clicked, this, [this] { imprimir(1); });
    connect(BtnEnviar, &QPushButton::clicked, this, [this] { imprimir(2); });
    connect(BtnImprimirTodo, &QPushButton::clicked, this, [this] { imprimirTodas(1); });
    connect(BtnEnviarTodas, &QPushButton::clicked, this, [this] { imprimirTodas(2); });
    connect(EditEmpresa, &QComboBox::activated, this, [this] {
        guarded(s_.msg(), [this] { hub_->chooseListCompany(EditEmpresa->currentData().toString()); });
        followList();
    });
    connect(EditControl, &QComboBox::activated, this, [this] {
        guarded(s_.msg(), [this] { hub_->chooseInvoicingCompany(EditControl->currentData().toString()); });
    });
    connect(&hub_->TFacturas(), &Dataset::stateChanged, this, [this] { followList(); });
    resize(900, 600);
}

TFSelModiFac::~TFSelModiFac() = default;

void TFSelModiFac::fillCompanies()
{
    const QList<CodeName> companies = hub_->empresas();
    for (QComboBox *c : {EditEmpresa, EditControl}) {
        const QString kept = c->currentData().toString();
        fillCodeCombo(c, companies);
        c->setCurrentIndex(std::max(0, c->findData(kept)));
    }
}

void TFSelModiFac::prepare()
{
    Navega->setSkinSet(navigatorSkinSet(s_));
    DesdeFecha->clear();
    HastaFecha->clear();
    EditLocal->clear();
    variosClientes_.clear();
    QStringList failed;
    guarded(s_.msg(), [&] {
        fillCompanies();
        failed = hub_->begin();
    });
    // The old PDF files are only in the way: one that will not go is said, and the window shows.
    if (!failed.isEmpty())
        s_.msg().warning(QStringLiteral("No se ha podido borrar ") + failed.front());
    followList();
    DesdeFecha->setFocus();
}

void TFSelModiFac::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
}

void TFSelModiFac::followList()
{
    const bool open = hub_->listOpen();
    BotonGenerar->setEnabled(!open);
    allowOpener(BModificar, open);
    BotonConce->setEnabled(open);
    BotonAnular->setEnabled(open);
    BotonGrabar->setEnabled(open);
    BotonImprimir->setEnabled(open);
    // Receipts are printed, never mailed.
    const bool send = hub_->settings().sendEnabled();
    BtnEnviar->setEnabled(send);
    BtnEnviarTodas->setEnabled(send);
}

void TFSelModiFac::imprimir(int mode)
{
    // The preview waits for the user: no busy cursor over it.
    std::optional<WaitCursor> wait;
    if (mode != 0)
        wait.emplace();
    guarded(s_.msg(), [&] { output_->one(mode, EditControl->currentData().toString()); });
}

void TFSelModiFac::imprimirTodas(int mode)
{
    WaitCursor wait;
    guarded(s_.msg(), [&] { output_->all(mode, EditControl->currentData().toString()); });
}

void TFSelModiFac::filtrar()
{
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}))
        return;
    InvoiceListChoice c;
    c.desde = *DesdeFecha->date();
    c.hasta = *HastaFecha->date();
    c.local = EditLocal->text().trimmed();
    c.clientes = variosClientes_;
    c.empresa = EditEmpresa->currentData().toString();
    c.sinImporte = CheckFactuSinImporte->isChecked();
    WaitCursor wait;
    guarded(s_.msg(), [&] {
        if (!c.desde.isValid())
            DesdeFecha->setText(formatDate(s_.today()));
        if (!c.hasta.isValid())
            HastaFecha->setText(formatDate(s_.today()));
        hub_->buildList(c);
    });
    followList();
}

void TFSelModiFac::modificar()
{
    if (!hub_->listOpen() || hub_->TFacturas().isEmpty() || !hub_->mayOpenInvoice())
        return;
    OpenRequest r;
    r.mode = 1;
    r.parent = this;
    guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFModiFac"), r); });
}

void TFSelModiFac::concepto()
{
    if (hub_->settings().copiasGastos <= 0)
        return;
    TFConceFac dialog(hub_->settings(), this);
    showModal(dialog);
}

void TFSelModiFac::grabar()
{
    guarded(s_.msg(), [this] { hub_->save(); });
    followList();
}

void TFSelModiFac::cancelar()
{
    guarded(s_.msg(), [this] { hub_->cancelChanges(); });
    variosClientes_.clear();
    followList();
    DesdeFecha->setFocus();
}

void TFSelModiFac::done(int result)
{
    // Closing hides; the tables close and what was pending goes with them.
    guarded(s_.msg(), [this] { hub_->finish(); });
    QDialog::done(result);
}

} // namespace ravelmon::invoicing
