#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QTimer;

namespace ravelmon {
class ServerOutage;
class Session;
}

namespace ravelmon::telemetry {

class BackgroundKeepAlive;
class RemoteReads;
class ServerStateBar;
class TelemetryConnection;

// What a window that reads the telemetry server keeps around its reads, so that it never
// freezes on the server: the connection's reads run on workers (RemoteReads) under the
// session's one outage of the server (told once for every window); the window's line
// (ServerStateBar, which the window places) shows a wait with "Cancelar" and the outage; a
// keep-alive looks for the server every kOutageProbeMs while it is out (and every
// `keepAliveMs` otherwise, when given), so the line goes once it answers again.
//
// The window runs its handlers through act(): while one waits for the server the window goes
// on answering (it holds what may not be used meanwhile: holdAllBut(), or its own through
// reads().onWaiting); a closing asked for meanwhile (the window's done() asks mayClose())
// gives the wait up, and the window closes once the handler has ended. Owned by the window,
// destroyed before the connection.
class ServerWait : public QObject {
    Q_OBJECT
public:
    static constexpr int kOutageProbeMs = 5000;

    ServerWait(Session &s, QDialog &window, TelemetryConnection &conexion, int keepAliveMs = 0);
    ~ServerWait() override;

    RemoteReads &reads() { return *reads_; }
    ServerOutage &outage() { return outage_; }
    BackgroundKeepAlive &keepAlive() { return *keepAlive_; }
    ServerStateBar *line() const { return line_; }
    QTimer *keepAliveTimer() const { return timer_; }

    // A handler's run: its failure shown, a wait given up stopped quietly (guarded). Nothing
    // runs once the window has closed.
    void act(const std::function<void()> &handler);
    bool acting() const { return acting_ > 0; }
    // The window asked to close while a handler ran: what is left of it should stop (Abort).
    bool closing() const { return pendingClose_.has_value(); }
    // For the window's done(r): false while a handler runs (its wait is given up and the
    // window is closed with `r` once it has ended); true after stop() otherwise.
    bool mayClose(int r);
    // Nothing more of the server: the keep-alive and its timer stop, a wait is given up.
    void stop();
    bool stopped() const { return stopped_; }
    // While a read waits, the window's widgets are disabled but for its line and `open` (its
    // "Cerrar"); each goes back as it was afterwards.
    void holdAllBut(std::initializer_list<QWidget *> open);

private:
    void pace();

    Session &s_;
    QDialog &window_;
    ServerOutage &outage_;
    std::unique_ptr<RemoteReads> reads_;
    std::unique_ptr<BackgroundKeepAlive> keepAlive_;
    ServerStateBar *line_ = nullptr;
    QTimer *timer_ = nullptr;
    int keepAliveMs_;
    int acting_ = 0;
    std::optional<int> pendingClose_;
    bool stopped_ = false;
    std::vector<QPointer<QWidget>> held_;
};

} // namespace ravelmon::telemetry
