#pragma once

#include <QDialog>
#include <optional>

#include "collection_reports/client_averages.h"
#include "platform/ui/input_edits.h"

class QPushButton;

namespace ravelmon {
class Session;
}

namespace ravelmon::collection_reports {

// "Periodo de Comparación": the second period a client averages listing is set against. The
// listings window keeps one and asks it again on each comparison run.
class TFSelComparativa : public QDialog {
    Q_OBJECT
public:
    TFSelComparativa(Session &s, QWidget *parent = nullptr);

    // Shows the dialog with both dates empty; the period accepted, or none when cancelled.
    std::optional<ComparisonPeriod> ask();

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QPushButton *BotonSi = nullptr, *BotonAnular = nullptr;

private:
    Session &s_;
    std::optional<ComparisonPeriod> period_;
};

} // namespace ravelmon::collection_reports
