// How every data-structure container compares script values: the value comparison with the
// data-structure precision as its tolerance and array errors off.
//
// Results: 0 equal, below 0 a below b, above 0 a above b; -2 (undefined against a number or an object)
// counts as unequal and below. The comparison is not symmetric for every pair of kinds, so each
// container passes its arguments in a fixed order: the held item or cell first (list find, grid value
// search, priority value search), the searched key first in map find-next and find-previous, the
// entry's key first in map lookups, the current best first in extremes, and the two sorted elements in
// sort order. Only unset values raise ("Cannot compare unset variables").
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"

// The tolerance of every container comparison; ds_set_precision writes it. Main thread only.
extern double DsPrecision;
inline constexpr double kDefaultDsPrecision = 1e-08;

// DsPrecision = |x| (the sign bit cleared).
void DS_SetPrecision(double x);

// RValue_Compare(a, b, DsPrecision, array errors off).
int32_t DS_Compare(const RValue* a, const RValue* b);

// The text of a string value; the empty text for any other kind (and for a string without text).
const char* RValue_GetTextOrEmpty(const RValue* value);
