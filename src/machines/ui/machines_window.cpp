/*
 * Builds and drives the machine record window: a header with code, type, model and navigator, six
 * tab pages, and a row of document and window buttons, nearly all bound through one DataBinder to
 * the hub's machines dataset. The MachinesHub holds the data and its rules; this class asks it for
 * enabling flags, rights, lists, sums and balances and turns them into widget states, and passes
 * user choices back to it. open runs prepare inside guarded and then shows the dialog modally, or
 * calls finish at once when preparation fails. Dataset signals drive recordChanged and
 * applyEnabling, and every tab change goes through pageChanged, which stores ledger typing before
 * letting the tab move and tells the hub which page is shown. Mass updates, the telemetry reset
 * and the expenses, vouchers and coin-change panels come from outside through onMassUpdate,
 * onResetTelemetry and the set…Widget methods.
 */
#include "machines_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "machines/replacement.h"
#include "machines/ui/year_chart_panel.h"
#include "platform/ui/clickable_label.h"
#include "platform/message_box.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/guarded.h"
#include "platform/ui/skins.h"

namespace ravelmon::machines {

namespace {

// The machine code field, used by the header edit, the guide reminder and the search picks.
const QString F_Codigo = QStringLiteral("Codigo");

// Every group box form here aligns its captions to the right.
QFormLayout *form(QGroupBox *g)
{
    auto *f = new QFormLayout(g);
    f->setLabelAlignment(Qt::AlignRight);
    return f;
}

// An edit bound to a field, named after it, added to a form.
QLineEdit *addEdit(DataBinder *binder, QFormLayout *f, QWidget *parent, const QString &caption, const QString &field)
{
    auto *e = binder->newEdit(field, parent);
    e->setObjectName(QStringLiteral("Edit") + field);
    binder->bind(e, field);
    f->addRow(caption, e);
    return e;
}

} // namespace

TFMaquinas::TFMaquinas(Session &s, const WindowRegistry &windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    setWindowTitle(QStringLiteral("MÁQUINAS"));
    setObjectName(QStringLiteral("TFMaquinas"));
    // The hub must exist before the binder and the binder before build, because build binds every
    // widget to binder_ on the hub's machines dataset.
    hub_ = std::make_unique<MachinesHub>(s_);
    binder_ = new DataBinder(hub_->TMaquinas(), s_.msg(), this);
    build();

    Dataset &maquinas = hub_->TMaquinas();
    // Moving to another machine refreshes the whole window; a state change (edit, insert, browse)
    // only re-runs the enabling rules.
    connect(&maquinas, &Dataset::scrolled, this, &TFMaquinas::recordChanged);
    connect(&maquinas, &Dataset::stateChanged, this, &TFMaquinas::applyEnabling);
    connect(&maquinas, &Dataset::fieldChanged, this, [this](const QString &f) {
        // Only these fields change what is enabled or what the model and location labels show; the
        // match ignores case, so "modelo" counts as "Modelo".
        static const QStringList watched = {"Tipo", "Activo", "IMEI", "ID", "Margen", "Modelo", "Local", "Hopper", "HopperAut"};
        if (watched.contains(f, Qt::CaseInsensitive)) {
            applyEnabling();
            showModel();
            showLocation();
        }
    });
    // Queued, so the focus moves only after the new-record handling in progress has returned.
    maquinas.onNewRecord.push_back([this](Dataset &) {
        // A new machine starts with its code.
        QMetaObject::invokeMethod(editCodigo_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    });
    // The detail panel follows the cursor of the collection history.
    connect(&hub_->TRecauda(), &Dataset::scrolled, this, &TFMaquinas::showCollectionDetail);
}

TFMaquinas::~TFMaquinas() = default;

// ---------------------------------------------------------------------------------------------
// Layout

void TFMaquinas::build()
{
    auto *top = new QVBoxLayout(this);
    top->addWidget(buildHeader());
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl"));
    // Tabs are added in this order, so a tab's index is the page number that pageChanged,
    // applyRights, showBalances and prepare compare with.
    QWidget *built[PageCount] = {buildGeneral(), buildControles(), buildHistorico(), buildGraficos(), buildFinanciero(),
                                 buildHopper()};
    for (int i = 0; i < PageCount; ++i)
        pages_->addTab(built[i], machinesPageCaption(i));
    top->addWidget(pages_, 1);
    top->addWidget(buildButtons());
    // Connected after the tabs exist, so adding them does not run pageChanged before the hub is
    // ready.
    connect(pages_, &QTabWidget::currentChanged, this, &TFMaquinas::pageChanged);
    resize(980, 700);
}

QWidget *TFMaquinas::buildHeader()
{
    auto *w = new QWidget(this);
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);

    editCodigo_ = binder_->newEdit(F_Codigo, w);
    editCodigo_->setObjectName(QStringLiteral("EditCodigo"));
    // The code edit uses the Code text rule; whether it can be typed is decided per record in
    // applyEnabling.
    binder_->bind(editCodigo_, F_Codigo, TextRule::Code);
    auto *tipo = new QComboBox(w);
    tipo->setObjectName(QStringLiteral("EditTipo"));
    // Its items change with the machine shown: the box follows them so the letter shows whole.
    tipo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tipo->addItems(types::offered());
    binder_->bind(tipo, QStringLiteral("Tipo"));

    // Clicking the "Modelo" caption shows or hides the mass update button made below with
    // massButton.
    auto *modelLabel = new ClickableLabel(QStringLiteral("Modelo "), w);
    comboModelo_ = new QComboBox(w);
    comboModelo_->setObjectName(QStringLiteral("EditModelo"));
    comboModelo_->setMinimumWidth(260);
    // activated fires only on a user choice, so showModel setting the index itself never calls
    // modelChosen.
    connect(comboModelo_, qOverload<int>(&QComboBox::activated), this, &TFMaquinas::modelChosen);
    labelFabricante_ = new QLabel(w);
    labelHomologacion_ = new QLabel(w);

    auto *search = new QToolButton(w);
    search->setObjectName(QStringLiteral("LupaMaquinas"));
    search->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    search->setText(QStringLiteral("Buscar"));
    search->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    search->setToolTip(QStringLiteral("Buscar máquina"));
    bindOpener(search, &windows_, QStringLiteral("TFBuscaMaquinas"), [this] { openMachineSearch(); });

    navigator_ = new DbNavigator(s_.msg(), w);
    navigator_->setObjectName(QStringLiteral("Navega1"));
    // The navigator moves through and edits the same machines dataset the binder shows.
    navigator_->setDataset(&hub_->TMaquinas());
    // The deletion asks its own questions.
    navigator_->setConfirmDelete(false);

    g->addWidget(new QLabel(QStringLiteral("Código "), w), 0, 0);
    g->addWidget(editCodigo_, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Tipo "), w), 0, 2);
    g->addWidget(tipo, 0, 3);
    g->addWidget(modelLabel, 0, 4);
    g->addWidget(comboModelo_, 0, 5);
    g->addWidget(search, 0, 6);
    g->addWidget(navigator_, 0, 7);
    g->addWidget(new QLabel(QStringLiteral("Fabricante "), w), 1, 4);
    g->addWidget(labelFabricante_, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("Homologación "), w), 2, 4);
    g->addWidget(labelHomologacion_, 2, 5);

    // The mass update button sits under the code and type, across the first four columns.
    g->addWidget(massButton(modelLabel, QStringLiteral("Actualizar Recaudaciones de Máquina con Modelo"),
                            QStringLiteral("BotonActualizaModelo"), MassUpdate::ModelOfCollections, w),
                 1, 0, 1, 4);
    return w;
}

QPushButton *TFMaquinas::massButton(ClickableLabel *label, const QString &caption, const QString &name, MassUpdate what,
                                    QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Mass update buttons start hidden; only a click on their caption label shows them, and a
    // second click hides them again.
    b->setVisible(false);
    connect(label, &ClickableLabel::clicked, b, [b] { b->setVisible(!b->isVisible()); });
    connect(b, &QPushButton::clicked, this, [this, what] {
        // The action is supplied from outside; with none set the click does nothing, and a failure
        // inside it is reported through guarded.
        if (onMassUpdate)
            guarded(s_.msg(), [this, what] { onMassUpdate(what); });
    });
    return b;
}

QWidget *TFMaquinas::buildGeneral()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    auto *otros = new QGroupBox(QStringLiteral(" Otros datos"), page);
    auto *fo = form(otros);
    auto *clave = new QLineEdit(otros);
    binder_->bind(clave, QStringLiteral("Clave"));
    fo->addRow(QStringLiteral("Info "), clave);
    editJuego_ = new QLineEdit(otros);
    editJuego_->setObjectName(QStringLiteral("EditJuego"));
    binder_->bind(editJuego_, QStringLiteral("Juego"));
    fo->addRow(QStringLiteral("Juego "), editJuego_);

