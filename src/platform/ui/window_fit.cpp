/*
 * Sizes and places top-level windows against the screen's available area. roomOnScreen picks the
 * screen under a window, else under the working window, else the primary screen, and trims the
 * frame allowance from it; the other functions bound sizes by that room. fitCaption and
 * keepHeadingsWhole widen a window or its heading columns so captions show whole. fitOnScreen
 * sizes a window to its layout before it shows, and refitOnScreen reuses it on a showing window,
 * then moves the window so it grows about its old centre.
 */
#include "window_fit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "platform/ui/window_registry.h"

namespace ravelmon {

namespace {
// The window manager's buttons and icon beside the title.
constexpr int TitleButtonsWidth = 130;
} // namespace

QRect roomOnScreen(const QWidget *over)
{
    if (!over)
        over = workingWindow();
    // A window not yet shown may have no screen; with none at all the empty rect returned makes
    // callers apply no bound, as they check isValid.
    QScreen *screen = over ? over->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->availableGeometry().adjusted(0, 0, -FrameAllowanceWidth, -FrameAllowanceHeight);
}

void fitCaption(QWidget &window)
{
    const QString caption = window.windowTitle();
    if (caption.isEmpty())
        return;
    QFont title = QApplication::font();
    title.setBold(true);
    // Example: a caption 300 pixels wide wants 430, cut to the room's width on a narrow screen.
    int wanted = QFontMetrics(title).horizontalAdvance(caption) + TitleButtonsWidth;
    const QRect room = roomOnScreen(window.parentWidget());
    if (room.isValid())
        wanted = std::min(wanted, room.width());
    // Widened, not given a minimum: a window's own minimum is its layout's, and an explicit one
    // would stop the layout from keeping the window tall enough.
    const QSize now = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint().expandedTo(window.minimumSizeHint());
    // Only widens: a window already wider is left, and the height stays as it was.
    if (now.width() < wanted)
        window.resize(wanted, now.height());
}

void keepHeadingsWhole(QHeaderView *header)
{
    if (!header || header->orientation() != Qt::Horizontal)
        return;
    header->ensurePolished();
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i) && header->sectionSize(i) < header->sectionSizeHint(i))
            header->resizeSection(i, header->sectionSizeHint(i));
}

void keepHeadingsWhole(QWidget &window)
{
    for (QHeaderView *h : window.findChildren<QHeaderView *>())
        keepHeadingsWhole(h);
}

void fitOnScreen(QWidget &window)
{
    window.ensurePolished();
    if (QLayout *l = window.layout()) {
        // Hints the content changed since the last layout are read afresh.
        l->invalidate();
        l->activate();
    }
    QSize size = window.sizeHint().expandedTo(window.minimumSize());
    const QRect room = roomOnScreen(window.parentWidget());
    if (room.isValid())
        size = size.boundedTo(room.size()).expandedTo(window.minimumSize());
    window.resize(size);
}

void refitOnScreen(QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QSize before = window.size();
    fitOnScreen(window);
    const QSize grown = window.size() - before;
    // Example: a window at (100,100) growing by 40×20 moves to (80,90); a shrink gives negative
    // growth and moves it the other way.
    QRect placed(frame.topLeft() - QPoint(grown.width() / 2, grown.height() / 2), frame.size() + grown);
    const QRect room = window.screen() ? window.screen()->availableGeometry() : QRect();
    if (room.isValid()) {
        // Right and bottom are pulled in before left and top, so a window larger than the screen
        // keeps its top-left, and its title bar, on screen.
        placed.moveRight(std::min(placed.right(), room.right()));
        placed.moveBottom(std::min(placed.bottom(), room.bottom()));
        placed.moveLeft(std::max(placed.left(), room.left()));
        placed.moveTop(std::max(placed.top(), room.top()));
    }
    window.move(placed.topLeft());
}

} // namespace ravelmon
