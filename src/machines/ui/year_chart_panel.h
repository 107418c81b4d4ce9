#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "machines/machine_chart_data.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QChartView;

namespace ravelmon {
class MessageBox;
}

namespace ravelmon::machines {

// The yearly collection chart of the machine and model windows: year and amount boxes, the
// draw button, the three bar series and the flat mean with their boxes, and the "3D" depth.
// Changing the year or the amount asks for the chart to be drawn again; `reset` (another record)
// also drops what was drawn.
class YearChartPanel : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<MachineYear(int year, ChartAmount amount)>;

    YearChartPanel(MessageBox &msg, const QList<int> &years, const QString &drawCaption, Loader load,
                   QWidget *parent = nullptr);

    void setYear(int year);
    int year() const;
    void reset();
    // Reads the year's collections and shows them ("Recaudaciones" ticked when no series is).
    void draw();
    bool isDrawn() const { return drawn_; }
    const MachineYear &data() const { return data_; }
    QChartView *view() const { return view_; }

private:
    void showSeries();

    MessageBox &msg_;
    Loader load_;
    MachineYear data_;
    bool drawn_ = false;
    QComboBox *anyo_ = nullptr, *importe_ = nullptr;
    QPushButton *draw_ = nullptr;
    QCheckBox *recaudaciones_ = nullptr, *semanal_ = nullptr, *diaria_ = nullptr, *absoluta_ = nullptr;
    QCheckBox *check3D_ = nullptr;
    QSlider *depth_ = nullptr;
    QChartView *view_ = nullptr;
};

} // namespace ravelmon::machines
