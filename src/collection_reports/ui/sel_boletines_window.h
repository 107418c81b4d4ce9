#pragma once

#include <QDialog>

#include "platform/open_request.h"
#include "platform/ui/whole_spin_box.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class Session;
class WindowRegistry;
}

namespace ravelmon::collection_reports {

// "Boletines de Recaudación": chooses the clients, the paper and the layout of the collection
// bulletins and prints or previews them. Made for each opening, shown modally, freed when
// closed. Mode 0 (the menu) starts with no client; mode 1 (the clients window) with the client
// of preset::Client, and asks for process 407 first.
class TFSelBoletines : public QDialog {
    Q_OBJECT
public:
    TFSelBoletines(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);

    void open(const OpenRequest &request);
    // "Pantalla" (0) or the printer (1): false when nothing matched (after saying so).
    bool run(int tag);

    QButtonGroup *RadioTipo = nullptr, *RadioEmpresa = nullptr;
    WholeSpinBox *EditCopias = nullptr;
    QComboBox *EditEmpresa = nullptr, *EditZona = nullptr, *EditRecador = nullptr;
    QLineEdit *EditLocal = nullptr;
    QToolButton *BotonBuscaLocal = nullptr;
    QPushButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    Session &s_;
    const WindowRegistry *windows_;
    QString startClient_;
};

} // namespace ravelmon::collection_reports
