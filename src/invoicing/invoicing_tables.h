#pragma once

namespace ravelmon {
class Schema;
namespace invoicing {
// Invoices and their tables.
void declareTables(Schema &schema);
} // namespace invoicing
} // namespace ravelmon
