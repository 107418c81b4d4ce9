#include "company_charts_page.h"

#include "machines/ui/chart_axis.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include "parties/ui/company_window.h"
#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/report/report.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::collection_reports {

namespace {

constexpr int ChartsProcess = 20;

QButtonGroup *radioGroup(const QString &name, const QString &caption, const QStringList &items, QWidget *parent,
                         QLayout *into)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    auto *lay = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    group->setObjectName(name);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), box);
        group->addButton(b, i);
        lay->addWidget(b);
    }
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

QComboBox *combo(const QString &name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Room for the widest entry and the look's frame and arrow: years and company codes are
    // short, so a little slack covers whatever the lists hold later.
    c->setMinimumWidth(std::max(c->sizeHint().width() + 8, 90));
    return c;
}

} // namespace

CompanyChartsPage::CompanyChartsPage(parties::TFEmpresa &w, Session &s, const WindowRegistry *windows, QWidget *parent)
    : QWidget(parent), w_(w), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("GraficosEmpresas"));
    auto *top = new QHBoxLayout;
    auto *filters = new QGridLayout;
    QStringList years{QString()};
    for (int y : machines::chartYears(s_.today().year()))
        years << QString::number(y);
    EditAnyo = combo(QStringLiteral("EditAnyo"), years, this);
    QStringList empresas{QString()};
    guarded(s_.msg(), [&] { empresas << columnTexts(s_.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control")); });
    EditEmpresa = combo(QStringLiteral("EditEmpresa"), empresas, this);
    EditImporte = combo(QStringLiteral("EditImporte"), machines::chartAmountTexts(), this);
    EditImporte->setCurrentIndex(-1);
    EditTipo = combo(QStringLiteral("EditTipo"), {QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("J")}, this);
    filters->addWidget(new QLabel(QStringLiteral("Gráficos Año "), this), 0, 0);
    filters->addWidget(EditAnyo, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("Empresa "), this), 1, 0);
    filters->addWidget(EditEmpresa, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("Recaudación "), this), 2, 0);
    filters->addWidget(EditImporte, 2, 1);
    filters->addWidget(new QLabel(QStringLiteral("Máquinas Tipo "), this), 3, 0);
    filters->addWidget(EditTipo, 3, 1);
    top->addLayout(filters);

    Radio = radioGroup(QStringLiteral("Radio"), QStringLiteral(" Tipo de gráfico"),
                       {QStringLiteral("Recaudaciones y Medias absolutas"), QStringLiteral("Medias por unidad Máquina"),
                        QStringLiteral("Medias de Modelos"), QStringLiteral("Medias de Clientes"), QStringLiteral("Medias de Comerciales")},
                       this, top);
    auto *kinds = new QVBoxLayout;
    RadioTipo = radioGroup(QStringLiteral("RadioTipo"), QString(), {QStringLiteral("Barras"), QStringLiteral("Tarta")}, this, kinds);
    RadioMedias = radioGroup(QStringLiteral("RadioMedias"), QStringLiteral(" Medias"), {QStringLiteral("Absoluta"), QStringLiteral("Máquina")}, this, kinds);
    top->addLayout(kinds);

    auto *activar = new QGroupBox(QStringLiteral(" Activar"), this);
    auto *al = new QVBoxLayout(activar);
    const auto box = [&](const char *name, const char *caption) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), activar);
        c->setObjectName(QString::fromLatin1(name));
        al->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this, c] { boxClicked(c); });
        return c;
    };
    VerRecauda = box("VerRecauda", "Recaudación");
    VerMedia1 = box("VerMedia1", "Media Diaria");
    VerMedia3 = box("VerMedia3", "Media Semanal");
    VerMedia2 = box("VerMedia2", "Media Absoluta");
    VerCantiMaq = box("VerCantiMaq", "Núm. Máquinas");
    top->addWidget(activar);

    auto *buttons = new QVBoxLayout;
    const auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BotonVer = button("BotonVer", "Gráfico");
    BotonLiqui = button("BotonLiqui", "Imprimir");
    BotonClientes = button("BotonClientes", "Cliente");
    BotonModelos = button("BotonModelos", "Modelo");
    BotonMaquinas = button("BotonMaquinas", "Máquina");
    Check3D = new QCheckBox(QStringLiteral("3D"), this);
    Check3D->setObjectName(QStringLiteral("Check3D"));
    Scroll = new QSlider(Qt::Horizontal, this);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setRange(1, 100);
    Scroll->setValue(30);
    Scroll->setEnabled(false);
    buttons->addWidget(Check3D);
    buttons->addWidget(Scroll);
    pagina_ = new WholeSpinBox(s_.msg(), this);
    pagina_->setObjectName(QStringLiteral("Pagina"));
    pagina_->setPrefix(QStringLiteral("Página "));
    pagina_->setRange(1, 1);
    buttons->addWidget(pagina_);
    top->addLayout(buttons);
    top->addStretch(1);

    DBChart1 = new QChartView(new QChart, this);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setRenderHint(QPainter::Antialiasing);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(top);
    lay->addWidget(DBChart1, 1);

    connect(BotonVer, &QPushButton::clicked, this, &CompanyChartsPage::draw);
    connect(BotonLiqui, &QPushButton::clicked, this, &CompanyChartsPage::print);
    for (QComboBox *c : {EditAnyo, EditEmpresa, EditImporte, EditTipo})
        connect(c, qOverload<int>(&QComboBox::activated), this, &CompanyChartsPage::invalidate);
    connect(Radio, &QButtonGroup::idClicked, this, [this] { draw(); });
    connect(RadioTipo, &QButtonGroup::idClicked, this, [this] { draw(); });
    connect(RadioMedias, &QButtonGroup::idClicked, this, [this] {
        if (isRanking(chart()))
            draw();
    });
    connect(Check3D, &QCheckBox::clicked, this, [this](bool on) {
        Scroll->setEnabled(on);
        render();
    });
    connect(Scroll, &QSlider::valueChanged, this, [this] { render(); });
    connect(pagina_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int p) { showPage(p - 1); });

    bindOpener(BotonClientes, windows_, QStringLiteral("TFClientes"),
               [this] { openChart(QStringLiteral("TFClientes"), preset::Client); });
    bindOpener(BotonModelos, windows_, QStringLiteral("TFModelos"), [this] { openChart(QStringLiteral("TFModelos"), preset::Model); });
    bindOpener(BotonMaquinas, windows_, QStringLiteral("TFMaquinas"), [this] { openChart(QStringLiteral("TFMaquinas"), nullptr); });

    // The window's openings: the menu's chart kinds draw at once.
    connect(&w_, &parties::TFEmpresa::opened, this, [this](int page, int kind) {
        if (page != parties::TFEmpresa::Charts)
            return;
        previousTab_ = page;
        setChart(kind);
        draw();
    });
    // Reaching the page by its tab asks for the charts' process, then starts on this year.
    QTabWidget *tabs = w_.PageControl;
    connect(tabs->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) { byTab_ = index == parties::TFEmpresa::Charts; });
    connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int index) {
        const bool tab = byTab_;
        byTab_ = false;
        if (index != parties::TFEmpresa::Charts) {
            previousTab_ = index;
            return;
        }
        if (!tab)
            return;
        // Rights that cannot be read (the server lost) keep the page left, as a refusal does.
        bool allowed = false;
        guarded(s_.msg(), [&] { allowed = s_.rights().ComprobarProceso(ChartsProcess); });
        if (!allowed) {
            const QSignalBlocker block(tabs);
            tabs->setCurrentIndex(previousTab_);
            return;
        }
        reachedByTab();
    });
    enableGroups();
    invalidate();
    render();
}

