#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace ravelmon::machines {

// A caption that reacts to a click: some rarely used buttons show and hide this way.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            emit clicked();
        QLabel::mousePressEvent(e);
    }
};

} // namespace ravelmon::machines
