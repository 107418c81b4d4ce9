#pragma once

#include <QFont>
#include <QLabel>

namespace ravelmon {

// The bold title a window shows above its content ("ETIQUETAS AGENDA", "TIPOS"...).
inline QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    return l;
}

} // namespace ravelmon
