#pragma once

class QWidget;

namespace ravelmon {

// Tab goes through `window`'s boxes, buttons and lists as they stand on screen: within each
// container (a group, a page, the window) row by row from the top, each row from the left, a
// container taken whole where it stands; the pages of a tab widget in their order. One standing
// wholly above another comes first; two side by side (one beside the other at any height) go
// from the left. The window's layouts are laid out first, so its pages not shown yet are
// ordered too. Every window gets it as it shows (showModal), before the buttons standing
// among a record's boxes are put after them (keepTabOnTheBoxes).
void tabAsTheyStand(QWidget &window);

} // namespace ravelmon
