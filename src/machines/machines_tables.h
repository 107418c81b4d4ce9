#pragma once

namespace ravelmon {
class Schema;
namespace machines {
// Machines, models, manufacturers, installations and the per-machine ledgers.
void declareTables(Schema &schema);
} // namespace machines
} // namespace ravelmon
