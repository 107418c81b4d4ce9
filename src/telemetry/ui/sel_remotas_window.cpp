/*
 * Runs the telemetry listings window. It has a tab of listing types, client and machine filters, a
 * period and an activity grid, plus two more tabs that share its TelemetryConnection. Edits go
 * through readChoice into the TelemetryListings hub's choice, and a hub rule changes that choice
 * under guarded. showChoice and applyControls then put the result back on screen.
 * ActivityGridLoader reloads the grid on a one-minute timer while the first tab shows. A counter
 * of running computations disables the tab bar and defers a close. shutDown stops the timers, the
 * waits, the loader and the connection only once.
 */
#include "sel_remotas_window.h"

#include "platform/ui/input_edits.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/heading.h"
#include "platform/ui/hint_button.h"
#include "platform/ui/window_registry.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/telemetry_windows.h"
#include "telemetry/ui/collection_data_tab.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"
#include "telemetry/ui/time_control_tab.h"

namespace ravelmon::telemetry {

namespace {

// The keep-alive period handed to ServerWait, in milliseconds.
constexpr int kKeepAliveMs = 25000;
// The activity grid reloads every 60 000 ms while tab 0 shows; tabChanged stops the timer on the
// other tabs.
constexpr int kGridRefreshMs = 60000;

// A box's value into the choice; what is not a date or an hour leaves the choice as it was,
// and the typing stays in the box for the listing to refuse.
template <typename Box, typename Value>
void readInto(Value &into, const Box *box, std::optional<Value> (Box::*read)() const)
{
    // For example, if DesdeHora holds "9x", no time is read, so the choice keeps its former hour
    // and the box keeps "9x" for unreadablePeriod to refuse.
    if (const auto v = (box->*read)())
        into = *v;
}

// The choice's value into a box (a half-typed hour shows completed), unless the box holds
// typing that is not a value and no rule changed the value since it was read.
template <typename Box, typename Value>
void showFrom(Box *box, const Value &shown, const Value &read, std::optional<Value> (Box::*value)() const,
              void (Box::*set)(const Value &))
{
    // For example, suppose a date box holds unreadable typing and read_ had value A. If the rule
    // left the choice at A, the box keeps the typing; if the rule moved it to B, the box shows B.
    if (!(box->*value)() && shown == read)
        return;
    (box->*set)(shown);
}

} // namespace

// ------------------------------------------------------------------ grid model

ActivityModel::ActivityModel(QColor shade, QObject *parent) : QAbstractTableModel(parent), shade_(shade) {}

void ActivityModel::setRows(std::vector<ActivityRow> rows)
{
    // A full reset makes views drop their current index, so gridLoaded saves the current row by
    // its code beforehand and sets it again afterwards.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ActivityModel::rowOf(const QString &codMaq) const
{
    // A linear search by machine code: the first match wins, and -1 means the machine is not in
    // the grid.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].codMaq == codMaq)
            return int(i);
    return -1;
}

QPixmap ActivityModel::icon(int index)
{
    // Off grey, connected green, filter blue, open violet, reading light blue, late orange.
    static const QColor colours[] = {QColor(150, 150, 150), QColor(40, 170, 60), QColor(40, 90, 200),
                                     QColor(140, 60, 170),  QColor(0, 190, 230),  QColor(240, 140, 0)};
    // Each call makes a new 20x20 pixmap, the grid's icon size. index must be one of the six
    // positions of colours.
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colours[index]);
    painter.setPen(colours[index].darker(140));
    // Filter and open icons are rounded squares and the state icons are circles, so the action
    // columns look unlike the state column.
    if (index == kIconFilter || index == kIconOpen)
        painter.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 3, 3);
    else
        painter.drawEllipse(QRectF(2.5, 2.5, 15, 15));
    return p;
}

int ActivityModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ActivityModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivityModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or a row past the end, gives an empty QVariant.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const ActivityRow &r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Codigo: return r.codMaq;
        case Modelo: return r.modelo;
        case Imei: return r.imei2;
        case Local: return r.local;
        case UltimaConexion: return r.ultConex;
        default: return {};
        }
    // The state column shows the row's own icon. The open and filter columns show the same icon on
    // every row, and gridCellClicked acts on clicks there.
    case Qt::DecorationRole:
        switch (index.column()) {
        case State: return icon(r.icon);
        case OpenColumn: return icon(kIconOpen);
        case FilterColumn: return icon(kIconFilter);
        default: return {};
        }
    case Qt::BackgroundRole:
        // Rows are numbered from 1: odd ones white, even ones shaded.
        return index.row() % 2 == 0 ? QColor(Qt::white) : shade_;
    default:
        return {};
    }
}

QVariant ActivityModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Only horizontal display headers have text; the icon columns get an empty caption.
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Codigo: return QStringLiteral("Código");
    case Modelo: return QStringLiteral("Modelo");
    case Imei: return QStringLiteral("Imei");
    case Local: return QStringLiteral("Local");
    case UltimaConexion: return QStringLiteral("Última conexión");
    default: return QString();
    }
}

// ------------------------------------------------------------------ window

TFSelRemotas::TFSelRemotas(Session &s, const WindowRegistry *windows, const ListingReports &reports, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    // conexion_ is made first because the hub, the ServerWait and both extra tabs take it by
    // reference.
    setObjectName(QStringLiteral("TFSelRemotas"));
    setWindowTitle(QStringLiteral("Listados Telemetría"));
    conexion_ = std::make_unique<TelemetryConnection>(s, QStringLiteral("ConexionMySQL"), true);
    hub_ = std::make_unique<TelemetryListings>(s, *conexion_, reports);
    // The keep-alive ticks every 25 s, every few seconds while the server is out (to see it
    // back soon).
    wait_ = std::make_unique<ServerWait>(s, *this, *conexion_, kKeepAliveMs);
    // Through this callback the hub can ask for the activity grid to reload.
    hub_->refreshGrid = [this] { RefrescarGridEstado(); };
    loader_ = new ActivityGridLoader(this);
    connect(loader_, &ActivityGridLoader::loaded, this, &TFSelRemotas::gridLoaded);
    connect(loader_, &ActivityGridLoader::failed, this, &TFSelRemotas::gridFailed);
    // The shade of alternate rows depends on the session's aspecto: above 1 it is a bluish grey,
    // otherwise a neutral grey.
    model_ = new ActivityModel(s.aspecto() > 1 ? QColor(231, 237, 248) : QColor(242, 242, 242), this);

    auto *lay = new QVBoxLayout(this);
    PControl = new QTabWidget(this);
    PControl->setObjectName(QStringLiteral("PControl"));
    PControl->addTab(buildListingsTab(), QStringLiteral("  Telemetría / Listados  "));
    // The collection data tab.
    auto *datos = new CollectionDataTab(s, windows, reports.aggregates, *conexion_, PControl);
    // Both extra tabs report their computations through setRunning, so they share the window's
    // counter and its deferred close.
    datos->setRunning = [this](bool on) { setRunning(on); };
    PControl->addTab(datos, QStringLiteral("  Datos de recaudación  "));
    // The time control tab.
    auto *timeControl = new TimeControlTab(s, windows, reports.aggregates, *conexion_, PControl);
    timeControl->setRunning = [this](bool running) { setRunning(running); };
    PControl->addTab(timeControl, QStringLiteral("  Control de tiempos  "));
    lay->addWidget(PControl);

    EstadoServidor = wait_->line();
    lay->addWidget(EstadoServidor);
    wait_->reads().onWaiting.push_back([this](bool on) { waiting(on); });

    auto *buttons = new QHBoxLayout;
    Pantalla = hintButton(QStringLiteral("Pantalla"), QStringLiteral("&Pantalla"), QStringLiteral("Visualizar el listado"), this);
    Impresora = hintButton(QStringLiteral("Impresora"), QStringLiteral("&Impresora"), QStringLiteral("Imprimir el listado"), this);
    Cerrar = hintButton(QStringLiteral("Cerrar"), QStringLiteral("&Cerrar"), QStringLiteral("Cerrar"), this);
    buttons->addWidget(Pantalla);
    buttons->addWidget(Impresora);
    buttons->addStretch();
    buttons->addWidget(Cerrar);
    lay->addLayout(buttons);
    connect(Pantalla, &QToolButton::clicked, this, [this] { runListing(0); });
    connect(Impresora, &QToolButton::clicked, this, [this] { runListing(1); });
    connect(Cerrar, &QToolButton::clicked, this, &QDialog::reject);

    // The keep-alive timer belongs to wait_; this field only exposes it.
    TimerConexion = wait_->keepAliveTimer();
    TimerRefrescarGrid = new QTimer(this);
    TimerRefrescarGrid->setInterval(kGridRefreshMs);
    connect(TimerRefrescarGrid, &QTimer::timeout, this, &TFSelRemotas::RefrescarGridEstado);
    // The grid timer starts here because tab 0 is the first one shown; tabChanged stops it and
    // starts it again.
    TimerRefrescarGrid->start();
    connect(PControl, &QTabWidget::currentChanged, this, &TFSelRemotas::tabChanged);
}

