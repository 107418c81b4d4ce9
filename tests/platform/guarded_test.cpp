#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"

using namespace ravelmon;

inline namespace guarded_test {
ServerUnreachable lost(const QString &text) { return ServerUnreachable(text, text); }

// The user's next action, a moment later, from the event loop.
void nextAction()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace guarded_test

// The handlers one click sets off each meet the same lost server: the first tells it, the rest
// of the action stays quiet, also after a message the action shows (its own event loop belongs
// to the action); a failure of another kind is told as ever. Back in the event loop, the next
// action tells its loss again. Off the interface thread there is no action: every one is told.
TEST(Guarded, ALostServerIsToldOncePerActionAndAgainByTheNextAction)
{
    ScriptedMessageBox msg;
    // A real message box turns its own event loop while it waits for the user.
    msg.onShow = [](const ScriptedMessageBox::Shown &) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    };
    guarded(msg, [] { throw SaveOutcomeUnknown(QStringLiteral("No se sabe"), QStringLiteral("respuesta perdida")); });
    guarded(msg, [] { throw lost(QStringLiteral("Se ha perdido 1")); });
    guarded(msg, [] { throw UserError(QStringLiteral("Otro fallo")); });
    guarded(msg, [] { throw lost(QStringLiteral("Se ha perdido 2")); });
    EXPECT_EQ(msg.texts(), (QStringList{QStringLiteral("No se sabe"), QStringLiteral("Otro fallo")}));

    msg.clear();
    nextAction();
    guarded(msg, [] { throw lost(QStringLiteral("No se puede conectar")); });
    guarded(msg, [] { throw lost(QStringLiteral("Se ha perdido 3")); });
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("No se puede conectar")});

    msg.clear();
    msg.onShow = {};
    std::thread([&] {
        guarded(msg, [] { throw lost(QStringLiteral("Hilo 1")); });
        guarded(msg, [] { throw lost(QStringLiteral("Hilo 2")); });
    }).join();
    EXPECT_EQ(msg.texts(), (QStringList{QStringLiteral("Hilo 1"), QStringLiteral("Hilo 2")}));
}
