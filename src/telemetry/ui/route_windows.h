#pragma once

#include <QDialog>
#include <memory>

#include "telemetry/collection_check.h"
#include "telemetry/route_preparation.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ravelmon {
class DateEdit;
class LookupCombo;
class Session;
class WindowRegistry;
struct OpenRequest;
namespace telemetry {

class ServerStateBar;
class ServerWait;

// "Listado de preparación de ruta": filters, the alarms that add establishments, the order
// and what the amounts show; the run is PreparacionRuta's, the window only reads its controls
// into the choice, moves the gauge and prints. The boards are read off the interface thread
// (ServerWait): meanwhile the window paints and answers, its line says it waits and offers
// "Cancelar", only that and "Cerrar" may be used, and closing gives the wait up.
class TFSelPreparacionRuta : public QDialog {
    Q_OBJECT
public:
    explicit TFSelPreparacionRuta(Session &s, QWidget *parent = nullptr);
    ~TFSelPreparacionRuta() override;

    void open(const OpenRequest &request);
    // "&Pantalla" (0) or "&Impresora" (1). Nothing while a run is under way.
    void runListing(int tag);
    PreparacionRuta &hub() { return *hub_; }
    ServerWait &serverWait() { return *wait_; }

    LookupCombo *EditEmpresa = nullptr, *EditZona = nullptr, *EditRecaudador = nullptr, *EditTecnico = nullptr;
    QCheckBox *cbRecaudaDias = nullptr, *cbRecaudacion = nullptr, *cbHopper = nullptr, *cbEfectivo = nullptr, *cbPagina = nullptr;
    QLineEdit *eDias = nullptr;
    QButtonGroup *OrdenPor = nullptr, *rgMostrar = nullptr;
    QProgressBar *Barra = nullptr;
    ServerStateBar *EstadoServidor = nullptr;
    QPushButton *Pantalla = nullptr, *Impresora = nullptr, *Cerrar = nullptr;

protected:
    void done(int r) override;

private:
    void readChoice();
    void waiting(bool on);
    Session &s_;
    std::unique_ptr<PreparacionRuta> hub_;
    std::unique_ptr<ServerWait> wait_;   // before the connection it reads through goes
};

// "Listado de comprobación de recaudaciones": a period and four filters; the run is
// ComprobacionRecaudaciones'. The readings between each machine's collections are read off the
// interface thread (ServerWait), as route preparation reads its boards.
class TFSelComprobacion : public QDialog {
    Q_OBJECT
public:
    explicit TFSelComprobacion(Session &s, QWidget *parent = nullptr);
    ~TFSelComprobacion() override;

    void open(const OpenRequest &request);
    // "&Pantalla" (0) or "&Impresora" (1). Nothing while a run is under way.
    void runListing(int tag);
    ComprobacionRecaudaciones &hub() { return *hub_; }
    ServerWait &serverWait() { return *wait_; }

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    LookupCombo *EditEmpresa = nullptr, *EditZona = nullptr, *EditRecaudador = nullptr, *EditTecnico = nullptr;
    QProgressBar *Barra = nullptr;
    ServerStateBar *EstadoServidor = nullptr;
    QPushButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

protected:
    void done(int r) override;

private:
    void waiting(bool on);
    Session &s_;
    std::unique_ptr<ComprobacionRecaudaciones> hub_;
    std::unique_ptr<ServerWait> wait_;   // before the connection it reads through goes
};

// Registers "TFSelPreparacionRuta" and "TFSelComprobacion".
void registerRouteWindows(WindowRegistry &windows, Session &s);

} // namespace telemetry
} // namespace ravelmon