TFSelRemotas::~TFSelRemotas()
{
    // shutDown returns at once if open() has already shut the window down.
    shutDown();
}

BackgroundKeepAlive &TFSelRemotas::keepAlive() { return wait_->keepAlive(); }
RemoteReads &TFSelRemotas::reads() { return wait_->reads(); }
ServerOutage &TFSelRemotas::outage() { return wait_->outage(); }

QWidget *TFSelRemotas::buildListingsTab()
{
    auto *tab = new QWidget(this);
    auto *lay = new QVBoxLayout(tab);
    lay->addWidget(headingLabel(QStringLiteral("LISTADOS TELEMETRÍA"), tab));

    auto *top = new QHBoxLayout;
    auto *tipos = new QGroupBox(QStringLiteral(" Tipo de listado"), tab);
    tipos->setObjectName(QStringLiteral("RTipo"));
    auto *tiposLay = new QVBoxLayout(tipos);
    RTipo = new QButtonGroup(tab);
    const QStringList captions = listingTypeCaptions();
    // Each type's id is its index in listingTypeCaptions(); that id goes to RTipoClick and to
    // typeAvailable.
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions.at(i), tipos);
        b->setObjectName(QStringLiteral("RTipo%1").arg(i));
        RTipo->addButton(b, i);
        tiposLay->addWidget(b);
    }
    RTipo->button(0)->setChecked(true);
    // A type click runs through applyRule, so the controls are read before the rule and shown and
    // enabled after it.
    connect(RTipo, &QButtonGroup::idClicked, this, [this](int id) { applyRule([&] { hub_->RTipoClick(id); }); });
    top->addWidget(tipos);

    auto *right = new QVBoxLayout;
    auto *filters = new QGridLayout;
    EditCliente = new QLineEdit(tab);
    EditCliente->setObjectName(QStringLiteral("EditCliente"));
    EditCliente->setMaxLength(5);
    EditCliente->setToolTip(QStringLiteral("Filtro para un Cliente (opcional)"));
    BotonBuscaCliente = hintButton(QStringLiteral("BotonBuscaCliente"), QStringLiteral("..."), QStringLiteral("Buscar cliente"), tab);
    EditMaquina = new QLineEdit(tab);
    EditMaquina->setObjectName(QStringLiteral("EditMaquina"));
    EditMaquina->setMaxLength(5);
    EditMaquina->setToolTip(QStringLiteral("Filtro para una Máquina (opcional)"));
    BotonBuscaMaquina = hintButton(QStringLiteral("BotonBuscaMaquina"), QStringLiteral("..."), QStringLiteral("Buscar máquina"), tab);
    BotonFiltrar = hintButton(QStringLiteral("BotonFiltrar"), QStringLiteral("    Filtrar"),
                              QStringLiteral("Mostrar resultados de recaudación"), tab);
    filters->addWidget(new QLabel(QStringLiteral("Cliente "), tab), 0, 0);
    filters->addWidget(EditCliente, 0, 1);
    filters->addWidget(BotonBuscaCliente, 0, 2);
    filters->addWidget(new QLabel(QStringLiteral("Máquina "), tab), 1, 0);
    filters->addWidget(EditMaquina, 1, 1);
    filters->addWidget(BotonBuscaMaquina, 1, 2);
    filters->addWidget(BotonFiltrar, 0, 3, 2, 1);
    right->addLayout(filters);

    // A pick writes the picked code into the edit. For the machine edit, that fires textChanged
    // and so the hub's setMaquina rule.
    bindOpener(BotonBuscaCliente, windows_, QStringLiteral("TFBuscaClientes"), [this] {
        OpenRequest r;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) { EditCliente->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
    });
    bindOpener(BotonBuscaMaquina, windows_, QStringLiteral("TFBuscaMaquinas"), [this] {
        OpenRequest r;
        r.parent = this;
        // With a client typed, the machine search opens limited to that client.
        if (!EditCliente->text().trimmed().isEmpty())
            r.setPreset(preset::OnlyClient, EditCliente->text().trimmed());
        r.onPick = [this](const QVariantMap &p) { EditMaquina->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaMaquinas"), r); });
    });
    connect(EditMaquina, &QLineEdit::textChanged, this, [this](const QString &text) {
        // syncing_ is set while showChoice writes the edits; without this check, a value being
        // shown would run setMaquina again.
        if (syncing_)
            return;
        readChoice();
        // setMaquina may change other parts of the choice, so the controls are read before it and
        // shown after it.
        guarded(s_.msg(), [&] { hub_->setMaquina(text); });
        showChoice();
    });
    connect(BotonFiltrar, &QToolButton::clicked, this, [this] {
        // Filtrar only reloads the grid with the typed filters; it does not read the listing
        // choice.
        RefrescarGridEstado();
        DBGrid1->setFocus();
    });

    FiltroFecha = new QGroupBox(QStringLiteral(" Periodo del listado"), tab);
    FiltroFecha->setObjectName(QStringLiteral("FiltroFecha"));
    auto *period = new QGridLayout(FiltroFecha);
    ComboDesde = new QComboBox(FiltroFecha);
    ComboDesde->setObjectName(QStringLiteral("ComboDesde"));
    ComboDesde->setToolTip(QStringLiteral("Últimas recaudaciones"));
    // The window filters ComboDesde's events, so eventFilter can refill its list when it gains
    // focus.
    ComboDesde->installEventFilter(this);
    // Made in the order they stand, which Tab follows: a date, its hour, the other date, its hour.
    DesdeFecha = new DateEdit(s_.msg(), FiltroFecha, QStringLiteral("DesdeFecha"));
    DesdeHora = new TimeEdit(FiltroFecha, QStringLiteral("DesdeHora"));
    HastaFecha = new DateEdit(s_.msg(), FiltroFecha, QStringLiteral("HastaFecha"));
    HastaHora = new TimeEdit(FiltroFecha, QStringLiteral("HastaHora"));
    // Both options start checked, and prepare's showChoice then sets them from the hub's initial
    // choice.
    cbUltRecaudacion = new QCheckBox(QStringLiteral("Poner automaticamente la fecha desde última recaudación"), FiltroFecha);
    cbUltRecaudacion->setObjectName(QStringLiteral("cbUltRecaudacion"));
    cbUltRecaudacion->setChecked(true);
    tbsSoloAlarmas = new QCheckBox(QStringLiteral("Solo con alarmas"), FiltroFecha);
    tbsSoloAlarmas->setObjectName(QStringLiteral("tbsSoloAlarmas"));
    tbsSoloAlarmas->setChecked(true);
    period->addWidget(ComboDesde, 0, 0, 1, 4);
    period->addWidget(new QLabel(QStringLiteral("Desde "), FiltroFecha), 1, 0);
    period->addWidget(DesdeFecha, 1, 1);
    period->addWidget(DesdeHora, 1, 2);
    period->addWidget(new QLabel(QStringLiteral("Hasta "), FiltroFecha), 2, 0);
    period->addWidget(HastaFecha, 2, 1);
    period->addWidget(HastaHora, 2, 2);
    period->addWidget(cbUltRecaudacion, 3, 0, 1, 4);
    period->addWidget(tbsSoloAlarmas, 4, 0, 1, 4);
    right->addWidget(FiltroFecha);
    top->addLayout(right, 1);
    lay->addLayout(top);

    // QCheckBox emits clicked only for the user, never for setChecked, so showChoice setting the
    // box does not run the rule again.
    connect(cbUltRecaudacion, &QCheckBox::clicked, this, [this](bool checked) { applyRule([&] { hub_->cbUltRecaudacionClick(checked); }); });
    // activated fires only on the user's pick, and the picked text goes to chooseLastCollection
    // between readChoice and showChoice.
    connect(ComboDesde, &QComboBox::activated, this, [this](int index) {
        readChoice();
        hub_->chooseLastCollection(ComboDesde->itemText(index));
        showChoice();
    });

    auto *gridBox = new QGroupBox(QStringLiteral(" Estado de Actividad"), tab);
    auto *gridLay = new QVBoxLayout(gridBox);
    EstadoCarga = new QLabel(gridBox);
    EstadoCarga->setObjectName(QStringLiteral("EstadoCarga"));
    EstadoCarga->setWordWrap(true);
    // EstadoCarga stays hidden until a grid load fails; gridLoaded clears and hides it again.
    EstadoCarga->setStyleSheet(QStringLiteral("color: #b00000"));
    EstadoCarga->hide();
    DBGrid1 = new QTableView(gridBox);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setIconSize(QSize(20, 20));
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    // Column widths in pixels, indexed by the model's column numbers.
    const int widths[] = {26, 50, 110, 70, 220, 130, 26, 26};
    for (int c = 0; c < ActivityModel::ColumnCount; ++c)
        DBGrid1->setColumnWidth(c, widths[c]);
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    // The clicked row and column go to gridCellClicked, which decides by column whether to open,
    // filter or only reselect.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { gridCellClicked(i.row(), i.column()); });
    gridLay->addWidget(EstadoCarga);
    gridLay->addWidget(DBGrid1);
    lay->addWidget(gridBox, 1);
    return tab;
}

