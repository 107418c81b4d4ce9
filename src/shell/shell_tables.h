#pragma once

namespace ravelmon {
class Schema;
namespace shell {
// Users, rights, control record and help topics.
void declareTables(Schema &schema);
} // namespace shell
} // namespace ravelmon
