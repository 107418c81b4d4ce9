/*
 * Builds the collection data tab's three aggregate panels (by day, by week and machine, by week
 * and hour), each a hidden group box with a read-only grid over a working table, its totals and
 * report, chart and close buttons. run() has TelemetryAggregates rebuild the view's working table,
 * then reloads that view's model from the listings database and fills its totals. While it runs,
 * busy() sets running_ and locks both amount selectors, so reports, charts and selector reruns are
 * ignored. shown_ and headings_ keep, per view, whether the last run finished and the heading it
 * used, which informe() hands to the report.
 */
#include "aggregate_panels.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCoreApplication>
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

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/money.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/hint_button.h"
#include "platform/ui/window_registry.h"
#include "telemetry/route_tables.h"
#include "telemetry/telemetry_aggregates.h"
#include "telemetry/telemetry_work_tables.h"
#include "telemetry/ui/telemetry_windows.h"

namespace ravelmon::telemetry {

// A working table as its panel's grid shows it: read whole after each run (a period's days,
// the machines of a week or 24 hours), read-only.
class AggregateTableModel : public QAbstractTableModel {
public:
    // Picks how data() shows a cell: Amount through Money::fromDb and aligned right, Date through
    // formatDate, Text as it comes.
    enum Kind { Text, Date, Amount };
    struct Column {
        QString field, caption;
        Kind kind;
    };
    // The list's order is both the grid's column order and the order of the fields in load's
    // SELECT.
    AggregateTableModel(QList<Column> columns, QObject *parent) : QAbstractTableModel(parent), columns_(std::move(columns)) {}

    // The table name and orderBy are spliced into the statement text, not bound, so callers pass
    // fixed working table and field names. The reset starts only after the rows are read, so the
    // view never sees a half-reset model.
    void load(Database &db, const QString &table, const QString &orderBy)
    {
        QStringList fields;
        for (const Column &c : columns_)
            fields << c.field;
        SqlQuery q(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fields.join(QStringLiteral(", ")), table, orderBy));
        q.exec(QStringLiteral("Leyendo ") + table);
        beginResetModel();
        rows_ = workTableRows(q);
        endResetModel();
    }
    // A reset rather than row removal, so attached views drop every row and selection at once.
    void clear()
    {
        beginResetModel();
        rows_.clear();
        endResetModel();
    }

    // A flat table: an index with a valid parent has no rows or columns under it.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(columns_.size()); }
    // Rows are maps keyed by field name, so a cell is found by its column's field; a field missing
    // from the row gives an empty QVariant, formatted by kind.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Column &c = columns_[index.column()];
        // Only amounts carry an alignment; every other role except display gives nothing.
        if (role == Qt::TextAlignmentRole)
            return c.kind == Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        if (role != Qt::DisplayRole)
            return {};
        const QVariant v = rows_[size_t(index.row())].value(c.field);
        switch (c.kind) {
        case Amount: return Money::fromDb(v).toString();
        case Date: return formatDate(v.toDate());
        case Text: return v.toString();
        }
        return {};
    }
    // Horizontal captions come from the columns, with the section checked against their count;
    // anything else goes to the base class.
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
            return columns_[section].caption;
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    QList<Column> columns_;
    // One map per row of the last load, cleared by clear().
    std::vector<QVariantMap> rows_;
};

