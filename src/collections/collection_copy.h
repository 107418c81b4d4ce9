#pragma once

namespace ravelmon {
class Dataset;
namespace collections {
// Copies a collection row between Recauda and its working copies (Reca, Recaux): every column
// of the target that the source also has, paired by name. The target must be in edit or insert.
// Pairing by name keeps a copy right even when a table's columns are stored in another order.
void copyCollectionByName(const Dataset &from, Dataset &to);
} // namespace collections
} // namespace ravelmon
