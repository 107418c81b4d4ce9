/*
 * Builds the time-control tab and runs its computation. mostrar() checks the dates and filters and
 * clears the last result. It then runs ActualizarGridFunc under a progress bar while running()
 * holds the controls, fills the grid from timeControlRows, and splits the minutes played into
 * chart pages. The "Ordenar por" buttons set the grid's order and copy it into the report heading.
 * PaginaJuego picks the page, and drawChart() rebuilds the whole chart on each change.
 * verInforme() previews the MinutosJuego aggregate report with the heading from the last run.
 */
#include "time_control_tab.h"

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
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
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/ui/heading.h"
#include "platform/ui/hint_button.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"
#include "telemetry/telemetry_connection.h"

namespace ravelmon::telemetry {

namespace {
// For example, with 12 machines the pages hold machines 1–5, 6–10 and 11–12.
constexpr int kBarsPerPage = 5;
}

// The grid's rows: TempControlHoras in the chosen order, read-only.
class TimeControlModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A full reset makes the view drop its selection and read every row again.
    void setRows(std::vector<TimeControlRow> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // The table is flat: only the invalid root index has children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only display text is served; any other role, or a row out of range, gives an empty
        // QVariant.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(rows_.size()))
            return {};
        const TimeControlRow &r = rows_[size_t(index.row())];
        switch (index.column()) {
        // The column order here must match the captions in headerData and the widths set in the
        // constructor.
        case 0: return formatDate(r.fecha);
        case 1: return r.rfSalon;
        case 2: return r.codigo;
        case 3: return r.modelo;
        case 4: return r.horas;
        case 5: return r.horasJuego;
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // These six captions go with columnCount's six columns and the six widths in the
        // constructor; all three change together.
        static const char *const captions[] = {"Día", "RF-Salón", "Máquina", "Modelo", "Encend.", "Juego"};
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6)
            return {};
        return QString::fromUtf8(captions[section]);
    }

private:
    std::vector<TimeControlRow> rows_;
};

