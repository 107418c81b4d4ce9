/*
 * Keeps a count of messages waiting for an answer and uses it to hold work back until the user's
 * current action has ended, which is how tellsLoss reports only the first lost-server failure of
 * each action. Each Waiting object raises the count for its lifetime. afterAction posts a timer on
 * the application object that re-arms itself while a deeper event loop, with a message still
 * waiting, is running. ScriptedMessageBox records each message, can mirror it on a real box, and
 * takes its answers from queues.
 */
#include "message_box.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace ravelmon {

namespace {
int waitingMessages = 0;   // the interface thread's

bool onInterfaceThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `f` in the event loop `loopLevel` deep, once no message waits above it.
void runBackAt(int loopLevel, int afterMs, std::function<void()> f)
{
    // Because the timer's context is the application object, the lambda runs on the interface
    // thread. A deeper loop, such as the one of an open message, can also run it, which is why the
    // depth is checked.
    QTimer::singleShot(afterMs, QCoreApplication::instance(), [loopLevel, f = std::move(f)]() mutable {
        // The loop of a message shown since still belongs to the action.
        if (QThread::currentThread()->loopLevel() > loopLevel && MessageBox::waiting() > 0) {
            // Retries every 10 ms instead of giving up, since the deeper loop stays open for as
            // long as the user leaves the message unanswered.
            runBackAt(loopLevel, 10, std::move(f));
            return;
        }
        f();
    });
}
} // namespace

int MessageBox::waiting() { return waitingMessages; }
MessageBox::Waiting::Waiting() { ++waitingMessages; }
MessageBox::Waiting::~Waiting() { --waitingMessages; }

bool MessageBox::afterAction(std::function<void()> f)
{
    if (!onInterfaceThread())
        return false;
    // Records the depth of the loop the action runs in now. For example, at depth 1 with a message
    // open at depth 2, `f` waits until that message is closed.
    runBackAt(QThread::currentThread()->loopLevel(), 0, std::move(f));
    return true;
}

bool MessageBox::tellsLoss()
{
    if (!onInterfaceThread())
        return true;
    // The loss was already told in this action, so its later failures stay silent until the
    // scheduled reset clears the flag.
    if (*lossTold_)
        return false;
    *lossTold_ = afterAction([told = std::weak_ptr<bool>(lossTold_)] {
        if (const auto t = told.lock())
            *t = false;
    });
    return true;
}

bool MessageBox::needsScrolling(const QString &text)
{
    // About what a box shows in half a screen.
    return text.count(QLatin1Char('\n')) >= 25 || text.size() > 3000;
}

QString MessageBox::captionFor(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning: return QStringLiteral("Atención");
    case MsgKind::Error: return QStringLiteral("Error");
    case MsgKind::Information: return QStringLiteral("Información");
    case MsgKind::Confirmation: return QStringLiteral("Confirme");
    }
    return {};
}

QString MessageBox::buttonText(MsgResult button)
{
    switch (button) {
    case MsgResult::Yes: return QStringLiteral("&Sí");
    case MsgResult::No: return QStringLiteral("&No");
    case MsgResult::Ok: return QStringLiteral("Conforme");
    case MsgResult::Cancel: return QStringLiteral("Cancelar");
    }
    return {};
}

MsgResult ScriptedMessageBox::show(const QString &text, MsgKind kind, MsgButtons buttons)
{
    shown_.push_back({text, kind, buttons});
    // The count stays raised while onShow and the mirrored box run, so code reached from them sees
    // the message as waiting, as it would with a real box.
    const Waiting waiting;
    if (onShow)
        onShow(shown_.back());
    if (real_)
        real_->show(text, kind, buttons);
    if (!answers_.empty()) {
        const MsgResult r = answers_.front();
        answers_.pop_front();
        return r;
    }
    // With no scripted answer left, the affirmative button of the set is chosen: Yes for YesNo and
    // YesNoCancel, Ok for Ok and OkCancel.
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::Ok;
}

std::optional<QString> ScriptedMessageBox::askText(const QString &caption, const QString &prompt, bool password,
                                                   const QString &initial)
{
    shown_.push_back({caption + QStringLiteral(": ") + prompt, MsgKind::Confirmation, MsgButtons::OkCancel});
    if (real_)
        real_->askText(caption, prompt, password, initial);
    // With no scripted text, the initial text is returned as if it were accepted unchanged; a
    // queued nullopt answers as cancelled.
    if (texts_.empty())
        return initial;
    auto t = texts_.front();
    texts_.pop_front();
    return t;
}

QStringList ScriptedMessageBox::texts() const
{
    QStringList out;
    for (const auto &s : shown_)
        out << s.text;
    return out;
}

} // namespace ravelmon
