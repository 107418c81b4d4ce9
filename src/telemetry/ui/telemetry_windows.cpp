#include "telemetry_windows.h"

#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_listings.h"
#include "telemetry/ui/sel_remotas_window.h"

namespace ravelmon::telemetry {

std::shared_ptr<ListingReports> registerWindows(WindowRegistry &windows, Session &s)
{
    auto reports = std::make_shared<ListingReports>();
    registerListingReports(*reports, s);
    windows.add(QStringLiteral("TFSelRemotas"), freshOpener<TFSelRemotas>([&windows, &s, reports](const OpenRequest &r) {
                    return new TFSelRemotas(s, &windows, *reports, r.parent);
                }));
    return reports;
}

void registerListingReports(ListingReports &, Session &)
{
    // The listings' reports register here as they are built.
}

} // namespace ravelmon::telemetry
