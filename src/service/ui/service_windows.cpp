#include "service_windows.h"

#include "platform/ui/window_registry.h"
#include "service/ui/operators_window.h"
#include "service/ui/potential_clients_windows.h"

namespace ravelmon::service {

void registerWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFOperarios"), freshOpener<TFOperarios>([&windows, &s](const OpenRequest &r) {
                    return new TFOperarios(s, &windows, r.parent);
                }));

    // The sales team's prospects and their listing.
    windows.add(QStringLiteral("TFClientesPotenciales"), freshOpener<TFClientesPotenciales>([&s](const OpenRequest &r) {
                    return new TFClientesPotenciales(s, r.parent);
                }));
    windows.add(QStringLiteral("TFSelClientesPotenciales"), freshOpener<TFSelClientesPotenciales>([&s](const OpenRequest &r) {
                    return new TFSelClientesPotenciales(s, r.parent);
                }));
}

} // namespace ravelmon::service
