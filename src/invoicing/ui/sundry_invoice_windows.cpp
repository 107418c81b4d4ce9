#include "sundry_invoice_windows.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "invoicing/invoice_layouts.h"
#include "invoicing/invoice_output.h"
#include "invoicing/ui/invoice_pickers.h"
#include "invoicing/ui/invoice_printing.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/number_text.h"
#include "platform/ui/batch_progress.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

namespace {

// A holder's `Dni` is longer than a client code: the destination edit follows the type.
constexpr int ClientCodeWidth = 5;
constexpr int DniWidth = 20;

QPushButton *makeButton(const QString &name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

} // namespace

// ---------------------------------------------------------------- sundry invoice dialog

TFModiFacVarias::TFModiFacVarias(Session &s, const QString &numFra, const QDate &fecha, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), editor_(std::make_unique<SundryInvoiceEditor>(s, numFra, fecha))
{
    setObjectName(QStringLiteral("FModiFacVarias"));
    setWindowTitle(QStringLiteral("Consulta de Factura"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    binder_ = new DataBinder(editor_->invoice(), s_.msg(), this);
    auto *lay = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    int row = 0;
    auto edit = [&](const QString &field, const QString &caption) {
        auto *e = binder_->newEdit(field, this);
        e->setObjectName(field);
        binder_->bind(e, field);
        e->setReadOnly(true);
        g->addWidget(new QLabel(caption), row, 0);
        g->addWidget(e, row++, 1);
        return e;
    };
    NumFra = edit(QStringLiteral("NumFra"), QStringLiteral("Núm. Factura "));
    NomCliente = edit(QStringLiteral("NomCliente"), QStringLiteral("Local "));
    Titular = edit(QStringLiteral("Titular"), QStringLiteral("Titular "));
    Fecha = edit(QStringLiteral("Fecha"), QStringLiteral("Fecha Factura "));
    Nif = edit(QStringLiteral("Nif"), QStringLiteral("Nif "));
    Control = new QComboBox(this);
    Control->setObjectName(QStringLiteral("Control"));
    fillCodeCombo(Control, editor_->empresas());
    binder_->bindCode(Control, QStringLiteral("Control"));
    g->addWidget(new QLabel(QStringLiteral("Empresa ")), row, 0);
    g->addWidget(Control, row++, 1);
    ConceptoFactuVarias = new QPlainTextEdit(this);
    ConceptoFactuVarias->setObjectName(QStringLiteral("ConceptoFactuVarias"));
    binder_->bind(ConceptoFactuVarias, QStringLiteral("ConceptoFactuVarias"));
    g->addWidget(new QLabel(QStringLiteral("Concepto ")), row, 0);
    g->addWidget(ConceptoFactuVarias, row++, 1);
    ServicioB = edit(QStringLiteral("ServicioB"), QStringLiteral("Base Imponible "));
    Iva = new QLineEdit(this);
    Iva->setObjectName(QStringLiteral("Iva"));
    Iva->setReadOnly(true);
    g->addWidget(new QLabel(QStringLiteral("Iva ")), row, 0);
    g->addWidget(Iva, row++, 1);
    IvaB = edit(QStringLiteral("IvaB"), QString());
    TotalB = edit(QStringLiteral("TotalB"), QStringLiteral("Total"));
    lay->addLayout(g);

    // Nif: the holders window on the left button, the holder search on the right one.
    bindHolderPickers(s_, windows_, Nif, this, 5, [this](const QVariant &dni, const QVariant &titular) {
        Dataset &f = editor_->invoice();
        if (!editor_->found())
            return;
        if (!f.isEditing())
            f.edit();
        f.setValue(QStringLiteral("Nif"), dni);
        f.setValue(QStringLiteral("Titular"), titular);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BotonGrabar = makeButton(QStringLiteral("BotonGrabar"), QStringLiteral("Grabar"),
                             QStringLiteral("Graba provisionalmente los cambios realizados en la Factura"), this);
    BotonAnular = makeButton(QStringLiteral("BotonAnular"), QStringLiteral("Cancelar"),
                             QStringLiteral("Cerrar sin guardar los cambios realizados"), this);
    buttons->addWidget(BotonGrabar);
    buttons->addWidget(BotonAnular);
    lay->addLayout(buttons);
    connect(BotonGrabar, &QPushButton::clicked, this, [this] {
        if (!binder_->commitTyping())
            return;
        const bool saved = guarded(s_.msg(), [this] {
            // The concept as it stands counts, as leaving it would.
            Dataset &f = editor_->invoice();
            if (editor_->found() && f.value(QStringLiteral("ConceptoFactuVarias")).toString() != ConceptoFactuVarias->toPlainText()) {
                if (!f.isEditing())
                    f.edit();
                f.setValue(QStringLiteral("ConceptoFactuVarias"), ConceptoFactuVarias->toPlainText());
            }
            editor_->save();
        });
        if (saved)
            accept();
    });
    connect(BotonAnular, &QPushButton::clicked, this, [this] {
        guarded(s_.msg(), [this] { editor_->cancel(); });
        reject();
    });
    // The amounts are what was issued: their own rate, whatever the company's now.
    showRate();
    resize(520, 460);
}

TFModiFacVarias::~TFModiFacVarias() = default;

void TFModiFacVarias::open(const OpenRequest &)
{
    if (editor_->found())
        showModal(*this);
    deleteLater();
}

void TFModiFacVarias::showRate()
{
    double rate = 0;
    guarded(s_.msg(), [&] { rate = editor_->rate(); });
    Iva->setText(counterText(rate));
}

void TFModiFacVarias::keyPressEvent(QKeyEvent *e)
{
    // No close box: Escape does not close it either.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------- sundry invoices window

TFEmifacVarias::TFEmifacVarias(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), hub_(std::make_unique<SundryInvoices>(s)),
      output_(std::make_unique<SundryInvoiceOutput>(s, hub_->TFacturasVarias()))
{
    setObjectName(QStringLiteral("FEmifacVarias"));
    output_->setProgress(batchProgress(this, QStringLiteral("Enviando facturas")));
    setWindowTitle(QStringLiteral("Facturas varias"));
    auto *lay = new QVBoxLayout(this);

    // The type decides who the invoice goes to; it is shown so an income invoice can be chosen.
    auto *type = new QGroupBox(QStringLiteral(" Tipo de factura "), this);
    auto *tl = new QHBoxLayout(type);
    RadioTipo = new QButtonGroup(this);
    TipoGastos = new QRadioButton(QStringLiteral("Gastos"), type);
    TipoIngresos = new QRadioButton(QStringLiteral("Ingresos"), type);
    RadioTipo->addButton(TipoGastos, int(SundryType::Gastos));
    RadioTipo->addButton(TipoIngresos, int(SundryType::Ingresos));
    TipoGastos->setChecked(true);
    tl->addWidget(TipoGastos);
    tl->addWidget(TipoIngresos);
    tl->addStretch();
    lay->addWidget(type);

    Paginas = new QTabWidget(this);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    lay->addWidget(Paginas, 1);

    // ---- entry page
    auto *entry = new QWidget;
    auto *ge = new QGridLayout(entry);
    FechaFac = new DateEdit(s_.msg(), entry, QStringLiteral("FechaFac"));
    EditControl = new QComboBox(entry);
    EditControl->setObjectName(QStringLiteral("EditControl"));
    EditControl->setToolTip(QStringLiteral("Empresa para Facturación (campo obligatorio)"));
    EditLocal = new QLineEdit(entry);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setToolTip(QStringLiteral("Código de Cliente a Facturar (campo obligatorio)"));
    auto *pickEntry = EditLocal->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    bindOpener(pickEntry, EditLocal, windows_, QStringLiteral("TFBuscaClientes"), [this] { pickDestination(EditLocal, 24); });
    EditConcepto = new QPlainTextEdit(entry);
    EditConcepto->setObjectName(QStringLiteral("EditConcepto"));
    eBase = new MoneyEdit(s_.msg(), entry, QStringLiteral("eBase"));
    // The company's rate, typed as its record's box types it.
    eTipoIva = new NumberEdit(s_.msg(), *s_.db().schema().get(QStringLiteral("Empresa")).column(QStringLiteral("IvaS")), entry,
                              QStringLiteral("eTipoIva"));
    eIva = new MoneyEdit(s_.msg(), entry, QStringLiteral("eIva"));
    eIva->setReadOnly(true);
    eTotal = new MoneyEdit(s_.msg(), entry, QStringLiteral("eTotal"));
    BtnGrabar = makeButton(QStringLiteral("BtnGrabar"), QStringLiteral("Grabar"), QStringLiteral("Grabar la Factura"), entry);
    int row = 0;
    auto put = [ge, &row](const QString &caption, QWidget *w) {
        ge->addWidget(new QLabel(caption), row, 0);
        ge->addWidget(w, row++, 1);
    };
    put(QStringLiteral("Fecha de Factura "), FechaFac);
    put(QStringLiteral("Empresa "), EditControl);
    put(QStringLiteral("Cliente / Titular "), EditLocal);
    put(QStringLiteral("Concepto "), EditConcepto);
    put(QStringLiteral("Base Imponible "), eBase);
    put(QStringLiteral("Iva "), eTipoIva);
    put(QString(), eIva);
    put(QStringLiteral("Total"), eTotal);
    ge->addWidget(BtnGrabar, row, 1, Qt::AlignRight);
    Paginas->addTab(entry, QStringLiteral("    Emisión de Facturas    "));

    // ---- list page
    auto *listPage = new QWidget;
    auto *pl = new QVBoxLayout(listPage);
    auto *sel = new QGridLayout;
    DesdeFecha = new DateEdit(s_.msg(), listPage, QStringLiteral("DesdeFecha"));
    HastaFecha = new DateEdit(s_.msg(), listPage, QStringLiteral("HastaFecha"));
    EditControl2 = new QComboBox(listPage);
    EditControl2->setObjectName(QStringLiteral("EditControl2"));
    EditLocal2 = new QLineEdit(listPage);
    EditLocal2->setObjectName(QStringLiteral("EditLocal2"));
    auto *pickList = EditLocal2->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    bindOpener(pickList, EditLocal2, windows_, QStringLiteral("TFBuscaClientes"), [this] { pickDestination(EditLocal2, 25); });
    BotonConsular = makeButton(QStringLiteral("BotonConsular"), QStringLiteral("Filtrar lista"),
                               QStringLiteral("Ver lista de las Facturas del periodo seleccionado"), listPage);
    sel->addWidget(new QLabel(QStringLiteral("Desde Fecha ")), 0, 0);
    sel->addWidget(DesdeFecha, 0, 1);
    sel->addWidget(new QLabel(QStringLiteral("Hasta Fecha ")), 0, 2);
    sel->addWidget(HastaFecha, 0, 3);
    // A company's name is long: its own line.
    sel->addWidget(new QLabel(QStringLiteral("Empresa ")), 1, 0);
    sel->addWidget(EditControl2, 1, 1, 1, 3);
    sel->addWidget(new QLabel(QStringLiteral("Cliente / Titular ")), 2, 0);
    sel->addWidget(EditLocal2, 2, 1);
    sel->addWidget(BotonConsular, 2, 3);
    pl->addLayout(sel);
    auto *box = new QGroupBox(QStringLiteral("   Lista de Facturas del periodo indicado"), listPage);
    auto *bl = new QVBoxLayout(box);
    GridGastos = new DbGrid(box);
    GridGastos->setObjectName(QStringLiteral("GridGastos"));
    GridGastos->setDataset(hub_->TFacturasVarias(), {{QStringLiteral("NumFra"), QStringLiteral("Factura"), 110},
                                                     {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                                     {QStringLiteral("CodLocal"), QStringLiteral("Cód."), 50},
                                                     {QStringLiteral("NomCliente"), QStringLiteral("Local"), 200},
                                                     {QStringLiteral("TotalB"), QStringLiteral("Total"), 90}});
    GridIngresos = new DbGrid(box);
    GridIngresos->setObjectName(QStringLiteral("GridIngresos"));
    GridIngresos->setDataset(hub_->TFacturasVarias(), {{QStringLiteral("NumFra"), QStringLiteral("Factura"), 110},
                                                       {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                                       {QStringLiteral("Nif"), QStringLiteral("NIF"), 90},
                                                       {QStringLiteral("Titular"), QStringLiteral("Titular"), 200},
                                                       {QStringLiteral("TotalB"), QStringLiteral("Total"), 90}});
    for (DbGrid *grid : {GridGastos, GridIngresos}) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        bl->addWidget(grid, 1);
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] { consultar(); });
    }
    auto *nav = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), box);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setVisibleButtons(nav::BrowseSet);
    Navega->setDataset(&hub_->TFacturasVarias());
    nav->addWidget(Navega);
    nav->addStretch();
    BtnImprimir = makeButton(QStringLiteral("BtnImprimir"), QStringLiteral("Imprimir"), QString(), box);
    BtnPantaFactu = makeButton(QStringLiteral("BtnPantaFactu"), QString(), QString(), box);
    BtnPantaFactu->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BtnEnviar = makeButton(QStringLiteral("BtnEnviar"), QStringLiteral("Enviar Fra."),
                           QStringLiteral("Enviar a través de Outlook la factura seleccionada"), box);
    BtnImprimirTodo = makeButton(QStringLiteral("BtnImprimirTodo"), QStringLiteral("Impr. todas"),
                                 QStringLiteral("Imprimir todas las facturas de la lista"), box);
    BtnPantaFactus = makeButton(QStringLiteral("BtnPantaFactus"), QString(), QStringLiteral("Ver todas las facturas de la lista en pantalla"), box);
    BtnPantaFactus->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BtnEnviarTodas = makeButton(QStringLiteral("BtnEnviarTodas"), QStringLiteral("Enviar todas"),
                                QStringLiteral("Enviar a través de Outlook todas las factura de la lista."), box);
    for (QPushButton *b : {BtnImprimir, BtnPantaFactu, BtnEnviar, BtnImprimirTodo, BtnPantaFactus, BtnEnviarTodas})
        nav->addWidget(b);
    bl->addLayout(nav);
    pl->addWidget(box, 1);
    Paginas->addTab(listPage, QStringLiteral(" Mantenimiento de Facturas "));

    BotonCerrar = makeButton(QStringLiteral("BotonCerrar"), QStringLiteral("Cerrar"), QString(), this);
    lay->addWidget(BotonCerrar, 0, Qt::AlignRight);

    connect(eBase, &QLineEdit::editingFinished, this, [this] { leaveBase(); });
    for (QLineEdit *e : {static_cast<QLineEdit *>(eTotal), static_cast<QLineEdit *>(eIva), static_cast<QLineEdit *>(eTipoIva)})
        connect(e, &QLineEdit::editingFinished, this, [this] { leaveTotal(); });
    connect(EditControl, &QComboBox::activated, this, [this] {
        std::optional<double> r;
        guarded(s_.msg(), [&] { r = hub_->rateOf(EditControl->currentData().toString()); });
        if (r)
            eTipoIva->setValue(*r);
    });
    connect(BtnGrabar, &QPushButton::clicked, this, [this] { grabar(); });
    connect(BotonConsular, &QPushButton::clicked, this, [this] { filtrar(); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { imprime(1, false); });
    connect(BtnPantaFactu, &QPushButton::clicked, this, [this] { imprime(0, false); });
    connect(BtnImprimirTodo, &QPushButton::clicked, this, [this] { imprime(1, true); });
    connect(BtnPantaFactus, &QPushButton::clicked, this, [this] { imprime(0, true); });
    connect(BtnEnviar, &QPushButton::clicked, this, [this] { imprime(2, false); });
    connect(BtnEnviarTodas, &QPushButton::clicked, this, [this] { imprime(2, true); });
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(Paginas, &QTabWidget::currentChanged, this, [this](int page) { pageChanged(page); });
    connect(RadioTipo, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            typeChanged();
    });
    // The type follows the list's current invoice.
    connect(&hub_->TFacturasVarias(), &Dataset::scrolled, this, [this] {
        Dataset &l = hub_->TFacturasVarias();
        if (l.isActive() && !l.isEmpty())
            setTipo(sundryTypeOf(l.field(QStringLiteral("TipoFactuVaria")).asString()));
    });
    typeChanged();
    resize(760, 560);
}

TFEmifacVarias::~TFEmifacVarias() = default;

void TFEmifacVarias::prepare()
{
    Navega->setSkinSet(navigatorSkinSet(s_));
    Paginas->setCurrentIndex(0);
    guarded(s_.msg(), [this] {
        const QList<CodeName> companies = hub_->empresas();
        fillCodeCombo(EditControl, companies);
        fillCodeCombo(EditControl2, companies);
        if (const auto r = hub_->rateOf(QString()))
            eTipoIva->setValue(*r);
    });
    EditConcepto->clear();
    dniTitular_.clear();
    nombreTitular_.clear();
    pageChanged(0);
}

void TFEmifacVarias::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

SundryType TFEmifacVarias::tipo() const { return SundryType(std::max(0, RadioTipo->checkedId())); }

void TFEmifacVarias::setTipo(SundryType t)
{
    if (tipo() != t)
        (t == SundryType::Gastos ? TipoGastos : TipoIngresos)->setChecked(true);
}

void TFEmifacVarias::typeChanged()
{
    const bool gastos = tipo() == SundryType::Gastos;
    for (QLineEdit *e : {EditLocal, EditLocal2}) {
        e->setMaxLength(gastos ? ClientCodeWidth : DniWidth);
        e->setToolTip(gastos ? QStringLiteral("Código de Cliente a Facturar (campo obligatorio)") : QStringLiteral("Dni del Titular a Facturar"));
    }
    GridGastos->setVisible(gastos);
    GridIngresos->setVisible(!gastos);
}

void TFEmifacVarias::pageChanged(int page)
{
    BtnGrabar->setEnabled(page == 0);
    for (QPushButton *b : {BtnImprimir, BtnPantaFactu, BtnEnviar, BtnImprimirTodo, BtnPantaFactus, BtnEnviarTodas})
        b->setEnabled(page == 1);
}

void TFEmifacVarias::imprime(int mode, bool all)
{
    Dataset &l = hub_->TFacturasVarias();
    if (mode == 2) {
        guarded(s_.msg(), [&] { all ? output_->sendAll() : output_->sendOne(); });
        return;
    }
    if (!l.isActive() || l.isEmpty())
        return;
    guarded(s_.msg(), [&] {
        const std::vector<InvoiceKey> keys = all ? invoiceKeysOf(l) : std::vector<InvoiceKey>{invoiceKeyOf(l)};
        // In the colour the current invoice's company prints its invoices in.
        auto doc = sundryDocumentFor(s_, keys, l.value(QStringLiteral("Control")).toString());
        printInvoiceDocument(s_, *doc, mode, this);
    });
}

void TFEmifacVarias::pickDestination(QLineEdit *edit, int clientMode)
{
    OpenRequest r;
    r.parent = this;
    if (tipo() == SundryType::Gastos) {
        r.mode = clientMode;
        r.onPick = [edit](const QVariantMap &p) { edit->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
        return;
    }
    dniTitular_.clear();
    nombreTitular_.clear();
    r.mode = 6;
    r.onPick = [this](const QVariantMap &p) {
        dniTitular_ = p.value(QString::fromUtf8(pick::Code)).toString();
        nombreTitular_ = p.value(QString::fromUtf8(pick::Name)).toString();
    };
    guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaTitu"), r); });
    edit->setText(dniTitular_);
}

std::optional<double> TFEmifacVarias::rate()
{
    if (!eTipoIva->commitTyping())
        return std::nullopt;
    const QVariant r = eTipoIva->value();
    if (r.isNull()) {
        s_.msg().warning(amountRefusal(captionBeside(eTipoIva), QStringLiteral("falta el porcentaje")));
        return std::nullopt;
    }
    return r.toDouble();
}

void TFEmifacVarias::leaveBase()
{
    const auto r = rate();
    if (!r)
        return;
    const SundryAmounts a = sundryFromBase(eBase->money(), *r);
    eIva->setMoney(a.tax);
    eTotal->setMoney(a.total);
}

void TFEmifacVarias::leaveTotal()
{
    const auto r = rate();
    if (!r)
        return;
    const SundryAmounts a = sundryFromTotal(eTotal->money(), *r);
    eBase->setMoney(a.base);
    eIva->setMoney(a.tax);
}

void TFEmifacVarias::grabar()
{
    // The amounts as shown, each refused once when it is none.
    for (MoneyEdit *m : {eBase, eTotal})
        if (!m->commitTyping())
            return;
    if (!datesTaken(s_.msg(), {FechaFac}))
        return;
    SundryEntry e;
    e.tipo = tipo();
    e.fecha = *FechaFac->date();
    e.empresa = EditControl->currentData().toString();
    e.destino = EditLocal->text().trimmed();
    e.concepto = EditConcepto->toPlainText();
    e.base = eBase->money();
    e.tax = eIva->money();
    e.total = eTotal->money();
    QString numFra;
    guarded(s_.msg(), [&] { numFra = hub_->save(e); });
    if (numFra.isEmpty())
        return;
    if (!hub_->foundStored())
        s_.msg().information(QStringLiteral("Factura grabada con el número ") + numFra);
    EditLocal->clear();
    EditConcepto->clear();
    for (MoneyEdit *m : {eBase, eIva, eTotal})
        m->setMoney(Money());
    dniTitular_.clear();
    nombreTitular_.clear();
}

void TFEmifacVarias::filtrar()
{
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}))
        return;
    SundryListChoice c;
    c.desde = *DesdeFecha->date();
    c.hasta = *HastaFecha->date();
    c.tipo = tipo();
    c.destino = EditLocal2->text().trimmed();
    c.empresa = EditControl2->currentData().toString();
    guarded(s_.msg(), [&] { hub_->buildList(c); });
}

void TFEmifacVarias::consultar()
{
    Dataset &l = hub_->TFacturasVarias();
    if (!l.isActive() || l.isEmpty() || !hub_->mayOpenInvoice())
        return;
    OpenRequest r;
    r.parent = this;
    r.setPreset(preset::Invoice, l.field(QStringLiteral("NumFra")).asString());
    r.setPreset(preset::InvoiceDate, l.field(QStringLiteral("Fecha")).asDate().toString(QStringLiteral("MM/dd/yyyy")));
    guarded(s_.msg(), [&] {
        windows_->open(QStringLiteral("TFModiFacVarias"), r);
        // The dialog wrote through its own cursor: the list reads again to show it.
        l.close();
        l.open();
    });
}

} // namespace ravelmon::invoicing