namespace {


// Read-only grid selecting one whole row at a time, with no row numbers.
QTableView *aggGrid(const char *name, AggregateTableModel *model, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    return g;
}

// Starts at "0"; a failed run's cleanup leaves it empty instead.
QLineEdit *aggTotal(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// "Importe a mostrar": Apostado, Pagado, Bruto (ids 0..2), Bruto at first.
QButtonGroup *aggAmountSelector(const char *name, QBoxLayout *into, QWidget *parent)
{
    auto *box = new QGroupBox(QStringLiteral("Importe a mostrar"), parent);
    box->setObjectName(QString::fromLatin1(name));
    auto *lay = new QHBoxLayout(box);
    // The button ids are the AggregateAmount values themselves, so run() turns checkedId()
    // straight back into an amount.
    auto *group = new QButtonGroup(box);
    group->setObjectName(QString::fromLatin1(name));
    for (AggregateAmount a : {AggregateAmount::Apostado, AggregateAmount::Pagado, AggregateAmount::Bruto}) {
        auto *b = new QRadioButton(amountWord(a), box);
        group->addButton(b, int(a));
        lay->addWidget(b);
    }
    // Checked at build time, and an exclusive group never lets the user uncheck it, so checkedId()
    // always names an amount.
    group->button(int(AggregateAmount::Bruto))->setChecked(true);
    into->addWidget(box);
    return group;
}

// Appends eight Amount columns after the given ones; the unaccented field names are what load's
// SELECT reads from the working table, the accented titles are only captions.
QList<AggregateTableModel::Column> aggWeekColumns(QList<AggregateTableModel::Column> first)
{
    const char *const fields[] = {"Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo", "Total"};
    const char *const titles[] = {"LUNES", "MARTES", "MIÉRCOLES", "JUEVES", "VIERNES", "SÁBADO", "DOMINGO", "TOTAL"};
    for (int i = 0; i < 8; ++i)
        first.append({QString::fromLatin1(fields[i]), QString::fromUtf8(titles[i]), AggregateTableModel::Amount});
    return first;
}

// The box gets a vertical layout and nothing else, which is why the builders can static_cast
// layout() to QVBoxLayout.
QGroupBox *aggPanel(const char *name, const QString &caption, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    new QVBoxLayout(box);
    return box;
}

// "Totales " and the weekday totals (prefix + "Lunes" ... "Domingo"), then their sum.
QLineEdit *aggWeekTotals(QVBoxLayout *into, const QString &prefix, std::array<QLineEdit *, 7> &days, const QString &totalName,
                         QWidget *parent)
{
    // Joined with the prefix into object names, e.g. "lbl" + "Lunes" gives "lblLunes" on the week
    // and machine panel and "lblTotLunes" on the week and hour panel.
    static const char *const names[] = {"Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo"};
    // One grid row: the label in column 0, the seven weekdays in columns 1 to 7, their sum in
    // column 8.
    auto *totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("Totales "), parent), 0, 0);
    for (int d = 0; d < 7; ++d) {
        days[size_t(d)] = aggTotal(prefix + QString::fromLatin1(names[d]), parent);
        totals->addWidget(days[size_t(d)], 0, d + 1);
    }
    QLineEdit *total = aggTotal(totalName, parent);
    totals->addWidget(total, 0, 8);
    into->addLayout(totals);
    return total;
}

void aggButtons(QVBoxLayout *into, QToolButton *informe, QToolButton *grafico, QToolButton *cerrar)
{
    // Report and chart on the left, close pushed to the right by the stretch.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(informe);
    buttons->addWidget(grafico);
    buttons->addStretch();
    buttons->addWidget(cerrar);
    into->addLayout(buttons);
}

AggregateReport aggReportOf(AggregatePanels::View v)
{
    // Each panel view has a report of the same name; a value outside the three falls back to
    // PorDia.
    switch (v) {
    case AggregatePanels::PorDia: return AggregateReport::PorDia;
    case AggregatePanels::SemanaMaquina: return AggregateReport::SemanaMaquina;
    case AggregatePanels::SemanaHora: return AggregateReport::SemanaHora;
    }
    return AggregateReport::PorDia;
}

} // namespace

AggregatePanels::AggregatePanels(Session &s, const WindowRegistry *windows, const AggregateReports &reports, QWidget *parentTab)
    : QObject(parentTab), s_(s), windows_(windows), reports_(reports), tab_(parentTab)
{
    // All three panels are built up front; their models belong to this object, the boxes to the
    // tab.
    gbAgrupadoDia = buildPorDia();
    gbSemanaMaq = buildSemanaMaquina();
    gbSemanaDia = buildSemanaHora();
    for (QGroupBox *g : {gbAgrupadoDia, gbSemanaMaq, gbSemanaDia})
        g->hide();
}

