#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace ravelmon {
class ServerOutage;
}

namespace ravelmon::telemetry {

class RemoteReads;

// A telemetry window's line about its server. While a read waits: "Esperando respuesta del
// servidor de telemetría…" and "Cancelar", which gives the wait up (a wait that ends at once
// shows nothing). While the server is out: since when it has not answered, until it answers
// again. Hidden otherwise.
class ServerStateBar : public QWidget {
    Q_OBJECT
public:
    ServerStateBar(RemoteReads &reads, ServerOutage &outage, QWidget *parent = nullptr);

    // How long a wait goes unshown (a quick answer does not flicker).
    static constexpr int kShowAfterMs = 250;

    QLabel *Estado = nullptr;
    QPushButton *Cancelar = nullptr;

private:
    void refresh();

    RemoteReads &reads_;
    ServerOutage &outage_;
    QTimer *delay_ = nullptr;
    bool waitShown_ = false;
};

} // namespace ravelmon::telemetry