TimeControlTab::TimeControlTab(Session &s, const WindowRegistry *windows, const AggregateReports &reports, TelemetryConnection &conexion,
                               QWidget *parent)
    : QWidget(parent), s_(s), windows_(windows), reports_(reports), conexion_(conexion)
{
    setObjectName(QStringLiteral("TimeControlTab"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(QStringLiteral("CONTROL DE TIEMPOS"), this));

    auto *top = new QHBoxLayout;
    auto *filters = new QGridLayout;
    EClienteFunc = new QLineEdit(this);
    EClienteFunc->setObjectName(QStringLiteral("EClienteFunc"));
    EClienteFunc->setMaxLength(5);
    EClienteFunc->setToolTip(QStringLiteral("Filtro para un Cliente (opcional)"));
    BotonBuscaClienteFunc = hintButton(QStringLiteral("BotonBuscaClienteFunc"), QStringLiteral("..."), QStringLiteral("Buscar cliente"), this);
    lblLocal = new QLabel(this);
    lblLocal->setObjectName(QStringLiteral("lblLocal"));
    eDesdeFunc = new DateEdit(s_.msg(), this, QStringLiteral("eDesdeFunc"));
    eHastaFunc = new DateEdit(s_.msg(), this, QStringLiteral("eHastaFunc"));
    eMaquinaFunc = new QLineEdit(this);
    eMaquinaFunc->setObjectName(QStringLiteral("eMaquinaFunc"));
    eMaquinaFunc->setMaxLength(5);
    eMaquinaFunc->setToolTip(QStringLiteral("Filtro para un Cliente (opcional)"));
    BotonBuscaMaquinaFunc = hintButton(QStringLiteral("BotonBuscaMaquinaFunc"), QStringLiteral("..."), QStringLiteral("Buscar máquina"), this);
    filters->addWidget(new QLabel(QStringLiteral("Cliente "), this), 0, 0);
    filters->addWidget(EClienteFunc, 0, 1);
    filters->addWidget(BotonBuscaClienteFunc, 0, 2);
    filters->addWidget(lblLocal, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("Desde fecha "), this), 1, 0);
    filters->addWidget(eDesdeFunc, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("Hasta fecha "), this), 2, 0);
    filters->addWidget(eHastaFunc, 2, 1);
    filters->addWidget(new QLabel(QStringLiteral("Máquina "), this), 3, 0);
    filters->addWidget(eMaquinaFunc, 3, 1);
    filters->addWidget(BotonBuscaMaquinaFunc, 3, 2);
    top->addLayout(filters);

    auto *orden = new QGroupBox(QStringLiteral("Ordenar por"), this);
    orden->setObjectName(QStringLiteral("OrdenPor"));
    auto *ordenLay = new QVBoxLayout(orden);
    OrdenPor = new QButtonGroup(this);
    const QString items[] = {QStringLiteral("Fecha"), QStringLiteral("Máquina")};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QRadioButton(items[i], orden);
        b->setObjectName(QStringLiteral("OrdenPor%1").arg(i));
        OrdenPor->addButton(b, i);
        ordenLay->addWidget(b);
    }
    // The default order is by date; porMaquina() treats checked id 1 as machine order.
    OrdenPor->button(0)->setChecked(true);
    top->addWidget(orden);

    auto *buttons = new QVBoxLayout;
    Mostrar = hintButton(QStringLiteral("MostrarFunc"), QStringLiteral("    Mostrar"), QStringLiteral("Mostrar resultados"), this);
    VerInforme = hintButton(QStringLiteral("VerInformeFunc"), QStringLiteral("Ver informe"), QString(), this);
    // Only running(false) turns it on, after a run that computed data and when the report is
    // registered.
    VerInforme->setEnabled(false);
    Cerrar = hintButton(QStringLiteral("CerrarFunc"), QStringLiteral("&Cerrar"), QStringLiteral("Cerrar"), this);
    buttons->addWidget(Mostrar);
    buttons->addWidget(VerInforme);
    buttons->addWidget(Cerrar);
    top->addLayout(buttons);
    top->addStretch(1);
    lay->addLayout(top);

    auto *middle = new QHBoxLayout;
    auto *gridBox = new QGroupBox(QStringLiteral(" Horas de funcionamiento y juego"), this);
    auto *gridLay = new QVBoxLayout(gridBox);
    model_ = new TimeControlModel(this);
    dbGrid3 = new QTableView(gridBox);
    dbGrid3->setObjectName(QStringLiteral("dbGrid3"));
    dbGrid3->setModel(model_);
    dbGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGrid3->verticalHeader()->hide();
    const int widths[] = {80, 60, 60, 130, 60, 60};
    for (int c = 0; c < 6; ++c)
        dbGrid3->setColumnWidth(c, widths[c]);
    gridLay->addWidget(dbGrid3);
    middle->addWidget(gridBox, 3);

    auto *chartLay = new QVBoxLayout;
    GraficoJuego = new QChartView(new QChart, this);
    GraficoJuego->setObjectName(QStringLiteral("GraficoJuego"));
    GraficoJuego->setRenderHint(QPainter::Antialiasing);
    GraficoJuego->setMinimumWidth(320);
    // The range stays 1 to 1 until a run sets the page count.
    PaginaJuego = new WholeSpinBox(s_.msg(), this);
    PaginaJuego->setObjectName(QStringLiteral("PaginaJuego"));
    PaginaJuego->setPrefix(QStringLiteral("Página "));
    PaginaJuego->setRange(1, 1);
    chartLay->addWidget(GraficoJuego, 1);
    chartLay->addWidget(PaginaJuego, 0, Qt::AlignRight);
    middle->addLayout(chartLay, 2);
    lay->addLayout(middle, 1);

    BarraHorasFunc = new QProgressBar(this);
    BarraHorasFunc->setObjectName(QStringLiteral("BarraHorasFunc"));
    BarraHorasFunc->hide();
    lay->addWidget(BarraHorasFunc);
    // The first chart is empty, because minutes_ is empty and chartLabels() returns no labels.
    drawChart();

    // The search dialogs hand their pick back; a code typed by hand has no name beside it.
    bindOpener(BotonBuscaClienteFunc, windows_, QStringLiteral("TFBuscaClientes"), [this] {
        OpenRequest r;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) {
            EClienteFunc->setText(p.value(QString::fromUtf8(pick::Code)).toString());
            lblLocal->setText(p.value(QString::fromUtf8(pick::Name)).toString());
        };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
    });
    bindOpener(BotonBuscaMaquinaFunc, windows_, QStringLiteral("TFBuscaMaquinas"), [this] {
        OpenRequest r;
        r.parent = this;
        // A typed client limits the machine search to that client's machines.
        if (!EClienteFunc->text().trimmed().isEmpty())
            r.setPreset(preset::OnlyClient, EClienteFunc->text().trimmed());
        r.onPick = [this](const QVariantMap &p) { eMaquinaFunc->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaMaquinas"), r); });
    });
    // Typing a client code clears the name shown beside it, because that name came from a pick.
    connect(EClienteFunc, &QLineEdit::textEdited, lblLocal, &QLabel::clear);
    connect(Mostrar, &QToolButton::clicked, this, &TimeControlTab::mostrar);
    connect(VerInforme, &QToolButton::clicked, this, &TimeControlTab::verInforme);
    connect(Cerrar, &QToolButton::clicked, this, [this] { window()->close(); });
    // Changing the order reads the stored rows again without recomputing, and the heading takes
    // the new order for the report.
    connect(OrdenPor, &QButtonGroup::idClicked, this, [this] {
        // The report prints in the grid's order.
        heading_.porMaquina = porMaquina();
        showGrid();
    });
    // Each page change redraws the whole chart.
    connect(PaginaJuego, &QSpinBox::valueChanged, this, &TimeControlTab::drawChart);
}

