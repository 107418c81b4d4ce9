#include "collection_reports_windows.h"

#include "collection_reports/listing_options.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"
#include "sel_recauda_window.h"

namespace ravelmon::collection_reports {

void registerWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFSelRecauda"), residentOpener<TFSelRecauda>([&s, &windows](const OpenRequest &) {
                    return new TFSelRecauda(s, &windows);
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
