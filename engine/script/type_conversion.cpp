/*
 * Turns engine values into reals. JS_ToNumber converts by kind, and only strings need parsing:
 * ParseNumber skips white space, reads an infinity or a number, and accepts the text only when
 * nothing but white space follows.
 */
#include "engine/script/type_conversion.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "engine/core/rvalue.h"

namespace {

locale_t CLocale() {
    // Created once and kept. Plain strtod follows the process locale, where the decimal point may
    // be a comma.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

double ParseNumber(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    if (*p == '\0') return 0.0;

    const bool sign = *p == '+' || *p == '-';
    const char* body = sign ? p + 1 : p;
    double number;
    const char* end;
    if (std::strncmp(body, "Infinity", 8) == 0) {
        number = *p == '-' ? -HUGE_VAL : HUGE_VAL;
        end = body + 8;
    } else {
        // Only a digit or a point (after an optional sign) starts a number: "inf" and "nan" are none.
        if (!((*body >= '0' && *body <= '9') || *body == '.')) return JS_NaN();
        char* stop = nullptr;
        // Parsing starts at p, not body, so strtod_l applies the sign itself.
        number = strtod_l(p, &stop, CLocale());
        // A lone "." passes the test above but converts nothing, which leaves stop at p.
        if (stop == p) return JS_NaN();
        end = stop;
    }
    while (IsSpace(*end)) ++end;
    // "12 " gives 12, while "12px" stops at the p and gives the NaN.
    return *end == '\0' ? number : JS_NaN();
}

} // namespace

int JS_ToNumber(RValue* out, const RValue* value, bool int64Flag) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        RValue_SetReal(out, value->real);
        break;
    case VALUE_INT32:
        RValue_SetReal(out, static_cast<double>(value->i32));
        break;
    case VALUE_INT64:
        RValue_SetReal(out, static_cast<double>(value->i64));
        break;
    case VALUE_NULL:
        RValue_SetReal(out, 0.0);
        break;
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
        RValue_SetReal(out, JS_NaN());
        break;
    case VALUE_STRING:
        RValue_SetReal(out, ParseNumber(RValue_GetCString(value)));
        break;
    default:
        break;
    }
    return kJSConvertOk;
}
