#pragma once

#include <QObject>

class QAbstractScrollArea;
class QWidget;

namespace ravelmon::shell {

// The wheel turns into vertical line scrolling of the scrolled area under the cursor: six
// lines a notch over a print preview, one elsewhere. The area is scrolled here and the wheel
// event stops, so nothing scrolls twice. Widgets that take the wheel for a value (spin
// boxes, combo boxes, sliders) and places with nothing to scroll get the wheel as usual.
//
// A report preview marks itself with the property "vistaPrevia" (or is a QPrintPreviewWidget
// or the report engine's page view).
class WheelScroller : public QObject {
    Q_OBJECT
public:
    explicit WheelScroller(QObject *parent = nullptr) : QObject(parent) {}

    // Lines per notch for the widget under the cursor.
    static int linesFor(const QWidget *under);
    // The area a wheel over `under` scrolls; nullptr when the wheel should go on as usual.
    static QAbstractScrollArea *areaFor(QWidget *under);
    // Scrolls for a wheel notch over `under` (delta > 0 = up). False when nothing was scrolled.
    static bool scroll(QWidget *under, int delta);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace ravelmon::shell