AggregatePanels::~AggregatePanels() = default;

QToolButton *AggregatePanels::informeButton(const char *name, View v, QWidget *parent)
{
    auto *b = hintButton(QString::fromLatin1(name), QStringLiteral("   Informe"), QStringLiteral("Ver informe"), parent);
    // Enabled only when the report is registered; informe() checks again, so a click can never
    // reach a missing report.
    b->setEnabled(reports_.has(aggReportOf(v)));
    connect(b, &QToolButton::clicked, this, [this, v] { informe(v); });
    return b;
}

QToolButton *AggregatePanels::graficoButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = hintButton(QString::fromLatin1(name), caption, QStringLiteral("Ver gráficos"), parent);
    // The click reaches grafico() through bindOpener, tied to the same window id that grafico()
    // opens.
    bindOpener(b, windows_, kRemotoCliWindow, [this] { grafico(); });
    return b;
}

QToolButton *AggregatePanels::cerrarButton(const QString &caption, QWidget *parent)
{
    auto *b = hintButton(QString(), caption, QStringLiteral("Cerrar"), parent);
    // Closes the tab's top-level window, not just the panel.
    connect(b, &QToolButton::clicked, this, [this] { tab_->window()->close(); });
    return b;
}

QGroupBox *AggregatePanels::buildPorDia()
{
    auto *box = aggPanel("gbAgrupadoDia", QStringLiteral(" Datos por día"), tab_);
    auto *lay = static_cast<QVBoxLayout *>(box->layout());
    // The working table's Entradas and Salidas are shown under the captions Apostado and Pagado.
    models_[PorDia] = new AggregateTableModel({{QStringLiteral("Fecha"), QStringLiteral("Fecha"), AggregateTableModel::Date},
                                               {QStringLiteral("Entradas"), QStringLiteral("Apostado"), AggregateTableModel::Amount},
                                               {QStringLiteral("Salidas"), QStringLiteral("Pagado"), AggregateTableModel::Amount},
                                               {QStringLiteral("Bruto"), QStringLiteral("Bruto"), AggregateTableModel::Amount}},
                                              this);
    dbGrid2Agru = aggGrid("dbGrid2Agru", models_[PorDia], box);
    lay->addWidget(dbGrid2Agru);

    auto *totals = new QHBoxLayout;
    totals->addWidget(new QLabel(QStringLiteral("Totales "), box));
    lblTotApostadoAgru = aggTotal(QStringLiteral("lblTotApostadoAgru"), box);
    lblTotPagadoAgru = aggTotal(QStringLiteral("lblTotPagadoAgru"), box);
    lblTotBrutoAgru = aggTotal(QStringLiteral("lblTotBrutoAgru"), box);
    for (QLineEdit *e : {lblTotApostadoAgru, lblTotPagadoAgru, lblTotBrutoAgru})
        totals->addWidget(e);
    lay->addLayout(totals);

    btnInformePorDia = informeButton("btnInformePorDia", PorDia, box);
    btnGraficoDia = graficoButton("btnGraficoDia", QStringLiteral("   Gráfico"), box);
    aggButtons(lay, btnInformePorDia, btnGraficoDia, cerrarButton(QStringLiteral("   Cerrar"), box));
    return box;
}

