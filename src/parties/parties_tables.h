#pragma once

namespace ravelmon {
class Schema;
namespace parties {
// Companies, clients, holders and their tables.
void declareTables(Schema &schema);
} // namespace parties
} // namespace ravelmon
