/*
 * Builds the machines page of the clients window and wires its buttons to the windows they open.
 * The top box edits three of the client's own fields through a binder on the client dataset,
 * writable only while that record is being edited. The grid and the read-only panel below it show
 * the hub's machines dataset for the current client. Every button is tied to a registered window
 * name through bindOpener; updateButtons recomputes which are allowed whenever the client changes,
 * the client record changes state, or the machines dataset changes rows or state. Each action runs
 * inside guarded with the session's message sink, passes the client and/or machine code as
 * presets, and refreshes the machines dataset once windows_.open returns.
 */
#include "machines_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "machines/machine_installation.h"
#include "machines/machine_record.h"
#include "parties/client_record.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

namespace {

// Auto-default is off so that, inside the clients dialog, a page button that takes focus does not
// become the button Enter presses.
QPushButton *pageButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Messages shown by the handlers below: BotonAutoriza on a reserved client, the telemetry user
// button without a telemetry host, and install after the machine count grew.
const char *const NoInstalada = "Actualmente la Máquina no está instalada";
const char *const SoloGprs = "Solo disponible con placas GPRS (ver configuración telemetría)";
const char *const PuedeModificar = "Puede modificar datos de la Máquina instalada pulsando el botón ACCESO A LA MÁQUINA";

} // namespace

