#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QAbstractEventDispatcher;
class QObject;

namespace ravelmon {

// The thread a database server connection lives on, and the wait for it.
//
// A Qt SQL connection belongs to the thread that opened it. A server's connection that could
// stall the interface (the main database on a MariaDB server) is therefore opened, used for
// everything that talks to the server (prepare, exec, begin, commit, rollback, close) and
// closed on this one thread, while the thread that asked waits: the answer to a statement is
// read whole into the client before exec returns, so reading its rows afterwards touches no
// network and stays with the caller. One job runs at a time and the caller waits for each, so
// the two threads never use the connection at once.
//
// On the interface thread the wait is first a plain one (an answer in a few milliseconds turns
// no event loop, so nothing else of the program runs in the middle of a statement); beyond that
// the event loop turns with the user's input to the windows that stood dropped
// (UserInputDropped), so the windows paint, and after
// kShowAfterMs the waiting is told (onWaiting) until the answer or the connection's limit.
// Elsewhere (no event loop, another thread) it simply waits.
class ServerLink {
public:
    ServerLink();
    ~ServerLink();   // the thread ends after its last job
    ServerLink(const ServerLink &) = delete;
    ServerLink &operator=(const ServerLink &) = delete;

    // How long a wait blocks before the event loop turns, and before it is told.
    static constexpr int kQuietMs = 20;
    static constexpr int kShowAfterMs = 250;

    // Runs `job` on the link's thread and returns when it has ended; its exception is thrown
    // again here. Asked again while this thread already waits on the link (an event handled
    // during the wait wants the same server), it refuses with ServerBusy.
    void run(const std::function<void()> &job);
    bool waiting() const { return waiting_; }

    // Run on the waiting thread: true once a wait has gone on beyond kShowAfterMs, false when
    // that wait ends (before its failure, if any, goes on to be told).
    std::vector<std::function<void(bool)>> onWaiting;

private:
    void serve();
    // Until the job has ended; an exception an event handler let out meanwhile is given back.
    std::exception_ptr waitTurningEvents();
    void tell(bool on);

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()> *job_ = nullptr;   // guarded by mutex_
    bool done_ = false;                            // guarded by mutex_
    bool stop_ = false;                            // guarded by mutex_
    QAbstractEventDispatcher *wake_ = nullptr;     // guarded by mutex_: the waiting loop, to wake
    std::exception_ptr failure_;
    bool waiting_ = false;                         // the calling thread's own
    std::thread thread_;                           // last: it starts once all the above are made
};

} // namespace ravelmon
