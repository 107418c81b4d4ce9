#pragma once

#include <QLabel>

namespace ravelmon {

// The bold heading at the top of a window, `grow` points above the window's font.
inline QLabel *headingLabel(const QString &text, QWidget *parent, int grow = 3)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + grow);
    label->setFont(f);
    return label;
}

} // namespace ravelmon
