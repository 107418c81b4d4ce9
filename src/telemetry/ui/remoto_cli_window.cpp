/*
 * Builds the telemetry window for one establishment and the hour-by-hour chart of one day that it
 * opens. TFRemotoCli lists the establishment's machines in a grid through RemotoCliModel, which
 * only points at the rows held by hub_. Moving in the grid fills the side fields, the light and
 * coverage pictures and, through redraw, the day chart of either the machine or the whole
 * establishment. Server work goes through act, which runs it by way of wait_; while that runs,
 * waiting() disables the grid and chart panel. The first load runs from a timer started on the
 * first show, and serverBack retries it when an outage ends. drawChart and BarLabels rebuild a
 * QChart from plain series for both dialogs.
 */
#include "remoto_cli_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include "platform/number_text.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/heading.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/server_state_bar.h"
#include "platform/off_thread.h"
#include "telemetry/ui/server_wait.h"

namespace ravelmon::telemetry {

namespace {

const char *const Caption = "Telemetría Ravelmon Máquinas";
const char *const VerLocal = "Ver gráfico del local (totales)";
const char *const VerMaquina = "Ver gráfico de la máquina";
const char *const MasDe30 = "Modifique la fecha inicial.\rImposible visualizar más de 30 días en el gráfico.";
constexpr int kRemotoKeepAliveMs = 25000;
constexpr int kRemotoStartMs = 10;

// Formats through groupedNumber and, with trimZeros, drops trailing zeros and then a bare decimal
// comma: "12,50" becomes "12,5" and "3,00" becomes "3". With decimals 0 the text is left as it is.
QString number(double v, int decimals, bool trimZeros = false)
{
    QString t = groupedNumber(v, decimals);
    if (trimZeros && decimals > 0) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith(','))
            t.chop(1);
    }
    return t;
}

// An empty optional gives an empty cell rather than a zero.
QString moneyText(const std::optional<Money> &m) { return m ? m->toString() : QString(); }

QLineEdit *readOnlyEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// Rows of a group of fields: the caption, then its fields side by side.
void fieldRows(QGridLayout *g, std::initializer_list<std::pair<const char *, std::initializer_list<QLineEdit *>>> rows)
{
    int row = 0;
    for (const auto &[caption, edits] : rows) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), g->parentWidget()), row, 0);
        int column = 1;
        for (QLineEdit *e : edits)
            g->addWidget(e, row, column++);
        ++row;
    }
}

// The light: green, red, grey, amber, amber.
QPixmap ledPicture(int index)
{
    // Out-of-range indexes are clamped to 0..4, so any negative index draws green and any index
    // above 4 draws amber.
    static const QColor colours[] = {QColor(0, 170, 0), QColor(210, 0, 0), QColor(160, 160, 160), QColor(240, 170, 0),
                                     QColor(240, 170, 0)};
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(colours[std::clamp(index, 0, 4)]);
    g.setPen(QPen(Qt::darkGray, 1));
    g.drawEllipse(2, 2, 20, 20);
    return p;
}

// The coverage: 0 to 4 bars of signal; 5 all grey.
QPixmap coveragePicture(int index)
{
    QPixmap p(30, 24);
    p.fill(Qt::transparent);
    QPainter g(&p);
    for (int i = 0; i < 4; ++i) {
        // Bar i is lit when i < index, unless the index is kCoverageNone, which greys all four.
        // For example, index 2 lights the two shortest bars.
        const bool on = index != kCoverageNone && i < index;
        g.setBrush(on ? QColor(0, 120, 200) : QColor(200, 200, 200));
        g.setPen(Qt::NoPen);
        // Bars are 5, 10, 15 and 20 pixels high at x 2, 9, 16 and 23, all standing on y 22.
        const int h = 5 * (i + 1);
        g.drawRect(2 + i * 7, 22 - h, 5, h);
    }
    return p;
}

// A series of the day charts, one value per category; an empty value is a gap.
struct DrawnSeries {
    QString name;
    std::vector<std::optional<double>> values;
    // decimals and trimZeros are passed to number() for this series' bar labels.
    int decimals = 2;
    bool trimZeros = false;
};

std::vector<std::optional<double>> asDoubles(const std::vector<std::optional<Money>> &v)
{
    std::vector<std::optional<double>> out;
    for (const auto &m : v)
        out.push_back(m ? std::optional<double>(m->toDouble()) : std::nullopt);
    return out;
}

// The value labels over the drawn bars, placed again whenever the plot area moves. A gap has
// no label (its bar is 0 high, so it has no bar either).
class BarLabels : public QObject {
public:
    // Parented to the chart, so it is deleted with it. It keeps raw pointers to the chart and
    // series, which drawChart deletes along with these labels before it removes the series.
    BarLabels(QChart *chart, QBarSeries *series, const std::vector<DrawnSeries> &drawn) : QObject(chart), chart_(chart), series_(series)
    {
        const int n = int(drawn.size());
        for (int j = 0; j < n; ++j)
            for (size_t i = 0; i < drawn[size_t(j)].values.size(); ++i)
                if (const auto &v = drawn[size_t(j)].values[i]) {
                    auto *item = new QGraphicsSimpleTextItem(number(*v, drawn[size_t(j)].decimals, drawn[size_t(j)].trimZeros), chart);
                    QFont f = item->font();
                    // Labels are 80% of the default font size so they fit over narrow bars.
                    f.setPointSizeF(f.pointSizeF() * 0.8);
                    item->setFont(f);
                    items_.push_back(Label{item, int(i), j, n, *v});
                }
        // The chart's plot area changes on a resize or a layout change, and each change moves
        // every label again.
        connect(chart, &QChart::plotAreaChanged, this, &BarLabels::place);
        place();
    }
    // The items belong to the chart, which deletes them with itself; a redraw drops them first.
    void clear()
    {
        for (const Label &l : items_)
            delete l.item;
        items_.clear();
    }

private:
    struct Label {
        QGraphicsSimpleTextItem *item;
        // category is the x index, set is the bar set's index within the series, and sets is how
        // many sets share each category.
        int category, set, sets;
        double value;
    };
    void place()
    {
        const double w = series_->barWidth();
        for (const Label &l : items_) {
            // Finds the centre of one bar inside its category group. For example, with bar width
            // 0.5 and 3 sets, set 1 of category 4 gives 4 - 0.25 + 1.5 * 0.5 / 3 = 4.0, the middle
            // bar.
            const double x = l.category - w / 2 + (l.set + 0.5) * w / l.sets;
            const QPointF at = chart_->mapToPosition(QPointF(x, l.value), series_);
            const QRectF r = l.item->boundingRect();
            // A positive or zero value puts its label above the bar top. A negative value puts it
            // below the bar end.
            l.item->setPos(at.x() - r.width() / 2, l.value >= 0 ? at.y() - r.height() : at.y());
        }
    }
    QChart *chart_;
    QBarSeries *series_;
    std::vector<Label> items_;
};