CompanyChart CompanyChartsPage::chart() const
{
    return CompanyChart(std::max(0, Radio->checkedId()));
}

void CompanyChartsPage::setChart(int kind)
{
    if (auto *b = Radio->button(std::clamp(kind, 0, 4)))
        b->setChecked(true);
}

bool CompanyChartsPage::pie() const
{
    return RadioTipo->checkedId() == 1;
}

ChartBoxes CompanyChartsPage::boxes() const
{
    ChartBoxes b;
    b.recaudacion = VerRecauda->isChecked();
    b.mediaDiaria = VerMedia1->isChecked();
    b.mediaSemanal = VerMedia3->isChecked();
    b.mediaAbsoluta = VerMedia2->isChecked();
    b.numMaquinas = VerCantiMaq->isChecked();
    return b;
}

CompanyChartInput CompanyChartsPage::input() const
{
    CompanyChartInput in;
    in.year = EditAnyo->currentText().toInt();
    in.empresa = EditEmpresa->currentText();
    in.tipo = EditTipo->currentText();
    in.importe = EditImporte->currentText();
    in.perMachine = RadioMedias->checkedId() == 1;
    return in;
}

void CompanyChartsPage::reachedByTab()
{
    EditAnyo->setCurrentText(QString::number(s_.today().year()));
    EditImporte->setCurrentText(QStringLiteral("BRUTA"));
    EditTipo->setCurrentIndex(0);
}

