#pragma once

#include <QString>
#include <memory>

namespace ravelmon {
class WindowRegistry;
class Session;
namespace telemetry {

struct ListingReports;

// The establishment's telemetry window, as the listings window's tabs open it.
inline const QString kRemotoCliWindow = QStringLiteral("TFRemotoCli");

// Registers the telemetry windows that are built ("TFSelRemotas", "TFRemotoCli",
// "TFUsuarioWebTelemetria", "TFSelPreparacionRuta", "TFSelComprobacion"). The listing reports
// each type runs are filled in registerListingReports; the returned table lives as long as
// the registry's openers.
std::shared_ptr<ListingReports> registerWindows(WindowRegistry &windows, Session &s);

// The report of each listing type of the telemetry listings; a type left without one stays
// disabled in the window.
void registerListingReports(ListingReports &reports, Session &s);

} // namespace telemetry
} // namespace ravelmon
