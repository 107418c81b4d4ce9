#include "collectable_cash.h"

#include <algorithm>

namespace ravelmon::telemetry {

DenominationCash denominationCash(const HeldInputs &in, size_t d)
{
    DenominationCash c;
    const Money h = in.hopper[d];
    const Money l = in.cargas[d];
    c.total = moneyHeld(in, d);
    if (c.total < h)
        c.collectable = c.total - h;
    else
        c.collectable = std::max(Money(), c.total - h - l);
    if (h > Money())
        c.hopperShare = std::min(c.total, h + l);
    return c;
}

} // namespace ravelmon::telemetry
