#pragma once

namespace ravelmon {
class WindowRegistry;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

class TFMaquinas;

// Registers the windows of the machines subsystem ("TFMaquinas", "TFHopper").
void registerWindows(WindowRegistry &windows, Session &s);

// Puts the ledger pages (expenses, load vouchers, coin changes) into a new machine window.
// Called once, when the resident window is made.
void addLedgerPages(TFMaquinas &w, Session &s);

} // namespace ravelmon::machines
