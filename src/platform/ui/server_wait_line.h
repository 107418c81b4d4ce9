#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

#include "platform/wait_cursor.h"

class QLabel;
class QTimer;

namespace ravelmon {

// What the user sees while a statement waits for a database server beyond a moment (the
// Session's server wait view): the busy cursor and, at the foot of the window they are working
// in, "Esperando respuesta del servidor de base de datos…" with the seconds waited so far. The
// windows go on painting; keys, clicks and closings wait for the answer (the wait holds them
// back). When the wait ends the windows paint again whole: a grid that could not read its rows
// meanwhile shows them.
class ServerWaitLine : public QWidget {
    Q_OBJECT
public:
    ServerWaitLine();

    void waiting(bool on);
    QLabel *Texto = nullptr;

private:
    void showSeconds();
    void placeOverWorkingWindow();

    QTimer *seconds_ = nullptr;
    QElapsedTimer since_;
    std::optional<WaitCursor> cursor_;
};

} // namespace ravelmon
