#pragma once

namespace ravelmon {
class Session;
namespace shell {
class WindowRegistry;
}
namespace parties {

// Registers the windows of companies, clients and holders by class name, and installs the
// rules they hang on the session's shared tables.
void registerWindows(shell::WindowRegistry &registry, Session &s);

} // namespace parties
} // namespace ravelmon
