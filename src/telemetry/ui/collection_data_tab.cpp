/*
 * Builds the collection data tab: client, machine and period filters, five view radios, the
 * collection grid with its totals, and the three aggregate panels placed below it.
 * CollectionDataModel keeps the rows of the last display, which setRows replaces in one go, and
 * renders them column by column. mostrar checks the dates and builds a filter and a heading. It
 * then either asks CollectionData for totals and rows (current and period views) or hands the view
 * to AggregatePanels::run along with the progress bar. running() disables "Mostrar" and forwards
 * to setRunning around each run, and the remote connection is closed once the display ends.
 * controlFiltros needs panels_ to exist, so the constructor calls it last.
 */
#include "collection_data_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/heading.h"
#include "platform/ui/hint_button.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"
#include "telemetry/activity_grid.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/telemetry_windows.h"
#include "telemetry/ui/aggregate_panels.h"
#include "telemetry/ui/sel_remotas_window.h"

namespace ravelmon::telemetry {

namespace {


// An empty optional renders as an empty cell, not "0", so a figure the row lacks stays blank.
QString collectionMoneyText(const std::optional<Money> &m) { return m ? m->toString() : QString(); }
QString collectionIntegerText(const std::optional<qlonglong> &v) { return v ? QString::number(*v) : QString(); }

// Read-only, right-aligned total box that starts at "0"; showTotals overwrites it and a failed
// display clears it to empty.
QLineEdit *collectionTotalEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

// ------------------------------------------------------------------ grid model

void CollectionDataModel::setRows(std::vector<TelemetriaRow> rows, bool verMaquinas, const QDateTime &now)
{
    // The reset brackets the swap so attached views drop their old indexes; verMaquinas and now
    // are stored with the rows because data() reads both on every paint.
    beginResetModel();
    rows_ = std::move(rows);
    verMaquinas_ = verMaquinas;
    now_ = now;
    endResetModel();
}

int CollectionDataModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int CollectionDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CollectionDataModel::data(const QModelIndex &index, int role) const
{
    // Also guards an index left over from a view that has not yet caught up with a reset.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const TelemetriaRow &r = rows_[size_t(index.row())];
    // The status icon comes from collectionStatus comparing the last connection, date and time
    // with now_, which is fixed at setRows, so the icon only changes on the next display; the
    // button column always shows the StatusButton picture.
    if (role == Qt::DecorationRole) {
        if (index.column() == Status)
            return ActivityModel::icon(collectionStatus(r.ultConex, r.fecha, r.hora, now_));
        if (index.column() == Boton)
            return ActivityModel::icon(StatusButton);
        return {};
    }
    // Jugadas through Media are the numeric columns; this range test relies on them being
    // contiguous in the Column enum.
    if (role == Qt::TextAlignmentRole && index.column() >= Jugadas && index.column() <= Media)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Maquina: return r.codigo;
    case Modelo: return r.modelo;
    case Local: return r.nLocal;
    case Jugadas: return collectionIntegerText(r.jugadas);
    case Apostado: return r.apostado.toString();
    case Pagado: return r.pagado.toString();
    case Bruto: return r.bruto.toString();
    case CEntrada: return collectionIntegerText(r.entradaAct);
    case CSalida: return collectionIntegerText(r.salidaAct);
    case Porcen: return collectionMoneyText(r.porcen);
    // With verMaquinas false the rows are establishments, so the establishment mean is shown
    // instead of the machine mean.
    case Media: return collectionMoneyText(verMaquinas_ ? r.media : r.mediaLocal);
    case Recaudada: return r.fUltRecauda;
    default: return {};
    }
}

QVariant CollectionDataModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Only horizontal display text is given; the vertical header is hidden by the tab.
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Maquina: return QStringLiteral("Máquina");
    case Modelo: return QStringLiteral("Modelo");
    case Local: return QStringLiteral("Local");
    case Jugadas: return QStringLiteral("Jugadas");
    case Apostado: return QStringLiteral("Apostado");
    case Pagado: return QStringLiteral("Pagado");
    case Bruto: return QStringLiteral("Bruto");
    case CEntrada: return QStringLiteral("C. Entrada");
    case CSalida: return QStringLiteral("C. Salida");
    case Porcen: return QStringLiteral("%");
    case Media: return QStringLiteral("Media");
    case Recaudada: return QStringLiteral("Recaudada");
    default: return QString();
    }
}

