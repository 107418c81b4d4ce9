#include "collection_pages.h"

#include "collections/ui/collection_utilities_page.h"

#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "collections/ui/cash_count_window.h"
#include "collections/ui/coin_counters_window.h"
#include "collections/ui/data_transfer_windows.h"
#include "collections/ui/device_export_window.h"
#include "collections/ui/device_review_window.h"
#include "collections/ui/history_page.h"
#include "collections/ui/history_windows.h"
#include "collections/ui/new_collection_window.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/guarded.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::collections {

namespace {
struct EventWatch : QObject {
    int type = 0;
    std::function<void()> run;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == type)
            run();
        return false;
    }
};
} // namespace

void whenEvent(QObject &watched, int type, QObject *owner, std::function<void()> run)
{
    auto *watch = new EventWatch;
    watch->setParent(owner);
    watch->type = type;
    watch->run = std::move(run);
    watched.installEventFilter(watch);
}

void plugCollectionPages(parties::TFClientes &w, Session &s, const WindowRegistry &windows)
{
    QWidget *page = w.pages()->widget(parties::PageRecaudaciones);
    auto *lay = page->layout() ? static_cast<QBoxLayout *>(page->layout()) : new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("INTRODUCCIÓN MANUAL DE RECAUDACIONES"), page);
    group->setObjectName(QStringLiteral("PanelIntroduccion"));
    auto *g = new QHBoxLayout(group);
    g->addWidget(new QLabel(QStringLiteral("Fecha Recaudación "), group));
    auto *fecha = new CalendarDateEdit(s.msg(), group, QStringLiteral("TFecha"));
    g->addWidget(fecha);
    g->addWidget(new QLabel(QStringLiteral("Hora "), group));
    auto *hora = new TimeEdit(group, QStringLiteral("EditHora"));
    g->addWidget(hora);
    auto *nueva = new QPushButton(QStringLiteral("Nueva Recaudación"), group);
    nueva->setObjectName(QStringLiteral("BNuevaRecaudacion"));
    g->addWidget(nueva);
    g->addStretch();
    lay->addWidget(group);
    lay->addStretch();

    // Today, and editable, whenever the window is shown.
    whenEvent(w, QEvent::Show, group, [fecha, &s] { fecha->setDate(s.today()); });
    fecha->setDate(s.today());

    bindOpener(nueva, &windows, QStringLiteral("TFNuevaRec"), [&w, &s, &windows, fecha, hora] {
        // A date refused stays to be put right: no collection for the date held before it.
        if (!fecha->commitTyping())
            return;
        // An hour typed is the collection's, completed as typed; one that is not an hour is
        // refused here rather than taken for the time of the pick.
        const auto typed = hora->time();
        if (!typed) {
            s.msg().warning(notAnHour(hora->text()));
            hora->setFocus();
            return;
        }
        if (typed->isValid())
            hora->setTime(*typed);
        guarded(s.msg(), [&] {
            w.hub().TMaquinas().refresh();
            windows.open(QStringLiteral("TFNuevaRec"),
                         OpenRequest{0, presets({{preset::Date, fecha->date()}, {preset::Time, formatTime(*typed)}}), &w});
        });
    });
}

void registerWindows(WindowRegistry &windows, Session &s, const std::shared_ptr<parties::ClientsResident> &clients)
{
    plugCollectionUtilities(windows, s);
    clients->addPlug([&s, &windows](parties::TFClientes &w) {
        plugCollectionPages(w, s, windows);
        new HistoryPage(w, s, windows);
    });
    parties::ClientsResident *resident = clients.get();
    windows.add(QStringLiteral("TFNuevaRec"), freshOpener<TFNuevaRec>([&s, &windows, resident](const OpenRequest &r) {
                    auto *w = new TFNuevaRec(s, resident->hub(), &windows, r.parent);
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    return w;
                }));
    // The cash count: of the entry of the new-collection window that opens it (mode 2), or of a
    // stored collection named by the presets (mode 0).
    windows.add(QStringLiteral("TFArqueos"), [&s, &windows](const OpenRequest &r) {
        guarded(s.msg(), [&] { TFArqueos::openFor(s, &windows, r); });
    });
    windows.add(QStringLiteral("TFImporPDA"), freshOpener<TFImporPDA>([&s, &windows](const OpenRequest &r) {
                    auto *w = new TFImporPDA(s, &windows, r.parent);
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    return w;
                }));
    windows.add(QStringLiteral("TFExporPDA"), freshOpener<TFExporPDA>([&s, &windows](const OpenRequest &r) {
                    auto *w = new TFExporPDA(s, &windows, r.parent);
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    return w;
                }));
    // The data exports (mode 0 Excel, 1 older Excel, 2 RAVELMON) and the RAVELMON import.
    windows.add(QStringLiteral("TFExportaDatos"), freshOpener<TFExportaDatos>([&s, &windows](const OpenRequest &r) {
                    auto *w = new TFExportaDatos(s, &windows, r.mode, r.parent);
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    return w;
                }));
    windows.add(QStringLiteral("TFImportaDatos"), freshOpener<TFImportaDatos>([&s](const OpenRequest &r) {
                    auto *w = new TFImportaDatos(s, r.parent);
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    return w;
                }));
    windows.add(QStringLiteral("TFDesgloseContadores"), [&s](const OpenRequest &r) {
        TFDesgloseContadores::openFor(s, r.preset(preset::Machine).toString(), r.preset(preset::Date).toDate(), r.parent,
                                      r.preset(preset::Client).toString());
    });
    windows.add(QStringLiteral("TFAccesos"), freshOpener<TFAccesos>([&s](const OpenRequest &r) {
                    auto *w = new TFAccesos(s, r.parent);
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    return w;
                }));
    windows.add(QStringLiteral("TFAuxPlaca"), freshOpener<TFAuxPlaca>([&s](const OpenRequest &r) {
                    auto *w = new TFAuxPlaca(s, r.parent);
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    return w;
                }));
}

} // namespace ravelmon::collections
