/*
 * Copies one dataset's current row into another by column name, walking the target's columns
 * rather than the source's.
 */
#include "collection_copy.h"

#include "platform/dataset.h"

namespace ravelmon::collections {

void copyCollectionByName(const Dataset &from, Dataset &to)
{
    for (const auto &col : to.def().columns()) {
        // Auto-increment columns are skipped, so the target keeps its own value; columns only the
        // source has are never looked at.
        if (col.type == ColType::AutoInc || !from.hasField(col.name))
            continue;
        to.setValue(col.name, from.value(col.name));
    }
}

} // namespace ravelmon::collections