    auto *formato = new QGroupBox(QStringLiteral(" Formato contadores en dispositivos"), page);
    auto *ff = new QVBoxLayout(formato);
    auto *forPda = new QComboBox(formato);
    forPda->addItems({QStringLiteral("Mostrar contadores anteriores"), QStringLiteral("No mostar contadores anteriores")});
    // The device counter format is bound like the other combos, with an extra flag the other
    // bindings do not pass.
    binder_->bind(forPda, QStringLiteral("ForPDA"), true);
    ff->addWidget(forPda);

    auto *datos = new QGroupBox(QStringLiteral(" Datos de la Máquina"), page);
    auto *fd = form(datos);
    addEdit(binder_, fd, datos, QStringLiteral("Serie-número "), QStringLiteral("Serie"));
    addEdit(binder_, fd, datos, QStringLiteral("Fecha fabricación "), QStringLiteral("FFabrica"));
    addEdit(binder_, fd, datos, QStringLiteral("Guía  "), QStringLiteral("Guia"));
    editFGuia_ = addEdit(binder_, fd, datos, QStringLiteral("Fecha "), QStringLiteral("FGuia"));
    // The edit's left button: a reminder of the guide date in the general planning.
    auto *reminder = editFGuia_->addAction(QIcon::fromTheme(QStringLiteral("appointment-new")), QLineEdit::LeadingPosition);
    reminder->setToolTip(QStringLiteral("Añadir al Planning General"));
    connect(reminder, &QAction::triggered, this, [this] {
        guarded(s_.msg(), [this] {
            Dataset &m = hub_->TMaquinas();
            // The planning editor opens only when the hub reports the reminder as added with the
            // editor to follow; it gets the guide date, machine code and model of the current
            // record.
            if (hub_->addGuideReminder() == Reminder::AddedOpenEditor)
                openWindow(QStringLiteral("TFEventos2"), 3,
                           presets({{preset::Date, m.field(QStringLiteral("FGuia")).asDate()},
                                    {preset::Machine, m.field(F_Codigo).asString()},
                                    {preset::Model, m.field(QStringLiteral("Modelo")).asString()}}));
        });
    });
    addEdit(binder_, fd, datos, QStringLiteral("Permiso "), QStringLiteral("Permiso"));
    addEdit(binder_, fd, datos, QStringLiteral("Vto. Permiso "), QStringLiteral("VtoPermiso"));
    auto *empresaLabel = new ClickableLabel(QStringLiteral("Empresa "), datos);
    comboEmpresa_ = new QComboBox(datos);
    comboEmpresa_->setObjectName(QStringLiteral("EditEmpresa"));
    // Bound by code: its items come from the hub's companies, filled in reloadLists.
    binder_->bindCode(comboEmpresa_, QStringLiteral("Empresa"));
    fd->addRow(empresaLabel, comboEmpresa_);
    fd->addRow(massButton(empresaLabel, QStringLiteral("Actualizar todas las Recaudaciones de la Máquina con la Empresa actual"),
                          QStringLiteral("BotonActualizaEmpresa"), MassUpdate::CompanyOfCollections, datos));