bool TimeControlTab::porMaquina() const
{
    return OrdenPor->checkedId() == 1;
}

void TimeControlTab::mostrar()
{
    // Both dates must be valid before the other filters are checked.
    if (!datesTaken(s_.msg(), {eDesdeFunc, eHastaFunc}))
        return;
    CollectionFilter f;
    f.cliente = EClienteFunc->text().trimmed();
    f.maquina = eMaquinaFunc->text().trimmed();
    // An empty date becomes a null QDate; timeControlProblem judges the whole filter.
    f.desde = eDesdeFunc->date().value_or(QDate());
    f.hasta = eHastaFunc->date().value_or(QDate());
    const QString problem = timeControlProblem(f);
    if (!problem.isEmpty()) {
        s_.msg().warning(problem);
        return;
    }

    // The old results are cleared before the run, so a failed run leaves an empty grid and chart;
    // computed_ is false, so Ver informe stays off.
    computed_ = false;
    minutes_.clear();
    model_->setRows({});
    PaginaJuego->setRange(1, 1);
    drawChart();
    // The heading is rebuilt from the filters, with the dates as typed, for the report.
    heading_ = AggregateHeading();
    heading_.desde = eDesdeFunc->dateText();
    heading_.hasta = eHastaFunc->dateText();
    heading_.cliente = f.cliente;
    heading_.maquina = f.maquina;
    heading_.porMaquina = porMaquina();

    running(true);
    // The guard calls running(false) on every return below, whether the run failed or not.
    const auto stop = qScopeGuard([this] { running(false); });
    BarraHorasFunc->setValue(0);
    BarraHorasFunc->show();
    // The server is read off the interface thread; the gauge follows it and is gone before
    // any message about the run.
    const bool done = guarded(s_.msg(), [&] {
        // Hiding the bar in a guard inside the guarded call takes it away before guarded shows any
        // error.
        const auto hide = qScopeGuard([this] { BarraHorasFunc->hide(); });
        // Each step resets the bar's range, so the total comes from the computation as it goes.
        ActualizarGridFunc(s_, conexion_, f, [this](int step, int total) {
            BarraHorasFunc->setRange(0, total);
            BarraHorasFunc->setValue(step);
        });
    });
    if (!done)
        return;
    guarded(s_.msg(), [&] {
        showGrid();
        minutes_ = playMinutes(s_);
        // The page count rounds up, with at least one page: 0 machines give 1 page, 5 give 1 and 6
        // give 2.
        const int pages = std::max<int>(1, (int(minutes_.size()) + kBarsPerPage - 1) / kBarsPerPage);
        // Blocking the signal keeps setValue(1) from drawing the chart here; the chart is drawn
        // once below.
        const QSignalBlocker block(PaginaJuego);
        PaginaJuego->setRange(1, pages);
        PaginaJuego->setValue(1);
        computed_ = true;
    });
    // The chart is drawn outside the guarded block, so a failure above still leaves a chart, empty
    // if minutes_ was never filled.
    drawChart();
}

