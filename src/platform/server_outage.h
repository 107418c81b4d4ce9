#pragma once

#include <QDateTime>
#include <QObject>

namespace ravelmon {

// Whether a server the program reaches besides its own databases (the telemetry server) is
// out: the first failure to reach it begins an outage, told once by whoever gets true from
// failed(), and the outage lasts until the server answers again. The session keeps one per
// server (Session::outage), so every window that reaches it sees the same outage and tells it
// once between them; a window's line and its wait for the server's return follow changed().
class ServerOutage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The server could not be reached: an outage begins unless one is under way. True when it
    // is to be told now, by the caller: nobody has told it yet and this is not `quiet` (a look
    // at the server the user did not ask for, which leaves the telling to the next failure).
    bool failed(bool quiet = false, const QDateTime &when = QDateTime::currentDateTime());
    // The server answered.
    void answered();
    bool active() const { return since_.isValid(); }
    // When the outage began (invalid when there is none).
    const QDateTime &since() const { return since_; }

signals:
    // After every change of active().
    void changed();

private:
    QDateTime since_;
    bool told_ = false;
};

} // namespace ravelmon
