#pragma once

#include <QString>

#include "hopper_estimate.h"

namespace ravelmon::telemetry {

// What a collection can take of one coin or note, shared by the route preparation and the
// collection check. The total held comes from the shared denomination routine (moneyHeld, no
// cash counts in the inputs); the hopper keeps what it held at the check (H) and the loads
// since (L).
struct DenominationCash {
    Money total;         // T: taken in net, plus hopper at the check, loads and changes
    Money collectable;   // T − H when T is below H (negative: the hopper is short), else T − H − L, not below 0
    Money hopperShare;   // with H above 0, the smaller of T and H + L; else 0
};
DenominationCash denominationCash(const HeldInputs &in, size_t d);

// The reserved client codes: the warehouse and the scrapyard hold no route and no check.
inline const QString kClienteAlmacen = QStringLiteral("99999");
inline const QString kClienteDesguace = QStringLiteral("99998");

// The column suffix of a denomination ("010" ... "50").
inline QString suffixOf(size_t d)
{
    return QLatin1String(kDenominationTable[d].suffix);
}

} // namespace ravelmon::telemetry