void TFSelRemotas::open(const OpenRequest &)
{
    // prepare runs before showModal, so the first show already has the choice and controls set and
    // a grid request sent.
    prepare();
    showModal(*this);
    // Nothing of the window goes on once it is gone from the screen (its timers, its workers).
    shutDown();
    deleteLater();
}

void TFSelRemotas::prepare()
{
    // Reopening clears closed_, so the grid, timer and server-check slots act again.
    closed_ = false;
    {
        // The blocker keeps tabChanged from firing while the first tab is selected; prepare
        // reloads the grid at its end instead.
        const QSignalBlocker block(PControl);
        PControl->setCurrentIndex(0);
    }
    // ConexionMySQL is configured; its reads and the loader's connections take its settings.
    // The server itself is first asked once the window shows (checkServer).
    conexion_->ConectarTelemetria();
    // settings2_ is taken after ConectarTelemetria and is what RefrescarGridEstado builds its grid
    // requests from.
    settings2_ = conexion_->settings();
    // With checked_ false, the next showEvent schedules checkServer once.
    checked_ = false;
    hub_->Inicializar();
    // A type that the hub reports unavailable is shown but cannot be picked.
    for (int i = 0; i < kListingTypes; ++i)
        RTipo->button(i)->setEnabled(hub_->typeAvailable(i));
    showChoice();
    applyControls();
    DBGrid1->setFocus();
    RefrescarGridEstado();
}

