#include "off_thread.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "errors.h"

namespace ravelmon {

namespace {

const char *const kAnswersDuringWaits = "ravelmonAnswersDuringWaits";

QWindow *(*&widgetWindow())(QObject *)
{
    static QWindow *(*windowOf)(QObject *) = nullptr;
    return windowOf;
}

// The one filter of the program's waits: it knows, for each wait going on, the windows that
// stood when it began, and eats the user's input to them.
class InputDropper : public QObject {
public:
    static constexpr const char *kName = "ravelmonInputDropper";
    explicit InputDropper(QObject *parent) : QObject(parent) { setObjectName(QString::fromLatin1(kName)); }

    struct Deferred {
        QPointer<QObject> context;
        std::function<void()> f;
    };
    // The windows in sight as each wait going on began, outermost first.
    std::vector<std::vector<QPointer<QWindow>>> stood;
    // What is to run once the waits end.
    std::vector<Deferred> deferred;

    static std::vector<QPointer<QWindow>> inSight()
    {
        std::vector<QPointer<QWindow>> windows;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            for (QWindow *w : QGuiApplication::topLevelWindows())
                if (w->isVisible())
                    windows.emplace_back(w);
        return windows;
    }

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
            return drops(windowOf(watched));
        case QEvent::Close:
            // Every closing of a top-level window, the program's own (close(), done()) included,
            // reaches its window as the window system's; only the widget's own close event tells
            // the title bar's (spontaneous) from the program's.
            return !watched->isWindowType() && e->spontaneous() && drops(windowOf(watched));
        default:
            return QObject::eventFilter(watched, e);
        }
    }

private:
    static QWindow *windowOf(QObject *o)
    {
        if (o->isWindowType())
            return static_cast<QWindow *>(o);
        if (o->isWidgetType() && widgetWindow())
            return widgetWindow()(o);
        // A shortcut or an action: the keys went to the window in use.
        return QGuiApplication::focusWindow();
    }

    bool drops(QWindow *w) const
    {
        if (!w)
            return false;
        while (QWindow *p = w->parent())
            w = p;
        if (w->property(kAnswersDuringWaits).toBool())
            return false;
        for (const auto &windows : stood)
            for (const QPointer<QWindow> &s : windows)
                if (s == w)
                    return true;
        return false;
    }
};

InputDropper *inputDropper()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    // One per application, gone with it.
    QObject *d = app->findChild<QObject *>(QString::fromLatin1(InputDropper::kName), Qt::FindDirectChildrenOnly);
    return d ? static_cast<InputDropper *>(d) : new InputDropper(app);
}

} // namespace

UserInputDropped::UserInputDropped()
{
    InputDropper *d = inputDropper();
    if (!d)
        return;
    counted_ = true;
    if (d->stood.empty())
        QCoreApplication::instance()->installEventFilter(d);
    d->stood.push_back(InputDropper::inSight());
}

UserInputDropped::~UserInputDropped()
{
    if (!counted_)
        return;
    InputDropper *d = inputDropper();
    if (!d)
        return;
    d->stood.pop_back();
    if (!d->stood.empty())
        return;
    QCoreApplication::instance()->removeEventFilter(d);
    // From the event loop, once the waiting caller has taken its answer.
    for (InputDropper::Deferred &f : std::exchange(d->deferred, {}))
        if (f.context)
            QTimer::singleShot(0, f.context.data(), std::move(f.f));
}

void setWidgetWindow(QWindow *(*windowOf)(QObject *widget))
{
    widgetWindow() = windowOf;
}

void answersDuringWaits(QWindow *window)
{
    if (window)
        window->setProperty(kAnswersDuringWaits, true);
}

bool waitGoingOn()
{
    const InputDropper *d = inputDropper();
    return d && !d->stood.empty();
}

void afterWaits(QObject *context, std::function<void()> f)
{
    InputDropper *d = inputDropper();
    if (!d || d->stood.empty()) {
        f();
        return;
    }
    d->deferred.push_back({context, std::move(f)});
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
        const UserInputDropped dropped;
        worker->start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