ClientMachinesPage::ClientMachinesPage(Session &s, parties::TFClientes &clients, const WindowRegistry &windows, QWidget *parent)
    : QWidget(parent), s_(s), clients_(clients), hub_(clients.hub()), windows_(windows)
{
    setObjectName(QStringLiteral("PageMaquinas"));
    auto *lay = new QVBoxLayout(this);

    // The client's own defaults, edited with the client.
    auto *defaults = new QGroupBox(QStringLiteral(" Opcional en Cliente  (valores por defecto al instalar Máquinas)   "), this);
    auto *dl = new QHBoxLayout(defaults);
    const QString hint = QStringLiteral("Si desea que las Máquinas que se instalen tomen este valor por defecto");
    // The binder works on the client dataset, not the machines one, so these three values are
    // stored with the client record; followClient below decides when they can be typed.
    auto *clientBinder = new DataBinder(hub_.TClientes(), s_.msg(), this);
    ComboMargen = new QComboBox(defaults);
    ComboMargen->setObjectName(QStringLiteral("ComboMargen"));
    // Eleven choices, 0, 10, 20 … 100.
    for (int m = 0; m <= 100; m += 10)
        ComboMargen->addItem(QString::number(m));
    clientBinder->bind(ComboMargen, QStringLiteral("Margen"));
    EditLibN2 = new QLineEdit(defaults);
    EditLibN2->setObjectName(QStringLiteral("EditLibN2"));
    clientBinder->bind(EditLibN2, QStringLiteral("LibN2"), TextRule::Amount);
    ComboTipoTasa = new QComboBox(defaults);
    ComboTipoTasa->setObjectName(QStringLiteral("ComboTipoTasaCliente"));
    ComboTipoTasa->addItems({QStringLiteral("Diaria"), QStringLiteral("Semanal"), QStringLiteral("Fija")});
    clientBinder->bind(ComboTipoTasa, QStringLiteral("TipoTasa"));
    auto *df = new QFormLayout;
    df->addRow(QStringLiteral("Margen Empresa "), ComboMargen);
    auto *df2 = new QFormLayout;
    df2->addRow(QStringLiteral("Importe de Tasa "), EditLibN2);
    auto *df3 = new QFormLayout;
    df3->addRow(QStringLiteral("Tipo de Tasa "), ComboTipoTasa);
    // Both combos share the hint tooltip and get a minimum width of their size hint plus 8 pixels.
    for (QComboBox *c : {ComboMargen, ComboTipoTasa}) {
        c->setToolTip(hint);
        c->setMinimumWidth(c->sizeHint().width() + 8);
    }
    EditLibN2->setToolTip(hint);
    dl->addLayout(df);
    dl->addLayout(df2);
    dl->addLayout(df3);
    dl->addStretch();
    lay->addWidget(defaults);
    // Like the client's other fields: changed only while the client is edited.
    const auto followClient = [this, clientBinder] { clientBinder->setReadOnly(!hub_.TClientes().isEditing()); };
    connect(&hub_.TClientes(), &Dataset::stateChanged, this, followClient);
    // Run once by hand so the boxes start in the right state; stateChanged only reports later
    // changes.
    followClient();

    auto *middle = new QHBoxLayout;
    lay->addLayout(middle, 1);
    auto *installed = new QGroupBox(QStringLiteral(" Máquinas instaladas"), this);
    auto *il = new QVBoxLayout(installed);
    GridMaquinas = new DbGrid(installed);
    GridMaquinas->setObjectName(QStringLiteral("GridMaquinas"));
    GridMaquinas->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMaquinas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each column is given as field name, caption and width in pixels.
    GridMaquinas->setDataset(hub_.TMaquinas(), {{QStringLiteral("Codigo"), QStringLiteral("Código"), 60},
                                                {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 140},
                                                {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 40},
                                                {QStringLiteral("Permiso"), QStringLiteral("Permiso"), 90},
                                                {QStringLiteral("Guia"), QStringLiteral("Guía"), 90}});
    il->addWidget(GridMaquinas);
    middle->addWidget(installed, 2);

    auto *selected = new QGroupBox(QStringLiteral("  Datos de la Máquina seleccionada    "), this);
    auto *sf = new QFormLayout(selected);
    auto *machineBinder = new DataBinder(hub_.TMaquinas(), s_.msg(), this);
    // Six machine fields, each given an edit named "Edit" plus the field (for example
    // EditFechaInsta) and shown read-only; they are changed only through the buttons below.
    const std::pair<const char *, const char *> shown[] = {
        {"FechaInsta", "Fecha de instalación "}, {"VtoPermiso", "Vto. Permiso "},   {"Margen", "Margen Empresa "},
        {"ImporteTasa", "Importe de Tasas "},   {"Vto", "Vto.  Autorización inst. "}, {"TipoTasa", "Tipo de Tasa "}};
    for (const auto &[field, caption] : shown) {
        auto *e = machineBinder->newEdit(QString::fromUtf8(field), selected);
        e->setObjectName(QStringLiteral("Edit") + QString::fromUtf8(field));
        e->setProperty("alwaysReadOnly", true);
        machineBinder->bind(e, QString::fromUtf8(field));
        sf->addRow(QString::fromUtf8(caption), e);
    }
    // The whole machine binder stays read-only: this panel never writes to the machines dataset.
    machineBinder->setReadOnly(true);
    middle->addWidget(selected, 1);

    auto *buttons = new QGridLayout;
    lay->addLayout(buttons);
    BotonInstalar = pageButton(QStringLiteral("BotonInstalar"), QStringLiteral("Instalar una Máquina"), this);
    BotonDesinstalar = pageButton(QStringLiteral("BotonDesinstalar"), QStringLiteral("Desinstalar para Almacén"), this);
    BotonDesinstalar2 = pageButton(QStringLiteral("BotonDesinstalar2"), QStringLiteral("Desinstalar para Desguace"), this);
    BotonMaquina = pageButton(QStringLiteral("BotonMaquina"), QStringLiteral("Acceso a Máquina"), this);
    BotonInstoMaquina = pageButton(QStringLiteral("BotonInstoMaquina"), QStringLiteral("Histór. Inst. Máquina"), this);
    BotonHistoCliente = pageButton(QStringLiteral("BotonHistoCliente"), QStringLiteral("Histórico inst. de Cliente"), this);
    BotonAutoriza = pageButton(QStringLiteral("BotonAutoriza"), QStringLiteral("Asignar Autorización"), this);
    BotonRemoto = pageButton(QStringLiteral("BotonRemoto"), QStringLiteral("Datos telemetría"), this);
    btnUsuarioWebTelemetria =
        pageButton(QStringLiteral("btnUsuarioWebTelemetria"), QStringLiteral("Usuario telemetría para el Cliente"), this);
    btnUsuarioWebTelemetria->setToolTip(
        QStringLiteral("Usuario para que el Cliente pueda ver los datos de sus máquinas en la web de telemetría"));
    QPushButton *const order[] = {BotonInstalar, BotonDesinstalar, BotonDesinstalar2, BotonMaquina, BotonInstoMaquina,
                                  BotonHistoCliente, BotonAutoriza, BotonRemoto, btnUsuarioWebTelemetria};
    // Five buttons per row: button i goes to row i / 5, column i % 5, so BotonRemoto (i = 7) lands
    // on row 1, column 2, and the last four fill row 1.
    for (int i = 0; i < 9; ++i)
        buttons->addWidget(order[i], i / 5, i % 5);

    const WindowRegistry *w = &windows_;
    bindOpener(BotonInstalar, w, QStringLiteral("TFBuscaMaquinas"), [this] { install(); });
    // Both withdraw buttons open the installation dialog; only the mode differs, taken from
    // InstallMode as an int.
    bindOpener(BotonDesinstalar, w, QStringLiteral("TFInstala"), [this] { withdraw(int(InstallMode::Almacen)); });
    bindOpener(BotonDesinstalar2, w, QStringLiteral("TFInstala"), [this] { withdraw(int(InstallMode::Desguace)); });
    bindOpener(BotonMaquina, w, QStringLiteral("TFMaquinas"), [this] { openForMachine(QStringLiteral("TFMaquinas"), 1); });
    // A double-click acts as "Acceso a Máquina" only while that button is enabled, so it follows
    // the same rules as the button.
    connect(GridMaquinas, &QAbstractItemView::doubleClicked, this, [this] {
        if (BotonMaquina->isEnabled())
            BotonMaquina->click();
    });
    bindOpener(BotonInstoMaquina, w, QStringLiteral("TFHistoInstala"),
               [this] { openForMachine(QStringLiteral("TFHistoInstala"), 1); });
    // Mode 2 with only the client preset: the history is of the client, not of a machine.
    bindOpener(BotonHistoCliente, w, QStringLiteral("TFHistoInstala"), [this] {
        guarded(s_.msg(), [&] {
            windows_.open(QStringLiteral("TFHistoInstala"), OpenRequest{2, presets({{preset::Client, hub_.codigo()}}), &clients_});
        });
    });
    bindOpener(BotonAutoriza, w, QStringLiteral("TFId"), [this] {
        // A reserved client code means the machine is not really installed, so the user gets the
        // NoInstalada warning and the authorisation window is not opened.
        if (parties::isReservedClient(hub_.codigo())) {
            s_.msg().warning(QString::fromUtf8(NoInstalada));
            return;
        }
        openForMachine(QStringLiteral("TFId"), 2);
    });
    bindOpener(BotonRemoto, w, QStringLiteral("TFRemotoCli"), [this] { openForMachine(QStringLiteral("TFRemotoCli"), 0); });
    bindOpener(btnUsuarioWebTelemetria, w, QStringLiteral("TFUsuarioWebTelemetria"), [this] { openWebUser(); });

    // Every event that can change the enabling rules re-runs updateButtons: another client, the
    // client record entering or leaving edit, and the machine list changing rows or state.
    connect(&hub_, &parties::ClientsHub::clientChanged, this, &ClientMachinesPage::updateButtons);
    connect(&hub_.TClientes(), &Dataset::stateChanged, this, &ClientMachinesPage::updateButtons);
    connect(&hub_.TMaquinas(), &Dataset::rowsChanged, this, &ClientMachinesPage::updateButtons);
    connect(&hub_.TMaquinas(), &Dataset::stateChanged, this, &ClientMachinesPage::updateButtons);
    updateButtons();
}

