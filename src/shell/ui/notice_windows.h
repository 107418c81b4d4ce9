#pragma once

#include "platform/ui/window_registry.h"

namespace ravelmon {
class Session;
namespace shell {

// Registers the due-date warnings ("TFAlarmas") and the collectors' notes ("TFAvisos").
void registerNoticeWindows(WindowRegistry &windows, Session &s);

} // namespace shell
} // namespace ravelmon