void TFSelRemotas::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!checked_) {
        checked_ = true;
        // A zero-delay shot runs checkServer after the show has been handled, so the window is on
        // screen before the server is asked.
        QTimer::singleShot(0, this, &TFSelRemotas::checkServer);
    }
}

void TFSelRemotas::checkServer()
{
    // There is no check for a closed window, nor while a computation already runs.
    if (closed_ || running_ > 0)
        return;
    setRunning(true);
    // The scope guard ends the run however the check leaves, so the counter goes back down even
    // when an exception passes.
    const auto stop = qScopeGuard([this] { setRunning(false); });
    // Opening is quiet: a server out of reach shows in the window's line, told by the next
    // failure the user meets.
    try {
        // quiet lasts only for the try block. Abort and UserError are swallowed below; any other
        // exception goes on to the caller.
        const RemoteReads::Unasked quiet(wait_->reads());
        offerHistoryIndex(*conexion_, conexion_->settings(), s_.msg());
    } catch (const Abort &) {
    } catch (const UserError &) {
    }
}

void TFSelRemotas::waiting(bool on)
{
    // While a read waits the window answers, but only its line (with "Cancelar") and "Cerrar".
    PControl->setEnabled(!on);
    // Turning on forces only the two buttons off; turning off lets applyControls set them again
    // from the chosen type.
    if (on) {
        Pantalla->setEnabled(false);
        Impresora->setEnabled(false);
    } else {
        applyControls();
    }
}