// Rebuilds a chart: categories on the bottom, values on the left with `leftTitle`, the bars
// of `bars` (labelled when `marks`) and the lines of `lines` (cut at their gaps, one legend
// entry each). `clicked` gets the category of a clicked bar.
void drawChart(QChart *chart, const QStringList &categories, const QString &leftTitle, const std::vector<DrawnSeries> &bars, bool marks,
               const std::vector<DrawnSeries> &lines, const std::function<void(int)> &clicked)
{
    // removeAllSeries deletes the old series, and with them the click connections made below.
    chart->removeAllSeries();
    for (QAbstractAxis *a : chart->axes())
        chart->removeAxis(a), delete a;
    const QObjectList children = chart->children();
    // BarLabels from an earlier draw still point at the deleted series, so they are removed here.
    // Copying the children list first keeps the loop valid while they are deleted.
    for (QObject *o : children)
        if (auto *labels = dynamic_cast<BarLabels *>(o)) {
            labels->clear();
            delete labels;
        }
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    auto *y = new QValueAxis;
    y->setTitleText(leftTitle);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // lo and hi start at 0, so the value axis always includes zero, even when every value is
    // positive.
    double lo = 0, hi = 0;
    const auto extend = [&](const std::vector<std::optional<double>> &v) {
        for (const auto &d : v)
            if (d) {
                lo = std::min(lo, *d);
                hi = std::max(hi, *d);
            }
    };
    if (!bars.empty()) {
        auto *series = new QBarSeries;
        for (const DrawnSeries &serie : bars) {
            auto *set = new QBarSet(serie.name);
            for (const auto &v : serie.values)
                set->append(v.value_or(0.0));
            series->append(set);
            extend(serie.values);
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        if (clicked)
            QObject::connect(series, &QBarSeries::clicked, chart, [clicked](int index, QBarSet *) { clicked(index); });
        if (marks)
            new BarLabels(chart, series, bars);
    }
    for (const DrawnSeries &serie : lines) {
        extend(serie.values);
        // Each run of values between gaps becomes its own QLineSeries with the same name. A null
        // segment means the next value starts a new run.
        QLineSeries *segment = nullptr;
        bool first = true;
        for (size_t i = 0; i < serie.values.size(); ++i) {
            if (!serie.values[i]) {
                segment = nullptr;
                continue;
            }
            if (!segment) {
                segment = new QLineSeries;
                segment->setName(serie.name);
                chart->addSeries(segment);
                segment->attachAxis(x);
                segment->attachAxis(y);
                if (!first) {
                    // One legend entry per line, whatever its gaps.
                    for (QLegendMarker *m : chart->legend()->markers(segment))
                        m->setVisible(false);
                    // Later segments copy the colour of the first line series found with the same
                    // name, so a line cut by gaps keeps one colour.
                    const auto all = chart->series();
                    for (QAbstractSeries *s : all)
                        if (s != segment && s->name() == serie.name)
                            if (auto *l = qobject_cast<QLineSeries *>(s)) {
                                segment->setColor(l->color());
                                break;
                            }
                }
                first = false;
            }
            // x is the category index i, so line points sit over the bars of the same category.
            segment->append(double(i), *serie.values[i]);
        }
    }
    // Adds 10% headroom above the highest value. When nothing is above lo (for example, all values
    // 0 or missing) the range is lo to lo + 1. Values 0 to 200 give 0 to 220 before
    // applyNiceNumbers rounds it.
    y->setRange(lo, hi > lo ? hi * 1.1 : lo + 1);
    y->applyNiceNumbers();
}

// Lists what the chart shows: each bar set's label, and each line name once. A line drawn as three
// segments gives one name.
QStringList seriesNames(QChart *chart)
{
    QStringList out;
    for (QAbstractSeries *s : chart->series()) {
        if (auto *b = qobject_cast<QBarSeries *>(s)) {
            for (QBarSet *set : b->barSets())
                out << set->label();
        } else if (!out.contains(s->name())) {
            out << s->name();
        }
    }
    return out;
}

QChartView *chartView(const char *name, QWidget *parent)
{
    // The chart is owned by the view it is handed to below.
    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The axes' numbers as the rest of the window writes them ("0,50").
    chart->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    chart->setLocalizeNumbers(true);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(260);
    return view;
}

} // namespace

// --- Grid ---

RemotoCliModel::RemotoCliModel(QColor shade, QObject *parent) : QAbstractTableModel(parent), shade_(shade) {}