    auto *ubica = new QGroupBox(QStringLiteral(" Ubicación actual"), page);
    auto *fu = form(ubica);
    auto *localRow = new QHBoxLayout;
    // Local and its name are plain labels, not bound: showLocation fills them from the Local field
    // and the hub's client name.
    labelLocal_ = new QLabel(ubica);
    labelLocal_->setObjectName(QStringLiteral("EditLocal"));
    labelNombreLocal_ = new QLabel(ubica);
    labelNombreLocal_->setObjectName(QStringLiteral("NombreLocal"));
    localRow->addWidget(labelLocal_);
    localRow->addWidget(labelNombreLocal_, 1);
    fu->addRow(QStringLiteral("Local "), localRow);
    addEdit(binder_, fu, ubica, QStringLiteral("Fecha instalación "), QStringLiteral("FechaInsta"));
    addEdit(binder_, fu, ubica, QStringLiteral("Autorización inst."), QStringLiteral("Autorizacion"));
    addEdit(binder_, fu, ubica, QStringLiteral("Vto. Autorización "), QStringLiteral("Vto"));
    addEdit(binder_, fu, ubica, QStringLiteral("Observaciones "), QStringLiteral("Nota"));
    auto *inactivo = new QCheckBox(QStringLiteral(" Máquina Inactiva"), ubica);
    binder_->bind(inactivo, QStringLiteral("Inactivo"));
    fu->addRow(inactivo);
    auto *asignar = new QPushButton(QStringLiteral("Asignar Autorización"), ubica);
    bindOpener(asignar, &windows_, QStringLiteral("TFId"), [this] {
        guarded(s_.msg(), [this] {
            // The hub decides whether an authorisation can be assigned to this machine; if not,
            // nothing opens.
            if (hub_->mayAssignAuthorisation())
                openWindow(QStringLiteral("TFId"), 3, presets({{preset::Machine, hub_->codigo()}}));
        });
    });
    auto *historico = new QPushButton(QStringLiteral(" Histórico instalaciones"), ubica);
    historico->setObjectName(QStringLiteral("BotonHistoInstala"));
    bindOpener(historico, &windows_, QStringLiteral("TFHistoInstala"), [this] {
        openWindow(QStringLiteral("TFHistoInstala"), 3, presets({{preset::Machine, hub_->codigo()}}));
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(asignar);
    buttons->addWidget(historico);
    fu->addRow(buttons);
    verAlmacen_ = new QCheckBox(QStringLiteral("Visible Almacén"), ubica);
    verAlmacen_->setObjectName(QStringLiteral("VerAlmacen"));
    // By default warehouse machines are browsed and scrapyard ones are not; prepare applies these
    // boxes through applyStorageFilter.
    verAlmacen_->setChecked(true);
    verDesguace_ = new QCheckBox(QStringLiteral("Visible Desguace"), ubica);
    verDesguace_->setObjectName(QStringLiteral("VerDesguace"));
    verDesguace_->setChecked(false);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(verAlmacen_);
    boxes->addWidget(verDesguace_);
    fu->addRow(boxes);
    // Only a user click re-filters; setting the boxes in code, as openMachineSearch does, is
    // followed by its own applyStorageFilter call.
    connect(verAlmacen_, &QCheckBox::clicked, this, [this] { guarded(s_.msg(), [this] { applyStorageFilter(); }); });
    connect(verDesguace_, &QCheckBox::clicked, this, [this] { guarded(s_.msg(), [this] { applyStorageFilter(); }); });

    groupRecaudacion_ = new QGroupBox(QStringLiteral(" Parámetros de Recaudación"), page);
    // The window watches mouse presses on this group to toggle the jackpot row (see eventFilter).
    groupRecaudacion_->installEventFilter(this);
    auto *fr = form(groupRecaudacion_);
    addEdit(binder_, fr, groupRecaudacion_, QStringLiteral("Margen ( % Empresa ) "), QStringLiteral("Margen"));
    repartoBox_ = new QCheckBox(QStringLiteral("Reparto por tabla de porcentajes"), groupRecaudacion_);
    repartoBox_->setObjectName(QStringLiteral("EditReparto"));
    fr->addRow(repartoBox_);
    connect(repartoBox_, &QCheckBox::clicked, this, [this](bool on) {
        // applyEnabling then sets the box from hub_->repartoChecked(), so if the hub refused the
        // change the box goes back to the stored value.
        guarded(s_.msg(), [&] { hub_->setReparto(on); });
        applyEnabling();
    });
    auto *tipoTasaLabel = new ClickableLabel(QStringLiteral("Tipo de Tasas "), groupRecaudacion_);
    auto *tipoTasa = new QComboBox(groupRecaudacion_);
    tipoTasa->addItems({QStringLiteral("Diaria"), QStringLiteral("Semanal"), QStringLiteral("Fija")});
    binder_->bind(tipoTasa, QStringLiteral("TipoTasa"));
    fr->addRow(tipoTasaLabel, tipoTasa);
    addEdit(binder_, fr, groupRecaudacion_, QStringLiteral("Importe de Tasas "), QStringLiteral("ImporteTasa"));
    auto *pdteLabel = new ClickableLabel(QStringLiteral("Importe pdte. Tasas "), groupRecaudacion_);
    auto *pdte = new QLineEdit(groupRecaudacion_);
    pdte->setObjectName(QStringLiteral("EditTasaPdte"));
    binder_->bind(pdte, QStringLiteral("TasaPdte"));
    fr->addRow(pdteLabel, pdte);
    fr->addRow(massButton(pdteLabel, QStringLiteral("Borrar importes pendientes de todas las Máquinas"),
                          QStringLiteral("BotonBorraPendientes"), MassUpdate::ClearPendingTaxes, groupRecaudacion_));

    // The "Varios" row starts hidden; a click on the "Tipo de Tasas" caption shows or hides it.
    variosRow_ = new QWidget(groupRecaudacion_);
    auto *vl = new QHBoxLayout(variosRow_);
    vl->setContentsMargins(0, 0, 0, 0);
    auto *varios = new QLineEdit(variosRow_);
    varios->setObjectName(QStringLiteral("EditVarios"));
    binder_->bind(varios, QStringLiteral("Varios"));
    vl->addWidget(new QLabel(QStringLiteral("Varios "), variosRow_));
    vl->addWidget(varios);
    variosRow_->setVisible(false);
    fr->addRow(variosRow_);
    connect(tipoTasaLabel, &ClickableLabel::clicked, this, [this] { variosRow_->setVisible(!variosRow_->isVisible()); });

    // The jackpot row starts hidden; only a click on the group box itself toggles it.
    jackpotRow_ = new QWidget(groupRecaudacion_);
    auto *jl = new QHBoxLayout(jackpotRow_);
    jl->setContentsMargins(0, 0, 0, 0);
    auto *jack = new QLineEdit(jackpotRow_);
    jack->setObjectName(QStringLiteral("EditPorcenJack"));
    binder_->bind(jack, QStringLiteral("PorcenJack"));
    jl->addWidget(new QLabel(QStringLiteral("% JackPot "), jackpotRow_));
    jl->addWidget(jack);
    jackpotRow_->setVisible(false);
    fr->addRow(jackpotRow_);

    grid->addWidget(otros, 0, 0);
    grid->addWidget(formato, 1, 0);
    grid->addWidget(datos, 2, 0);
    // Location spans the first two rows of the right column; the empty fourth row takes the spare
    // height.
    grid->addWidget(ubica, 0, 1, 2, 1);
    grid->addWidget(groupRecaudacion_, 2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *TFMaquinas::buildControles()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    // Counters.
    auto *contadores = new QGroupBox(QStringLiteral(" Contadores"), page);
    auto *cl = new QVBoxLayout(contadores);
    auto *sub = new QTabWidget(contadores);
    cl->addWidget(sub);

    auto *params = new QWidget;
    auto *pl = new QVBoxLayout(params);
    counterPanels_ = new QStackedWidget(params);
    counterPanels_->setObjectName(QStringLiteral("PanelContadores"));

    // Adds a caption and bound amount edit and appends both to the given group, so applyEnabling
    // enables or disables a counter's caption and edit together.
    const auto pairRow = [this](QFormLayout *f, QWidget *parent, const QString &caption, const QString &field,
                                QList<QWidget *> &group) {
        auto *label = new QLabel(caption, parent);
        auto *e = binder_->newEdit(field, parent);
        // The A/J panel repeats the first counter and its step: its edits carry their own names.
        e->setObjectName((&group == &ajWidgets_ ? QStringLiteral("EditAJ_") : QStringLiteral("Edit")) + field);
        binder_->bind(e, field, TextRule::Amount);
        f->addRow(label, e);
        group << label << e;
        return e;
    };

    entryPanel_ = new QWidget;
    entryPanel_->setObjectName(QStringLiteral("PanelEntradaSalida"));
    auto *fe = new QFormLayout(entryPanel_);
    // Step and counter of the entry go in entryWidgets_, those of the exit in exitWidgets_, so the
    // exit can be locked while the entry stays open.
    pairRow(fe, entryPanel_, QStringLiteral("Valor paso entrada "), QStringLiteral("Paso"), entryWidgets_);
    pairRow(fe, entryPanel_, QStringLiteral("Valor paso salida  "), QStringLiteral("LibN3"), exitWidgets_);
    pairRow(fe, entryPanel_, QStringLiteral("Contador Entrada "), QStringLiteral("Entrada1"), entryWidgets_);
    pairRow(fe, entryPanel_, QStringLiteral("Contador Salida "), QStringLiteral("Salida1"), exitWidgets_);
    auto *coins = new QPushButton(QStringLiteral("Contadores"), entryPanel_);
    coins->setObjectName(QStringLiteral("BtContadores"));
    coins->setToolTip(QStringLiteral("Consultar contadores de monedas y billetes"));
    bindOpener(coins, &windows_, QStringLiteral("TFContadoresMaquina"), [this] {
        openWindow(QStringLiteral("TFContadoresMaquina"), 0, presets({{preset::Machine, hub_->codigo()}}));
    });
    fe->addRow(coins);

    ajPanel_ = new QWidget;
    ajPanel_->setObjectName(QStringLiteral("PanelAJ"));
    auto *fa = new QFormLayout(ajPanel_);
    comboContadores_ = new QComboBox(ajPanel_);
    comboContadores_->setObjectName(QStringLiteral("EditNContadores"));
    comboContadores_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    binder_->bind(comboContadores_, QStringLiteral("NContadores"));
    auto *nLabel = new QLabel(QStringLiteral("Nº Contadores: "), ajPanel_);
    fa->addRow(nLabel, comboContadores_);
    ajWidgets_ << nLabel << comboContadores_;
    // Entrada1 and Paso are bound here a second time, so both panels show and write the same two
    // fields.
    pairRow(fa, ajPanel_, QStringLiteral("Contador 1 "), QStringLiteral("Entrada1"), ajWidgets_);
    pairRow(fa, ajPanel_, QStringLiteral("Valor paso 1 "), QStringLiteral("Paso"), ajWidgets_);
    pairRow(fa, ajPanel_, QStringLiteral("Contador 2 "), QStringLiteral("EntradaAJ2"), ajWidgets_);
    pairRow(fa, ajPanel_, QStringLiteral("Valor paso 2 "), QStringLiteral("PasoAJ2"), ajWidgets_);
    pairRow(fa, ajPanel_, QStringLiteral("Contador 3 "), QStringLiteral("EntradaAJ3"), ajWidgets_);
    pairRow(fa, ajPanel_, QStringLiteral("Valor paso 3 "), QStringLiteral("PasoAJ3"), ajWidgets_);

    // Page 0 of the stack is the entry/exit panel and page 1 the three-counter panel;
    // applyEnabling picks one per machine.
    counterPanels_->addWidget(entryPanel_);
    counterPanels_->addWidget(ajPanel_);
    pl->addWidget(counterPanels_);
    // Shown only when applyEnabling finds the counters locked; its text is also used as the
    // tooltip of the locked edits.
    countersOff_ = new QLabel(QStringLiteral("Contadores sin lectura: para escribirlos y usarlos en las recaudaciones, "
                                             "elija SI en «Activar contadores»."),
                              params);
    countersOff_->setObjectName(QStringLiteral("AvisoContadores"));
    countersOff_->setWordWrap(true);
    countersOff_->setStyleSheet(QStringLiteral("color: #800000;"));
    countersOff_->setVisible(false);
    pl->addWidget(countersOff_);
    auto *activoRow = new QFormLayout;
    auto *activo = new QComboBox(params);
    activo->setObjectName(QStringLiteral("EditActivo"));
    activo->addItems({QStringLiteral("SI"), QStringLiteral("NO")});
    binder_->bind(activo, QStringLiteral("Activo"));
    activoRow->addRow(QStringLiteral("Activar contadores "), activo);
    pl->addLayout(activoRow);
    sub->addTab(params, QStringLiteral("     Parámetros     "));

    auto *agenda = new QWidget;
    auto *fg = new QFormLayout(agenda);
    addEdit(binder_, fg, agenda, QStringLiteral("Modelo "), QStringLiteral("ConModelo"));
    addEdit(binder_, fg, agenda, QStringLiteral("Serie "), QStringLiteral("ConSerie"));
    addEdit(binder_, fg, agenda, QStringLiteral("Número "), QStringLiteral("ConNumero"));
    addEdit(binder_, fg, agenda, QStringLiteral("Ultima revisión "), QStringLiteral("ConFUltima"));
    addEdit(binder_, fg, agenda, QStringLiteral("Próxima revisión "), QStringLiteral("ConFProxima"));
    addEdit(binder_, fg, agenda, QStringLiteral("Notas "), QStringLiteral("ConNotas"));
    sub->addTab(agenda, QStringLiteral("       Agenda      "));

    // Communications.
    auto *com = new QGroupBox(QStringLiteral(" Comunicaciones"), page);
    auto *fc = form(com);
    auto *protoRow = new QHBoxLayout;
    editId_ = new QLineEdit(com);
    editId_->setObjectName(QStringLiteral("EditID"));
    editId_->setMaximumWidth(50);
    binder_->bind(editId_, QStringLiteral("ID"));
    comboProtocolo_ = new QComboBox(com);
    comboProtocolo_->setObjectName(QStringLiteral("ComboProtocolo"));
    // The protocol list is not bound: choosing an entry hands its text to the hub (see
    // protocolChosen).
    comboProtocolo_->addItems(protocolList());
    connect(comboProtocolo_, qOverload<int>(&QComboBox::activated), this, &TFMaquinas::protocolChosen);
    protoRow->addWidget(editId_);
    protoRow->addWidget(comboProtocolo_, 1);
    fc->addRow(QStringLiteral("Protocolo "), protoRow);

    // The identification and password rows start hidden; applyRights and the BT button set their
    // visibility.
    bluetoothRow1_ = new QWidget(com);
    auto *b1 = new QHBoxLayout(bluetoothRow1_);
    b1->setContentsMargins(0, 0, 0, 0);
    editLibC2_ = new QLineEdit(bluetoothRow1_);
    editLibC2_->setObjectName(QStringLiteral("EditLibC2"));
    binder_->bind(editLibC2_, QStringLiteral("LibC2"));
    b1->addWidget(new QLabel(QStringLiteral("Identificación "), bluetoothRow1_));
    b1->addWidget(editLibC2_);
    fc->addRow(bluetoothRow1_);
    bluetoothRow2_ = new QWidget(com);
    auto *b2 = new QHBoxLayout(bluetoothRow2_);
    b2->setContentsMargins(0, 0, 0, 0);
    editLibC3_ = new QLineEdit(bluetoothRow2_);
    editLibC3_->setObjectName(QStringLiteral("EditLibC3"));
    binder_->bind(editLibC3_, QStringLiteral("LibC3"));
    b2->addWidget(new QLabel(QStringLiteral("Contraseña "), bluetoothRow2_));
    b2->addWidget(editLibC3_);
    fc->addRow(bluetoothRow2_);

    // Not bound either: the hub turns the chosen index into the stored reading method and back,
    // and the two connections below keep the box in step when the record moves or LibN1 changes.
    comboLectura_ = new QComboBox(com);
    comboLectura_->setObjectName(QStringLiteral("EditLibN1"));
    comboLectura_->addItems({QStringLiteral("Manual mecánicos"), QStringLiteral("Manual electrónicos"),
                             QStringLiteral("Cable serie o Jack"), QStringLiteral("Bluetooth / Gprs")});
    fc->addRow(QStringLiteral(" Lectura de contadores "), comboLectura_);
    connect(comboLectura_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        guarded(s_.msg(), [&] { hub_->chooseCounterReading(i); });
    });
    connect(&hub_->TMaquinas(), &Dataset::scrolled, comboLectura_,
            [this] { comboLectura_->setCurrentIndex(hub_->counterReadingIndex()); });
    connect(&hub_->TMaquinas(), &Dataset::fieldChanged, comboLectura_, [this](const QString &f) {
        if (f.compare(QLatin1String("LibN1"), Qt::CaseInsensitive) == 0)
            comboLectura_->setCurrentIndex(hub_->counterReadingIndex());
    });

    desglosar_ = new QCheckBox(QStringLiteral(" Desglosar monedas"), com);
    desglosar_->setObjectName(QStringLiteral("EditLeerArqueo"));
    binder_->bind(desglosar_, QStringLiteral("LeerArqueo"));
    fc->addRow(desglosar_);

    editImei_ = new QLineEdit(com);
    editImei_->setObjectName(QStringLiteral("EditIMEI"));
    binder_->bind(editImei_, QStringLiteral("IMEI"), TextRule::None);
    // When the IMEI edit loses focus or Enter is pressed, the hub gets the typed text to tidy.
    connect(editImei_, &QLineEdit::editingFinished, this,
            [this] { guarded(s_.msg(), [this] { hub_->tidyImei(editImei_->text()); }); });
    fc->addRow(QStringLiteral("Imei "), editImei_);
    auto *sas = new QComboBox(com);
    sas->setObjectName(QStringLiteral("EditTipo_Sas"));
    // An empty entry first, then 1 to 9, so "no SAS type" can be chosen.
    sas->addItem(QString());
    for (int i = 1; i <= 9; ++i)
        sas->addItem(QString::number(i));
    binder_->bind(sas, QStringLiteral("Tipo_Sas"));
    fc->addRow(QStringLiteral("SAS "), sas);

    auto *comButtons = new QHBoxLayout;
    auto *alarmas = new QPushButton(QStringLiteral("Configurar alarmas GPRS"), com);
    alarmas->setObjectName(QStringLiteral("BotonAlarmasGPRS"));
    alarmas->setToolTip(QStringLiteral("Si la máquina tiene un hopper inferior a los configurados, aparecerá en el listado de "
                                       "alarmas de hopper, dentro de los listados de telemetría"));
    bindOpener(alarmas, &windows_, QStringLiteral("TFAlarmaHopper"), [this] {
        openWindow(QStringLiteral("TFAlarmaHopper"), 0, presets({{preset::Machine, hub_->codigo()}}));
    });
    auto *bluetooth = new QToolButton(com);
    bluetooth->setObjectName(QStringLiteral("BotonBluetooth"));
    bluetooth->setIcon(QIcon::fromTheme(QStringLiteral("network-wireless")));
    bluetooth->setText(QStringLiteral("BT"));
    bluetooth->setToolTip(QStringLiteral("Oculta/visualiza Bluetooth"));
    connect(bluetooth, &QToolButton::clicked, this, [this] {
        // The hub may refuse the toggle; then the rows keep their current visibility.
        if (!hub_->mayToggleLinkFields())
            return;
        // The state is kept in bluetoothShown_ and applyRights resets it, so the toggle always
        // starts from what the rights allow.
        bluetoothShown_ = !bluetoothShown_;
        bluetoothRow1_->setVisible(bluetoothShown_);
        bluetoothRow2_->setVisible(bluetoothShown_);
    });
    auto *reset = new QToolButton(com);
    reset->setObjectName(QStringLiteral("BotonResetTelemetria"));
    reset->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    reset->setText(QStringLiteral("Reset"));
    reset->setToolTip(QStringLiteral("Resetear contadores de telemetría"));
    connect(reset, &QToolButton::clicked, this, [this] {
        // The reset is supplied from outside; with none set the click does nothing.
        if (onResetTelemetry)
            guarded(s_.msg(), [this] { onResetTelemetry(); });
    });
    comButtons->addWidget(alarmas);
    comButtons->addWidget(bluetooth);
    comButtons->addWidget(reset);
    fc->addRow(comButtons);

    // Model 045 replacement.
    auto *m045 = new QGroupBox(QStringLiteral(" Modelo 045"), page);
    auto *fm = form(m045);
    auto *sustLabel = new ClickableLabel(QStringLiteral("Sustituye a Máquina "), m045);
    // Each row gets a search mode for the machine search (32 or 33) and a view mode for the
    // replacement window (1 or 2).
    fm->addRow(sustLabel, replacementRow(m045, QStringLiteral("Sustituye"), 32, 1));
    fm->addRow(QStringLiteral("Sustituida por Máquina "), replacementRow(m045, QStringLiteral("Sustituida"), 33, 2));
    addEdit(binder_, fm, m045, QStringLiteral("Cód. permanente (Tasas NO) "), QStringLiteral("LibC1"));
    addEdit(binder_, fm, m045, QStringLiteral("Fecha de sustitución "), QStringLiteral("FSustituida"));
    fm->addRow(massButton(sustLabel, QStringLiteral("Borrar el campo Sustituye en  todas las Máquinas"),
                          QStringLiteral("BotonBorraSustituye"), MassUpdate::ClearReplaces, m045));

    auto *notas = new QGroupBox(QStringLiteral(" Notas"), page);
    auto *nl = new QVBoxLayout(notas);
    auto *libm = new QPlainTextEdit(notas);
    libm->setObjectName(QStringLiteral("EditLibM"));
    binder_->bind(libm, QStringLiteral("LibM"));
    nl->addWidget(libm);

    grid->addWidget(contadores, 0, 0);
    grid->addWidget(com, 0, 1);
    grid->addWidget(m045, 1, 0);
    grid->addWidget(notas, 1, 1);
    return page;
}

// A bound code edit with two buttons: one picks a machine from the search into this field, the
// other opens the window of the machine already written in it.
QWidget *TFMaquinas::replacementRow(QWidget *parent, const QString &field, int searchMode, int viewMode)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *edit = binder_->newEdit(field, row);
    edit->setObjectName(QStringLiteral("Edit") + field);
    binder_->bind(edit, field, TextRule::Code);
    h->addWidget(edit);
    auto *search = new QToolButton(row);
    search->setObjectName(QStringLiteral("BotonBusca") + field);
    search->setText(QStringLiteral("..."));
    search->setToolTip(QStringLiteral("Bucar Máquina en lista "));
    bindOpener(search, &windows_, QStringLiteral("TFBuscaMaquinas"), [this, field, searchMode] {
        // The hub decides whether a replacement may be picked now; otherwise the search does not
        // open.
        if (!mayPickReplacement(hub_->TMaquinas(), s_.msg()))
            return;
        OpenRequest req;
        req.mode = searchMode;
        req.parent = this;
        // The pick lands only while this machine is still being edited.
        req.setPreset(preset::WhileEditing, QVariant::fromValue<QObject *>(&hub_->TMaquinas()));
        req.onPick = [this, field](const QVariantMap &p) {
            // The pick's code is written into the field of this row, and refreshing the binder
            // makes the edit show it at once.
            hub_->TMaquinas().setValue(field, p.value(QString::fromUtf8(pick::Code)));
            binder_->refresh();
        };
        windows_.open(QStringLiteral("TFBuscaMaquinas"), req);
    });
    h->addWidget(search);
    auto *info = new QToolButton(row);
    info->setObjectName(QStringLiteral("BotonInfo") + field);
    info->setText(QStringLiteral("i"));
    bindOpener(info, &windows_, QStringLiteral("TFMaquinaSust"), [this, field, viewMode] {
        // Uses the stored field, trimmed; an empty one or a closed dataset opens nothing.
        const QString codigo = hub_->TMaquinas().isActive() ? hub_->TMaquinas().field(field).asString().trimmed() : QString();
        if (!codigo.isEmpty())
            openWindow(QStringLiteral("TFMaquinaSust"), viewMode, presets({{preset::Code, codigo}}));
    });
    h->addWidget(info);
    return row;
}

QWidget *TFMaquinas::buildHistorico()
{
    auto *page = new QWidget;
    auto *h = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    historyGrid_ = new DbGrid(page);
    historyGrid_->setObjectName(QStringLiteral("GridRecauda"));
    historyGrid_->setDataset(hub_->TRecauda(), {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                                {QStringLiteral("CodLocal"), QStringLiteral("Cliente"), 60},
                                                {QStringLiteral("EurBruto"), QStringLiteral("Bruto"), 80},
                                                {QStringLiteral("EurEmpresa"), QStringLiteral("Empresa"), 80}});
    historyNavigator_ = new DbNavigator(s_.msg(), page);
    historyNavigator_->setDataset(&hub_->TRecauda());
    // The history navigator shows only the browse buttons.
    historyNavigator_->setVisibleButtons(nav::BrowseSet);
    left->addWidget(historyNavigator_);
    left->addWidget(historyGrid_, 1);
    auto *borrar = new QPushButton(QStringLiteral("Borrar Diferencias en Recaudaciones de Máquina"), page);
    borrar->setObjectName(QStringLiteral("BotonBorraDiferencias"));
    borrar->setToolTip(QStringLiteral("Borrar todas las Diferencias por contadores en las Recaudaciones de la Máquina  "));
    connect(borrar, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [this] { hub_->clearDifferences(); }); });
    // Kept so applyRights can disable it for browse-only users.
    borraDiferencias_ = borrar;
    left->addWidget(borrar);
    h->addLayout(left, 1);

    auto *det = new QGroupBox(QStringLiteral(" Detalle de Recaudación"), page);
    auto *f = form(det);
    // The rows are keyed by these exact captions, trailing spaces included, so "Local " (the
    // client's name) and "Local" (the local's amount) are two entries; showCollectionDetail uses
    // the same strings.
    const QStringList rows = {"Fecha ", "Local ", "Hora ", "Importe Bruto", "Tasas", "Empresa", "Local", "Diferencia ",
                              "Premios % ", "Acumulado Bruto", "Acumulado Empresa", "Días ", "Media ", "Recaudador ",
                              "Play 10 "};
    for (const QString &r : rows) {
        auto *l = new QLabel(det);
        l->setObjectName(QStringLiteral("Detalle_") + r.trimmed());
        // Room for a large amount before any is shown: the page is laid out while still empty.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-99.999.999,99")));
        // The client's name may be long: it goes on to a second line rather than being cut.
        if (r == QLatin1String("Local ")) {
            l->setWordWrap(true);
            // About 24 average characters of width before it wraps.
            l->setMinimumWidth(l->fontMetrics().averageCharWidth() * 24);
        }
        detail_.insert(r, l);
        f->addRow(r, l);
    }
    h->addWidget(det);
    return page;
}

