/*
 * Builds the "Listados de Facturación" selector and registers it with the window registry. Radio
 * groups choose the listing type, its order and a machine group, alongside dates, a company, a
 * client and several option check boxes. A click on a type or machine radio copies the current
 * check boxes and filters into sel_, lets sel_.typeChanged decide which controls are enabled,
 * visible and checked, and apply writes that decision back to the widgets. run turns the widgets
 * into an InvoiceListingRequest, refuses it with the message invoiceListingCheck returns, and
 * otherwise gives parties::runListing a factory for an InvoiceListing.
 */
#include "invoice_listings_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "invoicing/ui/selector_controls.h"
#include "parties/ui/listing_controls.h"
#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/selector_button.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

namespace {

// Check boxes are identified by object name, converted from a Latin-1 C string.
QCheckBox *invoiceCheck(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

} // namespace

TFSelFacturas::TFSelFacturas(Session &s, const WindowRegistry *windows, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFSelFacturas"));
    setWindowTitle(QStringLiteral("Listados de Facturación"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *tipos = new QGroupBox(QStringLiteral("Tipo de listado"), this);
    // The buttons' ids in the group are the values read back as the listing type, so button(0) is
    // the first choice.
    RadioTipo = radioChoices(tipos, invoiceListingTypes());
    RadioTipo->button(0)->setChecked(true);
    top->addWidget(tipos);
    GrupoOrden = new QGroupBox(QStringLiteral("Ordenar listado por"), this);
    RadioOrden = radioChoices(GrupoOrden, invoiceListingOrders());
    RadioOrden->button(0)->setChecked(true);
    top->addWidget(GrupoOrden);
    lay->addLayout(top);

    auto *datos = new QGridLayout;
    DesdeFecha = parties::listingDateEdit(s_.msg(), this, "DesdeFecha");
    HastaFecha = parties::listingDateEdit(s_.msg(), this, "HastaFecha");
    EditEmpresa = new LookupCombo(this, QStringLiteral("EditEmpresa"));
    EditEmpresa->setToolTip(QStringLiteral("Empresa  (opcional)"));
    EditLocal = new QLineEdit(this);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setMaxLength(5);
    EditLocal->setToolTip(QStringLiteral("Filtro para un Cliente (opcional)"));
    // The search button opens the TFBuscaClientes window and fills EditLocal. apply enables and
    // disables it together with the filters.
    LupaLocal = codeSearchButton(this, s_, windows, QStringLiteral("TFBuscaClientes"), 17, EditLocal);
    datos->addWidget(new QLabel(QStringLiteral("Desde fecha "), this), 0, 0);
    datos->addWidget(DesdeFecha, 0, 1);
    datos->addWidget(new QLabel(QStringLiteral("Hasta fecha "), this), 1, 0);
    datos->addWidget(HastaFecha, 1, 1);
    datos->addWidget(new QLabel(QStringLiteral("Empresa "), this), 2, 0);
    datos->addWidget(EditEmpresa, 2, 1);
    datos->addWidget(new QLabel(QStringLiteral("Cliente "), this), 3, 0);
    datos->addWidget(EditLocal, 3, 1);
    datos->addWidget(LupaLocal, 3, 2);
    lay->addLayout(datos);

    auto *opciones = new QHBoxLayout;
    GrupoMaq = new QGroupBox(QStringLiteral(" Máquinas"), this);
    RadioMaq = radioChoices(GrupoMaq, {QStringLiteral("Todas"), QStringLiteral("Tipo A y J"), QStringLiteral("Tipo B")});
    RadioMaq->button(0)->setChecked(true);
    opciones->addWidget(GrupoMaq);
    auto *checks = new QVBoxLayout;
    Servicios = invoiceCheck(this, "Servicios", QStringLiteral("Ver sólo Servicios"));
    VerTitular = invoiceCheck(this, "VerTitular", QStringLiteral("Ver Titular"));
    NEmpresa = invoiceCheck(this, "NEmpresa", QStringLiteral("Ver Núm. Factura Empresa"));
    CheckMaquinas = invoiceCheck(this, "CheckMaquinas", QStringLiteral("Ver detalle de máquinas"));
    Tresmil = invoiceCheck(this, "Tresmil", QStringLiteral("+ 3000"));
    for (QCheckBox *c : {Servicios, VerTitular, NEmpresa, CheckMaquinas, Tresmil})
        checks->addWidget(c);
    // The panel groups the "facturas varias" option so that apply can hide it as a whole whenever
    // sel_.panel347 is false.
    Panel347 = new QWidget(this);
    Panel347->setObjectName(QStringLiteral("Panel347"));
    auto *pl = new QVBoxLayout(Panel347);
    pl->setContentsMargins(0, 0, 0, 0);
    CheckFactuVarias = invoiceCheck(Panel347, "CheckFactuVarias", QStringLiteral("Incluir facturas varias"));
    pl->addWidget(CheckFactuVarias);
    checks->addWidget(Panel347);
    opciones->addLayout(checks);
    lay->addLayout(opciones);

    // The three run buttons share run and differ only in the tag selectorRunButtons gives each
    // one.
    selectorRunButtons(this, lay, Pantalla, BImpresora, BotonNo, [this](int tag) { run(tag); });
    connect(RadioTipo, &QButtonGroup::idClicked, this, [this](int t) { setType(t); });
    // A click on the machine types runs the same rules.
    connect(RadioMaq, &QButtonGroup::idClicked, this, [this](int) { setType(RadioTipo->checkedId()); });

    guarded(s_.msg(), [&] {
        // The empty first entry means no company; apply returns the combo to it when the filters
        // are switched off.
        QStringList empresas{QString()};
        empresas << columnTexts(s_.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control"));
        EditEmpresa->setItems(empresas);
    });
    DesdeFecha->setDate(s_.today());
    HastaFecha->setDate(s_.today());
    // The initial type goes through the same rules as a click, so the first display already has
    // its controls enabled or hidden accordingly.
    setType(FacturasMaquinas);
}

TFSelFacturas::~TFSelFacturas() = default;

void TFSelFacturas::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

void TFSelFacturas::setType(int type)
{
    // The user's current choices are copied into sel_ before typeChanged, so the rules can keep or
    // override them. apply then writes the result back. Reversing this order would lose the user's
    // ticks.
    sel_.servicios = Servicios->isChecked();
    sel_.verTitular = VerTitular->isChecked();
    sel_.nEmpresa = NEmpresa->isChecked();
    sel_.detalle = CheckMaquinas->isChecked();
    sel_.tresmil = Tresmil->isChecked();
    sel_.facturasVarias = CheckFactuVarias->isChecked();
    sel_.empresa = EditEmpresa->currentText();
    sel_.cliente = EditLocal->text();
    sel_.typeChanged(type);
    apply();
}

void TFSelFacturas::apply()
{
    // The rules may settle on a type other than the one clicked, and that type's button is
    // checked. button() returns null for an unknown id, and then the radios are left as they are.
    if (QAbstractButton *b = RadioTipo->button(sel_.tipo))
        b->setChecked(true);
    GrupoOrden->setEnabled(sel_.ordenOn);
    Tresmil->setEnabled(sel_.tresmilOn);
    Tresmil->setChecked(sel_.tresmil);
    Panel347->setVisible(sel_.panel347);
    CheckFactuVarias->setChecked(sel_.facturasVarias);
    GrupoMaq->setVisible(sel_.maquinasShown);
    for (QCheckBox *c : {Servicios, VerTitular, NEmpresa})
        c->setEnabled(sel_.tipo2On);
    Servicios->setChecked(sel_.servicios);
    VerTitular->setChecked(sel_.verTitular);
    NEmpresa->setChecked(sel_.nEmpresa);
    CheckMaquinas->setEnabled(sel_.detalleOn);
    EditEmpresa->setEnabled(sel_.filtrosOn);
    EditLocal->setEnabled(sel_.filtrosOn);
    allowOpener(LupaLocal, sel_.filtrosOn);
    // Clearing the company and client while they are disabled keeps a hidden earlier value out of
    // the request.
    if (!sel_.filtrosOn) {
        EditEmpresa->setCurrentIndex(0);
        EditLocal->clear();
    }
}

InvoiceListingRequest TFSelFacturas::request() const
{
    InvoiceListingRequest r;
    r.tipo = RadioTipo->checkedId();
    r.desde = DesdeFecha->dateText();
    r.hasta = HastaFecha->dateText();
    r.empresa = EditEmpresa->currentText();
    r.cliente = EditLocal->text();
    r.orden = RadioOrden->checkedId();
    // The machine group only counts for FacturasImpuestos; every other type asks for all machines.
    r.maquinas = r.tipo == FacturasImpuestos ? RadioMaq->checkedId() : MaqTodas;
    r.servicios = Servicios->isChecked();
    r.verTitular = VerTitular->isChecked();
    r.nEmpresa = NEmpresa->isChecked();
    // A disabled box counts as unchecked even if its tick remains from an earlier type, and the
    // same holds for Tresmil below.
    r.detalle = CheckMaquinas->isEnabled() && CheckMaquinas->isChecked();
    r.tresmil = Tresmil->isEnabled() && Tresmil->isChecked();
    r.facturasVarias = CheckFactuVarias->isChecked();
    return r;
}

bool TFSelFacturas::run(int tag)
{
    const InvoiceListingRequest r = request();
    const QString refused = invoiceListingCheck(r);
    // Any non-empty text from the check is shown to the user, and nothing runs.
    if (!refused.isEmpty()) {
        s_.msg().information(refused);
        return false;
    }
    bool out = false;
    guarded(s_.msg(), [&] {
        // out stays false if runListing throws. The listing is passed as a factory so that
        // runListing decides whether and when to build it.
        out = parties::runListing(s_, tag, this, [&] { return std::make_unique<InvoiceListing>(s_, r); });
    });
    return out;
}

void registerInvoiceListingWindows(WindowRegistry &windows, Session &s)
{
    // Each opening builds a new selector parented to the request's parent. The registry and the
    // session are captured by reference and must outlive this entry.
    windows.add(QStringLiteral("TFSelFacturas"), freshOpener<TFSelFacturas>([&windows, &s](const OpenRequest &r) {
                    return new TFSelFacturas(s, &windows, r.parent);
                }));
}

} // namespace ravelmon::invoicing