// Holds only a pointer. The owner must call this again, with nullptr or a new vector, before that
// vector changes or goes away, and the reset tells views to drop their rows.
void RemotoCliModel::setRows(const std::vector<TelemetryRow> *rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// No rows while no vector is set, and none under any parent, as this is a flat table.
int RemotoCliModel::rowCount(const QModelIndex &parent) const { return parent.isValid() || !rows_ ? 0 : int(rows_->size()); }
int RemotoCliModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RemotoCliModel::data(const QModelIndex &index, int role) const
{
    // Guards a stale index if the rows shrink before the view asks again.
    if (!index.isValid() || !rows_ || index.row() >= int(rows_->size()))
        return {};
    const TelemetryRow &r = (*rows_)[size_t(index.row())];
    if (role == Qt::BackgroundRole)
        return index.row() % 2 == 0 ? QColor(Qt::white) : shade_;
    // The range test relies on the columns from Apostado to Media being in that order in the
    // column enum.
    if (role == Qt::TextAlignmentRole && index.column() >= Apostado && index.column() <= Media)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Codigo: return r.reading.codMaq;
    case Modelo: return r.machine.modelo;
    case Apostado: return moneyText(r.figures.apostado);
    case Pagado: return moneyText(r.figures.pagado);
    case Bruto: return moneyText(r.figures.bruto);
    // Empty when the machine has no prize percentage, rather than 0,00.
    case Porcentaje: return r.figures.porcPremio ? number(*r.figures.porcPremio, 2) : QString();
    case Media: return r.figures.media.toString();
    case Ultima: return r.reading.fecha.isValid() ? formatDate(r.reading.fecha) : QString();
    case Jugada: return r.reading.hora.isValid() ? formatTime(r.reading.hora) : QString();
    default: return {};
    }
}

