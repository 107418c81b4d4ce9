#pragma once

namespace ravelmon {
class Session;
namespace shell {
class WindowRegistry;
}
} // namespace ravelmon

namespace ravelmon::machines {

class TFMaquinas;

// Registers the windows of the machines subsystem ("TFMaquinas", ...).
void registerWindows(shell::WindowRegistry &windows, Session &s);

// Puts the ledger pages (expenses, load vouchers, coin changes) into a new machine window.
// Called once, when the resident window is made.
void addLedgerPages(TFMaquinas &w, Session &s, shell::WindowRegistry &windows);

} // namespace ravelmon::machines