QGroupBox *AggregatePanels::buildSemanaMaquina()
{
    auto *box = aggPanel("gbSemanaMaq", QStringLiteral(" Datos por semana y máquina"), tab_);
    auto *lay = static_cast<QVBoxLayout *>(box->layout());
    models_[SemanaMaquina] = new AggregateTableModel(aggWeekColumns({{QStringLiteral("Codigo"), QStringLiteral("Código"), AggregateTableModel::Text},
                                                                     {QStringLiteral("Modelo"), QStringLiteral("Modelo"), AggregateTableModel::Text}}),
                                                     this);
    dbGridSemMaq = aggGrid("dbGridSemMaq", models_[SemanaMaquina], box);
    lay->addWidget(dbGridSemMaq);
    // The amount takes effect at the next "Mostrar".
    rbMostrar = aggAmountSelector("rbMostrar", lay, box);
    lblTotal = aggWeekTotals(lay, QStringLiteral("lbl"), lblSemana, QStringLiteral("lblTotal"), box);

    btnInformeSemMaq = informeButton("btnInformeSemMaq", SemanaMaquina, box);
    btnGraficoSemMaq = graficoButton("btnGraficoSemMaq", QStringLiteral("    Gráfico"), box);
    aggButtons(lay, btnInformeSemMaq, btnGraficoSemMaq, cerrarButton(QStringLiteral("&Cerrar"), box));
    return box;
}

QGroupBox *AggregatePanels::buildSemanaHora()
{
    auto *box = aggPanel("gbSemanaDia", QStringLiteral(" Datos por semana y hora"), tab_);
    auto *lay = static_cast<QVBoxLayout *>(box->layout());
    models_[SemanaHora] = new AggregateTableModel(aggWeekColumns({{QStringLiteral("Hora"), QStringLiteral("Hora"), AggregateTableModel::Text}}), this);
    Grid2SemanaHora = aggGrid("Grid2SemanaHora", models_[SemanaHora], box);
    lay->addWidget(Grid2SemanaHora);
    // This selector shows the new amount at once.
    rbMostrar2 = aggAmountSelector("rbMostrar2", lay, box);
    // idToggled fires for the button turned off as well as the one turned on, so only the checked
    // one reruns; nothing reruns during a run or before a mostrar callback is set.
    connect(rbMostrar2, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !running_ && mostrar)
            mostrar();
    });
    // The hour panel's total reuses its prefix "lblTot" as its own name.
    lblTot = aggWeekTotals(lay, QStringLiteral("lblTot"), lblTotSemana, QStringLiteral("lblTot"), box);

    btnInformeSemDia = informeButton("btnInformeSemDia", SemanaHora, box);
    btnGraficoSemHora = graficoButton("btnGraficoSemHora", QStringLiteral("    Informe"), box);
    aggButtons(lay, btnInformeSemDia, btnGraficoSemHora, cerrarButton(QStringLiteral("&Cerrar"), box));
    return box;
}

void AggregatePanels::busy(bool on)
{
    // Set first so a selector toggled by the re-enabling below is already seen as idle.
    running_ = on;
    // A selector changed mid-run would title the figures with an amount they do not hold.
    for (QButtonGroup *g : {rbMostrar, rbMostrar2})
        for (QAbstractButton *b : g->buttons())
            b->setEnabled(!on);
    if (setRunning)
        setRunning(on);
}

