#include "tab_order.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHash>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace ravelmon {

namespace {

// A box Tab stops on as one, with the parts it is made of (a spin box's edit, a list's scroll
// bars, a combo's edit): never ordered inside.
bool isBox(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QTabBar *>(w) || qobject_cast<const QAbstractSlider *>(w)
           || (qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QScrollArea *>(w));
}

// What Tab stops on: a box, or a container that takes the focus itself (a group with a tick);
// not one that hands it to a part of its own (a tab widget to its bar).
bool isStop(const QWidget *w) { return w->focusPolicy() != Qt::NoFocus && (isBox(w) || !w->focusProxy()); }

QList<QWidget *> partsOf(const QWidget &container)
{
    QList<QWidget *> parts;
    for (QObject *o : container.children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow())
            parts << w;
    return parts;
}

// Places what a window not shown yet has not placed: a tab widget's bar and pages (it places
// them when it shows), the pages of a stack but the current one, a part no layout sizes (a
// scroll area's content); then lays out each container, from the window down.
void layOut(QWidget &w)
{
    if (auto *tabs = qobject_cast<QTabWidget *>(&w); tabs && !tabs->isVisible()) {
        const int barHeight = tabs->tabBar()->sizeHint().height();
        tabs->tabBar()->setGeometry(0, 0, tabs->width(), barHeight);
        for (QWidget *part : partsOf(w))
            if (auto *stack = qobject_cast<QStackedWidget *>(part))
                stack->setGeometry(0, barHeight, tabs->width(), std::max(tabs->height() - barHeight, stack->sizeHint().height()));
    }
    if (auto *stack = qobject_cast<QStackedWidget *>(&w))
        for (int i = 0; i < stack->count(); ++i)
            if (!stack->widget(i)->isVisible())
                stack->widget(i)->setGeometry(stack->rect());
    if (auto *area = qobject_cast<QScrollArea *>(&w); area && area->widget() && !area->isVisible())
        area->widget()->resize(area->widget()->size().expandedTo(area->widget()->sizeHint()));
    if (QLayout *l = w.layout())
        l->activate();
    for (QWidget *part : partsOf(w))
        if (!isBox(part))
            layOut(*part);
}

// Where a part stands in its container. One hidden now (shown for other choices) stands in its
// grid cell.
QRect placeOf(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!w->isHidden() || !parent)
        return w->geometry();
    for (auto *grid : parent->findChildren<QGridLayout *>())
        if (const int i = grid->indexOf(w); i >= 0 && grid->parentWidget() == parent) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            return grid->cellRect(row, column).united(grid->cellRect(row + rows - 1, column + columns - 1));
        }
    return w->geometry();
}

// `a` stands before `b`: wholly above it, or beside it on the left.
bool standsBefore(const QRect &a, const QRect &b)
{
    if (a.top() + a.height() <= b.top())
        return true;
    if (b.top() + b.height() <= a.top())
        return false;
    return a.left() < b.left();
}

// The parts in the order they stand: each time the one nothing left stands before (the
// topmost, then leftmost, of those); parts that stand at one place (a stack's pages) in their
// own order.
QList<QWidget *> asTheyStand(const QWidget &container, QList<QWidget *> parts)
{
    if (auto *stack = qobject_cast<const QStackedWidget *>(&container)) {
        std::stable_sort(parts.begin(), parts.end(), [stack](QWidget *a, QWidget *b) { return stack->indexOf(a) < stack->indexOf(b); });
        return parts;
    }
    QHash<QWidget *, QRect> at;
    for (QWidget *w : parts)
        at.insert(w, placeOf(w));
    const auto higher = [&](QWidget *a, QWidget *b) {
        const QRect ra = at.value(a), rb = at.value(b);
        return ra.top() < rb.top() || (ra.top() == rb.top() && ra.left() < rb.left());
    };
    QList<QWidget *> out;
    while (!parts.isEmpty()) {
        qsizetype pick = -1;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool first = true;
            for (qsizetype j = 0; j < parts.size() && first; ++j)
                first = j == i || !standsBefore(at.value(parts[j]), at.value(parts[i]));
            if (first && (pick < 0 || higher(parts[i], parts[pick])))
                pick = i;
        }
        // Parts that overlap each other in a ring: the topmost.
        if (pick < 0)
            pick = std::min_element(parts.begin(), parts.end(), higher) - parts.begin();
        out << parts.takeAt(pick);
    }
    return out;
}

void collectStops(const QWidget &container, QList<QWidget *> &stops)
{
    for (QWidget *part : asTheyStand(container, partsOf(container))) {
        if (isStop(part))
            stops << part;
        if (!isBox(part))
            collectStops(*part, stops);
    }
}

} // namespace

void tabAsTheyStand(QWidget &window)
{
    window.ensurePolished();
    layOut(window);
    QList<QWidget *> stops;
    collectStops(window, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace ravelmon
