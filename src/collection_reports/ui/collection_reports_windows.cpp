#include "collection_reports_windows.h"

#include "collection_reports/listing_options.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"
#include "sel_recauda_window.h"
#include "company_charts_page.h"
#include "sel_boletines_window.h"

namespace ravelmon::collection_reports {

void registerWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFSelRecauda"), residentOpener<TFSelRecauda>([&s, &windows](const OpenRequest &) {
                    return new TFSelRecauda(s, &windows);
                }));
    // The company window's statistics page.
    plugCompanyCharts(windows, s);
    // The collection bulletins, made for each opening.
    windows.add(QStringLiteral("TFSelBoletines"), freshOpener<TFSelBoletines>([&s, &windows](const OpenRequest &r) {
                    return new TFSelBoletines(s, &windows, r.parent);
                }));
}

void showStartupListing(Session &s, const WindowRegistry &windows, QWidget *parent)
{
    Dataset &p = s.perundal();
    if (!p.isActive())
        p.open();
    const QDate today = s.today();
    OpenRequest r;
    r.mode = 1;
    r.parent = parent;
    r.presets = presets({{preset::RadioOrden, int(NoRecaudados)},
                         {preset::DesdeFecha, formatDate(today.addDays(-p.field(QStringLiteral("DiasNoRec")).asInt()))},
                         {preset::HastaFecha, formatDate(today)}});
    windows.open(QStringLiteral("TFSelRecauda"), r);
}

} // namespace ravelmon::collection_reports
