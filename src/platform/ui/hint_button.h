#pragma once

#include <QString>
#include <QToolButton>

namespace ravelmon {

// A tool button known by its hint, as the record windows' small buttons are.
inline QToolButton *hintButton(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    if (!name.isEmpty())
        b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

} // namespace ravelmon
