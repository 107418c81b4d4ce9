#include "wheel_scroller.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace ravelmon::shell {

namespace {
bool isPreview(const QWidget *w)
{
    return w->property("vistaPrevia").toBool() || w->inherits("QPrintPreviewWidget")
        || w->inherits("ravelmon::report::PageView") || w->inherits("ravelmon::report::TFMiPrevio");
}
} // namespace

int WheelScroller::linesFor(const QWidget *under)
{
    for (const QWidget *w = under; w; w = w->parentWidget()) {
        if (isPreview(w))
            return 6;
        if (w->isWindow())
            break;
    }
    return 1;
}

QAbstractScrollArea *WheelScroller::areaFor(QWidget *under)
{
    for (QWidget *w = under; w; w = w->parentWidget()) {
        // These take the wheel for their value; leave it to them.
        if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
            || (qobject_cast<QAbstractSlider *>(w) && !qobject_cast<QScrollBar *>(w)))
            return nullptr;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            QScrollBar *bar = area->verticalScrollBar();
            if (bar && bar->maximum() > bar->minimum())
                return area;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool WheelScroller::scroll(QWidget *under, int delta)
{
    if (delta == 0)
        return false;
    QAbstractScrollArea *area = areaFor(under);
    if (!area)
        return false;
    QScrollBar *bar = area->verticalScrollBar();
    const int lines = linesFor(under);
    const QAbstractSlider::SliderAction step =
        delta > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
    for (int i = 0; i < lines; ++i)
        bar->triggerAction(step);
    return true;
}

bool WheelScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Control + wheel zooms where a window offers it.
    if (wheel->modifiers() & Qt::ControlModifier)
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    // The deepest widget at the wheel's position: the same whichever parent the event has
    // reached, so the decision does not change while the event travels up.
    QWidget *under = receiver->childAt(wheel->position().toPoint());
    if (!under)
        under = receiver;
    const int delta = wheel->angleDelta().y();
    if (scroll(under, delta)) {
        wheel->accept();
        return true;
    }
    return false;
}

} // namespace ravelmon::shell
