#pragma once

#include <memory>

namespace ravelmon {
class WindowRegistry;
class Session;
namespace parties {

class ClientsResident;

// Registers the windows of companies, clients and holders by class name, and installs the
// rules they hang on the session's shared tables. Returns the clients window's resident
// object: the wiring keeps it and hands its tables (`hub()`) to the windows of other
// subsystems that work on the current client.
std::shared_ptr<ClientsResident> registerWindows(WindowRegistry &registry, Session &s);

} // namespace parties
} // namespace ravelmon
