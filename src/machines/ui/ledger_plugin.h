#pragma once

namespace ravelmon {
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

class TFMaquinas;

// Puts the expenses, load-voucher and coin-change pages into the machine window, opens and closes
// their ledgers with the pages and keeps the window's balances in step.
void plugLedgerPages(TFMaquinas &w, Session &s);

} // namespace ravelmon::machines
