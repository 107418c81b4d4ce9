#pragma once

#include <memory>

namespace ravelmon {
class WindowRegistry;
class Session;
namespace parties {
class ClientsResident;
}
namespace invoicing {

// Registers the invoicing windows that are built: the maintenance window "TFSelModiFac"
// (resident) and the invoice dialog "TFModiFac" in its modes 1 (the maintenance list's current
// invoice) and 2 (the clients window's current invoice).
void registerWindows(WindowRegistry &windows, Session &s, const std::shared_ptr<parties::ClientsResident> &clients);

} // namespace invoicing
} // namespace ravelmon
