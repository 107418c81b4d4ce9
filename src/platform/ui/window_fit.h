#pragma once

class QHeaderView;
class QRect;
class QWidget;

namespace ravelmon {

// Room a window manager's frame takes around a window: the title bar above, borders at the
// sides. Qt places a dialog allowing this much; a window kept inside the screen less this
// shows its title bar whole.
constexpr int FrameAllowanceWidth = 20;
constexpr int FrameAllowanceHeight = 50;

// The area a window opening over `over` (null: the working window, else the primary screen)
// may take: the screen's available area less the frame allowance.
QRect roomOnScreen(const QWidget *over);

// Makes a window at least as wide as its caption, so the window manager does not cut the title
// (never wider than the screen's room). Every window shown by `showModal` gets it, before it
// shows.
void fitCaption(QWidget &window);

// Widens the columns of a grid's heading that are narrower than their caption (as the heading
// draws it: the look's padding, the order arrow when shown), so no caption is cut.
void keepHeadingsWhole(QHeaderView *header);
// The same for every grid of a window. Every window shown by `showModal` gets it.
void keepHeadingsWhole(QWidget &window);

// Gives a window its whole size when the screen has room, else the screen's room: its
// layout must let it shrink (a scroll area). Called before showing; the dialog then places
// itself over its parent as every window does.
void fitOnScreen(QWidget &window);

// The same for a window already showing whose content asked for more room: it grows about its
// centre and stays inside the screen, title bar included.
void refitOnScreen(QWidget &window);

} // namespace ravelmon
