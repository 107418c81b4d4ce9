#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/off_thread.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/qt_message_box.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

namespace ravelmon::test {

// Runs tasks on the real window stack: every message of the session also comes up as the
// program's own message box, and progress boxes show from a task's first step. At each message
// box it notes (in `faults`) a progress box still in sight, or a message box that is not the
// window the user is in, and then clicks its first button as a user would; `progressShown`
// counts the progress boxes that came up, so a test knows its task had one.
class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(TestEnv &env) : env_(env)
    {
        env_.msg().alsoShowOn(&box_);
        qApp->installEventFilter(this);
    }
    ~ProgressWatch() override
    {
        qApp->removeEventFilter(this);
        env_.msg().alsoShowOn(nullptr);
    }

    int progressShown = 0;
    QStringList messages;
    QStringList faults;

    // Progress boxes that still exist (none should outlive its task).
    static int progressBoxesLeft()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<ProgressBox *>(w) != nullptr;
        return n;
    }
    static bool progressInSight()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<ProgressBox *>(w) && w->isVisible())
                return true;
        return false;
    }

    // Shows `window` modally as the program does and runs `action` in it, then closes it.
    static void inWindow(QDialog &window, const std::function<void()> &action)
    {
        QTimer::singleShot(0, &window, [&window, action] {
            action();
            window.done(QDialog::Rejected);
        });
        showModal(window);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        if (qobject_cast<ProgressBox *>(o)) {
            ++progressShown;
        } else if (auto *box = qobject_cast<QMessageBox *>(o)) {
            messages << box->text();
            if (progressInSight())
                faults << QStringLiteral("progreso a la vista al salir: ") + box->text();
            // Looked at again once it is up and the events have run, then answered by a click.
            QTimer::singleShot(30, box, [this, box] { answer(box); });
        } else if (auto *view = qobject_cast<QDialog *>(o); view && view->objectName() == QLatin1String("textoLargo")) {
            // A text too long for a box, in its scrolling view: answered by its first answer.
            const auto *text = view->findChild<QPlainTextEdit *>();
            messages << (text ? text->toPlainText() : QString());
            if (progressInSight())
                faults << QStringLiteral("progreso a la vista al salir: ") + messages.last();
            QTimer::singleShot(30, view, [view] {
                for (QAbstractButton *b : view->findChild<QDialogButtonBox *>()->buttons())
                    if (view->findChild<QDialogButtonBox *>()->buttonRole(b) != QDialogButtonBox::ActionRole) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        return;
                    }
            });
        }
        return false;
    }

private:
    void answer(QMessageBox *box)
    {
        if (progressInSight())
            faults << QStringLiteral("progreso sobre: ") + box->text();
        if (QApplication::activeModalWidget() != box)
            faults << QStringLiteral("no es la ventana en uso: ") + box->text();
        const QList<QAbstractButton *> buttons = box->buttons();
        QPointer<QMessageBox> still(box);
        if (!buttons.isEmpty())
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
        // A click a modal window keeps from it leaves the box up: closed here so the run ends.
        if (still && still->isVisible()) {
            faults << QStringLiteral("el botón no responde: ") + still->text();
            still->done(0);
        }
    }

    TestEnv &env_;
    QtMessageBox box_;
    ProgressDelayOverride delay_{0};
};

// Clicks the progress box's "Cancelar" once, while an item of the task waits (a mail being
// sent); fails the test should the task go on past `limitMs` without heeding it.
class CancelDuringWait {
public:
    explicit CancelDuringWait(int limitMs = 20000)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<ProgressBox *>(t); box && box->isVisible() && waitGoingOn() && !pressed) {
                    pressed = true;
                    QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
                }
        });
        poll_.start(5);
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [] { ADD_FAILURE() << "the task went on too long"; });
        guard_.start(limitMs);
    }
    bool pressed = false;

private:
    QTimer poll_, guard_;
};

} // namespace ravelmon::test
