#include "machine_listings_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "machines/installation_listings.h"
#include "machines/machine_listings.h"
#include "parties/ui/listing_controls.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

namespace {

QLineEdit *codeEdit(QWidget *parent, const char *name, int length, const char *hint)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(length);
    e->setToolTip(QString::fromUtf8(hint));
    return e;
}

QButtonGroup *radios(QGroupBox *box, const QStringList &captions)
{
    auto *group = new QButtonGroup(box);
    auto *l = new QVBoxLayout(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto *r = new QRadioButton(captions[i], box);
        group->addButton(r, i);
        l->addWidget(r);
    }
    group->button(0)->setChecked(true);
    return group;
}

QStringList machineTypes() { return {QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("J"), QStringLiteral("X")}; }

// A client code picked in the client search lands in `edit`.
void bindClientSearch(QToolButton *button, QLineEdit *edit, QWidget *opener, Session &s, const WindowRegistry *windows, int mode,
                      std::function<void()> after = {})
{
    bindOpener(button, windows, QStringLiteral("TFBuscaClientes"), [=, &s] {
        OpenRequest r;
        r.mode = mode;
        r.parent = opener;
        r.onPick = [edit, after](const QVariantMap &p) {
            edit->setText(p.value(QString::fromUtf8(pick::Code)).toString());
            if (after)
                after();
        };
        guarded(s.msg(), [&] { windows->open(QStringLiteral("TFBuscaClientes"), r); });
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFSelMaquinas::TFSelMaquinas(Session &s, const WindowRegistry *windows, QWidget *parent) : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("TFSelMaquinas"));
    setWindowTitle(QStringLiteral("Listado de Máquinas"));
    auto *rows = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    rows->addLayout(top);

    auto *left = new QVBoxLayout;
    top->addLayout(left);
    auto *typeBox = new QGroupBox(QStringLiteral(" Tipo de listado"), this);
    RadioTipo = radios(typeBox, {QStringLiteral("Permisos"), QStringLiteral("Contadores (Agenda)"), QStringLiteral("Compras - Ventas"),
                                 QStringLiteral("Canjes"), QStringLiteral("Tasas Pendientes"), QStringLiteral("Vales de carga"),
                                 QStringLiteral("Conf. alertas")});
    left->addWidget(typeBox);
    auto *orderBox = new QGroupBox(QStringLiteral(" Ordenado"), this);
    RadioOrden = radios(orderBox, {QStringLiteral("Código de Máquina"), QStringLiteral("Modelo"), QStringLiteral("Cliente"),
                                   QStringLiteral("Permiso"), QStringLiteral("Vto. Permiso"), QStringLiteral("Vto. Aut. Instalación"),
                                   QStringLiteral("Vto. Guía")});
    orderBox->setObjectName(QStringLiteral("GrupoOrden"));
    left->addWidget(orderBox);

    auto *right = new QVBoxLayout;
    top->addLayout(right);
    Periodo = new QGroupBox(QStringLiteral(" Periodo de Vencimientos"), this);
    auto *pl = new QGridLayout(Periodo);
    DesdeFecha = parties::listingDateEdit(s_.msg(), Periodo, "DesdeFecha");
    HastaFecha = parties::listingDateEdit(s_.msg(), Periodo, "HastaFecha");
    pl->addWidget(new QLabel(QStringLiteral("Desde fecha "), Periodo), 0, 0);
    pl->addWidget(DesdeFecha, 0, 1);
    pl->addWidget(new QLabel(QStringLiteral("Hasta fecha "), Periodo), 0, 2);
    pl->addWidget(HastaFecha, 0, 3);
    LabelFiltro = new QLabel(QStringLiteral("Filtro para:"), Periodo);
    FiltroFechas = parties::listingChoices(Periodo, "FiltroFechas", {QStringLiteral("Compras"), QStringLiteral("Ventas")}, false);
    pl->addWidget(LabelFiltro, 1, 0);
    pl->addWidget(FiltroFechas, 1, 1);
    right->addWidget(Periodo);

    auto *filters = new QFormLayout;
    right->addLayout(filters);
    EditControl = parties::listingChoices(this, "EditControl", QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control")), true);
    EditControl->setToolTip(QStringLiteral("Empresa  (opcional)"));
    EditTipo = parties::listingChoices(this, "EditTipo", machineTypes(), false);
    EditTipo->setToolTip(QStringLiteral("Tipo de Máquinas a incluir en listado"));
    EditUbica = parties::listingChoices(this, "EditUbica",
                        {QString(), QStringLiteral("CLIENTES"), QStringLiteral("ALMACEN"), QStringLiteral("CLIENTES Y ALMACEN"),
                         QStringLiteral("DESGUACE")},
                        false);
    EditModelo = parties::listingChoices(this, "EditModelo", QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM Modelos ORDER BY Codigo")), true);
    EditModelo->setToolTip(QStringLiteral("Modelo  (opcional)"));
    EditGrupo = parties::listingChoices(this, "EditGrupo",
                        QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT DISTINCT GrupoModelo FROM Modelos WHERE COALESCE(GrupoModelo, '') <> '' "
                                                                                    "ORDER BY GrupoModelo")),
                        false);
    EditFabricante = parties::listingChoices(this, "EditFabricante",
                             QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT Fabricante FROM Fabricantes ORDER BY Fabricante")), true);
    EditFabricante->setToolTip(QStringLiteral("Fabricante  (opcional)"));
    auto *localRow = new QHBoxLayout;
    VariosLocales = new QToolButton(this);
    VariosLocales->setObjectName(QStringLiteral("VariosLocales"));
    VariosLocales->setText(QStringLiteral("+"));
    VariosLocales->setToolTip(QStringLiteral("Varios clientes"));
    EditLocal = codeEdit(this, "EditLocal", 5, "Filtro para un Cliente (opcional)");
    BuscaLocal = new QToolButton(this);
    BuscaLocal->setObjectName(QStringLiteral("BuscaLocal"));
    BuscaLocal->setText(QStringLiteral("..."));
    localRow->addWidget(VariosLocales);
    localRow->addWidget(EditLocal);
    localRow->addWidget(BuscaLocal);
    const QStringList staff =
        columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM Empleados WHERE COALESCE(INACTIVO, 0) = 0 ORDER BY Codigo"));
    EditEmpleado = parties::listingChoices(this, "EditEmpleado", QStringList{QString()} + staff, true);
    EditEmpleado->setToolTip(QStringLiteral("Recaudador  (opcional)"));
    EditZona = parties::listingChoices(this, "EditZona", QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona")), true);
    EditZona->setToolTip(QStringLiteral("Zona  (opcional)"));
    EditComunidad = parties::listingChoices(this, "EditComunidad",
                            {QStringLiteral(" "), QStringLiteral("ANDALUCíA"), QStringLiteral("ARAGÓN"), QStringLiteral("PRINCIPADO DE ASTURIAS"),
                             QStringLiteral("BALEARES"), QStringLiteral("CANARIAS"), QStringLiteral("CANTABRIA"), QStringLiteral("CASTILLA Y LEÓN"),
                             QStringLiteral("CASTILLA-LA MANCHA"), QStringLiteral("CATALUÑA"), QStringLiteral("COMUNIDAD VALENCIANA"),
                             QStringLiteral("EXTREMADURA"), QStringLiteral("GALICIA"), QStringLiteral("COMUNIDAD DE MADRID"),
                             QStringLiteral("REGIÓN DE MURCIA"), QStringLiteral("COMUNIDAD FORAL DE NAVARRA"), QStringLiteral("PAÍS VASCO"),
                             QStringLiteral("LA RIOJA"), QStringLiteral("CIUDAD AUTÓNOMA DE CEUTA"), QStringLiteral("CIUDAD AUTÓNOMA DE MELILLA")},
                            false);
    EditComunidad->setToolTip(QStringLiteral("Comunidad  (opcional)"));
    filters->addRow(QStringLiteral("Empresa "), EditControl);
    filters->addRow(QStringLiteral("Tipo "), EditTipo);
    filters->addRow(QStringLiteral("Ubicación "), EditUbica);
    filters->addRow(QStringLiteral("Modelo "), EditModelo);
    filters->addRow(QStringLiteral("Familia de modelo "), EditGrupo);
    filters->addRow(QStringLiteral("Fabricante "), EditFabricante);
    filters->addRow(QStringLiteral("Cliente "), localRow);
    filters->addRow(QStringLiteral("Recaudador "), EditEmpleado);
    filters->addRow(QStringLiteral("Zona "), EditZona);
    filters->addRow(QStringLiteral("Comunidad "), EditComunidad);

    auto *opts = new QGroupBox(QStringLiteral(" Opciones"), this);
    auto *ol = new QHBoxLayout(opts);
    CheckInactivos = new QCheckBox(QStringLiteral("Incluir Máquinas inactivas"), opts);
    CheckInfo = new QCheckBox(QStringLiteral("Ver Info / ocultar Guía"), opts);
    CheckRecauda = new QCheckBox(QStringLiteral("Ver Fecha recaudación / ocultar Guía"), opts);
    CheckImei = new QCheckBox(QStringLiteral("Ver Imei / ocultar Guía"), opts);
    for (QCheckBox *c : {CheckInactivos, CheckInfo, CheckRecauda, CheckImei})
        ol->addWidget(c);
    rows->addWidget(opts);
    rows->addLayout(parties::listingButtons(this, Pantalla, BImpresora, BotonNo));

    // Rules of the choices.
    connect(RadioTipo, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            typeRules();
    });
    connect(EditUbica, &QComboBox::activated, this, [this] { CheckInactivos->setChecked(EditUbica->currentText() == QLatin1String("DESGUACE")); });
    for (QComboBox *c : {EditModelo, EditFabricante})
        connect(c, &QComboBox::activated, this, [this] { EditGrupo->setCurrentIndex(0); });
    for (QComboBox *c : {EditGrupo, EditComunidad})
        connect(c, &QComboBox::activated, this, [this] { EditModelo->setCurrentText(QString()); });
    // The three views of the fourth column exclude each other.
    for (QCheckBox *c : {CheckInfo, CheckRecauda, CheckImei})
        connect(c, &QCheckBox::toggled, this, [this, c](bool on) {
            if (!on)
                return;
            for (QCheckBox *other : {CheckInfo, CheckRecauda, CheckImei})
                if (other != c)
                    other->setChecked(false);
        });
    bindClientSearch(BuscaLocal, EditLocal, this, s_, windows_, 31);
    bindOpener(VariosLocales, windows_, QStringLiteral("TFClienteSel"), [this] {
        FiltroVariosClientes.clear();
        OpenRequest r;
        r.mode = 4;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) {
            FiltroVariosClientes = p.value(QString::fromUtf8(pick::Codes)).toStringList();
            if (!FiltroVariosClientes.isEmpty())
                EditLocal->clear();
        };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFClienteSel"), r); });
    });
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { run(1); });
}

