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

namespace {

// Eats the user's input for the program's waits.
class InputDropper : public QObject {
public:
    static constexpr const char *kName = "ravelmonInputDropper";
    explicit InputDropper(QObject *parent) : QObject(parent) { setObjectName(QString::fromLatin1(kName)); }
    int depth = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // The title bar's; the program's own closings go on.
            return e->spontaneous();
        default:
            return QObject::eventFilter(watched, e);
        }
    }
};

InputDropper *inputDropper()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    // One per application, gone with it.
    QObject *d = app->findChild<QObject *>(QString::fromLatin1(InputDropper::kName), Qt::FindDirectChildrenOnly);
    return d ? static_cast<InputDropper *>(d) : new InputDropper(app);
}

} // namespace

UserInputDropped::UserInputDropped()
{
    if (InputDropper *d = inputDropper(); d && d->depth++ == 0)
        QCoreApplication::instance()->installEventFilter(d);
}

UserInputDropped::~UserInputDropped()
{
    if (InputDropper *d = inputDropper(); d && --d->depth == 0)
        QCoreApplication::instance()->removeEventFilter(d);
}

void handleEventsWhileWaiting()
{
    const UserInputDropped dropped;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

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
            handleEventsWhileWaiting();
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
