#pragma once

#include <QDialog>
#include <QMap>
#include <memory>

class QLabel;
class QPushButton;

namespace ravelmon {
class DataBinder;
class Dataset;
class DbNavigator;
class Session;
struct OpenRequest;
} // namespace ravelmon

namespace ravelmon::telemetry {
class ServerStateBar;
class ServerWait;
} // namespace ravelmon::telemetry

namespace ravelmon::machines {

class MachineCoinCounters;

// "Configuración de alarmas GPRS": the alarm thresholds of the machine window's current
// machine. It edits that window's record itself (its dataset, not a copy), with its own
// navigator's edit, post and cancel; what it leaves in edit is saved with the machine.
// Read-only for users who may only browse machines.
class TFAlarmaHopper : public QDialog {
    Q_OBJECT
public:
    TFAlarmaHopper(Session &s, Dataset &maquinas, bool browseOnly, QWidget *parent = nullptr);
    ~TFAlarmaHopper() override;

    void open(const OpenRequest &request);

    DbNavigator *navigator() const { return nav_; }
    QPushButton *BotonCerrar = nullptr;

    static constexpr const char *SaveReminder =
        "Recuerde guardar los cambios en la máquina si ha efectuado alguna modificación en esta ficha";

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    Session &s_;
    Dataset &maquinas_;
    DataBinder *binder_ = nullptr;
    DbNavigator *nav_ = nullptr;
    bool reminded_ = false;
};

// "Contadores de monedas y billetes": the machine's coin and note counters, read-only, and
// the hidden "Obtener últimos contadores Gprs" shown by a double click on "0,10 €". Its fetch
// reads the server off the interface thread (telemetry::ServerWait): the window paints and
// answers, its line says it waits and offers "Cancelar", and closing gives the wait up.
class TFContadoresMaquina : public QDialog {
    Q_OBJECT
public:
    TFContadoresMaquina(Session &s, Dataset &maquinas, bool browseOnly, QWidget *parent = nullptr);
    ~TFContadoresMaquina() override;

    void open(const OpenRequest &request);
    // Reads the machine again and shows its counters.
    void showCounters();

    QLabel *counter(const QString &field) const { return counters_.value(field); }
    MachineCoinCounters &logic() { return *logic_; }
    telemetry::ServerWait &serverWait() { return *wait_; }
    QLabel *Label010 = nullptr;
    QPushButton *BotonGprs = nullptr;
    QPushButton *BotonCerrar = nullptr;
    telemetry::ServerStateBar *EstadoServidor = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void done(int r) override;

private:
    Session &s_;
    std::unique_ptr<MachineCoinCounters> logic_;
    std::unique_ptr<telemetry::ServerWait> wait_;   // before the connection it reads through goes
    QMap<QString, QLabel *> counters_;
};

} // namespace ravelmon::machines
