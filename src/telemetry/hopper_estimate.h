#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <vector>

#include "platform/money.h"

namespace ravelmon {
class Database;
class Session;
}

namespace ravelmon::telemetry {

class ServerAccess;

// How much money of each coin and note a machine holds now: the hopper contents counted at its
// last hopper check, plus what the board took in since, less what it paid out, less the cash
// counts, plus the hopper loads and the coins put in by changes, less those taken out.
//
// Who calls it: the telemetry listings (hopper, alarm and cash-count listings). Everything is
// read in a fixed number of statements whatever the number of machines: one local statement per
// source grouped by machine, one remote statement for the boards' counters.

// One coin or note and its column in each table that counts it.
struct Denomination {
    const char *suffix;     // ENT<s>, PAGADAS<s> (board), ContEnt<s>, ContSal<s>, Hopper<s> (check
                            // record), E<s> (loads), IMP<s>C / IMP<s>R (changes), ImpAviso<s>
    int cents;              // face value
    const char *arqueo;     // the cash counts' column
};
inline constexpr std::array<Denomination, 9> kDenominationTable{{
    {"010", 10, "10cts"},
    {"020", 20, "20cts"},
    {"050", 50, "50cts"},
    {"1", 100, "1Euro"},
    {"2", 200, "2Euros"},
    {"5", 500, "5Euros"},
    {"10", 1000, "10Euros"},
    {"20", 2000, "20Euros"},
    {"50", 5000, "50Euros"},
}};
using PerDenomination = std::array<Money, 9>;
using CountPerDenomination = std::array<qlonglong, 9>;

// What the estimate of one machine starts from.
struct HeldInputs {
    PerDenomination hopper{};          // counted at the check
    CountPerDenomination contEnt{}, contSal{};   // board counters at the check
    CountPerDenomination ent{}, pagadas{};       // board counters now
    PerDenomination arqueos{};         // cash counts in the caller's bounds
    PerDenomination cargas{};          // hopper loads in the caller's bounds
    PerDenomination cambiosIn{}, cambiosOut{};   // coin changes put in and taken out
};

// The money held of one denomination.
Money moneyHeld(const HeldInputs &in, size_t d);

// One machine of the hopper listings.
struct HopperRow {
    QString codigo, local, modelo, nLocal, imei;
    QDate fechaChequeado;
    PerDenomination impAviso{};   // warning amounts; 0: no warning
    bool desactivarAlarmas = false;
    PerDenomination hopAct{};     // the estimate
    bool hasCheck = false;        // a check record was found
    bool hasBoard = false;        // the board has a row on the server
    // A denomination with a warning amount whose estimate is below it.
    bool alarm(size_t d) const { return !impAviso[d].isZero() && hopAct[d] < impAviso[d]; }
    bool inAlarm() const;
};

// PreparaQueryAlertas and the estimate: the machines with a board (of the client and machine
// given); with `soloAlarmas` only those whose alarms are active, by client code, otherwise by
// client name and machine code. Estimates are worked out for the denominations with a warning
// amount, or for all nine when `allDenominations` (the cash count). Cash counts count after
// the check day, loads and changes from it, all up to `today`. Throws DbError.
std::vector<HopperRow> PreparaQueryAlertas(Session &s, const ServerAccess &remote, const QString &cliente, const QString &maquina,
                                           bool soloAlarmas, bool allDenominations, const QDate &today);

} // namespace ravelmon::telemetry