// ------------------------------------------------------------------ tab

CollectionDataTab::CollectionDataTab(Session &s, const WindowRegistry *windows, const AggregateReports &reports,
                                     TelemetryConnection &conexion, QWidget *parent)
    : QWidget(parent), s_(s), windows_(windows), reports_(reports), conexion_(conexion),
      hub_(std::make_unique<CollectionData>(s, conexion))
{
    // Object names are set on every control so tests and lookups can reach them by name.
    setObjectName(QStringLiteral("TabDatosRecaudacion"));
    model_ = new CollectionDataModel(this);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(QStringLiteral("RECAUDACIÓN TELEMETRÍA"), this));

    auto *top = new QHBoxLayout;
    auto *filters = new QGridLayout;
    const QString hint = QStringLiteral("Filtro para un Cliente (opcional)");
    editClienteGrid2 = new QLineEdit(this);
    editClienteGrid2->setObjectName(QStringLiteral("editClienteGrid2"));
    // Client and machine codes accept at most five characters.
    editClienteGrid2->setMaxLength(5);
    editClienteGrid2->setToolTip(hint);
    btnBuscaClienteGrid2 = hintButton(QStringLiteral("btnBuscaClienteGrid2"), QStringLiteral("..."), hint, this);
    EditMaquinaGrid2 = new QLineEdit(this);
    EditMaquinaGrid2->setObjectName(QStringLiteral("EditMaquinaGrid2"));
    EditMaquinaGrid2->setMaxLength(5);
    EditMaquinaGrid2->setToolTip(hint);
    btnBuscaMaquinaGrid2 = hintButton(QStringLiteral("btnBuscaMaquinaGrid2"), QStringLiteral("..."), hint, this);
    PeriodoDesde = new DateEdit(s_.msg(), this, QStringLiteral("PeriodoDesde"));
    PeriodoHasta = new DateEdit(s_.msg(), this, QStringLiteral("PeriodoHasta"));
    filters->addWidget(new QLabel(QStringLiteral("Cliente "), this), 0, 0);
    filters->addWidget(editClienteGrid2, 0, 1);
    filters->addWidget(btnBuscaClienteGrid2, 0, 2);
    filters->addWidget(new QLabel(QStringLiteral("Máquina "), this), 1, 0);
    filters->addWidget(EditMaquinaGrid2, 1, 1);
    filters->addWidget(btnBuscaMaquinaGrid2, 1, 2);
    filters->addWidget(new QLabel(QStringLiteral("Desde fecha "), this), 0, 3);
    filters->addWidget(PeriodoDesde, 0, 4);
    filters->addWidget(new QLabel(QStringLiteral("Hasta fecha "), this), 1, 3);
    filters->addWidget(PeriodoHasta, 1, 4);
    top->addLayout(filters);

    // The picker's onPick writes the chosen code into the edit; guarded reports an opening error
    // through the session's messages instead of letting it leave the slot.
    bindOpener(btnBuscaClienteGrid2, windows_, QStringLiteral("TFBuscaClientes"), [this] {
        OpenRequest r;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) { editClienteGrid2->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
    });
    bindOpener(btnBuscaMaquinaGrid2, windows_, QStringLiteral("TFBuscaMaquinas"), [this] {
        OpenRequest r;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) { EditMaquinaGrid2->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaMaquinas"), r); });
    });

    auto *views = new QGridLayout;
    // Each button's id is the count of buttons already in the group: 0 current, 1 period, 2 per
    // day, 3 weekday and machine, 4 weekday and hour. view() reads the check states, not these
    // ids.
    auto *group = new QButtonGroup(this);
    const auto radio = [&](QRadioButton *&b, const char *name, const QString &caption, int row, int col) {
        b = new QRadioButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        group->addButton(b, int(group->buttons().size()));
        views->addWidget(b, row, col);
    };
    radio(cbRecaudaActual, "cbRecaudaActual", QStringLiteral("Recaudación actual"), 0, 0);
    radio(cbRecaudaPeriodo, "cbRecaudaPeriodo", QStringLiteral("Recaudación por periodo"), 1, 0);
    radio(rbPorDia, "rbPorDia", QStringLiteral("Datos por días"), 0, 1);
    radio(rbPorSemanaMaquina, "rbPorSemanaMaquina", QStringLiteral("De semana y máquina"), 1, 1);
    radio(rbPorSemanaHora, "rbPorSemanaHora", QStringLiteral("De semana y hora"), 2, 1);
    // The tab opens on the current collection view.
    cbRecaudaActual->setChecked(true);
    cbVerMaquinas = new QCheckBox(QStringLiteral("Ver máquinas"), this);
    cbVerMaquinas->setObjectName(QStringLiteral("cbVerMaquinas"));
    cbVerMaquinas->setChecked(true);
    views->addWidget(cbVerMaquinas, 2, 0);
    top->addLayout(views);
    // idClicked fires only on a user click, not on setChecked, which is why the constructor calls
    // controlFiltros itself at the end.
    connect(group, &QButtonGroup::idClicked, this, [this] { controlFiltros(); });

    btnActualizarGrid1 = hintButton(QStringLiteral("btnActualizarGrid1"), QStringLiteral("    Mostrar"),
                                    QStringLiteral("Mostrar resultados de recaudación"), this);
    connect(btnActualizarGrid1, &QToolButton::clicked, this, &CollectionDataTab::mostrar);
    top->addWidget(btnActualizarGrid1);
    top->addStretch();
    lay->addLayout(top);

    Progreso = new QProgressBar(this);
    Progreso->setObjectName(QStringLiteral("Progreso"));
    Progreso->hide();
    lay->addWidget(Progreso);

    GBSumado = new QGroupBox(QStringLiteral(" Datos desde la última recaudación"), this);
    GBSumado->setObjectName(QStringLiteral("GBSumado"));
    auto *sumLay = new QVBoxLayout(GBSumado);
    dbGrid2 = new QTableView(GBSumado);
    dbGrid2->setObjectName(QStringLiteral("dbGrid2"));
    dbGrid2->setModel(model_);
    dbGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGrid2->setIconSize(QSize(20, 20));
    dbGrid2->verticalHeader()->hide();
    dbGrid2->verticalHeader()->setDefaultSectionSize(22);
    // One width per model column, 14 in all (Status through Boton); the array must grow with the
    // Column enum, or the loop reads past it.
    const int widths[] = {26, 55, 110, 170, 60, 75, 75, 75, 75, 75, 50, 65, 75, 26};
    for (int c = 0; c < CollectionDataModel::ColumnCount; ++c)
        dbGrid2->setColumnWidth(c, widths[c]);
    // The click is turned into row and column so gridCellClicked can also be driven directly.
    connect(dbGrid2, &QTableView::clicked, this, [this](const QModelIndex &i) { gridCellClicked(i.row(), i.column()); });
    sumLay->addWidget(dbGrid2, 1);

    auto *bottom = new QHBoxLayout;
    btnInforme1 = hintButton(QStringLiteral("btnInforme1"), QStringLiteral("Ver informe"), QStringLiteral("Ver informe"), GBSumado);
    // Stays disabled until a display succeeds and an Informe1 report is registered.
    btnInforme1->setEnabled(false);
    connect(btnInforme1, &QToolButton::clicked, this, &CollectionDataTab::verInforme);
    btnCerrarSumado = hintButton(QStringLiteral("btnCerrarSumado"), QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), GBSumado);
    // Closes the top-level window that holds the tab, not just the tab.
    connect(btnCerrarSumado, &QToolButton::clicked, this, [this] { window()->close(); });
    lblTotApostado = collectionTotalEdit("lblTotApostado", GBSumado);
    lblTotPagado = collectionTotalEdit("lblTotPagado", GBSumado);
    lblTotBruto = collectionTotalEdit("lblTotBruto", GBSumado);
    bottom->addWidget(btnInforme1);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Totales "), GBSumado));
    bottom->addWidget(lblTotApostado);
    bottom->addWidget(lblTotPagado);
    bottom->addWidget(lblTotBruto);
    bottom->addStretch();
    bottom->addWidget(btnCerrarSumado);
    sumLay->addLayout(bottom);
    lay->addWidget(GBSumado, 1);

    // The panels build their group boxes hidden; the three callbacks let them rerun this tab's
    // Mostrar, read the client filter and toggle the running state.
    panels_ = new AggregatePanels(s, windows, reports, this);
    panels_->mostrar = [this] { mostrar(); };
    panels_->clienteTab = [this] { return editClienteGrid2->text(); };
    panels_->setRunning = [this](bool on) { running(on); };
    for (QGroupBox *panel : {panels_->gbAgrupadoDia, panels_->gbSemanaMaq, panels_->gbSemanaDia})
        lay->addWidget(panel, 1);

    // Runs last: it toggles GBSumado and the panels' group boxes, which must exist by now.
    controlFiltros();
}

