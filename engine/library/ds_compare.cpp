/*
 * Applies one shared, adjustable tolerance to the value comparisons of the data-structure
 * containers, and reads string values as text that is never null.
 */
#include "engine/library/ds_compare.h"

#include <cmath>

#include "engine/core/value_compare.h"

double DsPrecision = kDefaultDsPrecision;

void DS_SetPrecision(double x) { DsPrecision = std::fabs(x); }

int32_t DS_Compare(const RValue* a, const RValue* b) { return RValue_Compare(a, b, DsPrecision, false); }

const char* RValue_GetTextOrEmpty(const RValue* value) {
    if (value->Kind() != VALUE_STRING) return "";
    const char* text = RValue_GetCString(value);
    return text ? text : "";
}
