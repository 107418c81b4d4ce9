#pragma once

namespace ravelmon {
class Schema;
// Every table of the main database, each declared by the subsystem that owns it.
void declareAllTables(Schema &schema);
} // namespace ravelmon
