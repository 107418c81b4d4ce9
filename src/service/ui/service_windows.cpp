#include "service_windows.h"

#include "platform/ui/window_registry.h"
#include "service/ui/operators_window.h"

namespace ravelmon::service {

void registerWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFOperarios"), freshOpener<TFOperarios>([&windows, &s](const OpenRequest &r) {
                    return new TFOperarios(s, &windows, r.parent);
                }));
}

} // namespace ravelmon::service
