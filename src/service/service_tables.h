#pragma once

namespace ravelmon {
class Schema;
namespace service {
// Breakdowns, planning events, staff.
void declareTables(Schema &schema);
} // namespace service
} // namespace ravelmon