void AggregatePanels::run(View v, const CollectionFilter &f, TelemetryConnection &conexion, QProgressBar *progreso,
                          const AggregateHeading &heading)
{
    // A second run while one is still reading is dropped, not queued.
    if (running_)
        return;
    TelemetryAggregates hub(s_, conexion);
    // Follows the reading, which runs off the interface thread while the window answers.
    hub.progress = [progreso](int done, int total) {
        if (progreso) {
            if (progreso->maximum() != total)
                progreso->setMaximum(total);
            progreso->setValue(done);
        }
    };
    // A copy, so the week views can record their amount without touching the caller's heading.
    AggregateHeading h = heading;
    busy(true);
    // Its destructor runs busy(false) on a normal end and on a throw; blank, declared later, is
    // destroyed first, so the totals are cleared before the selectors unlock.
    struct Idle {
        AggregatePanels *p;
        ~Idle() { p->busy(false); }
    } idle{this};

    // A run that fails or is given up shows nothing of an earlier one: neither its rows nor
    // its totals, nor a report of them.
    shown_[size_t(v)] = false;
    // Clears this view's grid and its totals: the three amounts for PorDia, or the seven weekdays
    // plus the sum of whichever week panel ran.
    auto blank = qScopeGuard([this, v] {
        models_[v]->clear();
        std::vector<QLineEdit *> totals{lblTotApostadoAgru, lblTotPagadoAgru, lblTotBrutoAgru};
        if (v != PorDia) {
            const bool porMaquina = v == SemanaMaquina;
            totals.assign((porMaquina ? lblSemana : lblTotSemana).begin(), (porMaquina ? lblSemana : lblTotSemana).end());
            totals.push_back(porMaquina ? lblTotal : lblTot);
        }
        for (QLineEdit *e : totals)
            e->clear();
    });
    Database &temp = s_.tempDb();
    switch (v) {
    case PorDia:
        hub.porDia(f);
        models_[PorDia]->load(temp, workTableName(WorkTable::TelemetriaDia), QStringLiteral("Fecha"));
        lblTotApostadoAgru->setText(hub.totApostado().toString());
        lblTotPagadoAgru->setText(hub.totPagado().toString());
        lblTotBrutoAgru->setText(hub.totBruto().toString());
        break;
    case SemanaMaquina:
    case SemanaHora: {
        const bool porMaquina = v == SemanaMaquina;
        // Read once, before the reading; busy(true) has already locked the buttons, so the amount
        // the figures are titled with cannot change mid-run.
        h.importe = AggregateAmount((porMaquina ? rbMostrar : rbMostrar2)->checkedId());
        if (porMaquina)
            hub.semanaMaquina(f, h.importe);
        else
            hub.semanaHora(f, h.importe);
        models_[v]->load(temp, workTableName(porMaquina ? WorkTable::TelemetriaSemMaq : WorkTable::TelemetriaSemHora),
                         porMaquina ? QStringLiteral("Codigo") : QStringLiteral("Hora"));
        const auto &labels = porMaquina ? lblSemana : lblTotSemana;
        // Monday first, in the same order as the labels and the week columns.
        for (size_t d = 0; d < 7; ++d)
            labels[d]->setText(hub.semana().dia[d].toString());
        (porMaquina ? lblTotal : lblTot)->setText(hub.semana().total().toString());
        break;
    }
    }
    // Reached only when everything above succeeded; the heading and shown_ are recorded after the
    // guard is dismissed, so a failed run leaves shown_ false.
    blank.dismiss();
    headings_[size_t(v)] = h;
    shown_[size_t(v)] = true;
}

void AggregatePanels::informe(View v)
{
    if (running_ || !reports_.has(aggReportOf(v)))
        return;
    // A view never run, whose last run failed, or with no rows gets a warning instead of an empty
    // report.
    if (!shown_[size_t(v)] || models_[v]->rowCount() == 0) {
        s_.msg().warning(QStringLiteral("No hay datos para listar"));
        return;
    }
    // The report reads the heading of the run that filled the grid, not the current filter;
    // guarded reports a failure through the message box.
    guarded(s_.msg(), [&] { reports_[aggReportOf(v)](AggregateReportJob{s_, headings_[size_t(v)], tab_->window()}); });
}

void AggregatePanels::grafico()
{
    if (running_)
        return;
    // Without a clienteTab callback, or with a blank client, the chart stops with a warning before
    // any window opens.
    const QString cliente = clienteTab ? clienteTab().trimmed() : QString();
    if (cliente.isEmpty()) {
        s_.msg().warning(QStringLiteral("Debe seleccionar un cliente."));
        return;
    }
    OpenRequest r;
    r.mode = 4;
    r.parent = tab_->window();
    // The chart window opens preset to the trimmed client, as a child of the tab's window.
    r.setPreset(preset::Client, cliente);
    guarded(s_.msg(), [&] { windows_->open(kRemotoCliWindow, r); });
}

} // namespace ravelmon::telemetry