QVariant RemotoCliModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed by section, so this list must follow the order of the column enum.
    static const char *const titles[] = {"Código", "Modelo", "Apostado", "Pagado", "Bruto", "%", "Media", "Última", "jugada"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

// --- Establishment window ---

TFRemotoCli::TFRemotoCli(Session &s, QWidget *parent)
    : QDialog(parent), s_(s), conexion_(std::make_unique<TelemetryConnection>(s, QStringLiteral("ConexionMySQL"))),
      hub_(std::make_unique<EstablishmentTelemetry>(s, *conexion_)),
      wait_(std::make_unique<ServerWait>(s, *this, *conexion_, kRemotoKeepAliveMs))
{
    // conexion_ is dereferenced to build hub_ and wait_, so it must be declared before them for
    // this initializer order to hold.
    setObjectName(QStringLiteral("FRemotoCli"));
    setWindowTitle(QString::fromUtf8(Caption));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(QStringLiteral("GRÁFICOS Y ESTADO ACTUAL"), this));

    auto *top = new QHBoxLayout;
    GrupoMaquinas = new QGroupBox(QStringLiteral(" Máquinas instaladas con GPRS"), this);
    auto *gl = new QVBoxLayout(GrupoMaquinas);
    GridMaquinas = new QTableView(GrupoMaquinas);
    GridMaquinas->setObjectName(QStringLiteral("GridMaquinas"));
    // The alternate-row shade depends on the session's aspecto setting: bluish above 1, grey
    // otherwise.
    model_ = new RemotoCliModel(s.aspecto() > 1 ? QColor(231, 237, 248) : QColor(242, 242, 242), this);
    GridMaquinas->setModel(model_);
    GridMaquinas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMaquinas->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMaquinas->setSelectionMode(QAbstractItemView::SingleSelection);
    GridMaquinas->verticalHeader()->hide();
    gl->addWidget(GridMaquinas);
    auto *nav = new QHBoxLayout;
    const auto navButton = [&](const char *name, const char *text, int step) {
        auto *b = new QToolButton(GrupoMaquinas);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        // Step -2 jumps to the first row, 2 to the last, and ±1 moves and clamps. With 5 rows and
        // row 4 current, ">" stays on 4. With no current row (-1), ">" goes to 0 and "<" clamps to
        // 0.
        connect(b, &QToolButton::clicked, this, [this, step] {
            const int n = model_->rowCount();
            if (n == 0)
                return;
            const int now = currentRow();
            const int to = step == -2 ? 0 : step == 2 ? n - 1 : std::clamp(now + step, 0, n - 1);
            // Set before the move, so the rowChanged that follows draws the chart.
            RefrescarGrafico = true;
            GridMaquinas->setCurrentIndex(model_->index(to, 0));
        });
        nav->addWidget(b);
        return b;
    };
    NavFirst = navButton("NavFirst", "|<", -2);
    NavPrior = navButton("NavPrior", "<", -1);
    NavNext = navButton("NavNext", ">", 1);
    NavLast = navButton("NavLast", ">|", 2);
    nav->addStretch();
    gl->addLayout(nav);
    top->addWidget(GrupoMaquinas, 3);

    auto *side = new QVBoxLayout;
    auto *rec = new QGroupBox(QStringLiteral(" Datos última Recaudación"), this);
    auto *rf = new QGridLayout(rec);
    FechaRec = readOnlyEdit("FECHAREC", rec);
    HoraRec = readOnlyEdit("HORAREC", rec);
    EntradaRec = readOnlyEdit("ENTRADAREC", rec);
    SalidaRec = readOnlyEdit("SALIDAREC", rec);
    EurBrutoRec = readOnlyEdit("EURBRUTOREC", rec);
    PorcPremioRec = readOnlyEdit("PORCPREMIOREC", rec);
    fieldRows(rf, {{"Fecha y hora ", {FechaRec, HoraRec}},
                   {"Entrada ", {EntradaRec}},
                   {"Salida ", {SalidaRec}},
                   {"Bruto ", {EurBrutoRec}},
                   {"% Premios ", {PorcPremioRec}}});
    side->addWidget(rec);
    auto *last = new QGroupBox(QStringLiteral(" Datos última jugada"), this);
    auto *lf = new QGridLayout(last);
    Fecha = readOnlyEdit("FECHA", last);
    Hora = readOnlyEdit("HORA", last);
    ContEntrada = readOnlyEdit("CONTENTRADA", last);
    ContSalida = readOnlyEdit("CONTSALIDA", last);
    fieldRows(lf, {{"Fecha y hora ", {Fecha, Hora}}, {"Entrada ", {ContEntrada}}, {"Salida ", {ContSalida}}});
    side->addWidget(last);
    auto *plates = new QHBoxLayout;
    // The two large plates start at zero until a row is shown, and go back to zero when a load
    // fails.
    EdBrutoNew = headingLabel(QStringLiteral("0,00 €"), this, 6);
    EdBrutoNew->setObjectName(QStringLiteral("EdBrutoNew"));
    lblPorcPremio = headingLabel(QStringLiteral("0,00 %"), this, 6);
    lblPorcPremio->setObjectName(QStringLiteral("lblPorcPremio"));
    for (QLabel *l : {EdBrutoNew, lblPorcPremio}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        plates->addWidget(l);
    }
    Led = new QLabel(this);
    Led->setObjectName(QStringLiteral("Led"));
    Led->setToolTip(QStringLiteral("Estado (Encendida / Apagada)"));
    Cobertura = new QLabel(this);
    Cobertura->setObjectName(QStringLiteral("Cobertura"));
    Cobertura->setToolTip(QStringLiteral("Cobertura"));
    plates->addWidget(Led);
    plates->addWidget(Cobertura);
    side->addLayout(plates);
    top->addLayout(side, 2);
    lay->addLayout(top, 2);
    chartPanel_ = buildChartPanel();
    lay->addWidget(chartPanel_, 3);
    EstadoServidor = wait_->line();
    lay->addWidget(EstadoServidor);
    // The server wait reports when a read starts and ends, and the window greys its controls for
    // that time.
    wait_->reads().onWaiting.push_back([this](bool on) { waiting(on); });

    auto *bottom = new QHBoxLayout;
    auto *conectar = new QPushButton(QStringLiteral("Conectar"), this);
    conectar->setObjectName(QStringLiteral("BotonConectar"));
    conectar->setToolTip(QStringLiteral("Realizar conexión"));
    // Hidden but still wired: it and the start timer both run BotonConectarClick through act.
    conectar->hide();
    connect(conectar, &QPushButton::clicked, this, [this] { act([this] { BotonConectarClick(); }); });
    Cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    Cerrar->setObjectName(QStringLiteral("Cerrar"));
    Cerrar->setToolTip(QStringLiteral("Cerrar"));
    connect(Cerrar, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addStretch();
    bottom->addWidget(conectar);
    bottom->addWidget(Cerrar);
    lay->addLayout(bottom);

    connect(GridMaquinas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) { act([this, row = now.row()] { rowChanged(row); }); });
    showLight(LedNone, kCoverageNone);

    // Connecting waits until the window has shown itself, so the user sees it while the
    // server answers.
    TimerInicio = new QTimer(this);
    TimerInicio->setObjectName(QStringLiteral("TimerInicio"));
    TimerInicio->setSingleShot(true);
    // A single shot of kRemotoStartMs; showEvent starts it on the first show only.
    TimerInicio->setInterval(kRemotoStartMs);
    connect(TimerInicio, &QTimer::timeout, this, [this] {
        // Due while another statement waits for the main database, the load would be refused
        // (ServerBusy) and leave the window empty: it runs once that wait ends.
        afterWaits(this, [this] { act([this] { BotonConectarClick(); }); });
    });
    // The keep-alive ticks every 25 s, every few seconds while the server is out.
    TimerConexion = wait_->keepAliveTimer();
    // When an outage ends, a window whose load failed tries again.
    connect(&wait_->outage(), &ServerOutage::changed, this, [this] {
        if (!wait_->outage().active())
            serverBack();
    });
    resize(1000, 760);
}

BackgroundKeepAlive &TFRemotoCli::keepAlive() { return wait_->keepAlive(); }
RemoteReads &TFRemotoCli::reads() { return wait_->reads(); }
ServerOutage &TFRemotoCli::outage() { return wait_->outage(); }

void TFRemotoCli::act(const std::function<void()> &handler)
{
    // Once the handler returns, a load that serverBack set aside because a handler was running
    // runs now.
    wait_->act(handler);
    if (loadPending_ && !wait_->acting()) {
        loadPending_ = false;
        serverBack();
    }
}

void TFRemotoCli::serverBack()
{
    // Only a window that has tried and could not load; the one that loaded keeps its rows.
    if (closed_ || !started_ || loaded_ || TimerInicio->isActive())
        return;
    // While a handler runs, the retry is only marked. act runs it when that handler ends.
    if (wait_->acting()) {
        loadPending_ = true;
        return;
    }
    // Out of the handler that heard the server (a keep-alive's end, another read's).
    QTimer::singleShot(0, this, [this] {
        // Checked again, as a load may have succeeded or a handler may have begun before this
        // runs.
        if (!loaded_ && !wait_->acting())
            act([this] { BotonConectarClick(); });
    });
}

void TFRemotoCli::waiting(bool on)
{
    // While the server is read the window answers, but only its line ("Cancelar") and "Cerrar".
    GrupoMaquinas->setEnabled(!on);
    chartPanel_->setEnabled(!on);
}

// shutDown is idempotent, so a window already closed by done() or open() does nothing more here.
TFRemotoCli::~TFRemotoCli() { shutDown(); }

