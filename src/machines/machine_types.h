#pragma once

#include <QString>
#include <QStringList>

namespace ravelmon::machines {

// What a machine's type letter decides. The window offers A, B, E, J and X; C and R are
// accepted wherever the entry/exit machines are named.
namespace types {
// The letters the type combo offers.
QStringList offered();
// A and J: up to three entry counters, no exit counter.
bool threeCounters(const QString &tipo);
// B, E, C and R: entry and exit counters, hopper, load vouchers and coin changes.
bool entryExit(const QString &tipo);
// The hopper ledger is kept for the entry/exit types and for X.
bool hopperLedger(const QString &tipo);
// Only E machines name their game.
bool keepsGame(const QString &tipo);
} // namespace types

// Which parts of the machine window can be edited for the current record. Worked out on every
// change of record, of type, of `Activo`, of `IMEI`, of `ID` and of `Margen`.
struct MachineEnabling {
    bool threeCounterPanel = false;   // A/J panel shown instead of the entry/exit one
    bool entryCounter = false;        // Entrada1, Paso and their labels
    bool exitCounter = false;         // Salida1, LibN3 and their labels
    bool ajCounters = false;          // NContadores, EntradaAJ2/3, PasoAJ2/3 on the A/J panel
    bool hopperFields = false;        // Hopper, HopperAut, HopperStandar, FechaRevisado and their labels
    bool loadVouchers = false;        // the load-voucher grid
    bool game = false;                // Juego
    bool coinBreakdown = false;       // "Desglosar monedas" shown (protocol 82)
    bool hopperCheckEditable = false; // HopperAut and FechaRevisado typed by hand (no telemetry board)
    bool hopperControlShown = false;  // "Control de Hopper" offered (no telemetry board)
    bool repartoEnabled = false;      // the percentage-table switch, only with a zero margin
};

struct MachineState {
    QString tipo;
    QString activo;     // "SI" / "NO"
    QString imei;
    QString id;         // protocol as text ("82")
    QString margen;     // as the edit shows it ("" when empty)
};

MachineEnabling enablingFor(const MachineState &m);

} // namespace ravelmon::machines
