#include "server_link.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <utility>

#include "errors.h"
#include "off_thread.h"

namespace ravelmon {

ServerLink::ServerLink() : thread_([this] { serve(); }) {}

ServerLink::~ServerLink()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ServerLink::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || (job_ && !done_); });
        if (stop_)
            return;
        const std::function<void()> *job = job_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*job)();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        done_ = true;
        changed_.notify_all();
        if (wake_)
            wake_->wakeUp();
    }
}

void ServerLink::run(const std::function<void()> &job)
{
    if (waiting_)
        throw ServerBusy();
    waiting_ = true;
    struct Idle {
        ServerLink *l;
        ~Idle() { l->waiting_ = false; }
    } idle{this};
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        done_ = false;
        failure_ = nullptr;
    }
    changed_.notify_all();
    bool done;
    {
        std::unique_lock lock(mutex_);
        done = changed_.wait_for(lock, std::chrono::milliseconds(kQuietMs), [this] { return done_; });
    }
    std::exception_ptr escaped;
    if (!done) {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            escaped = waitTurningEvents();
        } else {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return done_; });
        }
    }
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        job_ = nullptr;
        std::swap(failure, failure_);
    }
    if (failure)
        std::rethrow_exception(failure);
    if (escaped)
        std::rethrow_exception(escaped);
}

std::exception_ptr ServerLink::waitTurningEvents()
{
    // The job uses the caller's values until it ends: the wait never ends before it, even
    // should an event handler let an exception out (the program's application object keeps
    // them in; a bare QApplication does not).
    std::exception_ptr escaped;
    // Paint and timers go on; the user's keys, clicks and closings meanwhile in the windows that
    // stood are dropped, and what is for after a wait waits for this one.
    const UserInputDropped dropped;
    bool shown = false;
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, [this, &shown] {
        shown = true;
        tell(true);
    });
    show.start(kShowAfterMs - kQuietMs);
    {
        std::lock_guard lock(mutex_);
        wake_ = QThread::currentThread()->eventDispatcher();
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (done_) {
                wake_ = nullptr;
                break;
            }
        }
        try {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } catch (...) {
            if (!escaped)
                escaped = std::current_exception();
        }
    }
    show.stop();
    if (shown)
        tell(false);
    return escaped;
}

void ServerLink::tell(bool on)
{
    for (const auto &f : std::vector(onWaiting))
        f(on);
}

} // namespace ravelmon
