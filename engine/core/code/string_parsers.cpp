/*
 * Turns text into a bool, double or 64-bit integer by calling the matching parser only when the
 * text is not null, so a null text fails like unreadable text. On failure the result is false or
 * zero, whatever the parser left in its local value.
 */
#include "engine/core/code/string_parsers.h"

#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"

namespace {

// Texts shown in messages: an absent text reads as the empty text.
const char* Shown(const char* text) { return text ? text : ""; }

} // namespace

bool String_ToBool(const char* text, bool report, bool* failed) {
    bool value = false;
    const bool ok = text && String_ParseBool(text, &value);
    *failed = !ok;
    // *failed is already set here, so the caller's flag holds even if raising the error leaves
    // this function.
    if (!ok && report) Error_Runtime("unable to convert string \"%s\" to bool", Shown(text));
    return ok && value;
}

double String_ToReal(const char* text, bool report, bool* failed) {
    double value = 0.0;
    const bool ok = text && String_ParseReal(text, &value);
    *failed = !ok;
    if (!ok && report) Error_Runtime("unable to convert string \"%s\" to float", Shown(text));
    return ok ? value : 0.0;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed) {
    int64_t value = 0;
    const bool ok = text && String_ParseInt64(text, &value);
    *failed = !ok;
    if (!ok && report) Error_Runtime("unable to convert string \"%s\" to int64", Shown(text));
    return ok ? value : 0;
}