void TFSelRemotas::readChoice()
{
    ListingChoice &c = hub_->choice();
    // Client and machine are trimmed. Dates and hours replace the choice's values only when they
    // can be read (readInto).
    c.cliente = EditCliente->text().trimmed();
    c.maquina = EditMaquina->text().trimmed();
    readInto(c.desdeFecha, DesdeFecha, &DateEdit::date);
    readInto(c.hastaFecha, HastaFecha, &DateEdit::date);
    readInto(c.desdeHora, DesdeHora, &TimeEdit::time);
    readInto(c.hastaHora, HastaHora, &TimeEdit::time);
    c.ultRecaudacion = cbUltRecaudacion->isChecked();
    c.soloAlarmas = tbsSoloAlarmas->isChecked();
    // read_ keeps the choice as it was read, so showChoice can tell a value that a rule changed
    // from one it did not.
    read_ = c;
}

QString TFSelRemotas::unreadablePeriod() const
{
    // Only enabled boxes are checked, dates before hours. The first refusal is returned, and an
    // empty string means the period can be read.
    for (const DateEdit *d : {DesdeFecha, HastaFecha})
        if (d->isEnabled() && d->isBad())
            return d->refusal();
    for (const TimeEdit *t : {DesdeHora, HastaHora})
        if (t->isEnabled() && !t->time())
            return notAnHour(t->text());
    return {};
}

void TFSelRemotas::showChoice()
{
    const ListingChoice &c = hub_->choice();
    // syncing_ is raised while the edits are written, so EditMaquina's textChanged handler does
    // not run the rule.
    syncing_ = true;
    auto set = [](QLineEdit *e, const QString &text) {
        // Writing only differing text leaves the cursor alone and emits no textChanged for an
        // unchanged value.
        if (e->text() != text)
            e->setText(text);
    };
    set(EditCliente, c.cliente);
    set(EditMaquina, c.maquina);
    showFrom(DesdeFecha, c.desdeFecha, read_.desdeFecha, &DateEdit::date, &DateEdit::setDate);
    showFrom(HastaFecha, c.hastaFecha, read_.hastaFecha, &DateEdit::date, &DateEdit::setDate);
    showFrom(DesdeHora, c.desdeHora, read_.desdeHora, &TimeEdit::time, &TimeEdit::setTime);
    showFrom(HastaHora, c.hastaHora, read_.hastaHora, &TimeEdit::time, &TimeEdit::setTime);
    cbUltRecaudacion->setChecked(c.ultRecaudacion);
    tbsSoloAlarmas->setChecked(c.soloAlarmas);
    syncing_ = false;
}

