#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace ravelmon {
class WindowRegistry;
class Session;
namespace parties {
class ClientsResident;
}
} // namespace ravelmon

namespace ravelmon::machines {

class TFMaquinas;

// What the machines windows call in other parts of the program, read at the moment of use.
struct MachinesHooks {
    // A committed installation or withdrawal moved `maquina`, which carries a telemetry board:
    // its location on the telemetry server is due. Empty: nothing is sent.
    std::function<void(const QString &maquina)> ubicacionTelemetria;
};

// Registers the windows of the machines subsystem ("TFMaquinas", "TFHopper", the machine
// searches, "TFInstala", "TFDesgloseHopper", "TFDesgloseCarga", the installation history,
// models, manufacturers, the replacement view) and, given the clients window, plugs its
// machines page there and keeps the machine window in step with the machine rows the clients'
// windows write.
std::shared_ptr<MachinesHooks> registerWindows(WindowRegistry &windows, Session &s,
                                               const std::shared_ptr<parties::ClientsResident> &clients = nullptr);

// Puts the ledger pages (expenses, load vouchers, coin changes) into a new machine window, the
// load-voucher page's breakdown button bound to "TFDesgloseCarga" of `windows`. Called once,
// when the resident window is made.
void addLedgerPages(TFMaquinas &w, Session &s, const WindowRegistry *windows = nullptr);

} // namespace ravelmon::machines
