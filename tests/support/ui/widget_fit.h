#pragma once

#include <QStringList>

class QWidget;

namespace ravelmon::test {

// The shown combo boxes, line edits, spin boxes and labels under `root` that are narrower than
// what they hold (a combo's longest item, an edit's text, a label's caption), each as
// "objectName (class): needs N, has M". Empty when everything shows whole.
QStringList widgetsNarrowerThanTheirContent(QWidget *root);

} // namespace ravelmon::test