void TFSelRemotas::applyControls()
{
    const PeriodControls &c = hub_->controls();
    // The period's controls go off one by one, not the group: "Solo con alarmas" stands in it
    // and the hopper listings, which have no period, read it.
    for (QLabel *l : FiltroFecha->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        l->setEnabled(c.periodo);
    // The checkbox needs both the period and the type's allowance of the last-collection start.
    cbUltRecaudacion->setEnabled(c.periodo && c.ultRecaudacion);
    // ComboDesde is enabled together with the start date and hour.
    for (QWidget *w : {static_cast<QWidget *>(DesdeFecha), static_cast<QWidget *>(DesdeHora), static_cast<QWidget *>(ComboDesde)})
        w->setEnabled(c.periodo && c.desde);
    HastaFecha->setEnabled(c.periodo && c.hasta);
    HastaHora->setEnabled(c.periodo && c.hasta);
    tbsSoloAlarmas->setVisible(c.soloAlarmasVisible);
    tbsSoloAlarmas->setEnabled(c.soloAlarmasVisible);
    // The two buttons follow the type held in the choice, which the type rules set.
    const bool available = hub_->typeAvailable(hub_->choice().tipo);
    Pantalla->setEnabled(available);
    Impresora->setEnabled(available);
}

bool TFSelRemotas::eventFilter(QObject *watched, QEvent *event)
{
    // On focus, with a machine in the choice, the list is refilled with that machine's last
    // collections, and a failed read leaves the former items. The event always goes on to
    // QDialog's filter, so the focus change proceeds.
    if (watched == ComboDesde && event->type() == QEvent::FocusIn) {
        readChoice();
        if (!hub_->choice().maquina.isEmpty()) {
            QStringList items;
            if (guarded(s_.msg(), [&] { items = hub_->lastCollections(); })) {
                ComboDesde->clear();
                ComboDesde->addItems(items);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFSelRemotas::RefrescarGridEstado()
{
    // Nothing is requested once shutDown has run, whether the call comes from the timer, Filtrar
    // or the hub's callback.
    if (closed_)
        return;
    GridRequest request;
    // The request is built here from settings2_ and the edits' untrimmed text. A failure is
    // reported and nothing is sent.
    if (!guarded(s_.msg(), [&] { request = readGridRequest(s_, settings2_, EditCliente->text(), EditMaquina->text()); }))
        return;
    // The loader answers later through its loaded or failed signal.
    loader_->request(std::move(request));
}

void TFSelRemotas::gridLoaded(const std::vector<GridReading> &rows, const QHash<QString, BoardMachine> &machines)
{
    if (closed_)
        return;
    // The current row is remembered by machine code, because the reset clears the selection and
    // the new rows may come in another order.
    const QModelIndex current = DBGrid1->currentIndex();
    const QString remembered = current.isValid() ? model_->rows()[size_t(current.row())].codMaq : QString();
    // activityRows is given the session clock's current time along with the readings and machines.
    model_->setRows(activityRows(rows, machines, s_.clock().now()));
    EstadoCarga->clear();
    EstadoCarga->hide();
    // If the remembered machine is no longer in the grid, no row is selected.
    const int row = model_->rowOf(remembered);
    if (row >= 0)
        DBGrid1->setCurrentIndex(model_->index(row, 0));
}

void TFSelRemotas::gridFailed(const QString &message)
{
    if (closed_)
        return;
    // The former rows stay; the tab says they are not current.
    EstadoCarga->setText(QStringLiteral("No se ha podido actualizar el estado de actividad: ") + message);
    EstadoCarga->show();
}

void TFSelRemotas::gridCellClicked(int row, int column)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    // The row is copied, so the steps below do not read the model's vector, which gridLoaded
    // replaces.
    const ActivityRow a = model_->rows()[size_t(row)];
    if (column == ActivityModel::OpenColumn) {
        // The remote window opens only for a machine that has connected at least once, and only if
        // the registry has that window. It opens in mode 1 with client, client name and machine
        // presets.
        if (a.everConnected() && windows_ && windows_->has(kRemotoCliWindow)) {
            OpenRequest r;
            r.mode = 1;
            r.parent = this;
            r.presets = presets({{preset::Client, a.codCli}, {preset::ClientName, a.local}, {preset::Machine, a.codMaq}});
            guarded(s_.msg(), [&] { windows_->open(kRemotoCliWindow, r); });
        }
    } else if (column == ActivityModel::FilterColumn) {
        // Setting the machine fires the textChanged handler, and so the hub's setMaquina rule.
        EditCliente->setText(a.codCli);
        EditMaquina->setText(a.codMaq);
    }
    if (column == ActivityModel::OpenColumn || column == ActivityModel::FilterColumn) {
        // After opening or filtering, the row is selected again by machine code, since its row
        // number may have changed in the meantime.
        const int now = model_->rowOf(a.codMaq);
        if (now >= 0)
            DBGrid1->setCurrentIndex(model_->index(now, 0));
    }
}

void TFSelRemotas::runListing(int tag)
{
    // One listing runs at a time; a click during a run is ignored.
    if (running_ > 0)
        return;
    // A period box with unreadable typing is refused before the run, with that box's own message.
    if (const QString refused = unreadablePeriod(); !refused.isEmpty()) {
        s_.msg().warning(refused);
        return;
    }
    setRunning(true);
    const auto stop = qScopeGuard([this] { setRunning(false); });
    // The run goes through applyRule, so it works on the choice as typed and leaves the screen
    // showing whatever the run changed.
    applyRule([&] { hub_->run(tag, this); });
}

void TFSelRemotas::applyRule(const std::function<void()> &rule)
{
    // The steps are: read, apply under guarded, show back, then enable. A rule that fails still
    // ends with the screen showing the hub's choice.
    readChoice();
    guarded(s_.msg(), rule);
    showChoice();
    applyControls();
}

void TFSelRemotas::keepAliveTick()
{
    wait_->keepAlive().tick();
}

void TFSelRemotas::tabChanged(int index)
{
    // Only tab 0 holds the grid, so on return to it the grid reloads at once and the timer
    // resumes.
    if (index == 0) {
        TimerRefrescarGrid->start();
        RefrescarGridEstado();
    } else {
        TimerRefrescarGrid->stop();
    }
}

// For example, a tab's display starts (count 1), its panel starts (2) and Cerrar is pressed. The
// panel ends (1), the display ends (0), and only then does done run. The count is clamped at 0, so
// an extra end cannot make it negative.
void TFSelRemotas::setRunning(bool running)
{
    // Computations nest (a tab's panel inside the tab's display): the last one to end counts.
    running_ = std::max(0, running_ + (running ? 1 : -1));
    // Tabs cannot be switched while anything runs.
    PControl->tabBar()->setEnabled(running_ == 0);
    if (running_ == 0 && pendingClose_) {
        // pendingClose_ is reset before done, so done finds running_ at 0 and closes the window
        // instead of deferring again.
        const int r = *pendingClose_;
        pendingClose_.reset();
        done(r);
    }
}

void TFSelRemotas::done(int r)
{
    // A computation that lets events in while it runs still owns the window's tables: its
    // wait for the server is given up, and the window closes once it has ended.
    if (running_ > 0) {
        // Only the latest close request is kept, and stopping the reads gives up the server wait
        // so the run can end.
        pendingClose_ = r;
        wait_->reads().stop();
        return;
    }
    // shutDown comes before QDialog::done, so the timers and the loader stop before the dialog is
    // hidden.
    shutDown();
    QDialog::done(r);
}

void TFSelRemotas::shutDown()
{
    if (closed_)
        return;
    // closed_ makes shutDown run only once, and it makes the grid and server-check slots return.
    closed_ = true;
    TimerRefrescarGrid->stop();
    wait_->stop();
    loader_->stop();
    // The connection closes last, after the keep-alive, the reads and the loader have stopped.
    conexion_->close();
}

} // namespace ravelmon::telemetry