CollectionDataTab::~CollectionDataTab() = default;

CollectionView CollectionDataTab::view() const
{
    // The period radio is tested first; with no other radio checked the view falls back to Actual.
    if (cbRecaudaPeriodo->isChecked())
        return CollectionView::Periodo;
    if (rbPorDia->isChecked())
        return CollectionView::PorDia;
    if (rbPorSemanaMaquina->isChecked())
        return CollectionView::SemanaMaquina;
    if (rbPorSemanaHora->isChecked())
        return CollectionView::SemanaHora;
    return CollectionView::Actual;
}

// Exactly one of GBSumado or the three panels ends up visible, chosen from the checked view.
void CollectionDataTab::controlFiltros()
{
    const CollectionView v = view();
    const bool sumado = v == CollectionView::Actual || v == CollectionView::Periodo;
    GBSumado->setVisible(sumado);
    panels_->gbAgrupadoDia->setVisible(v == CollectionView::PorDia);
    panels_->gbSemanaMaq->setVisible(v == CollectionView::SemanaMaquina);
    panels_->gbSemanaDia->setVisible(v == CollectionView::SemanaHora);
    if (v == CollectionView::Actual)
        GBSumado->setTitle(QStringLiteral(" Datos desde la última recaudación "));
    else if (v == CollectionView::Periodo)
        GBSumado->setTitle(QStringLiteral(" Datos del periodo "));
    // The current view ignores dates, so its edits are disabled and cleared and filter() then
    // reads invalid dates.
    PeriodoDesde->setEnabled(v != CollectionView::Actual);
    PeriodoHasta->setEnabled(v != CollectionView::Actual);
    if (v == CollectionView::Actual) {
        PeriodoDesde->clear();
        PeriodoHasta->clear();
    }
    // The per-day and weekly views sum every machine: no view by establishment there.
    cbVerMaquinas->setEnabled(sumado);
    // Switching back to a summed view always re-checks "Ver máquinas", dropping an earlier
    // uncheck.
    cbVerMaquinas->setChecked(sumado);
}