QWidget *TFMaquinas::buildGraficos()
{
    // The panel asks the hub for each year and amount it draws and starts on the current year;
    // pageChanged may move it to the hub's year.
    chart_ = new YearChartPanel(s_.msg(), hub_->chartYears(), QStringLiteral("Gráfico"),
                                [this](int year, ChartAmount amount) { return hub_->loadChart(year, amount); });
    chart_->setYear(s_.today().year());
    return chart_;
}

QWidget *TFMaquinas::buildFinanciero()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *compra = new QGroupBox(QStringLiteral("Datos de compra"), page);
    auto *fc = form(compra);
    addEdit(binder_, fc, compra, QStringLiteral("Fecha compra "), QStringLiteral("Fecha"));
    addEdit(binder_, fc, compra, QStringLiteral("Precio compra "), QStringLiteral("Compra"));
    // The four note fields have no caption.
    addEdit(binder_, fc, compra, QString(), QStringLiteral("Not1"));
    addEdit(binder_, fc, compra, QString(), QStringLiteral("Not2"));
    auto *venta = new QGroupBox(QStringLiteral("Datos de venta"), page);
    auto *fv = form(venta);
    addEdit(binder_, fv, venta, QStringLiteral("Fecha venta "), QStringLiteral("FVenta"));
    addEdit(binder_, fv, venta, QStringLiteral("Precio venta "), QStringLiteral("PVenta"));
    addEdit(binder_, fv, venta, QString(), QStringLiteral("Not3"));
    addEdit(binder_, fv, venta, QString(), QStringLiteral("Not4"));

    auto *gastos = new QGroupBox(QStringLiteral(" Gastos y Amortización de Máquina"), page);
    auto *gl = new QVBoxLayout(gastos);
    // Empty until setExpensesWidget puts a panel into it; the balance below is filled by
    // showBalances only while this page is shown.
    expensesSlot_ = new QVBoxLayout;
    gl->addLayout(expensesSlot_, 1);
    auto *saldo = new QFormLayout;
    saldoGastos_ = new QLabel(gastos);
    saldoGastos_->setObjectName(QStringLiteral("SaldoGastos"));
    saldo->addRow(QStringLiteral("Saldo actual "), saldoGastos_);
    gl->addLayout(saldo);

    grid->addWidget(compra, 0, 0);
    grid->addWidget(venta, 0, 1);
    grid->addWidget(gastos, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);
    return page;
}

