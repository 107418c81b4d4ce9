#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace ravelmon {

// A caption that reacts to a left click: some rarely used buttons show and hide this way.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        QLabel::mousePressEvent(e);
        if (e->button() == Qt::LeftButton)
            emit clicked();
    }
};

} // namespace ravelmon