CollectionFilter CollectionDataTab::filter() const
{
    CollectionFilter f;
    // Surrounding spaces are trimmed so "  12 " filters as "12".
    f.cliente = editClienteGrid2->text().trimmed();
    f.maquina = EditMaquinaGrid2->text().trimmed();
    // Read once taken (mostrar).
    f.desde = PeriodoDesde->date().value_or(QDate());
    f.hasta = PeriodoHasta->date().value_or(QDate());
    return f;
}

AggregateHeading CollectionDataTab::headingFor(CollectionView v, const CollectionFilter &f) const
{
    AggregateHeading h;
    // An invalid (empty) date gives an empty heading field.
    h.desde = f.desde.isValid() ? formatDate(f.desde) : QString();
    h.hasta = f.hasta.isValid() ? formatDate(f.hasta) : QString();
    // Since the last collection the figures run to the day of the display, not of the print.
    if (v == CollectionView::Actual)
        h.hasta = formatDate(s_.today());
    h.cliente = f.cliente;
    h.maquina = f.maquina;
    h.verMaquinas = cbVerMaquinas->isChecked();
    // Tag 1 marks a period heading; every other view gets 0.
    h.tag = v == CollectionView::Periodo ? 1 : 0;
    return h;
}

void CollectionDataTab::running(bool on)
{
    // The button is disabled while running so a second Mostrar cannot start inside the first;
    // setRunning is optional.
    btnActualizarGrid1->setEnabled(!on);
    if (setRunning)
        setRunning(on);
}

