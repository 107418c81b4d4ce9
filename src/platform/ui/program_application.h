#pragma once

#include <QApplication>
#include <functional>

namespace ravelmon {

class MessageBox;

// The program's application object, and the last net under every event handler. A handler (a
// closeEvent, a done or reject, a key, a slot, a timer) ends by the rule of guarded(); should an
// exception leave one all the same, it is caught here, where Qt hands the event over, instead
// of unwinding through Qt's own code (which leaves a dialog's modal loop half ended and the
// program to crash at the next key). It is told as a handler's failure is (tellFailure), once,
// and the program goes on: the windows stay usable and can be closed.
class ProgramApplication : public QApplication {
public:
    ProgramApplication(int &argc, char **argv);

    // Where an escaped failure is told; null: only logged.
    void setMessageBox(MessageBox *msg) { msg_ = msg; }
    // Run for every exception caught here, with where it came from (tests fail on it).
    std::function<void(const QString &where)> onEscaped;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    MessageBox *msg_ = nullptr;
};

} // namespace ravelmon
