#pragma once

#include <QImage>
#include <QWidget>

#include "collection_reports/company_charts.h"
#include "platform/ui/whole_spin_box.h"

class QButtonGroup;
class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QPushButton;
class QSlider;

namespace ravelmon {
class Session;
class WindowRegistry;
namespace parties {
class TFEmpresa;
}
namespace report {
class Layout;
}
}

namespace ravelmon::collection_reports {

// The company window's page "      Gráficos de Empresas     ": one year of the company's
// collections as monthly takings, averages per machine, or rankings of models, clients and
// sales representatives. A click on a model's or client's bar opens its own yearly chart.
// The page is plugged into the window when the window is made; the menu's openings (chart
// kind preset) draw at once, reaching it by its tab asks for process 20 first.
class CompanyChartsPage : public QWidget {
    Q_OBJECT
public:
    CompanyChartsPage(parties::TFEmpresa &w, Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);

    // "Gráfico": the boxes reset for the chart kind, the chart read and drawn.
    void draw();
    // A click on the bar (or slice) at `index`: models and clients open their own chart.
    void pointClicked(int index);
    // The chart kind chosen; setting another one draws at once.
    CompanyChart chart() const;
    void setChart(int kind);

    const CompanyChartData &data() const { return data_; }
    bool isDrawn() const { return drawn_; }
    ChartBoxes boxes() const;
    QChartView *view() const { return DBChart1; }
    // The code a click chose (the model or the client), as the next windows read it.
    QString chosenCode() const { return chosen_; }
    int page() const { return page_; }
    void showPage(int page);

    QComboBox *EditAnyo = nullptr, *EditEmpresa = nullptr, *EditImporte = nullptr, *EditTipo = nullptr;
    QButtonGroup *Radio = nullptr, *RadioTipo = nullptr, *RadioMedias = nullptr;
    QCheckBox *VerRecauda = nullptr, *VerMedia1 = nullptr, *VerMedia2 = nullptr, *VerMedia3 = nullptr, *VerCantiMaq = nullptr;
    QCheckBox *Check3D = nullptr;
    QSlider *Scroll = nullptr;
    QPushButton *BotonVer = nullptr, *BotonLiqui = nullptr, *BotonClientes = nullptr, *BotonModelos = nullptr,
                *BotonMaquinas = nullptr;
    QChartView *DBChart1 = nullptr;

private:
    void reachedByTab();
    void enableGroups();
    void resetBoxes();
    void invalidate();
    void render();
    void boxClicked(QCheckBox *box);
    void openChart(const QString &window, const char *codeKey);
    void print();
    CompanyChartInput input() const;
    bool pie() const;

    parties::TFEmpresa &w_;
    Session &s_;
    const WindowRegistry *windows_;
    CompanyChartData data_;
    CompanyChart drawnChart_ = CompanyChart::Meses;
    bool drawn_ = false;
    int page_ = 0;
    WholeSpinBox *pagina_ = nullptr;
    QString chosen_;
    int previousTab_ = 0;
    bool byTab_ = false;
};

// The one-page landscape layout "Imprimir" prints: the chart's picture across the page.
void chartPrintLayout(report::Layout &lay, const QImage &chart);
// The chart drawn at print resolution (about 300 dpi over a landscape A4 page).
QImage chartPicture(QChart &chart);

// Plugs the page into every company window the registry makes.
void plugCompanyCharts(WindowRegistry &windows, Session &s);

} // namespace ravelmon::collection_reports
