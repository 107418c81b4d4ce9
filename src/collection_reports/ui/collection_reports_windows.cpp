#include "collection_reports_windows.h"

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

} // namespace ravelmon::collection_reports
