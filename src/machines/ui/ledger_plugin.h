#pragma once

namespace ravelmon {
class WindowRegistry;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

class TFMaquinas;

// Puts the expenses, load-voucher and coin-change pages into the machine window, opens and closes
// their ledgers with the pages, keeps the window's balances in step, and makes "TFHopper" opened
// from that window work on its machine record.
void plugLedgerPages(TFMaquinas &w, Session &s, WindowRegistry &windows);

} // namespace ravelmon::machines