void CompanyChartsPage::enableGroups()
{
    const ChartEnabling e = chartEnabling(chart(), pie());
    for (QCheckBox *c : {VerRecauda, VerMedia1, VerMedia2, VerMedia3, VerCantiMaq})
        c->setEnabled(e.boxes);
    for (QAbstractButton *b : RadioMedias->buttons())
        b->setEnabled(e.medias);
}

void CompanyChartsPage::resetBoxes()
{
    const ChartBoxes b = collection_reports::resetBoxes(chart());
    VerRecauda->setChecked(b.recaudacion);
    VerMedia1->setChecked(b.mediaDiaria);
    VerMedia3->setChecked(b.mediaSemanal);
    VerMedia2->setChecked(b.mediaAbsoluta);
    VerCantiMaq->setChecked(b.numMaquinas);
}

void CompanyChartsPage::invalidate()
{
    BotonVer->setEnabled(true);
    for (QCheckBox *c : {VerRecauda, VerMedia1, VerMedia2, VerMedia3, VerCantiMaq})
        c->setEnabled(false);
}

void CompanyChartsPage::draw()
{
    BotonVer->setEnabled(false);
    enableGroups();
    resetBoxes();
    guarded(s_.msg(), [this] {
        data_ = companyChart(s_.db(), chart(), input());
        drawnChart_ = chart();
        drawn_ = true;
        chosen_.clear();
    });
    const int n = std::max<int>(1, data_.labels.size());
    const int pages = pie() ? 1 : (n + data_.pointsPerPage - 1) / data_.pointsPerPage;
    {
        const QSignalBlocker block(pagina_);
        pagina_->setRange(1, std::max(1, pages));
        pagina_->setValue(1);
    }
    page_ = 0;
    DBChart1->setToolTip(data_.hint);
    render();
}

void CompanyChartsPage::showPage(int page)
{
    page_ = std::max(0, page);
    render();
}

void CompanyChartsPage::boxClicked(QCheckBox *box)
{
    // A bar series of its own replaces the flat mean.
    if (box == VerRecauda || box == VerMedia1 || box == VerMedia3)
        VerMedia2->setChecked(false);
    render();
}

void CompanyChartsPage::render()
{
    auto *c = new QChart;
    c->setTitleBrush(Qt::gray);
    if (drawn_) {
        if (pie()) {
            c->setTitle(data_.pieTitle);
            c->legend()->setAlignment(Qt::AlignRight);
            auto *pieSeries = new QPieSeries;
            pieSeries->setName(companySeriesTitle(data_.pieSerie));
            for (size_t i = 0; i < data_.pie.size(); ++i)
                if (data_.pie[i] && *data_.pie[i] > 0) {
                    QPieSlice *slice = pieSeries->append(data_.pieLabels.value(int(i)), *data_.pie[i]);
                    connect(slice, &QPieSlice::clicked, this, [this, i] { pointClicked(int(i)); });
                }
            c->addSeries(pieSeries);
        } else {
            c->setTitle(data_.title);
            c->legend()->setAlignment(Qt::AlignBottom);
            const int first = page_ * data_.pointsPerPage;
            const int last = std::min<int>(data_.labels.size(), first + data_.pointsPerPage) - 1;
            auto *axisX = new QBarCategoryAxis;
            // The axis takes each category once: two clients of one name, or no name, still
            // get a bar each.
            QStringList categories;
            for (int i = first; i <= last; ++i) {
                QString label = data_.labels.at(i);
                while (label.isEmpty() || categories.contains(label))
                    label += QChar(0x200B);
                categories << label;
            }
            axisX->append(categories);
            auto *axisY = machines::spanishValueAxis();
            axisY->setTitleText(data_.axisTitle);
            c->addAxis(axisX, Qt::AlignBottom);
            c->addAxis(axisY, Qt::AlignLeft);
            const std::vector<int> shown = visibleSeries(drawnChart_, boxes());
            double top = 0;
            auto *bars = new QBarSeries;
            // There is no perspective in these charts: the depth bar widens the bars instead.
            if (Check3D->isChecked())
                bars->setBarWidth(0.3 + 0.6 * Scroll->value() / 100.0);
            for (int s : shown) {
                const auto it = data_.bars.find(s);
                if (it == data_.bars.end())
                    continue;
                const Points &points = it->second;
                if (s == serie::LineaMediaDiaria || s == serie::NumMaquinas) {
                    QXYSeries *xy = s == serie::NumMaquinas ? static_cast<QXYSeries *>(new QScatterSeries) : new QLineSeries;
                    xy->setName(companySeriesTitle(s));
                    for (int i = first; i <= last; ++i)
                        if (const auto &p = points[size_t(i)]) {
                            xy->append(i - first, *p);
                            top = std::max(top, *p);
                        }
                    c->addSeries(xy);
                    xy->attachAxis(axisX);
                    xy->attachAxis(axisY);
                    continue;
                }
                auto *set = new QBarSet(companySeriesTitle(s));
                for (int i = first; i <= last; ++i) {
                    *set << points[size_t(i)].value_or(0);
                    top = std::max(top, points[size_t(i)].value_or(0));
                }
                connect(set, &QBarSet::clicked, this, [this, first](int index) { pointClicked(first + index); });
                bars->append(set);
            }
            if (!bars->barSets().isEmpty()) {
                c->addSeries(bars);
                bars->attachAxis(axisX);
                bars->attachAxis(axisY);
            } else {
                delete bars;
            }
            if (VerMedia2->isChecked())
                if (const auto mean = companyAbsoluteMean(data_, drawnChart_, boxes())) {
                    auto *line = new QLineSeries;
                    line->setName(companySeriesTitle(serie::MediaAbsoluta));
                    line->setColor(Qt::magenta);
                    for (int i = first; i <= std::max(first, last); ++i)
                        line->append(i - first, *mean);
                    c->addSeries(line);
                    line->attachAxis(axisX);
                    line->attachAxis(axisY);
                    top = std::max(top, *mean);
                }
            axisY->setRange(0, std::max(top * 1.1, 5.0));
            axisY->applyNiceNumbers();
            machines::labelTicks(axisY);
        }
    }
    QChart *old = DBChart1->chart();
    DBChart1->setChart(c);
    delete old;
}