QWidget *TFMaquinas::buildHopper()
{
    auto *page = new QWidget;
    auto *h = new QHBoxLayout(page);
    auto *g = new QGroupBox(QStringLiteral(" Gestión de Hopper"), page);
    auto *f = form(g);
    // Shadows the file's addEdit: each edit here is an amount and its caption and edit go into
    // hopperWidgets_, so applyEnabling can switch the whole hopper group.
    const auto addEdit = [this, g, f](const QString &caption, const QString &field) {
        auto *label = new QLabel(caption, g);
        auto *e = binder_->newEdit(field, g);
        e->setObjectName(QStringLiteral("Edit") + field);
        binder_->bind(e, field, TextRule::Amount);
        f->addRow(label, e);
        hopperWidgets_ << label << e;
        return e;
    };
    addEdit(QStringLiteral("Hopper autorizado "), QStringLiteral("HopperStandar"));
    auto *teorico = addEdit(QStringLiteral("Hop. teórico por arrastre Control "), QStringLiteral("Hopper"));
    // The theoretical hopper is shown only; it is never typed here.
    teorico->setReadOnly(true);
    editHopperAut_ = addEdit(QStringLiteral("Hopper chequeado "), QStringLiteral("HopperAut"));
    editFechaRevisado_ = addEdit(QStringLiteral("Fecha chequeo "), QStringLiteral("FechaRevisado"));
    auto *breakdown = editFechaRevisado_->addAction(QIcon::fromTheme(QStringLiteral("view-list-details")), QLineEdit::LeadingPosition);
    breakdown->setToolTip(QStringLiteral("Desglose de Hopper"));
    bindOpener(breakdown, editFechaRevisado_, &windows_, QStringLiteral("TFDesgloseHopper"), [this] {
        // The hub decides whether the breakdown can be shown; otherwise nothing opens.
        if (!hub_->mayShowHopperBreakdown())
            return;
        openWindow(QStringLiteral("TFDesgloseHopper"), 1, presets({{preset::Machine, hub_->codigo()}}));
    });
    const auto checkVouchers = [this] { hub_->checkHopperDate(editFechaRevisado_->text()); };
    // The checked hopper amount and the check date both trigger the hub's vouchers check with the
    // date text.
    connect(editHopperAut_, &QLineEdit::editingFinished, this, checkVouchers);
    // The check date once stored as typed (a short one too, which Qt does not call finished).
    connect(binder_, &DataBinder::typed, this, [checkVouchers](const QString &field) {
        if (field == QLatin1String("FechaRevisado"))
            checkVouchers();
    });
    labelDiferencia_ = new QLabel(g);
    labelDiferencia_->setObjectName(QStringLiteral("DiferenciaTeorica"));
    auto *difLabel = new QLabel(QStringLiteral("Diferencia teórica "), g);
    f->addRow(difLabel, labelDiferencia_);
    hopperWidgets_ << difLabel << labelDiferencia_;
    // Shown or hidden by applyEnabling and allowed by applyRights; the hub prepares the control
    // first and the window opens only if that succeeds.
    controlHopper_ = new QPushButton(QStringLiteral("Control de Hopper"), g);
    controlHopper_->setObjectName(QStringLiteral("BotonControlHopper"));
    f->addRow(controlHopper_);
    bindOpener(controlHopper_, &windows_, QStringLiteral("TFHopper"), [this] {
        guarded(s_.msg(), [this] {
            if (hub_->prepareHopperControl())
                openWindow(QStringLiteral("TFHopper"), 0, presets({{preset::Machine, hub_->codigo()}}));
        });
    });
    h->addWidget(g);

    auto *sub = new QTabWidget(page);
    sub->setObjectName(QStringLiteral("PaginasHopper"));
    // Holds the load vouchers panel put in by setLoadVouchersWidget; applyEnabling enables the
    // whole area at once.
    voucherArea_ = new QWidget;
    auto *vl = new QVBoxLayout(voucherArea_);
    vouchersSlot_ = new QVBoxLayout;
    vl->addLayout(vouchersSlot_, 1);
    auto *vb = new QHBoxLayout;
    saldoVales_ = new QLabel(voucherArea_);
    saldoVales_->setObjectName(QStringLiteral("SaldoVales"));
    vb->addWidget(new QLabel(QStringLiteral("Saldo actual por vales "), voucherArea_));
    vb->addWidget(saldoVales_);
    vb->addStretch(1);
    auto *print = new QPushButton(QStringLiteral("Imprimir"), voucherArea_);
    print->setObjectName(QStringLiteral("BtImprimirCargas"));
    print->setToolTip(QStringLiteral("Imprimir vales caga de Hopper de la Máquina  "));
    bindOpener(print, &windows_, QStringLiteral("TFSelFinanciero"), [this] {
        // The financial selection opens in mode 5 with an empty local and this machine's code.
        openWindow(QStringLiteral("TFSelFinanciero"), 5,
                   presets({{preset::EditLocal, QString()}, {preset::EditMaquina, hub_->codigo()}}));
    });
    vb->addWidget(print);
    vl->addLayout(vb);
    sub->addTab(voucherArea_, QStringLiteral("Vales de Carga"));
    auto *changes = new QWidget;
    // Empty until setCoinChangesWidget puts a panel into it.
    changesSlot_ = new QVBoxLayout(changes);
    sub->addTab(changes, QStringLiteral("Cambios"));
    h->addWidget(sub, 1);
    return page;
}

