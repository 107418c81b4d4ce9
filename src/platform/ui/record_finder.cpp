#include "record_finder.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>

#include "platform/dataset.h"

namespace ravelmon {

void followRecord(QComboBox *finder, Dataset &ds, const QString &field)
{
    // A list to jump from, not a box of the record: Tab from box to box passes it by, and
    // reaches it after them (keepTabOnTheBoxes).
    finder->setProperty("recordFinder", true);
    auto show = [finder = QPointer<QComboBox>(finder), ds = QPointer<Dataset>(&ds), field] {
        if (!finder || !ds)
            return;
        // Shown, not chosen: the window's jump on choosing must not run.
        const QSignalBlocker block(finder);
        const bool onRecord = ds->isActive() && !ds->isEmpty() && ds->state() != DsState::Insert;
        const int i = onRecord ? finder->findText(ds->value(field).toString()) : -1;
        finder->setCurrentIndex(i);
        if (i < 0 && finder->isEditable())
            finder->setEditText(QString());
    };
    QObject::connect(&ds, &Dataset::scrolled, finder, show);
    QObject::connect(&ds, &Dataset::stateChanged, finder, show);
    QObject::connect(&ds, &Dataset::rowsChanged, finder, show);
    // A list refilled (after a save or a deletion) would otherwise stand on its first entry.
    QObject::connect(finder->model(), &QAbstractItemModel::rowsInserted, finder, show);
    QObject::connect(finder->model(), &QAbstractItemModel::modelReset, finder, show);
    show();
}

} // namespace ravelmon