void CompanyChartsPage::pointClicked(int index)
{
    if (!drawn_ || index < 0 || index >= data_.codes.size())
        return;
    if (drawnChart_ == CompanyChart::Modelos) {
        chosen_ = data_.codes.at(index);
        if (BotonModelos->isEnabled())
            BotonModelos->click();
    } else if (drawnChart_ == CompanyChart::Clientes) {
        chosen_ = data_.codes.at(index);
        if (BotonClientes->isEnabled())
            BotonClientes->click();
    }
}

void CompanyChartsPage::openChart(const QString &window, const char *codeKey)
{
    if (!windows_)
        return;
    OpenRequest r;
    r.mode = window == QLatin1String("TFClientes") ? 7 : 2;
    r.parent = &w_;
    if (codeKey)
        r.setPreset(codeKey, chosen_);
    if (const int year = EditAnyo->currentText().toInt(); year > 0)
        r.setPreset(preset::Year, year);
    guarded(s_.msg(), [&] { windows_->open(window, r); });
}

QImage chartPicture(QChart &chart)
{
    QGraphicsScene *scene = chart.scene();
    if (!scene)
        return {};
    const QRectF source = chart.sceneBoundingRect();
    // A landscape A4 page at about 300 dots per inch, the chart's own proportions kept.
    const QSizeF size = source.size().scaled(QSizeF(3300, 2300), Qt::KeepAspectRatio);
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    scene->render(&p, QRectF(QPointF(0, 0), size), source);
    return image;
}

void chartPrintLayout(report::Layout &lay, const QImage &chart)
{
    lay.title = QStringLiteral("Gráfico de Empresa");
    lay.setLandscape(true);
    const QSizeF page = lay.pageSizeMm();
    const double w = lay.printableWidth();
    const double h = page.height() - lay.margins.top() - lay.margins.bottom();
    const QSizeF fit = chart.isNull() ? QSizeF(w, h) : QSizeF(chart.size()).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
    lay.summary.height = fit.height();
    lay.summary.picture((w - fit.width()) / 2, 0, fit.width(), fit.height(), chart);
}

void CompanyChartsPage::print()
{
    guarded(s_.msg(), [this] {
        report::Layout lay;
        chartPrintLayout(lay, chartPicture(*DBChart1->chart()));
        // Printed on the current printer in landscape; the printer's own setting is left alone.
        report::printOrPreview(s_, lay, 1, this);
    });
}

void plugCompanyCharts(WindowRegistry &windows, Session &s)
{
    windows.addPlug(QStringLiteral("TFEmpresa"), [&windows, &s](QWidget &w) {
        auto *empresa = qobject_cast<parties::TFEmpresa *>(&w);
        if (!empresa)
            return;
        QWidget *page = empresa->PageControl->widget(parties::TFEmpresa::Charts);
        auto *lay = page->layout() ? page->layout() : new QVBoxLayout(page);
        lay->addWidget(new CompanyChartsPage(*empresa, s, &windows, page));
    });
}

} // namespace ravelmon::collection_reports