void TimeControlTab::running(bool on)
{
    // The owner's hook is optional; the tab's own controls are held either way.
    if (setRunning)
        setRunning(on);
    Mostrar->setEnabled(!on);
    Cerrar->setEnabled(!on);
    for (QAbstractButton *b : OrdenPor->buttons())
        b->setEnabled(!on);
    // Ver informe is on only when idle, after a completed run, and when MinutosJuego is
    // registered.
    VerInforme->setEnabled(!on && computed_ && reports_.has(AggregateReport::MinutosJuego));
}

void TimeControlTab::showGrid()
{
    // A failed read shows its error and leaves the grid as it was.
    guarded(s_.msg(), [&] { model_->setRows(timeControlRows(s_, porMaquina())); });
}

void TimeControlTab::verInforme()
{
    // With no run, or a run without rows, a warning is shown instead of an empty report.
    if (!computed_ || model_->rowCount() == 0) {
        s_.msg().warning(QStringLiteral("No hay datos para listar"));
        return;
    }
    // If the report is not registered, the button does nothing.
    if (!reports_.has(AggregateReport::MinutosJuego))
        return;
    // The report gets the heading from the last "Mostrar", with the order from the latest radio
    // click.
    guarded(s_.msg(), [&] { reports_[AggregateReport::MinutosJuego]({s_, heading_, window()}); });
}

QStringList TimeControlTab::chartLabels() const
{
    QStringList labels;
    // This is the page's first index: page 2 starts at index 5. chartValues uses the same slice,
    // so each bar stays under its label.
    const size_t first = size_t(PaginaJuego->value() - 1) * kBarsPerPage;
    // The upper bound cuts the last page short: with 7 machines, page 2 covers indices 5 and 6.
    for (size_t i = first; i < std::min(minutes_.size(), first + kBarsPerPage); ++i)
        labels << minutes_[i].codigo;
    return labels;
}

std::vector<double> TimeControlTab::chartValues() const
{
    std::vector<double> values;
    const size_t first = size_t(PaginaJuego->value() - 1) * kBarsPerPage;
    for (size_t i = first; i < std::min(minutes_.size(), first + kBarsPerPage); ++i)
        values.push_back(minutes_[i].minutos);
    return values;
}

void TimeControlTab::drawChart()
{
    // Each redraw builds a new chart rather than changing the old chart's series.
    auto *c = new QChart;
    c->setTitle(QStringLiteral("MINUTOS DE JUEGO"));
    c->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    c->setLocalizeNumbers(true);
    c->legend()->setAlignment(Qt::AlignBottom);
    const QStringList labels = chartLabels();
    if (!labels.isEmpty()) {
        auto *set = new QBarSet(QStringLiteral("Máquinas"));
        double top = 0;
        for (double v : chartValues()) {
            *set << v;
            top = std::max(top, v);
        }
        auto *series = new QBarSeries;
        series->append(set);
        series->setLabelsVisible(true);
        series->setLabelsFormat(QStringLiteral("@value"));
        // Twelve significant digits show the minutes on the bars without rounding.
        series->setLabelsPrecision(12);
        c->addSeries(series);
        auto *x = new QBarCategoryAxis;
        x->append(labels);
        auto *y = new QValueAxis;
        y->setLabelFormat(QStringLiteral("%.0f"));
        // The axis ends 10% above the tallest bar; when every bar is 0, the range is 0 to 1.
        y->setRange(0, std::max(1.0, top * 1.1));
        c->addAxis(x, Qt::AlignBottom);
        c->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // setChart releases the previous chart without deleting it, so it is deleted here, after the
    // view holds the new one.
    QChart *old = GraficoJuego->chart();
    GraficoJuego->setChart(c);
    delete old;
}

} // namespace ravelmon::telemetry
