/*
 * Builds the registry of every window the program can open when the Wiring is constructed. Shell
 * windows are registered first. The parties subsystem then returns the clients resident that
 * machines, collections, invoicing and the breakdown windows are given. Machines returns the hooks
 * that machinesHooks exposes. A plug on the notifications window sends notices through the device
 * file server. mainWindowHooks adds three start-up steps to the shell's hooks, and they all work
 * on this session and this registry.
 */
#include "wiring.h"

#include "collection_reports/ui/collection_reports_windows.h"
#include "collections/device_notices.h"
#include "collections/device_transfer.h"
#include "collections/ui/collection_pages.h"
#include "invoicing/ui/invoicing_windows.h"
#include "invoicing/ui/tax_windows.h"
#include "machines/ui/machines_windows.h"
#include "parties/ui/parties_windows.h"
#include "platform/session.h"
#include "platform/ui/document_menu.h"
#include "platform/errors.h"
#include "service/ui/breakdown_windows.h"
#include "service/ui/planning_registry.h"
#include "service/ui/service_windows.h"
#include "shell/ui/collectors_notes_window.h"
#include "shell/ui/due_date_window.h"
#include "shell/ui/look_windows.h"
#include "shell/ui/notice_windows.h"
#include "telemetry/ui/telemetry_windows.h"

namespace ravelmon {

Wiring::Wiring(Session &s) : s_(s)
{
    // Each subsystem registers the windows it has built.
    shell_ = std::make_unique<shell::ShellWindows>(s);
    // clients_ has to be set by the parties call before the calls at 400 to 402 and 406 pass it
    // on, so these lines keep their order.
    shell_->registerWindows(windows_);
    clients_ = parties::registerWindows(windows_, s_);
    machines_ = machines::registerWindows(windows_, s_, clients_);
    collections::registerWindows(windows_, s_, clients_);
    invoicing::registerWindows(windows_, s_, clients_);
    collection_reports::registerWindows(windows_, s_);
    service::registerWindows(windows_, s_);
    telemetry::registerWindows(windows_, s_);
    service::registerBreakdownWindows(windows_, s_, clients_);
    service::registerPlanningWindows(windows_, s_);
    // Gaming tax, sub-accounts and model 045.
    invoicing::registerTaxWindows(windows_, s_);
    shell::registerNoticeWindows(windows_, s_);
    registerAttachWindows(windows_, s_);
    // "Enviar" of the notifications uploads to the device file server, as the routes do.
    windows_.addPlug(QStringLiteral("TFNotificaciones"), [this](QWidget &w) {
        if (auto *n = qobject_cast<shell::TFNotificaciones *>(&w))
            n->deliver = [this](const QString &device) {
                // A new deviceFtp(s_) is built on each send, and the device chosen in the window
                // picks which notices go.
                return collections::deliverNotices(s_, device, collections::deviceFtp(s_));
            };
    });
}

Wiring::~Wiring() = default;

shell::MainWindowHooks Wiring::mainWindowHooks()
{
    shell::MainWindowHooks h;
    // The shell fills its hooks first, so the three assignments below replace anything it set on
    // those same members.
    shell_->addMainWindowHooks(h, windows_);
    // Start-up steps: warnings go on whatever happens; a failed notes step stops the rest.
    h.dueDateWarnings = [this](shell::TFMain &main) { shell::showDueDateWarnings(s_, &main, &windows_); };
    h.collectorsNotes = [this](shell::TFMain &main) {
        if (!shell::showCollectorsNotes(s_, &main))
            throw Abort();
    };
    // The start-up listing gets the registry, so it can open registered windows from the main
    // window.
    h.startupListing = [this](shell::TFMain &main) { collection_reports::showStartupListing(s_, windows_, &main); };
    return h;
}

} // namespace ravelmon
