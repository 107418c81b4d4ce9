#pragma once

#include <vector>

#include "platform/schema.h"

namespace ravelmon {

// The main database's tables as the earliest version whose databases this one still takes
// holds them: a copy of such a database is restored and brought up to date at once.
std::vector<TableShape> earliestTableShapes();

} // namespace ravelmon
