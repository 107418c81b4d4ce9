#pragma once

// A paste as a user makes it from a box's own menu.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace ravelmon::test {

// Opens `box`'s menu and picks its paste ("Pegar", named by its keys), which pastes what the
// clipboard holds.
inline void pasteFromBoxMenu(QWidget *box)
{
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (a->text().endsWith(QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText))) {
                a->trigger();
                break;
            }
        menu->close();
    });
    QContextMenuEvent asked(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &asked);
}

} // namespace ravelmon::test
