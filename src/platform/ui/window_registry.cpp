/*
 * Holds the shared ways windows are shown and opened. showModal prepares each dialog (caption
 * width, headings, tab order) and runs it through a replaceable runner, or makes it transient to
 * the working window and runs its own exec. bindOpener hangs an OpenerRule child on a trigger,
 * which keeps the trigger enabled only while the window's own rules allow it and the registry has
 * the window; allowOpener and refreshOpener find that child by its object name. The runner is a
 * function-local static that ModalRunnerOverride swaps in and restores.
 */
#include "window_registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>

#include "platform/ui/batch_progress.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/window_fit.h"

namespace ravelmon {

namespace {

std::function<int(QDialog &)> &modalRunner()
{
    // Empty unless a ModalRunnerOverride lives.
    static std::function<int(QDialog &)> run;
    return run;
}

// Kept on the trigger: whether its window is registered decides with the window's own rules.
class OpenerRule : public QObject {
public:
    // Parented to the trigger so it is deleted with it; `watched` is the button itself, or the
    // action's `shownWith`, whose Show events rerun the rule.
    OpenerRule(QObject *trigger, QWidget *watched, const WindowRegistry *windows, const QString &window)
        : QObject(trigger), trigger_(trigger), windows_(windows), window_(window)
    {
        // The name is how ruleOf finds this child again.
        setObjectName(QStringLiteral("OpenerRule"));
        watched->installEventFilter(this);
        apply();
    }
    void setAllowed(bool allowed)
    {
        allowed_ = allowed;
        apply();
    }
    // Set through the property so one code serves both QAbstractButton and QAction; a null
    // registry leaves the trigger disabled.
    void apply() { trigger_->setProperty("enabled", allowed_ && windows_ && windows_->has(window_)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            apply();
        // Only watches: the event goes on as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    QObject *trigger_;
    const WindowRegistry *windows_;
    QString window_;
    bool allowed_ = true;
};

OpenerRule *ruleOf(QObject *trigger)
{
    for (QObject *c : trigger->children())
        if (c->objectName() == QLatin1String("OpenerRule"))
            return static_cast<OpenerRule *>(c);
    return nullptr;
}

} // namespace

QWidget *workingWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void keepOverWorkingWindow(QWidget &window)
{
    QWidget *over = workingWindow();
    if (!over || over == &window || !window.isWindow())
        return;
    // The transient link is made between top-level windows, so a child widget's own window is
    // used.
    over = over->window();
    // An owner other than the working window would make the window manager raise that owner over
    // the window the user is in; the transient link does not change who deletes the window.
    window.winId();
    over->winId();
    if (window.windowHandle() && over->windowHandle() && window.windowHandle() != over->windowHandle())
        window.windowHandle()->setTransientParent(over->windowHandle());
}

int showModal(QDialog &dialog)
{
    // A window a task opens (a result, a preview) is not left under the task's progress.
    putProgressAway();
    fitCaption(dialog);
    keepHeadingsWhole(dialog);
    tabAsTheyStand(dialog);
    keepTabOnTheBoxes(dialog);
    // Under an override the dialog is neither made transient nor run modally; the runner's return
    // stands as the dialog's result.
    if (const auto &run = modalRunner())
        return run(dialog);
    keepOverWorkingWindow(dialog);
    return dialog.exec();
}

// Keeps the runner in place, another override's included, so nested overrides restore in reverse
// order.
ModalRunnerOverride::ModalRunnerOverride(std::function<int(QDialog &)> run) : previous_(std::move(modalRunner()))
{
    modalRunner() = std::move(run);
}

ModalRunnerOverride::~ModalRunnerOverride()
{
    modalRunner() = std::move(previous_);
}

void bindOpener(QAbstractButton *button, const WindowRegistry *windows, const QString &window, std::function<void()> open)
{
    new OpenerRule(button, button, windows, window);
    button->setProperty("opensWindow", window);
    QObject::connect(button, &QAbstractButton::clicked, button, [open = std::move(open)] { open(); });
}

void bindOpener(QAction *action, QWidget *shownWith, const WindowRegistry *windows, const QString &window,
                std::function<void()> open)
{
    new OpenerRule(action, shownWith, windows, window);
    action->setProperty("opensWindow", window);
    QObject::connect(action, &QAction::triggered, action, [open = std::move(open)] { open(); });
}

void allowOpener(QObject *trigger, bool allowed)
{
    if (OpenerRule *rule = ruleOf(trigger))
        rule->setAllowed(allowed);
    else
        trigger->setProperty("enabled", allowed);
}

void refreshOpener(QObject *trigger)
{
    if (OpenerRule *rule = ruleOf(trigger))
        rule->apply();
}

} // namespace ravelmon