QWidget *TFRemotoCli::buildChartPanel()
{
    auto *panel = new QWidget(this);
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *controls = new QHBoxLayout;

    auto *fecha = new QGroupBox(QStringLiteral("Fecha"), panel);
    auto *ff = new QHBoxLayout(fecha);
    // eHasta2 is hidden, yet setStart, startEdited and checkRange all read and set it. The chart's
    // end date lives there.
    eDesde2 = new DateEdit(s_.msg(), fecha, QStringLiteral("eDesde2"));
    eHasta2 = new DateEdit(s_.msg(), fecha, QStringLiteral("eHasta2"));
    ff->addWidget(new QLabel(QStringLiteral("Desde "), fecha));
    ff->addWidget(eDesde2);
    auto *hasta = new QLabel(QStringLiteral("Hasta "), fecha);
    ff->addWidget(hasta);
    ff->addWidget(eHasta2);
    hasta->hide();
    eHasta2->hide();
    // The chart follows the start once it is typed, as the box is left or on Return, never a
    // date half typed (11/12/20 on the way to 11/12/2026); one that is no date is said then, the
    // chart left as it was.
    connect(eDesde2, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when focus leaves an untouched box; the modified flag skips
        // that case.
        if (!eDesde2->isModified())
            return;
        if (eDesde2->isBad()) {
            // The modified flag stays set, so leaving the box again warns again until the date is
            // fixed.
            s_.msg().warning(eDesde2->refusal());
            return;
        }
        eDesde2->setModified(false);
        act([this] { startEdited(); });
    });
    controls->addWidget(fecha);

    auto *tipo = new QGroupBox(QStringLiteral("Tipo de gráfico"), panel);
    tipo->setObjectName(QStringLiteral("rgTipoGrafico"));
    auto *tg = new QGridLayout(tipo);
    rgTipoGrafico = new QButtonGroup(this);
    const QStringList kinds = chartKindCaptions();
    for (int i = 0; i < kinds.size(); ++i) {
        auto *r = new QRadioButton(kinds[i], tipo);
        // Button ids are caption indexes, and kind() casts them to ChartKind. The captions must
        // list the kinds in the enum's order.
        rgTipoGrafico->addButton(r, i);
        tg->addWidget(r, i / 2, i % 2);
    }
    rgTipoGrafico->button(int(ChartKind::Recaudacion))->setChecked(true);
    connect(rgTipoGrafico, &QButtonGroup::idClicked, this, [this] { kindChanged(); });
    controls->addWidget(tipo);

    gbValor = new QGroupBox(QStringLiteral("Valor en"), panel);
    gbValor->setObjectName(QStringLiteral("rgValor"));
    auto *vg = new QVBoxLayout(gbValor);
    rgValor = new QButtonGroup(this);
    auto *pasos = new QRadioButton(QStringLiteral("Pasos"), gbValor);
    auto *euros = new QRadioButton(QStringLiteral("Euros"), gbValor);
    // Id 1 means euros, and every euros check in this window tests checkedId() == 1.
    rgValor->addButton(pasos, 0);
    rgValor->addButton(euros, 1);
    pasos->setChecked(true);
    vg->addWidget(pasos);
    vg->addWidget(euros);
    gbValor->hide();
    connect(rgValor, &QButtonGroup::idClicked, this, [this] { act([this] { redraw(); }); });
    controls->addWidget(gbValor);

    auto *activar = new QGroupBox(QStringLiteral(" Activar"), panel);
    auto *ag = new QVBoxLayout(activar);
    chkVerMedia = new QCheckBox(QStringLiteral("Ver Media"), activar);
    chkVerMedia->setObjectName(QStringLiteral("chkVerMedia"));
    // Not routed through act: it only redraws from the series already read, without reading the
    // server.
    connect(chkVerMedia, &QCheckBox::clicked, this, [this] { ConfigurarSeries(); });
    ag->addWidget(chkVerMedia);
    controls->addWidget(activar);

    auto *right = new QVBoxLayout;
    // The button's text is the chart's state. While it offers the establishment chart, the machine
    // chart is on show; see showsMachineChart.
    btnLocalMaquina = new QPushButton(QString::fromUtf8(VerLocal), panel);
    btnLocalMaquina->setObjectName(QStringLiteral("btnLocalMaquina"));
    connect(btnLocalMaquina, &QPushButton::clicked, this, [this] { act([this] { toggleChart(); }); });
    right->addWidget(btnLocalMaquina);
    lblHint = new QLabel(QStringLiteral("Haga click sobre cualquiera de las barras para ver el desglose por horas."), panel);
    lblHint->setWordWrap(true);
    right->addWidget(lblHint);
    controls->addLayout(right, 1);
    lay->addLayout(controls);

    DBChart2 = chartView("DBChart2", panel);
    DBChart2->chart()->setTitle(QStringLiteral("GRÁFICO DE LA MÁQUINA"));
    DBChart2->setEnabled(false);
    lay->addWidget(DBChart2, 1);
    return panel;
}

QChart *TFRemotoCli::chart() const { return DBChart2->chart(); }

void TFRemotoCli::open(const OpenRequest &request)
{
    // prepare runs before the window is shown, so the target and caption are set when showEvent
    // starts the first load.
    prepare(request);
    showModal(*this);
    // Nothing of the window goes on once it is gone from the screen (its timers, its workers).
    shutDown();
    // Deleted later, not here, so the events still queued for the window do not reach a deleted
    // object.
    deleteLater();
}

void TFRemotoCli::prepare(const OpenRequest &request)
{
    // Kept false until a load succeeds. BotonConectarClick sets it so the first row selected draws
    // its chart.
    RefrescarGrafico = false;
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->clear();
    // Connects telemetry before the target is chosen. The rows are read later, by
    // BotonConectarClick.
    conexion_->ConectarTelemetria();
    hub_->setTarget(establishmentTarget(s_, request));
    GrupoMaquinas->setTitle(establishmentCaption(hub_->target().nombre));
}

