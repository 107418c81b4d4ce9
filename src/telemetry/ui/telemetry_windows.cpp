#include "telemetry_windows.h"

#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_listings.h"
#include "telemetry/telemetry_reports.h"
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

void registerListingReports(ListingReports &reports, Session &)
{
    // The listings' reports register here as they are built; the others stay disabled.
    reports.builders[EventosMaquina] = [](ListingJob &job) {
        TFLisRemotoEventos listing(job.session, job.data, job.headings);
        report::printOrPreview(job.session, listing.layout(), job.tag, job.parent);
        return true;
    };
    reports.builders[EstadoActividad] = [](ListingJob &job) {
        const std::vector<KeepRow> rows = PreparaQueryKeepAlive(job.session, job.conexion.db(), job.choice.cliente, job.choice.maquina);
        if (rows.empty())
            return false;
        TFLisKeep listing(job.session, rows, job.headings);
        report::printOrPreview(job.session, listing.layout(), job.tag, job.parent);
        return true;
    };
}

} // namespace ravelmon::telemetry
