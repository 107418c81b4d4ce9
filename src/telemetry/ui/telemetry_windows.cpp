/*
 * Fills the window registry with the telemetry windows and builds the listing-report table they
 * share. registerWindows creates the table and has registerListingReports fill it. It then
 * captures the table's shared pointer in the selection window's opener, so the table lives as long
 * as that opener. Each opener builds a fresh window from the session and the request's parent.
 * Listing types map to builders that read rows, build a listing and print or preview it, returning
 * false when there is nothing to show. Aggregate reports map to one template that previews a
 * listing built over the job's heading.
 */
#include "telemetry_windows.h"

#include "platform/session.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "telemetry/money_state.h"
#include "telemetry/telemetry_aggregate_reports.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_listings.h"
#include "telemetry/telemetry_reports.h"
#include "telemetry/ui/remoto_cli_window.h"
#include "telemetry/ui/route_windows.h"
#include "telemetry/ui/sel_remotas_window.h"
#include "telemetry/ui/web_user_window.h"

namespace ravelmon::telemetry {

namespace {

// There is one instantiation per listing class. It previews with tag 0, whereas the listing
// builders pass the job's tag.
template <typename Listing>
void previewAggregateReport(const AggregateReportJob &job)
{
    Listing listing(job.session, job.heading);
    report::printOrPreview(job.session, listing.layout(), 0, job.parent);
}

} // namespace

std::shared_ptr<ListingReports> registerWindows(WindowRegistry &windows, Session &s)
{
    auto reports = std::make_shared<ListingReports>();
    registerListingReports(*reports, s);
    // reports is captured by value, which keeps the table alive with this opener; windows and s
    // are captured by reference and must outlive the registry's entries.
    windows.add(QStringLiteral("TFSelRemotas"), freshOpener<TFSelRemotas>([&windows, &s, reports](const OpenRequest &r) {
                    return new TFSelRemotas(s, &windows, *reports, r.parent);
                }));
    // The establishment telemetry window (clients window, activity grid, collection data) and the
    // establishment's web user (clients window).
    windows.add(kRemotoCliWindow,
                freshOpener<TFRemotoCli>([&s](const OpenRequest &r) { return new TFRemotoCli(s, r.parent); }));
    windows.add(QStringLiteral("TFUsuarioWebTelemetria"), freshOpener<TFUsuarioWebTelemetria>([&s](const OpenRequest &r) {
                    return new TFUsuarioWebTelemetria(s, r.parent);
                }));
    // Route preparation and collection check.
    registerRouteWindows(windows, s);
    return reports;
}

void registerListingReports(ListingReports &reports, Session &)
{
    // The hopper estimate's listings: alarms or all hoppers (type 3), the cash count (type 5).
    auto hoppers = [](ListingJob &job, bool arqueo) {
        const ListingChoice &c = job.choice;
        // The cash count ignores the alarms choice: when arqueo is true, alarmas is false whatever
        // soloAlarmas holds.
        const bool alarmas = !arqueo && c.soloAlarmas;
        const std::vector<HopperRow> rows = PreparaQueryAlertas(job.session, job.conexion, c.cliente, c.maquina, alarmas, arqueo,
                                                                job.session.today());
        // arqueo selects Arqueo with the job's own headings; otherwise the kind is Alarmas or
        // Hoppers, with headings built from the rows and the chosen client and machine.
        TFLisHoppers listing(job.session, arqueo ? TFLisHoppers::Arqueo : alarmas ? TFLisHoppers::Alarmas : TFLisHoppers::Hoppers, rows,
                             arqueo ? job.headings : hopperHeadings(rows, c.cliente, c.maquina, alarmas));
        // A listing that printed nothing is not shown, and false tells the caller so.
        if (listing.printed() == 0)
            return false;
        report::printOrPreview(job.session, listing.layout(), job.tag, job.parent);
        return true;
    };
    // Both types share one lambda and differ only in the arqueo flag.
    reports.builders[HopperConf] = [hoppers](ListingJob &job) { return hoppers(job, false); };
    reports.builders[ArqueoActual] = [hoppers](ListingJob &job) { return hoppers(job, true); };
    // The listings' reports register here as they are built; the others stay disabled.
    reports.builders[EstadoRecaudacion] = [](ListingJob &job) {
        TFLisRemoto listing(job.session, collectionStateRows(job.session, job.data, &job.conexion), job.choice.cliente, job.choice.maquina);
        report::printOrPreview(job.session, listing.layout(), job.tag, job.parent);
        return true;
    };
    reports.builders[EstadoMaquina] = [](ListingJob &job) {
        // Only the first reading is used, and with none there is nothing to report; an empty
        // ultLectura is passed as an empty map.
        if (job.data.lecturas.empty())
            return false;
        const MoneyState state = moneyState(job.session, job.choice, job.data.lecturas.front(),
                                            job.data.ultLectura.empty() ? QVariantMap() : job.data.ultLectura.front(), &job.conexion);
        TFLisRemotoEstadoDinero listing(job.session, state, job.headings);
        report::printOrPreview(job.session, listing.layout(), job.tag, job.parent);
        return true;
    };
    reports.builders[EventosMaquina] = [](ListingJob &job) {
        TFLisRemotoEventos listing(job.session, job.data, job.headings);
        report::printOrPreview(job.session, listing.layout(), job.tag, job.parent);
        return true;
    };
    reports.builders[EstadoActividad] = [](ListingJob &job) {
        const std::vector<KeepRow> rows = PreparaQueryKeepAlive(job.session, job.conexion, job.choice.cliente, job.choice.maquina);
        // When there are no keep-alive rows, no report is shown and false is returned.
        if (rows.empty())
            return false;
        TFLisKeep listing(job.session, rows, job.headings);
        report::printOrPreview(job.session, listing.layout(), job.tag, job.parent);
        return true;
    };

    // The collection data and time control tabs' reports, previewed over their working tables.
    reports.aggregates[AggregateReport::Informe1] = previewAggregateReport<TFLisInforme1Telemetria>;
    reports.aggregates[AggregateReport::PorDia] = previewAggregateReport<TFLisInformeDiaTelemetria>;
    reports.aggregates[AggregateReport::SemanaMaquina] = previewAggregateReport<TFLisInformeSemMaqTelemetria>;
    reports.aggregates[AggregateReport::SemanaHora] = previewAggregateReport<TFLisInformeSemHoraTelemetria>;
    reports.aggregates[AggregateReport::MinutosJuego] = previewAggregateReport<TFLisInformeMinutosJuego>;
}

} // namespace ravelmon::telemetry
