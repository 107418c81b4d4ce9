#pragma once

#include <QString>

class QComboBox;

namespace ravelmon {

class Dataset;

// A record window's finder: a list of the records' codes to jump to, beside the record (the
// operators', the zones'). It shows the code of the record on screen, and nothing while a new
// record is typed or when there is none: never the record left behind, which would read as the
// one being typed. Refilling the list keeps it so. Tab from box to box passes it by and reaches
// it after the record's boxes (property "recordFinder").
void followRecord(QComboBox *finder, Dataset &ds, const QString &field);

} // namespace ravelmon