TFSelMaquinas::~TFSelMaquinas() = default;

void TFSelMaquinas::typeRules()
{
    const int tipo = RadioTipo->checkedId();
    RadioOrden->button(0)->parentWidget()->setEnabled(true);
    if (orderedByClient(tipo)) {
        RadioOrden->button(MachineListingChoice::Cliente)->setChecked(true);
        RadioOrden->button(0)->parentWidget()->setEnabled(false);
    }
    const bool compras = tipo == MachineListingChoice::ComprasVentas;
    Periodo->setTitle(compras ? QStringLiteral(" Periodo de Compras - Ventas") : QStringLiteral(" Periodo de Vencimientos"));
    LabelFiltro->setVisible(compras);
    FiltroFechas->setVisible(compras);
}

void TFSelMaquinas::prepare()
{
    RadioTipo->button(0)->setChecked(true);
    RadioOrden->button(0)->setChecked(true);
    typeRules();
    RadioOrden->button(0)->setFocus();
}

void TFSelMaquinas::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

MachineListingChoice TFSelMaquinas::choice() const
{
    MachineListingChoice c;
    c.tipoListado = RadioTipo->checkedId();
    c.order = RadioOrden->checkedId();
    c.desdeFecha = DesdeFecha->displayText();
    c.hastaFecha = HastaFecha->displayText();
    c.ventas = FiltroFechas->currentIndex() == 1;
    c.control = EditControl->currentText();
    c.tipo = EditTipo->currentText();
    c.ubicacion = EditUbica->currentText();
    c.modelo = EditModelo->currentText();
    c.grupo = EditGrupo->currentText();
    c.fabricante = EditFabricante->currentText();
    c.local = EditLocal->text();
    c.clientes = FiltroVariosClientes;
    c.recaudador = EditEmpleado->currentText();
    c.zona = EditZona->currentText();
    c.comunidad = EditComunidad->currentText();
    c.inactivas = CheckInactivos->isChecked();
    c.info = CheckInfo->isChecked();
    c.fechaRec = CheckRecauda->isChecked();
    c.imei = CheckImei->isChecked();
    return c;
}

