#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class DateEdit;
struct OpenRequest;
class Session;
class WindowRegistry;
namespace service {

struct BreakdownFilter;

// "Listados de Averías": chooses breakdowns by period, client, machine, state, kind and
// technician and prints them. Made for each opening; it frees itself when closed.
class TFSelAverias : public QDialog {
    Q_OBJECT
public:
    TFSelAverias(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);

    void open(const OpenRequest &request);
    BreakdownFilter filter() const;
    // Builds the listing and previews it (0) or prints it (1); the filters are emptied after.
    void run(int tag);
    // Empties every filter but the technician.
    void inicializar();

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QLineEdit *EditLocal = nullptr, *EditMaquina = nullptr;
    QToolButton *LupaLocal = nullptr, *LupaMaquina = nullptr;
    QComboBox *EditEstado = nullptr, *EditTipo = nullptr, *EditTecnico = nullptr;
    QPushButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    Session &s_;
    const WindowRegistry *windows_;
};

} // namespace service
} // namespace ravelmon
