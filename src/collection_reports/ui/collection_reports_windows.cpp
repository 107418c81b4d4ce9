#include "collection_reports_windows.h"

#include "platform/ui/window_registry.h"
#include "sel_recauda_window.h"

namespace ravelmon::collection_reports {

void registerWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFSelRecauda"), residentOpener<TFSelRecauda>([&s, &windows](const OpenRequest &) {
                    return new TFSelRecauda(s, &windows);
                }));
}

} // namespace ravelmon::collection_reports
