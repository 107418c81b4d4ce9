#pragma once

// A window's read of the telemetry server watched while it waits (every 20 ms of the event
// loop, which a window that reads off its interface thread keeps turning), the server failed
// at a stage of it and the user acting meanwhile as a case says.

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"

namespace ravelmon::test {

struct ServerWaitWatch {
    enum Act { Waits, Cancels, Closes };
    // Where the read stands when the server stops or is killed.
    enum Stage { BeforeTheRead, QuestionOpen, StatementSent };
    struct Case {
        const char *name;
        Stage stage;
        bool killed;   // else stopped
        Act act;
        bool told;     // the outage is told
    };

    telemetry::ServerWait &wait;
    std::function<bool()> held;        // what may not be used while it waits is held
    QAbstractButton *close = nullptr;  // the window's "Cerrar"
    Act act = Waits;
    std::function<bool()> atStage;     // the read has reached the stage of the fault (null: made before)
    std::function<void()> fault;       // made once at the stage

    bool faulted = false;      // the fault was made
    bool answered = false;     // the event loop turned while the read waited
    bool heldThroughout = true;
    bool cancelShown = false;  // the line offered "Cancelar"

    // Runs `click` (what starts the read) under the watch.
    void during(const std::function<void()> &click)
    {
        faulted = !atStage;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [this] {
            if (!wait.reads().waiting())
                return;
            answered = true;
            heldThroughout = heldThroughout && held() && close->isEnabled();
            if (!faulted && atStage()) {
                fault();
                faulted = true;
            }
            cancelShown = cancelShown || wait.line()->Cancelar->isVisible();
            // The user acts while the line shows the wait.
            if (faulted && cancelShown && act == Cancels)
                wait.line()->Cancelar->click();
            if (faulted && cancelShown && act == Closes)
                close->click();
        });
        beat.start(20);
        click();
    }
};

} // namespace ravelmon::test
