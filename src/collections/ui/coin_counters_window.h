#pragma once

#include <QDate>
#include <QDialog>
#include <QMap>
#include <memory>

class QLabel;
class QPushButton;

namespace ravelmon {
class Session;
namespace telemetry {
class ServerStateBar;
class ServerWait;
class TelemetryConnection;
} // namespace telemetry
namespace collections {

class CollectionCoinCounters;

// "Contadores de monedas y billetes": the coin and note counters of one stored collection,
// read-only, with the button that fetches them again from the telemetry server, off the
// interface thread (telemetry::ServerWait): the window paints and answers, its line says it
// waits and offers "Cancelar", and closing gives the wait up.
class TFDesgloseContadores : public QDialog {
    Q_OBJECT
public:
    // `codLocal`: the collection's client (a row another client's collection wrote is then
    // never changed from here).
    TFDesgloseContadores(Session &s, const QString &maquina, const QDate &fecha, QWidget *parent = nullptr,
                         const QString &codLocal = {});
    ~TFDesgloseContadores() override;

    // What the cash count's "Contadores" button does: the window for the collection's
    // counters, or the message that there are none. Registered as "TFDesgloseContadores"
    // (preset::Machine, preset::Date, preset::Client). Returns false when there were none.
    static bool openFor(Session &s, const QString &maquina, const QDate &fecha, QWidget *parent,
                        const QString &codLocal = {});

    CollectionCoinCounters &counters() { return *counters_; }
    // The shown value of a counter column (ContEnt010 ...).
    QString shownValue(const QString &column) const;

    telemetry::ServerWait &serverWait() { return *wait_; }
    telemetry::TelemetryConnection &server() { return *server_; }

    QPushButton *BotonObtener = nullptr, *BotonCerrar = nullptr;
    telemetry::ServerStateBar *EstadoServidor = nullptr;

protected:
    void done(int r) override;

private:
    void showValues();
    Session &s_;
    std::unique_ptr<CollectionCoinCounters> counters_;
    std::unique_ptr<telemetry::TelemetryConnection> server_;
    std::unique_ptr<telemetry::ServerWait> wait_;   // before the connection it reads through goes
    QMap<QString, QLabel *> values_;
};

} // namespace collections
} // namespace ravelmon