void CollectionDataTab::mostrar()
{
    // Stops when datesTaken rejects the two date edits; a warning from mostrarDateWarning for this
    // view and its dates stops the run as well.
    if (!datesTaken(s_.msg(), {PeriodoDesde, PeriodoHasta}))
        return;
    const CollectionView v = view();
    const CollectionFilter f = filter();
    const QString warning = mostrarDateWarning(v, f.desde, f.hasta);
    if (!warning.isEmpty()) {
        s_.msg().warning(warning);
        return;
    }
    // Built before the run, so the heading records the filter as it was when Mostrar was pressed.
    const AggregateHeading heading = headingFor(v, f);
    // The server is read off the interface thread: the window answers meanwhile, and its
    // closing waits for the display to stop.
    running(true);
    // Restores the running state on every way out of mostrar, including the early branches below.
    const auto idle = qScopeGuard([this] { running(false); });
    if (v == CollectionView::Actual || v == CollectionView::Periodo) {
        // Set only once the hub call has returned; if it throws, guarded reports it and ran stays
        // false.
        bool ran = false;
        guarded(s_.msg(), [&] {
            const CollectionTotals t = v == CollectionView::Actual ? hub_->ActualizarGridActual(f, heading.verMaquinas)
                                                                   : hub_->ActualizarGridPeriodo(f, heading.verMaquinas);
            ran = true;
            showTotals(t);
        });
        // A display that failed or was given up shows nothing of an earlier one: an empty
        // grid, no totals, no report.
        std::vector<TelemetriaRow> rows;
        // Rows are read only after the totals came through; if reading them fails, the grid is
        // still emptied.
        if (ran)
            guarded(s_.msg(), [&] { rows = CollectionData::rows(s_); });
        else
            for (QLineEdit *e : {lblTotApostado, lblTotPagado, lblTotBruto})
                e->clear();
        // The grid is always reset, so a failed display leaves it empty; the current time goes
        // with the rows for the status icons.
        model_->setRows(std::move(rows), heading.verMaquinas, s_.clock().now());
        shown_ = ran;
        // heading_ changes only on success, so verInforme prints the heading of the last display
        // that came through.
        if (ran)
            heading_ = heading;
        // E.g. a successful current display with Informe1 registered enables the button; any
        // failure disables it.
        btnInforme1->setEnabled(shown_ && reports_.has(AggregateReport::Informe1));
    } else {
        // Maps the view to the panel enum; the last arm is reached only for the weekday-and-hour
        // view.
        const AggregatePanels::View panel = v == CollectionView::PorDia          ? AggregatePanels::PorDia
                                            : v == CollectionView::SemanaMaquina ? AggregatePanels::SemanaMaquina
                                                                                 : AggregatePanels::SemanaHora;
        // The gauge restarts from zero on every panel run.
        Progreso->setValue(0);
        Progreso->show();
        guarded(s_.msg(), [&] {
            // Gone before any message about the run.
            const auto hide = qScopeGuard([this] { Progreso->hide(); });
            panels_->run(panel, f, conexion_, Progreso, heading);
        });
    }
    // The window's remote connection stays closed between displays.
    conexion_.close();
}

void CollectionDataTab::showTotals(const CollectionTotals &t)
{
    lblTotApostado->setText(t.apostado.toString());
    lblTotPagado->setText(t.pagado.toString());
    lblTotBruto->setText(t.bruto.toString());
}

void CollectionDataTab::gridCellClicked(int row, int column)
{
    // Ignores out-of-range rows, such as -1 from an invalid index.
    if (row < 0 || row >= model_->rowCount())
        return;
    // The row is copied, so it stays valid even if opening the window leads to a new display.
    const TelemetriaRow r = model_->rows()[size_t(row)];
    // Only the button column opens the remote client window, and only for a machine that has
    // connected at least once and a registered window. It opens in mode 2 with the row's client,
    // establishment name and machine preset.
    if (column == CollectionDataModel::Boton && r.ultConex != kNever && windows_ && windows_->has(kRemotoCliWindow)) {
        OpenRequest req;
        req.mode = 2;
        req.parent = this;
        req.presets = presets({{preset::Client, r.codCli}, {preset::ClientName, r.nLocal}, {preset::Machine, r.codMaq}});
        guarded(s_.msg(), [&] { windows_->open(kRemotoCliWindow, req); });
    }
    // The clicked row becomes current in any column, whether or not a window opened.
    dbGrid2->setCurrentIndex(model_->index(row, 0));
}

void CollectionDataTab::verInforme()
{
    // An empty grid warns even when no report is registered.
    if (model_->rowCount() == 0) {
        s_.msg().warning(QStringLiteral("No hay datos para listar"));
        return;
    }
    // Does nothing at all when no Informe1 report is registered.
    if (!reports_.has(AggregateReport::Informe1))
        return;
    // The job gets the session, the heading of the last successful display and the window as its
    // parent.
    guarded(s_.msg(), [&] { reports_[AggregateReport::Informe1](AggregateReportJob{s_, heading_, window()}); });
}

} // namespace ravelmon::telemetry
