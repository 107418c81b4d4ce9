/*
 * Builds the option form of the clients listing and turns it into a ClientsListingChoice for
 * TFLisClientes. Each filter combo is filled from a query on Empresa, Zonas or the active
 * Empleados, with a blank first entry. pageRule ties the per-client page box to the machines box
 * and the alphabetical order and runs whenever either changes. prepare resets the form and must
 * run before each showing; open calls it, runs the modal loop and then schedules deletion. run
 * builds the report through runListing with tag 0 for the screen and 1 for the printer.
 */
#include "clients_listing_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "parties/clients_listing.h"
#include "parties/ui/listing_controls.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

namespace {

// A blank entry is put before the codes, so an unselected combo reads as an empty string in
// choice().
QComboBox *lookup(QWidget *parent, const char *name, const QStringList &codes)
{
    auto *c = listingChoices(parent, name, QStringList{QString()} + codes, true);
    // Keeps the combo at least about 12 characters wide, whatever its longest code is.
    c->setMinimumContentsLength(12);
    return c;
}

} // namespace

TFSelClientes::TFSelClientes(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFSelClientes"));
    setWindowTitle(QStringLiteral("Listados de Clientes"));
    auto *rows = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    rows->addLayout(top);

    auto *orderBox = new QGroupBox(QStringLiteral(" Ordenado"), this);
    auto *ol = new QVBoxLayout(orderBox);
    RadioOrden = new QButtonGroup(this);
    const char *orders[] = {"Código de Local", "Alfabético", "Zonas", "Recaudador", "Población", "Técnico", "Comercial", "Vto. Autorización"};
    // Each button's id is its index in orders, and choice() stores checkedId as the order while
    // pageRule compares it with ClientsListingChoice::Alfabetico, so the captions' order gives the
    // ids their meaning.
    for (int i = 0; i < 8; ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(orders[i]), orderBox);
        RadioOrden->addButton(r, i);
        ol->addWidget(r);
    }
    // Button 0 is checked from the start, so checkedId never returns -1 to choice().
    RadioOrden->button(0)->setChecked(true);
    top->addWidget(orderBox);

    auto *options = new QVBoxLayout;
    top->addLayout(options);
    CheckInactivos = new QCheckBox(QStringLiteral("Incluir Clientes inactivos"), this);
    CheckSoloInactivos = new QCheckBox(QStringLiteral("Solo Clientes inactivos"), this);
    CheckMaquinas = new QCheckBox(QStringLiteral("Incluir Máquinas "), this);
    EditTipo = new QComboBox(this);
    EditTipo->setObjectName(QStringLiteral("EditTipo"));
    // The machine type stays disabled until "Incluir Máquinas" is ticked; the toggle handler below
    // turns it on and off.
    EditTipo->addItems({QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("J")});
    EditTipo->setEnabled(false);
    CheckPagina = new QCheckBox(QStringLiteral("Pág. por Cliente"), this);
    CheckTitulares = new QCheckBox(QStringLiteral("Incluir Tit. / Email / Aut."), this);
    CheckMovil = new QCheckBox(QStringLiteral("Ver Móvil / ocultar Vto."), this);
    options->addWidget(CheckInactivos);
    options->addWidget(CheckSoloInactivos);
    auto *machines = new QHBoxLayout;
    machines->addWidget(CheckMaquinas);
    machines->addWidget(EditTipo);
    options->addLayout(machines);
    options->addWidget(CheckPagina);
    options->addWidget(CheckTitulares);
    options->addWidget(CheckMovil);
    options->addStretch();

    auto *filters = new QFormLayout;
    top->addLayout(filters);
    EditControl = lookup(this, "EditControl", columnTexts(s.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control")));
    EditControl->setToolTip(QStringLiteral("Empresa  (opcional)"));
    EditZona = lookup(this, "EditZona", columnTexts(s.db(), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona")));
    // Read once and shared by the three employee combos. COALESCE counts a null INACTIVO as
    // active, so only employees marked non-zero are left out.
    const QStringList staff =
        columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM Empleados WHERE COALESCE(INACTIVO, 0) = 0 ORDER BY Codigo"));
    EditRecador = lookup(this, "EditRecador", staff);
    EditComercial = lookup(this, "EditComercial", staff);
    EditTecnico = lookup(this, "EditTecnico", staff);
    EditPoblacion = new QLineEdit(this);
    EditPoblacion->setObjectName(QStringLiteral("EditPoblacion"));
    EditCPostal = new QLineEdit(this);
    EditCPostal->setObjectName(QStringLiteral("EditCPostal"));
    filters->addRow(QStringLiteral("Control  "), EditControl);
    filters->addRow(QStringLiteral("Zona "), EditZona);
    filters->addRow(QStringLiteral("Recaudador "), EditRecador);
    filters->addRow(QStringLiteral("Comercial "), EditComercial);
    filters->addRow(QStringLiteral("Técnico"), EditTecnico);
    filters->addRow(QStringLiteral("Población "), EditPoblacion);
    filters->addRow(QStringLiteral("C.Postal "), EditCPostal);

    auto *dates = new QGroupBox(QStringLiteral("Vencimiento de Autorización"), this);
    auto *dl = new QHBoxLayout(dates);
    DesdeFecha = listingDateEdit(s_.msg(), dates, "DesdeFecha");
    HastaFecha = listingDateEdit(s_.msg(), dates, "HastaFecha");
    dl->addWidget(new QLabel(QStringLiteral("Desde fecha "), dates));
    dl->addWidget(DesdeFecha);
    dl->addWidget(new QLabel(QStringLiteral("Hasta fecha "), dates));
    dl->addWidget(HastaFecha);
    Checkemplaza = new QCheckBox(QStringLiteral("Diferentes Autorizaciones de Emplazam. "), dates);
    dl->addWidget(Checkemplaza);
    rows->addWidget(dates);

    rows->addLayout(listingButtons(this, Pantalla, BImpresora, BotonNo));

    // Checking one of the inactive boxes unchecks the other.
    connect(CheckInactivos, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckSoloInactivos->setChecked(false);
    });
    connect(CheckSoloInactivos, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckInactivos->setChecked(false);
    });
    // Ticking the machines box also decides whether the per-client page box is offered.
    connect(CheckMaquinas, &QCheckBox::toggled, this, [this](bool on) {
        EditTipo->setEnabled(on);
        pageRule();
    });
    // idToggled fires for the button being unchecked as well as the checked one; pageRule gives
    // the same result either time.
    connect(RadioOrden, &QButtonGroup::idToggled, this, [this](int, bool) { pageRule(); });
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { run(1); });
}