void TFRemotoCli::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!started_) {
        started_ = true;
        TimerInicio->start();
    }
}

void TFRemotoCli::BotonConectarClick()
{
    // Stopped so that a manual connect cancels a pending start, and so serverBack's isActive test
    // does not block a retry.
    TimerInicio->stop();
    // The grid lets go of hub_'s rows before hub_->connect() reloads them, so it never reads a
    // vector being refilled.
    model_->setRows(nullptr);
    loaded_ = false;
    if (hub_->connect() != EstablishmentTelemetry::Outcome::Loaded) {
        // Nothing of an earlier load stays on show.
        for (QLineEdit *e : {FechaRec, HoraRec, EntradaRec, SalidaRec, EurBrutoRec, PorcPremioRec, Fecha, Hora, ContEntrada, ContSalida})
            e->clear();
        EdBrutoNew->setText(QStringLiteral("0,00 €"));
        lblPorcPremio->setText(QStringLiteral("0,00 %"));
        EstadoLed = LedNone;
        showLight(LedNone, kCoverageNone);
        clearChart();
        return;
    }
    loaded_ = true;
    RefrescarGrafico = true;
    model_->setRows(&hub_->rows());
    const int row = hub_->initialRow();
    if (row >= 0)
        GridMaquinas->setCurrentIndex(model_->index(row, 0));
}