void TFSelMaquinas::run(int tag)
{
    guarded(s_.msg(), [&] {
        if (!parties::runListing(s_, tag, this, [&] { return std::make_unique<MachineListing>(s_, choice()); }))
            return;
        // Each listing leaves the type and the order at their first choices; filters and
        // dates stay.
        RadioTipo->button(0)->setChecked(true);
        RadioOrden->button(0)->setChecked(true);
        typeRules();
    });
}

// ---------------------------------------------------------------------------------------------

TFSelInstala::TFSelInstala(Session &s, const WindowRegistry *windows, QWidget *parent) : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("TFSelInstala"));
    setWindowTitle(QStringLiteral("Listado de Instalaciones y Ubicaciones"));
    auto *rows = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    rows->addLayout(top);
    auto *typeBox = new QGroupBox(QStringLiteral(" Tipo de listado"), this);
    RadioTipo = radios(typeBox, {QStringLiteral("Instalaciones"), QStringLiteral("Ubicaciones")});
    top->addWidget(typeBox);

    auto *right = new QVBoxLayout;
    top->addLayout(right);
    Periodo = new QGroupBox(QStringLiteral(" Periodo de instalaciones"), this);
    auto *pl = new QHBoxLayout(Periodo);
    DesdeFecha = parties::listingDateEdit(s_.msg(), Periodo, "DesdeFecha");
    HastaFecha = parties::listingDateEdit(s_.msg(), Periodo, "HastaFecha");
    pl->addWidget(new QLabel(QStringLiteral("Desde fecha "), Periodo));
    pl->addWidget(DesdeFecha);
    pl->addWidget(new QLabel(QStringLiteral("Hasta fecha "), Periodo));
    pl->addWidget(HastaFecha);
    right->addWidget(Periodo);

    auto *filters = new QFormLayout;
    right->addLayout(filters);
    EditTipo = parties::listingChoices(this, "EditTipo", machineTypes(), false);
    EditTipo->setToolTip(QStringLiteral("Tipo de Máquinas a incluir en listado"));
    EditModelo = parties::listingChoices(this, "EditModelo", QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM Modelos ORDER BY Codigo")), true);
    EditModelo->setToolTip(QStringLiteral("Modelo  (opcional)"));
    auto *machineRow = new QHBoxLayout;
    EditMaquina = codeEdit(this, "EditMaquina", 4, "Filtro para una Máquina (opcional)");
    BuscaMaquina = new QToolButton(this);
    BuscaMaquina->setObjectName(QStringLiteral("BuscaMaquina"));
    BuscaMaquina->setText(QStringLiteral("..."));
    machineRow->addWidget(EditMaquina);
    machineRow->addWidget(BuscaMaquina);
    auto *localRow = new QHBoxLayout;
    EditLocal = codeEdit(this, "EditLocal", 5, "Filtro para un Cliente (opcional)");
    BuscaLocal = new QToolButton(this);
    BuscaLocal->setObjectName(QStringLiteral("BuscaLocal"));
    BuscaLocal->setText(QStringLiteral("..."));
    localRow->addWidget(EditLocal);
    localRow->addWidget(BuscaLocal);
    filters->addRow(QStringLiteral("Tipo "), EditTipo);
    filters->addRow(QStringLiteral("Modelo "), EditModelo);
    filters->addRow(QStringLiteral("Máquina "), machineRow);
    filters->addRow(QStringLiteral("Cliente "), localRow);
    rows->addLayout(parties::listingButtons(this, Pantalla, BImpresora, BotonNo));

    connect(RadioTipo, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            typeRules();
    });
    bindOpener(BuscaMaquina, windows_, QStringLiteral("TFBuscaMaquinas"), [this] {
        OpenRequest r;
        r.mode = 23;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) { EditMaquina->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaMaquinas"), r); });
    });
    bindClientSearch(BuscaLocal, EditLocal, this, s_, windows_, 21);
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { run(1); });
}