TFSelClientes::~TFSelClientes() = default;

void TFSelClientes::pageRule()
{
    // A page per client only means something with the machines in name order.
    const bool offered = CheckMaquinas->isChecked() && RadioOrden->checkedId() == ClientsListingChoice::Alfabetico;
    // Hidden and unchecked together, so choice() cannot carry a per-client page that no longer
    // applies once machines or the name order are turned off.
    CheckPagina->setVisible(offered);
    if (!offered)
        CheckPagina->setChecked(false);
}

void TFSelClientes::prepare()
{
    // Clears the per-client page and both dates and goes back to the first order before pageRule,
    // which then hides the page box unless machines are already ticked.
    CheckPagina->setChecked(false);
    DesdeFecha->clear();
    HastaFecha->clear();
    RadioOrden->button(0)->setChecked(true);
    pageRule();
    RadioOrden->button(0)->setFocus();
}

void TFSelClientes::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

ClientsListingChoice TFSelClientes::choice() const
{
    ClientsListingChoice c;
    c.order = RadioOrden->checkedId();
    c.incluirInactivos = CheckInactivos->isChecked();
    c.soloInactivos = CheckSoloInactivos->isChecked();
    c.maquinas = CheckMaquinas->isChecked();
    // The machine type is passed only while machines are ticked; otherwise it is empty even if the
    // combo still holds a letter.
    c.tipo = c.maquinas ? EditTipo->currentText() : QString();
    c.paginaPorCliente = CheckPagina->isChecked();
    c.titulares = CheckTitulares->isChecked();
    c.movil = CheckMovil->isChecked();
    c.emplazamientos = Checkemplaza->isChecked();
    c.control = EditControl->currentText();
    c.zona = EditZona->currentText();
    c.recaudador = EditRecador->currentText();
    c.comercial = EditComercial->currentText();
    c.tecnico = EditTecnico->currentText();
    c.poblacion = EditPoblacion->text();
    c.cpostal = EditCPostal->text();
    // The dates travel as the text shown in the edits, so an untouched date is an empty string.
    c.desdeFecha = DesdeFecha->displayText();
    c.hastaFecha = HastaFecha->displayText();
    return c;
}

void TFSelClientes::run(int tag)
{
    // The factory is called inside runListing, so choice() reads the form at that moment; any
    // failure is reported through msg by guarded.
    guarded(s_.msg(), [&] { runListing(s_, tag, this, [&] { return std::make_unique<TFLisClientes>(s_, choice()); }); });
}

} // namespace ravelmon::parties
