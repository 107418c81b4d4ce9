#include "off_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>

#include "errors.h"

namespace ravelmon {

void waitOffThread(const std::function<void()> &work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Events are handled, not run as a nested event loop would: a window's pending
        // deleteLater waits for its own loop instead of pulling the caller's objects away.
        bool done = false;
        QObject::connect(worker.get(), &QThread::finished, app, [&done] { done = true; }, Qt::QueuedConnection);
        worker->start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    } else {
        worker->start();
    }
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}

// What the worker and the waiting side share; the worker keeps it alive after an abandon.
struct OffThreadWait::Shared {
    std::exception_ptr failure;
    std::atomic<bool> ended{false};
    bool abandoned = false;   // interface thread only
};

OffThreadWait::OffThreadWait() = default;

OffThreadWait::~OffThreadWait()
{
    abandon();
}

void OffThreadWait::abandon()
{
    if (current_)
        current_->abandoned = true;
}

bool OffThreadWait::run(std::function<void()> work, const std::function<void()> &tick, int tickMs)
{
    if (waiting_)
        throw Abort();
    auto shared = std::make_shared<Shared>();
    QThread *worker = QThread::create([shared, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            shared->failure = std::current_exception();
        }
        shared->ended = true;
    });
    // The thread goes once it has ended, whoever still waits for it.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    current_ = shared;
    waiting_ = true;
    struct Done {
        OffThreadWait *w;
        ~Done()
        {
            w->waiting_ = false;
            w->current_.reset();
        }
    } done{this};

    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        // No event loop to keep turning: a plain wait, never abandoned.
        worker->start();
        worker->wait();
    } else {
        // Woken when the worker ends, and at each tick.
        QObject waker;
        QObject::connect(worker, &QThread::finished, &waker, [] {}, Qt::QueuedConnection);
        QTimer ticker;
        if (tick) {
            QObject::connect(&ticker, &QTimer::timeout, &waker, [&tick] { tick(); });
            ticker.start(tickMs);
        }
        worker->start();
        // Events are handled, not run as a nested event loop would: a pending deleteLater
        // waits for its own loop instead of pulling the caller's objects away.
        while (!shared->ended && !shared->abandoned)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (shared->abandoned && !shared->ended)
            return false;
        if (tick)
            tick();
    }
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    return true;
}

} // namespace ravelmon
