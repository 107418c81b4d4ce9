#pragma once

#include "collections/collection_arithmetic.h"

// Plain arithmetic over numbers that may be empty: an empty operand makes the result empty.
namespace ravelmon::collections::numops {

inline Num plus(Num a, Num b) { return a && b ? Num(*a + *b) : std::nullopt; }
inline Num minus(Num a, Num b) { return a && b ? Num(*a - *b) : std::nullopt; }
inline Num times(Num a, Num b) { return a && b ? Num(*a * *b) : std::nullopt; }
// base x percentage / 100, multiplied first as the stored amounts always were.
inline Num percent(Num base, Num pct) { return base && pct ? Num(*base * *pct / 100.0) : std::nullopt; }
inline bool above0(Num a) { return a && *a > 0; }
inline double orZero(Num a) { return a.value_or(0.0); }

} // namespace ravelmon::collections::numops
