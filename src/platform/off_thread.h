#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace ravelmon {

// While one lives, the user's input (keys, buttons, the wheel, a drop, a window closed from its
// title bar) is dropped as it comes: the program waits (a server's answer, a worker) with the
// event loop turning, so the windows paint, and what the user did meanwhile is never run once
// the wait is over (a second click on a button that sends would send again). Waits nest.
class UserInputDropped {
public:
    UserInputDropped();
    ~UserInputDropped();
    UserInputDropped(const UserInputDropped &) = delete;
    UserInputDropped &operator=(const UserInputDropped &) = delete;
};

// Handles the events at hand, waiting for one when there is none, while the program waits for
// something: paint and timers go on, the user's input is dropped (UserInputDropped). Every wait
// of the program that turns the event loop without letting the user act turns it here.
void handleEventsWhileWaiting();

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
