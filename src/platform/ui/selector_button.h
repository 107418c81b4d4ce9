#pragma once

#include <QBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace ravelmon {

// A button of a listing selector's row ("Pantalla", "Impresora", "Cerrar"): its icon and caption
// side by side, its hint, added to the row.
inline QToolButton *selectorButton(QWidget *parent, QBoxLayout *row, const char *name, const QString &caption,
                                   const QString &hint, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setText(caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(b);
    return b;
}

} // namespace ravelmon
