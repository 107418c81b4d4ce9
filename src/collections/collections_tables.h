#pragma once

#include <QString>

namespace ravelmon {
class Schema;
class TableDef;
namespace collections {
// Collections (Recauda) and the new-collection working copy (Reca).
void declareTables(Schema &schema);
// Declares the collection columns in their stored order, and the collection key; the working
// copy of a new collection also gets the values a new collection starts with.
void declareCollectionColumns(TableDef &t, bool newCollectionValues);
// Where a device took a collection (RecaudaVarios and its staged companion), without indexes.
TableDef &declarePlaceTable(Schema &schema, const QString &name);
} // namespace collections
} // namespace ravelmon