QWidget *TFMaquinas::buildButtons()
{
    auto *w = new QWidget(this);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    // The index k of each kind is also its OwnerDocuments::Kind, and buttons 0 and 1 (Word, Excel)
    // are the ones applyRights disables for browse-only users.
    static const char *kinds[4] = {"Word", "Excel", "Pdf", "Jpg"};
    for (int k = 0; k < 4; ++k) {
        auto *b = new QToolButton(w);
        b->setObjectName(QStringLiteral("Boton") + QString::fromLatin1(kinds[k]));
        b->setText(QString::fromLatin1(kinds[k]));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setMenu(new QMenu(b));
        // The window filters these buttons so the menu is rebuilt each time the mouse enters one
        // (see eventFilter).
        b->installEventFilter(this);
        docButtons_[k] = b;
        h->addWidget(b);
        documentMenu(b, k);
    }
    h->addStretch(1);
    planning_ = new QPushButton(QStringLiteral("&Planning"), w);
    planning_->setObjectName(QStringLiteral("BotonPlanning"));
    bindOpener(planning_, &windows_, QStringLiteral("TFPlaning"), [this] { openWindow(QStringLiteral("TFPlaning"), 0); });
    auto *ayuda = new QPushButton(QStringLiteral("A&yuda"), w);
    ayuda->setObjectName(QStringLiteral("BotonAyuda"));
    bindOpener(ayuda, &windows_, QStringLiteral("TFAyuda"), [this] {
        openWindow(QStringLiteral("TFAyuda"), 0, presets({{preset::Topic, QStringLiteral("MAQUINAS")}}));
    });
    auto *cerrar = new QPushButton(QStringLiteral("&Cerrar"), w);
    // Closing goes through reject, so typing is stored or refused before the window goes.
    connect(cerrar, &QPushButton::clicked, this, &TFMaquinas::reject);
    h->addWidget(planning_);
    h->addWidget(ayuda);
    h->addWidget(cerrar);
    return w;
}

void TFMaquinas::setExpensesWidget(QWidget *w)
{
    // The three set…Widget methods place panels made outside into slots made by build; build runs
    // in the constructor, so the slots exist by the time they can be called.
    expensesSlot_->addWidget(w);
}

