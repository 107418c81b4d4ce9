#pragma once

namespace ravelmon {
class Schema;
namespace invoicing {
// The gaming-tax work table and the clients' accounting sub-accounts.
void declareTaxTables(Schema &schema);
} // namespace invoicing
} // namespace ravelmon
