/*
 * Ties a telemetry window to its server. The constructor sends the connection's reads through a
 * RemoteReads bound to the session's outage, places the state bar, and starts a timer whose tick
 * connects if needed and then runs the keep-alive. pace() sets the timer's period from the outage
 * state and runs again on each outage change. act() counts the handlers that are running, so a
 * close that mayClose() defers is carried out once that count is back to zero. stop() runs only
 * once and ends the timer, the reads and the keep-alive.
 */
#include "server_wait.h"

#include <QDialog>
#include <QTimer>
#include <algorithm>

#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/server_state_bar.h"

namespace ravelmon::telemetry {

ServerWait::ServerWait(Session &s, QDialog &window, TelemetryConnection &conexion, int keepAliveMs)
    : s_(s), window_(window), outage_(telemetryOutage(s)), reads_(std::make_unique<RemoteReads>(outage_, s.msg())),
      keepAlive_(std::make_unique<BackgroundKeepAlive>(conexion, s.msg(), outage_)), keepAliveMs_(keepAliveMs)
{
    // From here on, the connection's reads go through reads_, so the bar and any held widgets
    // follow them.
    conexion.setReader(reads_.get());
    line_ = new ServerStateBar(*reads_, outage_, &window);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("TimerConexion"));
    connect(timer_, &QTimer::timeout, this, [this, &conexion] {
        // A window that has not read yet looks for the server its settings name now.
        if (!conexion.configured())
            try {
                // A failed connection (UserError) is dropped, and the next tick tries again.
                conexion.ConectarTelemetria();
            } catch (const UserError &) {
            }
        if (conexion.configured())
            keepAlive_->tick();
    });
    // An outage already under way (told by another window) is looked after from the start.
    connect(&outage_, &ServerOutage::changed, this, &ServerWait::pace);
    pace();
}

ServerWait::~ServerWait()
{
    stop();
}

void ServerWait::pace()
{
    // For example, during an outage the period is 5000 ms whatever keepAliveMs_ holds; with no
    // outage and keepAliveMs_ at 0, the timer stops.
    const int ms = outage_.active() ? kOutageProbeMs : keepAliveMs_;
    if (stopped_ || ms <= 0) {
        timer_->stop();
        return;
    }
    // The timer restarts only for a new period or when it is idle, so a changed signal does not
    // push back a pending tick.
    if (timer_->interval() != ms || !timer_->isActive())
        timer_->start(ms);
}

void ServerWait::act(const std::function<void()> &handler)
{
    if (stopped_)
        return;
    // This is a counter, so if act() is entered again while a wait lets events in, only the
    // outermost return closes the window.
    ++acting_;
    guarded(s_.msg(), handler);
    if (--acting_ == 0 && pendingClose_) {
        const int r = *pendingClose_;
        pendingClose_.reset();
        window_.done(r);
    }
}

bool ServerWait::mayClose(int r)
{
    if (acting_ > 0) {
        pendingClose_ = r;
        // Giving up the wait lets the running handler return soon, and act() then calls done(r).
        reads_->stop();
        return false;
    }
    stop();
    return true;
}

void ServerWait::holdAllBut(std::initializer_list<QWidget *> open)
{
    reads_->onWaiting.push_back([this, open = std::vector<QWidget *>(open)](bool on) {
        if (!on) {
            for (const QPointer<QWidget> &w : held_)
                if (w)
                    w->setEnabled(true);
            held_.clear();
            return;
        }
        const auto widgets = window_.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *w : widgets)
            if (w != line_ && !w->isWindow() && w->isEnabled() && std::find(open.begin(), open.end(), w) == open.end()) {
                w->setEnabled(false);
                held_.emplace_back(w);
            }
    });
}

void ServerWait::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    timer_->stop();
    reads_->stop();
    keepAlive_->stop();
}

} // namespace ravelmon::telemetry
