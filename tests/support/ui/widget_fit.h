#pragma once

#include <QStringList>

class QWidget;

namespace ravelmon::test {

// The shown widgets under `root` whose content does not show whole, each as
// "objectName (class): needs N, has M": combo boxes, line edits, spin boxes and labels narrower
// than what they hold (a combo's longest item, an edit's text, a label's caption), buttons and
// check boxes narrower than their caption, grid columns narrower than their heading, calendars
// smaller than their month, a window narrower than its caption; and charts whose value axis
// repeats a label. Empty when everything shows whole.
QStringList widgetsNarrowerThanTheirContent(QWidget *root);

} // namespace ravelmon::test