void ClientMachinesPage::updateButtons()
{
    const QString codigo = hub_.codigo();
    Dataset &m = hub_.TMaquinas();
    // A machine is available only when the machines dataset is open and has at least one row.
    const bool machines = m.isActive() && !m.isEmpty();
    const bool browsing = hub_.TClientes().state() == DsState::Browse;
    // Installing needs the hub's permission and the client record in plain browse, not being
    // edited or inserted.
    allowOpener(BotonInstalar, hub_.installAllowed() && browsing);
    // A machine is not withdrawn to the place it already is: for the warehouse client itself only
    // the scrapyard button can be allowed, and the other way round; an empty client code allows
    // neither.
    allowOpener(BotonDesinstalar, machines && browsing && !codigo.isEmpty() && codigo != Almacen);
    allowOpener(BotonDesinstalar2, machines && browsing && !codigo.isEmpty() && codigo != Desguace);
    // These three need only a machine; the client history, telemetry data and web user buttons are
    // not changed here.
    for (QPushButton *b : {BotonMaquina, BotonInstoMaquina, BotonAutoriza})
        allowOpener(b, machines);
}

// The code of the machine under the grid's cursor, or an empty string when the dataset is closed
// or has no rows; callers treat empty as "no machine".
QString ClientMachinesPage::machine()
{
    Dataset &m = hub_.TMaquinas();
    return m.isActive() && !m.isEmpty() ? m.field(QStringLiteral("Codigo")).asString() : QString();
}