TFSelInstala::~TFSelInstala() = default;

void TFSelInstala::typeRules()
{
    // The locations are of every client: no client filter.
    const bool moves = RadioTipo->checkedId() == InstallationListingChoice::Instalaciones;
    Periodo->setTitle(moves ? QStringLiteral(" Periodo de instalaciones") : QStringLiteral(" Periodo de ubicaciones"));
    EditLocal->clear();
    EditLocal->setEnabled(moves);
    BuscaLocal->setVisible(moves);
}

void TFSelInstala::prepare()
{
    typeRules();
    RadioTipo->button(0)->setFocus();
}

void TFSelInstala::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

InstallationListingChoice TFSelInstala::choice() const
{
    InstallationListingChoice c;
    c.tipoListado = RadioTipo->checkedId();
    c.desdeFecha = DesdeFecha->displayText();
    c.hastaFecha = HastaFecha->displayText();
    c.tipo = EditTipo->currentText();
    c.modelo = EditModelo->currentText();
    c.maquina = EditMaquina->text();
    c.local = EditLocal->text();
    return c;
}

void TFSelInstala::run(int tag)
{
    guarded(s_.msg(), [&] {
        const InstallationListingChoice c = choice();
        if (c.tipoListado == InstallationListingChoice::Ubicaciones && isEmptyDateText(c.desdeFecha) && isEmptyDateText(c.hastaFecha)) {
            s_.msg().information(locationsNeedDatesMessage());
            return;
        }
        if (c.tipoListado == InstallationListingChoice::Instalaciones)
            parties::runListing(s_, tag, this, [&] { return std::make_unique<TFLisInstala>(s_, c); });
        else
            parties::runListing(s_, tag, this, [&] { return std::make_unique<TFLisUbica>(s_, c); });
    });
}

} // namespace ravelmon::machines
