#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QWindow;

namespace ravelmon {

// While one lives, the program waits (a server's answer, a worker) with the event loop turning
// on the interface thread, and the user's input (keys, buttons, the wheel, a drop, a window
// closed from its title bar) to the windows that stood when it began is dropped as it comes:
// they paint, and what the user did in them meanwhile is never run once the wait is over (a
// second click on a button that sends would send again). A window that opens during the wait
// (a message, a question) is used as ever, and so is the wait's stop control
// (answersDuringWaits); the program's own closing of a window goes on. Waits nest. Elsewhere
// than on the interface thread it does nothing.
class UserInputDropped {
public:
    UserInputDropped();
    ~UserInputDropped();
    UserInputDropped(const UserInputDropped &) = delete;
    UserInputDropped &operator=(const UserInputDropped &) = delete;

private:
    bool counted_ = false;
};

// `window` answers the user during every wait: the box that stops one ("Cancelar", Escape, its
// close box).
void answersDuringWaits(QWindow *window);

// How the waits tell the window a widget is in (its top-level's): set by the program's
// application object, which knows the widgets. Without it a widget's keys count as the window
// in use's (the focus window's).
void setWidgetWindow(QWindow *(*windowOf)(QObject *widget));

// Whether a wait (UserInputDropped) is going on in this thread.
bool waitGoingOn();

// Runs `f` on this thread once no wait is going on in it: at once when none is, else from the
// event loop just after the outermost wait ends, in the order asked. For what must not happen
// inside a wait: a window's first load from a server the wait holds, a message of another
// source (a timer's, a keep-alive's: its box would keep the wait from ending until answered).
// Dropped when `context` is gone by then.
void afterWaits(QObject *context, std::function<void()> f);

// Runs `work` on a thread of its own and waits for it with the event loop turning (the user's
// input dropped until it ends), so the windows keep painting while the network is slow.
// `work` must touch no database connection and no widget: those belong to the interface
// thread. An exception `work` throws is thrown again here. Without an event loop (a program
// without QCoreApplication) it simply waits.
void waitOffThread(const std::function<void()> &work);

// A wait for work on a thread of its own that the window goes on answering through, user
// input included, and that the user may abandon ("Cancelar", closing the window). The window
// decides what may be used meanwhile; a second run() while one waits is refused (Abort).
//
// An abandoned thread ends on its own later and nothing more of it is heard: `work` must
// therefore own everything it touches (values captured by copy, shared pointers), never the
// caller's locals, objects or widgets, and must touch no connection of the interface thread.
class OffThreadWait {
public:
    OffThreadWait();
    ~OffThreadWait();   // a wait still running is abandoned
    OffThreadWait(const OffThreadWait &) = delete;
    OffThreadWait &operator=(const OffThreadWait &) = delete;

    // Runs `work` and returns once it has ended (true; its exception is thrown again here) or
    // once abandon() was called meanwhile (false). `tick` runs on this thread every `tickMs`
    // while it waits (a gauge that follows the work). Without an event loop it simply waits.
    bool run(std::function<void()> work, const std::function<void()> &tick = {}, int tickMs = 100);
    void abandon();
    bool waiting() const { return waiting_; }

private:
    struct Shared;
    std::shared_ptr<Shared> current_;
    bool waiting_ = false;
};

} // namespace ravelmon
