#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

#include "platform/off_thread.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/qt_message_box.h"

using namespace ravelmon;

inline namespace wait_input_test {

// A wait whose work ends when the test lets it go. Should the test's input never get through,
// the guard fails the test after a few seconds and ends the wait (the work let go, every box
// hidden, which ends its loop), so a hang fails instead of stopping the run.
class GatedWait {
public:
    GatedWait()
    {
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the wait did not end in time";
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox *>(w) && w->isVisible())
                    w->hide();
            gaveUp_ = true;
            release();
        });
        guard_.start(5000);
    }
    void release() { released_ = true; }
    // One wait for the work, until release() (at once once the guard gave up).
    void run()
    {
        released_ = gaveUp_;
        waiting = true;
        waitOffThread([this] {
            while (!released_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        waiting = false;
    }
    bool waiting = false;

private:
    std::atomic<bool> released_{false};
    bool gaveUp_ = false;
    QTimer guard_;
};

// The title bar's close: the window system's close of a top-level window.
void closeFromTitleBar(QWidget *w)
{
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);
    // As QTest hands its events over: sendEvent would take them for the program's own.
    qApp->notify(w, &e);
}

ProgressBox *progressBoxInSight()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<ProgressBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

QMessageBox *messageBoxInSight()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace wait_input_test

// A batch whose items each wait off the interface thread (a mail each): its box's "Cancelar",
// Escape or close box, used while the first item waits, stops the batch after that item.
TEST(WaitInput, ABatchsStopControlAnswersWhileAnItemWaits)
{
    const struct {
        const char *name;
        std::function<void(ProgressBox *)> stop;
    } ways[] = {
        {"Cancelar", [](ProgressBox *b) { QTest::mouseClick(b->cancelButton(), Qt::LeftButton); }},
        {"Escape", [](ProgressBox *b) { QTest::keyClick(b, Qt::Key_Escape); }},
        {"close box", [](ProgressBox *b) { closeFromTitleBar(b); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        QDialog owner;
        owner.show();
        GatedWait wait;
        const auto progress = batchProgress(&owner, QStringLiteral("Enviando facturas"));
        bool boxFound = false;
        int sent = 0;
        for (int i = 0; i < 3 && progress(i, 3); ++i) {
            if (i == 0)
                QTimer::singleShot(10, [&] {
                    if (ProgressBox *box = progressBoxInSight()) {
                        boxFound = true;
                        way.stop(box);
                    }
                    wait.release();
                });
            else
                QTimer::singleShot(0, [&] { wait.release(); });
            wait.run();
            ++sent;
        }
        progress(3, 3);
        EXPECT_TRUE(boxFound);
        EXPECT_EQ(sent, 1);
    }
}

// A message that comes up during a wait (a timer's, another window's) is answered as ever, by
// every way a box is answered, and the wait then ends.
TEST(WaitInput, AMessageThatOpensDuringAWaitIsAnswered)
{
    const struct {
        const char *name;
        std::function<void(QMessageBox *)> answer;
    } ways[] = {
        {"Return", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }},
        {"Space", [](QMessageBox *b) { QTest::keyClick(b->defaultButton(), Qt::Key_Space); }},
        {"Escape", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); }},
        {"Conforme", [](QMessageBox *b) { QTest::mouseClick(b->buttons().first(), Qt::LeftButton); }},
        {"title bar", [](QMessageBox *b) { closeFromTitleBar(b); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        QDialog owner;
        owner.show();
        QtMessageBox msg(&owner);
        GatedWait wait;
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(20, [&] {
                if (QMessageBox *box = messageBoxInSight())
                    way.answer(box);
            });
            msg.information(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR"));
            answered = wait.waiting;
            wait.release();
        });
        wait.run();
        EXPECT_TRUE(answered);
        EXPECT_EQ(messageBoxInSight(), nullptr);
    }
}

// A message of another source (the telemetry keep-alive's, an alarm's) asked for during a wait
// waits for the wait to end, and then shows.
TEST(WaitInput, AMessageOfAnotherSourceWaitsForTheWaitToEnd)
{
    QDialog owner;
    GatedWait wait;
    int ran = 0;
    bool ranDuringWait = false;
    QTimer::singleShot(0, [&] {
        afterWaits(&owner, [&] {
            ++ran;
            ranDuringWait = wait.waiting;
        });
        EXPECT_TRUE(waitGoingOn());
        wait.release();
    });
    wait.run();
    EXPECT_FALSE(waitGoingOn());
    EXPECT_EQ(ran, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(ranDuringWait);
}

// The program's own closing of a window during a wait goes on, whenever the window opened;
// the user's closing from the title bar goes on only for a window that opened during it.
TEST(WaitInput, TheProgramsOwnClosingGoesOnDuringAWait)
{
    const struct {
        const char *name;
        bool stood;   // shown before the wait began
        std::function<void(QDialog &)> close;
        bool closed;
    } cases[] = {
        {"done() of a window that stood", true, [](QDialog &d) { d.done(QDialog::Rejected); }, true},
        {"close() of a window that stood", true, [](QDialog &d) { d.close(); }, true},
        {"done() of a window opened during the wait", false, [](QDialog &d) { d.done(QDialog::Accepted); }, true},
        {"close() of a window opened during the wait", false, [](QDialog &d) { d.close(); }, true},
        {"the title bar of a window that stood", true, [](QDialog &d) { closeFromTitleBar(&d); }, false},
        {"the title bar of a window opened during the wait", false, [](QDialog &d) { closeFromTitleBar(&d); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        if (c.stood)
            window.show();
        GatedWait wait;
        QTimer::singleShot(0, [&] {
            window.show();
            QTimer::singleShot(10, [&] {
                c.close(window);
                wait.release();
            });
        });
        wait.run();
        EXPECT_EQ(!window.isVisible(), c.closed);
    }
}

// The button that started a wait, clicked again while it runs, is never run after it; a
// window that opened during the wait takes its clicks.
TEST(WaitInput, AClickOnTheWindowThatStartedAWaitIsNeverRunAfterIt)
{
    QDialog owner;
    auto *send = new QPushButton(QStringLiteral("Enviar"), &owner);
    owner.show();
    GatedWait wait;
    int sends = 0, newClicks = 0;
    QDialog opened;
    auto *other = new QPushButton(QStringLiteral("Aceptar"), &opened);
    QObject::connect(other, &QPushButton::clicked, [&] { ++newClicks; });
    QObject::connect(send, &QPushButton::clicked, [&] {
        ++sends;
        QTimer::singleShot(10, [&] {
            QTest::mouseClick(send, Qt::LeftButton);
            QTest::keyClick(send, Qt::Key_Space);
            opened.show();
            QTest::mouseClick(other, Qt::LeftButton);
            wait.release();
        });
        wait.run();
    });
    QTest::mouseClick(send, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(newClicks, 1);
}