void ClientMachinesPage::install()
{
    // The count is taken after a refresh so it reflects the stored rows; comparing it with the
    // count after a second refresh tells whether the search and installation added a machine, for
    // example 3 before and 4 after shows the PuedeModificar hint.
    guarded(s_.msg(), [&] {
        const QString codigo = hub_.codigo();
        // Without a client code there is no client to install at, so nothing opens.
        if (codigo.isEmpty())
            return;
        Dataset &m = hub_.TMaquinas();
        m.refresh();
        const int before = m.recordCount();
        windows_.open(QStringLiteral("TFBuscaMaquinas"), OpenRequest{0, presets({{preset::Client, codigo}}), &clients_});
        m.refresh();
        if (m.recordCount() > before)
            s_.msg().information(QString::fromUtf8(PuedeModificar));
        // Focus goes back to the client's code edit whether or not a machine was installed.
        clients_.EditCodigo->setFocus();
    });
}

void ClientMachinesPage::withdraw(int mode)
{
    // The installation dialog gets the machine and its current client; mode says whether it goes
    // to the warehouse or the scrapyard.
    guarded(s_.msg(), [&] {
        const QString maquina = machine();
        if (maquina.isEmpty())
            return;
        windows_.open(QStringLiteral("TFInstala"),
                      OpenRequest{mode, presets({{preset::Machine, maquina}, {preset::Client, hub_.codigo()}}), &clients_});
        hub_.TMaquinas().refresh();
        // With the client's last machine gone the grid is empty, so focus returns to the client's
        // code edit.
        if (hub_.TMaquinas().isEmpty())
            clients_.EditCodigo->setFocus();
    });
}

void ClientMachinesPage::openForMachine(const QString &window, int mode)
{
    guarded(s_.msg(), [&] {
        // The same machine code is passed under both Machine and Code, so a window that reads
        // either preset finds it; with no machine both are empty.
        windows_.open(window, OpenRequest{mode,
                                          presets({{preset::Machine, machine()}, {preset::Code, machine()},
                                                   {preset::Client, hub_.codigo()}}),
                                          &clients_});
        // The refresh picks up anything the opened window changed in the client's machines.
        hub_.TMaquinas().refresh();
    });
}

void ClientMachinesPage::openWebUser()
{
    guarded(s_.msg(), [&] {
        // The telemetry database address is read from the Perundal table and trimmed; an empty one
        // means telemetry is not set up.
        const QString host =
            s_.ConsultaCampo(QStringLiteral("SELECT DirBDTelemetria FROM Perundal"), QStringLiteral("DirBDTelemetria")).trimmed();
        // Without a telemetry host, or while the client record is being edited, the user gets the
        // GPRS notice instead of the window.
        if (host.isEmpty() || hub_.TClientes().state() != DsState::Browse) {
            s_.msg().information(QString::fromUtf8(SoloGprs));
            return;
        }
        windows_.open(QStringLiteral("TFUsuarioWebTelemetria"),
                      OpenRequest{0, presets({{preset::Client, hub_.codigo()}}), &clients_});
    });
}

// Called with a clients window whose machines tab already exists; the page is placed inside that
// tab's widget.
void plugMachinesPage(parties::TFClientes &w, Session &s, const WindowRegistry &windows)
{
    QWidget *page = w.pages()->widget(parties::PageMaquinas);
    // An existing layout is reused and taken to be a box layout; a tab with none gets a new
    // vertical one.
    auto *lay = page->layout() ? static_cast<QBoxLayout *>(page->layout()) : new QVBoxLayout(page);
    // Zero margins let the page fill the tab.
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new ClientMachinesPage(s, w, windows, page));
}

} // namespace ravelmon::machines