void TFMaquinas::setLoadVouchersWidget(QWidget *w)
{
    vouchersSlot_->addWidget(w);
}

void TFMaquinas::setCoinChangesWidget(QWidget *w)
{
    changesSlot_->addWidget(w);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TFMaquinas::open(const OpenRequest &request)
{
    // When preparation fails the hub is still finished and closed is emitted, and the dialog is
    // never shown.
    if (!guarded(s_.msg(), [&] { prepare(request); })) {
        finish();
        return;
    }
    showModal(*this);
}

void TFMaquinas::prepare(const OpenRequest &request)
{
    // The hub starts first in the requested mode, since every later step reads from it.
    hub_->begin(request.mode);
    const int skin = navigatorSkinSet(s_);
    navigator_->setSkinSet(skin);
    historyNavigator_->setSkinSet(skin);

    // The switch back to General is silent so pageChanged does not run before lists, filter,
    // machine and rights are set; it is run by hand at the end.
    pages_->blockSignals(true);
    pages_->setCurrentIndex(General);
    pages_->blockSignals(false);
    reloadLists();
    // The storage filter is applied before looking for a machine, so the machine is sought among
    // the machines the boxes allow.
    applyStorageFilter();

    // The Code preset wins; Machine is the fallback; with neither, the window opens on whatever
    // record the hub shows.
    const QString codigo = request.preset(preset::Code, request.preset(preset::Machine)).toString();
    if (!codigo.isEmpty())
        showMachine(codigo);

    applyRights();

    // The first page depends on the mode; if rights hid that tab the window stays on General.
    const int first = machinesFirstPage(hub_->mode());
    if (pageVisible(Page(first)))
        pages_->setCurrentIndex(first);
    // Called by hand because the current tab may already be the one wanted, in which case no
    // signal comes; recordChanged then refreshes the rest.
    pageChanged(pages_->currentIndex());
    recordChanged();
}

void TFMaquinas::finish()
{
    // -1 means no page shown yet, so the next open's first pageChanged skips the storing step.
    shownPage_ = -1;
    const int was = hub_->finish();
    resetChart();
    // closed carries the value returned by the hub's finish.
    emit closed(was);
}

void TFMaquinas::reject()
{
    // What is typed in a ledger of the machine is stored as the window goes (the machine's own
    // record being typed is dropped, finish); refused, the window stays with the typing.
    Dataset &maquinas = hub_->TMaquinas();
    if (maquinas.state() != DsState::Insert && !guarded(s_.msg(), [&] { maquinas.storeDetails(); }))
        return;
    // A typing a box of the machine refuses is said, and the window stays with it.
    if (maquinas.isEditing() && !guarded(s_.msg(), [&] { maquinas.takeTyping(); }))
        return;
    // Only when both steps succeeded does the hub finish and the dialog close.
    finish();
    QDialog::reject();
}

bool TFMaquinas::showMachine(const QString &codigo)
{
    return hub_->showMachine(codigo);
}

void TFMaquinas::applyStorageFilter()
{
    // The hub re-filters with the two boxes as they stand.
    hub_->applyStorageFilter(verAlmacen_->isChecked(), verDesguace_->isChecked());
}

void TFMaquinas::applyRights()
{
    const MachinesRights &r = hub_->readRights();
    const bool browseOnly = r.browseOnly;
    navigator_->setVisibleButtons(r.navigatorMask);
    // The link fields follow the rights afresh on each open, as does the BT toggle's starting
    // point.
    bluetoothShown_ = r.linkFields;
    bluetoothRow1_->setVisible(r.linkFields);
    bluetoothRow2_->setVisible(r.linkFields);
    allowOpener(planning_, !browseOnly);
    docButtons_[0]->setEnabled(!browseOnly);
    docButtons_[1]->setEnabled(!browseOnly);
    // Browse-only users read the record but cannot type into it either.
    binder_->setReadOnly(browseOnly);
    comboModelo_->setEnabled(!browseOnly);
    comboProtocolo_->setEnabled(!browseOnly);
    comboLectura_->setEnabled(!browseOnly);
    repartoBox_->setEnabled(!browseOnly);
    borraDiferencias_->setEnabled(!browseOnly);

    // Tabs from Controles onward follow the rights; the tabs before it are always shown.
    for (int p = Controles; p < PageCount; ++p)
        pages_->setTabVisible(p, r.pages[size_t(p)]);
    allowOpener(controlHopper_, r.hopperControl);
}

bool TFMaquinas::pageVisible(Page p) const
{
    return pages_->isTabVisible(p);
}

QWidget *TFMaquinas::widgetNamed(const QString &objectName) const
{
    return findChild<QWidget *>(objectName);
}

void TFMaquinas::openMachineSearch()
{
    OpenRequest req;
    // The machine search opens in mode 4 over this window.
    req.mode = 4;
    req.parent = this;
    // The pick brings the search's visibility boxes along, so the machine chosen is among
    // the machines browsed here.
    req.onPick = [this](const QVariantMap &p) {
        verAlmacen_->setChecked(p.value(QString::fromUtf8(pick::ShowWarehouse)).toBool());
        verDesguace_->setChecked(p.value(QString::fromUtf8(pick::ShowScrapyard)).toBool());
        applyStorageFilter();
        // The code is looked up only after the filter has changed, so a warehouse or scrapyard
        // machine can be found.
        showMachine(p.value(QString::fromUtf8(pick::Code)).toString());
    };
    windows_.open(QStringLiteral("TFBuscaMaquinas"), req);
}

bool TFMaquinas::openWindow(const QString &window, int mode, const QVariantMap &presets)
{
    OpenRequest req;
    req.mode = mode;
    req.presets = presets;
    req.parent = this;
    // Returns what the registry reports for the opening.
    return windows_.open(window, req);
}

void TFMaquinas::reloadLists()
{
    comboModelo_->clear();
    // An empty first entry with empty data, so showModel can select index 0 for a machine with no
    // model.
    comboModelo_->addItem(QString(), QString());
    for (const ModelEntry &m : hub_->models())
        comboModelo_->addItem(m.caption, m.codigo);

    fillCodeCombo(comboEmpresa_, hub_->empresas());
    // Refreshed after the lists are filled, so the bound combos show the record's values among the
    // new items.
    binder_->refresh();
}

// ---------------------------------------------------------------------------------------------
// The current record

void TFMaquinas::recordChanged()
{
    // The chart is reset per machine so it never shows the previous machine's data.
    resetChart();
    applyEnabling();
    showModel();
    showLocation();
    // Sums are read only while the collection history is open, that is, while its page is the one
    // shown.
    showSums(hub_->TRecauda().isActive());
    showBalances();
    // Back to the empty entry, the list being only a way of typing the code.
    comboProtocolo_->setCurrentIndex(0);
    emit machineChanged();
}

void TFMaquinas::applyEnabling()
{
    // With the machines dataset closed there is no record to judge, so widgets keep their current
    // state.
    if (!hub_->TMaquinas().isActive())
        return;
    const bool browseOnly = hub_->browseOnly();
    const MachineEnabling e = hub_->enabling();
    // Three-counter machines get the A/J panel, the others the entry/exit panel.
    counterPanels_->setCurrentWidget(e.threeCounterPanel ? ajPanel_ : entryPanel_);
    for (auto *w : entryWidgets_)
        w->setEnabled(e.entryCounter);
    for (auto *w : exitWidgets_)
        w->setEnabled(e.exitCounter);
    for (auto *w : ajWidgets_)
        w->setEnabled(e.ajCounters);
    // A counter typed while it is not read would be kept but never used: the edits are locked
    // and the note says what opens them.
    const bool locked = !e.entryCounter && (hub_->hasMachine() || hub_->TMaquinas().isEditing());
    countersOff_->setVisible(locked);
    for (QList<QWidget *> *group : {&entryWidgets_, &exitWidgets_, &ajWidgets_})
        for (auto *w : *group)
            w->setToolTip(locked ? countersOff_->text() : QString());
    for (auto *w : hopperWidgets_)
        w->setEnabled(e.hopperFields);
    voucherArea_->setEnabled(e.loadVouchers);
    editJuego_->setEnabled(e.game);
    desglosar_->setVisible(e.coinBreakdown);
    // The hopper check can be typed only when the hub allows it and the user is not browse-only.
    editHopperAut_->setReadOnly(!e.hopperCheckEditable || browseOnly);
    editFechaRevisado_->setReadOnly(!e.hopperCheckEditable || browseOnly);
    controlHopper_->setVisible(e.hopperControlShown);
    repartoBox_->setEnabled(e.repartoEnabled && !browseOnly);
    // The box is reset from the hub each time, whatever the user clicked.
    repartoBox_->setChecked(hub_->repartoChecked());
    // The hub decides whether the code of the current record can be typed.
    editCodigo_->setReadOnly(!hub_->codeEditable());
    labelDiferencia_->setText(hub_->hopperDifference().toString());
}

void TFMaquinas::showModel()
{
    Dataset &m = hub_->TMaquinas();
    const QString modelo = m.isActive() ? m.field(QStringLiteral("Modelo")).asString() : QString();
    const int i = comboModelo_->findData(modelo);
    // Known model: its entry; no model: the empty entry 0; a model not in the list: no selection
    // (-1), so an unknown code is never shown as another model.
    comboModelo_->setCurrentIndex(i >= 0 ? i : (modelo.isEmpty() ? 0 : -1));
    // Manufacturer and approval come from the hub; both labels are blank when it has no
    // information for the model.
    const auto info = hub_->modelInfo(modelo);
    labelFabricante_->setText(info ? info->fabricante : QString());
    labelHomologacion_->setText(info ? info->homologacion : QString());
}

void TFMaquinas::showLocation()
{
    Dataset &m = hub_->TMaquinas();
    const QString local = m.isActive() ? m.field(QStringLiteral("Local")).asString() : QString();
    labelLocal_->setText(local);
    // The local's name is looked up by the hub from the code; no local gives an empty code to look
    // up.
    labelNombreLocal_->setText(hub_->clientName(local));
}

void TFMaquinas::modelChosen(int index)
{
    // The item data is the model code, empty for the first entry; the model and enabling are
    // redrawn even when the hub refuses the choice.
    guarded(s_.msg(), [&] { hub_->chooseModel(comboModelo_->itemData(index).toString()); });
    showModel();
    applyEnabling();
}

void TFMaquinas::protocolChosen(int index)
{
    guarded(s_.msg(), [&] { hub_->chooseProtocol(comboProtocolo_->itemText(index)); });
    // The list is only a way of typing the code: it goes back to its empty entry.
    comboProtocolo_->setCurrentIndex(0);
}

void TFMaquinas::showCollectionDetail()
{
    Dataset &r = hub_->TRecauda();
    const bool any = r.isActive() && !r.isEmpty();
    // With the history closed or empty every label is blanked rather than left from another row.
    const auto text = [&](const char *f) { return any ? r.field(QString::fromLatin1(f)).displayText() : QString(); };
    detail_.value(QStringLiteral("Fecha "))->setText(text("Fecha"));
    // The client's name is looked up from the row's local code.
    detail_.value(QStringLiteral("Local "))->setText(any ? hub_->clientName(r.field(QStringLiteral("CodLocal")).asString()) : QString());
    detail_.value(QStringLiteral("Hora "))->setText(text("Hora"));
    detail_.value(QStringLiteral("Importe Bruto"))->setText(text("EurBruto"));
    detail_.value(QStringLiteral("Tasas"))->setText(text("EurTasas"));
    detail_.value(QStringLiteral("Empresa"))->setText(text("EurEmpresa"));
    detail_.value(QStringLiteral("Local"))->setText(text("EurLocal"));
    detail_.value(QStringLiteral("Diferencia "))->setText(text("Diferencia"));
    detail_.value(QStringLiteral("Premios % "))->setText(text("Premios"));
    detail_.value(QStringLiteral("Días "))->setText(text("DiasMedias"));
    detail_.value(QStringLiteral("Media "))->setText(text("MediaDia"));
    detail_.value(QStringLiteral("Recaudador "))->setText(text("Recaudador"));
    detail_.value(QStringLiteral("Play 10 "))->setText(text("Play10"));
}

void TFMaquinas::showSums(bool read)
{
    // Empty until read: a read that fails (a server gone), or none made while the history's
    // page is closed, never leaves another machine's sums under this one.
    for (const char *sum : {"Acumulado Bruto", "Acumulado Empresa"})
        detail_.value(QString::fromLatin1(sum))->clear();
    if (!read)
        return;
    const auto sums = hub_->sums();
    detail_.value(QStringLiteral("Acumulado Bruto"))->setText(sums ? sums->bruto.toString() : QString());
    detail_.value(QStringLiteral("Acumulado Empresa"))->setText(sums ? sums->empresa.toString() : QString());
}

void TFMaquinas::showBalances()
{
    const int page = pages_->currentIndex();
    // Each balance is computed only while its own page is shown; on any other page it is blanked.
    saldoGastos_->setText(page == Financiero ? hub_->expensesBalance().toString() : QString());
    saldoVales_->setText(page == GestionHopper ? hub_->vouchersBalance().toString() : QString());
}

void TFMaquinas::pageChanged(int index)
{
    // What is typed in a ledger of the page left is stored as the page goes; refused, the page
    // stays, with the typing to be put right.
    if (shownPage_ >= 0 && shownPage_ != index) {
        {
            const QSignalBlocker stays(pages_);
            pages_->setCurrentIndex(shownPage_);
        }
        if (!guarded(s_.msg(), [&] { hub_->TMaquinas().storeDetails(); }))
            return;
        const QSignalBlocker goes(pages_);
        pages_->setCurrentIndex(index);
    }
    shownPage_ = index;
    guarded(s_.msg(), [&] {
        // Only the page shown keeps its tables open.
        const bool opening = index == Historico && !hub_->TRecauda().isActive();
        hub_->showPage(index);
        if (opening)
            showSums();
        // The chart moves to the year the hub gives, if any; otherwise it keeps its year.
        if (index == Graficos)
            if (const auto year = hub_->chartPageYear())
                chart_->setYear(*year);
        showCollectionDetail();
        showBalances();
    });
    // Emitted even when the hub work above failed, since the tab did change.
    emit pageActivated(index);
}

// ---------------------------------------------------------------------------------------------
// Chart

void TFMaquinas::resetChart()
{
    // Also called from finish, so it checks that a chart exists.
    if (chart_)
        chart_->reset();
}

void TFMaquinas::drawChart()
{
    chart_->draw();
}

const MachineYear &TFMaquinas::chartYear() const
{
    return chart_->data();
}

// ---------------------------------------------------------------------------------------------
// Documents

void TFMaquinas::documentMenu(QToolButton *button, int kind)
{
    const auto k = OwnerDocuments::Kind(kind);
    // The menu lists the hub's documents of this kind; its attach action opens the attach window
    // only while a machine is shown.
    fillDocumentMenu(button->menu(), hub_->ownDocuments(), k, s_.msg(), [this, k] {
        if (hub_->hasMachine())
            openAttachWindow(windows_, k, OwnerDocuments::Owner::Machine, hub_->carpetaDocumentos(), hub_->codigo(), this);
    });
}

bool TFMaquinas::eventFilter(QObject *o, QEvent *e)
{
    // Each time the mouse enters a document button its menu is rebuilt for the current machine,
    // but not while the record is being edited or the dataset is closed.
    if (e->type() == QEvent::Enter) {
        for (int k = 0; k < 4; ++k)
            if (o == docButtons_[k] && hub_->TMaquinas().isActive() && !hub_->TMaquinas().isEditing())
                documentMenu(docButtons_[k], k);
    }
    // A click on the collection parameters shows or hides the jackpot percentage.
    if (o == groupRecaudacion_ && e->type() == QEvent::MouseButtonPress) {
        jackpotRow_->setVisible(!jackpotRow_->isVisible());
        // The group grows to 181 pixels with the jackpot row and shrinks to 153 without it.
        groupRecaudacion_->setMinimumHeight(jackpotRow_->isVisible() ? 181 : 153);
    }
    // Events are never consumed here; each goes on to the default handling.
    return QDialog::eventFilter(o, e);
}

} // namespace ravelmon::machines