int TFRemotoCli::currentRow() const
{
    const QModelIndex i = GridMaquinas->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// True while the button offers "Ver gráfico del local", that is, while the machine chart is shown.
bool TFRemotoCli::showsMachineChart() const { return btnLocalMaquina->text() == QString::fromUtf8(VerLocal); }

// checkedId() is -1 when no button is checked, and that is clamped to the first kind.
ChartKind TFRemotoCli::kind() const { return ChartKind(std::max(0, rgTipoGrafico->checkedId())); }

void TFRemotoCli::showLight(int led, int coverage)
{
    Led->setPixmap(ledPicture(led));
    // The index is also stored as a property, so the current light can be read back from the
    // widget.
    Led->setProperty("indice", led);
    Cobertura->setPixmap(coveragePicture(coverage));
    Cobertura->setProperty("indice", coverage);
}

void TFRemotoCli::rowChanged(int row)
{
    // Ignores the -1 given when the current index is cleared, and indexes past the rows after a
    // reload.
    if (row < 0 || row >= int(hub_->rows().size()))
        return;
    const TelemetryRow &r = hub_->rows()[size_t(row)];
    const RowFigures &f = r.figures;
    FechaRec->setText(f.fechaRec);
    HoraRec->setText(f.horaRec);
    EntradaRec->setText(QString::number(f.entradaRec));
    SalidaRec->setText(QString::number(f.salidaRec));
    EurBrutoRec->setText(f.eurBrutoRec.toString());
    PorcPremioRec->setText(number(f.porcPremioRec, 2));
    Fecha->setText(r.reading.fecha.isValid() ? formatDate(r.reading.fecha) : QString());
    Hora->setText(r.reading.hora.isValid() ? formatTime(r.reading.hora) : QString());
    ContEntrada->setText(QString::number(r.reading.contEntrada));
    ContSalida->setText(QString::number(r.reading.contSalida));
    EdBrutoNew->setText(f.bruto.value_or(Money()).toString(true));
    // plainNumber is used here instead of number(), so this plate gets no thousands grouping.
    lblPorcPremio->setText(plainNumber(f.porcPremio.value_or(0.0), 2) + QStringLiteral(" %"));   // "##0.00"

    // Each machine starts its chart from the date of its last collection, and setStart fills in
    // the end.
    setStart(chartStartFor(f.fUltRecauda, s_.today()));

    // The previous level is passed in, and coverageIndex may return it when this reading gives
    // none.
    NivelCobertura = coverageIndex(r.reading.cobertura, NivelCobertura);
    // What the server says of this machine (its light, its chart) replaces the last one's; a
    // read that fails or is given up leaves neither of the machine before.
    auto blank = qScopeGuard([this] {
        EstadoLed = LedNone;
        showLight(LedNone, NivelCobertura);
        titleChart();
        clearChart();
    });
    // Asks the server for the board's state only for the machine chart. The establishment chart
    // shows no light.
    EstadoLed = showsMachineChart() ? ledIndex(hub_->boardNow(r.reading.codMaq), r.reading.ultConexion, r.reading.envioCont)
                                    : int(LedNone);
    showLight(EstadoLed, NivelCobertura);
    if (RefrescarGrafico)
        redraw(true);
    // Reached only when nothing above threw, so the guard's blanking runs only on a failed or
    // abandoned read.
    blank.dismiss();
}

void TFRemotoCli::setStart(const QDate &d)
{
    eDesde2->setDate(d);
    eHasta2->setDate(chartEndFor(d, s_.today()));
}

void TFRemotoCli::startEdited()
{
    const auto d = eDesde2->date();
    // An empty or invalid date leaves the chart and the end date as they were.
    if (!d || !d->isValid())
        return;
    eHasta2->setDate(chartEndFor(*d, s_.today()));
    redraw();
}

void TFRemotoCli::redraw(bool fromRowChange)
{
    if (showsMachineChart())
        GraficoMaquina(fromRowChange);
    else
        GraficoLocal(fromRowChange);
}

bool TFRemotoCli::checkRange()
{
    const auto start = eDesde2->date(), end = eHasta2->date();
    // Any missing or invalid date refuses the draw silently.
    if (!start || !end || !start->isValid() || !end->isValid())
        return false;
    if (!chartTooLong(*start, *end))
        return true;
    s_.msg().information(QString::fromUtf8(MasDe30));
    // Moves the start to kMaxChartDays - 1 days before today and lets setStart set the end. No
    // chart is drawn until the user acts again.
    setStart(s_.today().addDays(-(kMaxChartDays - 1)));
    eDesde2->setFocus();
    return false;
}

void TFRemotoCli::GraficoMaquina(bool)
{
    const int row = currentRow();
    if (row < 0)
        return;
    const TelemetryRow &r = hub_->rows()[size_t(row)];
    titleChart();
    if (!checkRange())
        return;
    // The chart view starts disabled and is enabled by the first draw that passes the range check.
    DBChart2->setEnabled(true);
    // A read that fails or is given up leaves no bars under this title.
    auto blank = qScopeGuard([this] { clearChart(); });
    try {
        // The last argument of daily() asks for euros when id 1 is checked. Its result replaces
        // series_ only when no exception was thrown.
        series_ = dailySeries(hub_->daily(r.reading.codMaq, *eDesde2->date(), *eHasta2->date(), rgValor->checkedId() == 1), false);
    } catch (const UserError &) {
        // The machine chart's failure is not told.
        return;
    }
    blank.dismiss();
    ConfigurarSeries();
}

void TFRemotoCli::GraficoLocal(bool fromRowChange)
{
    titleChart();
    if (!checkRange())
        return;
    DBChart2->setEnabled(true);
    auto blank = qScopeGuard([this] { clearChart(); });
    try {
        series_ = dailySeries(hub_->daily(QString(), *eDesde2->date(), *eHasta2->date(), rgValor->checkedId() == 1), true);
    } catch (const UserError &) {
        // A failure from a row move is dropped, leaving the chart blank. One from a user's own
        // action is thrown on to act.
        if (fromRowChange)
            return;
        throw;
    }
    blank.dismiss();
    ConfigurarSeries();
}

void TFRemotoCli::titleChart()
{
    const int row = currentRow();
    // The establishment title is set even with no row selected. The machine title is set only for
    // a valid row, and otherwise the old title stays.
    if (!showsMachineChart())
        chart()->setTitle(QStringLiteral("GRÁFICO DEL CLIENTE: ") + hub_->target().nombre);
    else if (row >= 0 && row < int(hub_->rows().size()))
        chart()->setTitle(QStringLiteral("GRÁFICO DE LA MÁQUINA: ") + hub_->rows()[size_t(row)].reading.codMaq + QLatin1Char(' ')
                          + hub_->rows()[size_t(row)].machine.modelo);
}

void TFRemotoCli::clearChart()
{
    // Drawing an empty DailySeries clears the bars and lines but keeps the axes, titled for the
    // current kind.
    series_ = DailySeries{};
    ConfigurarSeries();
}

void TFRemotoCli::ConfigurarSeries()
{
    const ChartKind k = kind();
    const bool euros = rgValor->checkedId() == 1;
    // played becomes trimZeros, so counts such as "12,00" are labelled "12". Euro series keep
    // their cents.
    const auto serie = [&](const char *name, const std::vector<std::optional<Money>> &v, bool played) {
        // Steps are whole numbers; euros show their cents.
        return DrawnSeries{QString::fromUtf8(name), asDoubles(v), 2, played};
    };
    std::vector<DrawnSeries> bars, lines;
    QString left;
    switch (k) {
    case ChartKind::Jugadas:
        left = QStringLiteral("JUGADAS");
        bars.push_back(serie("JUGADO", series_.jugado, true));
        break;
    case ChartKind::Recaudacion:
        left = QStringLiteral("RECAUDACIÓN");
        bars.push_back(serie("BRUTO", series_.bruto, false));
        break;
    case ChartKind::Premios:
        left = QStringLiteral("PREMIOS");
        // Prizes in steps are trimmed like plays. Prizes in euros keep two decimals.
        bars.push_back(serie("PAGADO", series_.pagado, !euros));
        break;
    case ChartKind::ApostadoPagado:
        left = QStringLiteral("APOSTADO Y PREMIOS");
        lines.push_back(serie("JUGADO", series_.lineJugado, false));
        lines.push_back(serie("PAGADO", series_.linePagado, false));
        break;
    case ChartKind::Todo:
        left = QStringLiteral("PREMIOS");
        bars.push_back(serie("JUGADO", series_.jugado, true));
        bars.push_back(serie("PAGADO", series_.pagado, false));
        bars.push_back(serie("BRUTO", series_.bruto, false));
        break;
    }
    // drawn_ is rebuilt from scratch each time, so a mean from an earlier draw never carries over.
    drawn_ = DrawnChart{};
    if (chkVerMedia->isChecked() && chkVerMedia->isEnabled())
        if (const auto *source = meanSource(series_, k))
            if ((drawn_.media = meanOfDrawn(*source)))
                lines.push_back(DrawnSeries{QStringLiteral("MEDIA"),
                                           std::vector<std::optional<double>>(series_.labels.size(), drawn_.media->toDouble()), 2,
                                           true});
    QPointer<TFRemotoCli> self(this);
    drawChart(chart(), series_.labels, left, bars, k != ChartKind::Todo, lines, [self](int index) {
        if (self)
            self->openDay(index);
    });
    drawn_.series = seriesNames(chart());
    drawn_.leftTitle = left;
}

void TFRemotoCli::kindChanged()
{
    const ChartKind k = kind();
    // Apostado/Pagado draws only lines, so it offers no mean and no bars to click for the hourly
    // breakdown.
    const bool media = k != ChartKind::ApostadoPagado;
    if (!media)
        chkVerMedia->setChecked(false);
    chkVerMedia->setEnabled(media);
    lblHint->setVisible(media);
    if (k == ChartKind::Todo)
        rgValor->button(1)->setChecked(true);
    gbValor->setVisible(k == ChartKind::Jugadas || k == ChartKind::Premios);
    ConfigurarSeries();
}

void TFRemotoCli::toggleChart()
{
    if (!showsMachineChart()) {
        btnLocalMaquina->setText(QString::fromUtf8(VerLocal));
        // Going back to the machine chart restores the light saved for the current row in
        // EstadoLed, without asking the server again.
        showLight(EstadoLed, NivelCobertura);
    } else {
        btnLocalMaquina->setText(QString::fromUtf8(VerMaquina));
        showLight(LedNone, kCoverageNone);
    }
    const ChartKind k = kind();
    gbValor->setVisible(k == ChartKind::Jugadas || k == ChartKind::Premios);
    redraw();
}

void TFRemotoCli::openDay(int index)
{
    const ChartKind k = kind();
    if (index < 0 || index >= series_.labels.size() ||
        (k != ChartKind::Jugadas && k != ChartKind::Recaudacion && k != ChartKind::Premios))
        return;
    // The category label is the day itself. A label that does not parse opens nothing.
    const auto day = parseDate(series_.labels[index]);
    if (!day)
        return;
    const bool machine = showsMachineChart();
    const int row = currentRow();
    if (machine && row < 0)
        return;
    act([&] {
        const QString codMaq = machine ? hub_->rows()[size_t(row)].reading.codMaq : QString();
        auto *dia = new TFGraficoDia(*conexion_, hub_->chartMachines(codMaq), k, this);
        // Owns the dialog while it is set up, so a failed hourly read deletes it. Ownership is
        // released just before it is shown.
        std::unique_ptr<TFGraficoDia> owned(dia);
        dia->lblTitulo->setText(QStringLiteral("LECTURA POR HORAS DEL DÍA ") + day->toString(QStringLiteral("dd-MM-yyyy")));
        dia->FechaDia = *day;
        dia->DbChart1->setEnabled(true);
        const QString title = chart()->title();
        // For the establishment chart an empty first entry turns into a blank line above the
        // chart's title once the entries are joined.
        dia->setTitles(machine ? QStringList{title} : QStringList{QString(), title});
        dia->CargarGraficoHoras();
        owned.release();
        showModal(*dia);
        dia->deleteLater();
    });
}

void TFRemotoCli::keepAliveTick()
{
    wait_->keepAlive().tick();
}

void TFRemotoCli::done(int r)
{
    // A handler still running (its wait for the server given up here) closes the window once
    // it has ended.
    if (!wait_->mayClose(r))
        return;
    shutDown();
    QDialog::done(r);
}

void TFRemotoCli::shutDown()
{
    // closed_ makes this idempotent, and serverBack also checks it so a closed window never
    // reloads.
    if (closed_)
        return;
    closed_ = true;
    TimerInicio->stop();
    wait_->stop();
    conexion_->close();
}

// --- Day by hours ---

TFGraficoDia::TFGraficoDia(ServerAccess server, std::vector<ChartMachine> machines, ChartKind kind, QWidget *parent)
    : QDialog(parent), server_(server), machines_(std::move(machines)), kind_(kind)
{
    setObjectName(QStringLiteral("FGraficoDia"));
    setWindowTitle(QStringLiteral("Grafico del día"));
    auto *lay = new QVBoxLayout(this);
    lblTitulo = headingLabel(QStringLiteral("LECTURA REMOTA DIA"), this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lay->addWidget(lblTitulo);
    DbChart1 = chartView("DbChart1", this);
    DbChart1->setEnabled(false);
    lay->addWidget(DbChart1, 1);
    auto *bottom = new QHBoxLayout;
    Cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    Cerrar->setObjectName(QStringLiteral("Cerrar"));
    connect(Cerrar, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addStretch();
    bottom->addWidget(Cerrar);
    lay->addLayout(bottom);
    // Draws an empty chart first so the hour axis shows before CargarGraficoHoras reads the day.
    drawChart(DbChart1->chart(), hourLabels(), QStringLiteral("JUGADAS"), {}, false, {}, {});
    resize(900, 560);
}

// Each title becomes a line of the chart's title, joined with a <br> break.
void TFGraficoDia::setTitles(const QStringList &titles) { DbChart1->chart()->setTitle(titles.join(QStringLiteral("<br>"))); }

void TFGraficoDia::CargarGraficoHoras()
{
    // Copies are captured by value, so the read's lambda holds nothing that points into this
    // dialog.
    const std::vector<ChartMachine> machines = machines_;
    const QDate day = FechaDia;
    const ChartKind kind = kind_;
    const HourSlots h = server_.read([machines, day, kind](Database &db) { return hourlySlots(db, machines, day, kind); });
    points_ = hourlyPoints(h, kind_);
    DrawnSeries serie;
    serie.values = points_;
    QString left;
    switch (kind_) {
    case ChartKind::Premios:
        left = QStringLiteral("PREMIOS");
        serie.name = QStringLiteral("PREMIOS");
        break;
    case ChartKind::Jugadas:
        left = QStringLiteral("APOSTADO");
        serie.name = QStringLiteral("JUGADAS HORA");
        // Plays per hour are whole numbers, so their labels show no decimals. Other kinds keep
        // two.
        serie.decimals = 0;
        break;
    default:
        left = QStringLiteral("RECAUDACIÓN");
        serie.name = QStringLiteral("RECAUDACIÓN HORA");
        break;
    }
    drawChart(DbChart1->chart(), hourLabels(), left, {serie}, true, {}, {});
    // Records the drawn chart's series names and left title, with no mean.
    drawn_ = DrawnChart{seriesNames(DbChart1->chart()), left, std::nullopt};
}

} // namespace ravelmon::telemetry
