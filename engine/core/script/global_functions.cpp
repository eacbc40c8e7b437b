/*
 * Implements parseInt and parseFloat and fills the global object with the standard constants and
 * functions. Both parsers turn argument 0 into text, skip leading white space, read the longest
 * number at the front and ignore what follows; no argument or no number gives NaN.
 * JS_InitGlobalObject first turns the global object into an ordinary extensible object, then
 * defines its members, the lazy engine object and a reference to itself. The URI functions are
 * defined but only raise a ReferenceError.
 */
#include "engine/core/script/global_functions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "engine/core/code/global_object.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/char_classes.h"
#include "engine/core/script/engine_object.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/type_conversion.h"

namespace {

// A vertical tab is not in this set, so a text that starts with one gives NaN in both parsers.
const char* SkipSpaces(const char* p) {
    while (*p == '\t' || *p == '\n' || *p == '\f' || *p == '\r' || *p == ' ') ++p;
    return p;
}

// The second character is read only after a '0', so the test does not run past the end of an empty
// text.
bool HexPrefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

// Argument 0 as text into `text` (kept alive by it); false with the TypeError raised when it does not
// convert, or with an exception under way.
bool ArgumentText(RValue* text, const RValue* argument, const char* failure) {
    // The caller frees text whether this succeeds or not, and must not do so while it still reads
    // the characters.
    const int code = JS_ToString(text, argument);
    if (code == kJSConvertFailed) JS_ThrowTypeError(failure);
    return code == kJSConvertOk;
}

} // namespace

void JS_Unimplemented(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { JS_ThrowReferenceError("unimplemented function"); }

void JS_ParseInt(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc <= 0) {
        RValue_SetReal(&result, JS_NaN());
        return;
    }
    RValue text = RValue_MakeUndefined();
    if (!ArgumentText(&text, &args[0], "parseInt expects a string as the first argument")) {
        RValue_FreeToUndefined(&text);
        return;
    }
    const char* p = SkipSpaces(RValue_GetCString(&text) ? RValue_GetCString(&text) : "");
    // The sign is taken before the hexadecimal prefix is looked for, so "-0x10" gives -16.
    int32_t sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // 0 lets the text decide and -1 marks a refused radix, which gives NaN. A second argument that
    // is 0 or does not convert counts as not given.
    int radix = 0;
    if (argc > 1) {
        RValue r = RValue_MakeReal(0);
        // ToInt32 may give 2147483648, which no int holds: any radix outside 2 to 36 is refused alike.
        if (JS_ToInt32(&r, &args[1]) == kJSConvertOk && r.Kind() == VALUE_REAL && r.real != 0)
            radix = r.real >= 2 && r.real <= 36 ? static_cast<int>(r.real) : -1;
        RValue_FreeToUndefined(&r);
    }
    double answer = JS_NaN();
    if (radix == 0 || (radix >= 2 && radix <= 36)) {
        // "0x1F" gives 31 with no radix or with 16. With radix 10 the prefix is not skipped, so
        // reading stops at the 'x' and gives 0.
        if (radix == 0) radix = HexPrefix(p) ? 16 : 10;
        if (radix == 16 && HexPrefix(p)) p += 2;
        // At least one digit is needed: "0x" alone has none after its prefix and stays NaN, while
        // "12abc" gives 12.
        if (Char_DigitIndex(static_cast<unsigned char>(*p), radix) >= 0) {
            // Unsigned arithmetic wraps modulo 2^32 where a signed overflow would be undefined.
            // For "-5" the product with the sign is 4294967291, which the cast to int32 turns into
            // -5.
            uint32_t value = 0;
            for (int d; (d = Char_DigitIndex(static_cast<unsigned char>(*p), radix)) >= 0; ++p)
                value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
            answer = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(sign) * value));
        }
    }
    RValue_FreeToUndefined(&text);
    RValue_SetReal(&result, answer);
}

void JS_ParseFloat(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc <= 0) {
        RValue_SetReal(&result, JS_NaN());
        return;
    }
    RValue text = RValue_MakeUndefined();
    if (!ArgumentText(&text, &args[0], "parseFloat expects a string as the first argument")) {
        RValue_FreeToUndefined(&text);
        return;
    }
    // Made on the first call and kept. It fixes the decimal point as '.', whatever locale the
    // process has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* p = SkipSpaces(RValue_GetCString(&text) ? RValue_GetCString(&text) : "");
    // Starting end at p means that a skipped conversion looks like one that read nothing, which
    // gives NaN.
    char* end = const_cast<char*>(p);
    // strtod_l does not clear errno on success, so an old ERANGE would otherwise pass for an
    // overflow.
    errno = 0;
    // The conversion would skip the white space left here (a vertical tab) itself: that reads nothing.
    const double x = std::isspace(static_cast<unsigned char>(*p)) ? 0.0 : strtod_l(p, &end, cLocale);
    // ERANGE may also report a number too small to represent, hence the test for infinity: "1e400"
    // gives NaN, while the tiny or zero result of "1e-400" is kept. A text of "Infinity" sets no
    // ERANGE and stays infinite.
    const bool overflow = errno == ERANGE && std::isinf(x);
    RValue_FreeToUndefined(&text);
    RValue_SetReal(&result, end == p || overflow ? JS_NaN() : x);
}

void JS_InitGlobalObject() {
    PLObjectBase* global = Variable_GetGlobalObject();
    if (!global) return;
    global->className = "Object";
    global->flags |= kObjectFlagExtensible;
    JS_SetDefaultPropertyOperations(global);
    RValue undefined = RValue_MakeUndefined();
    global->AddValue("undefined", &undefined, 0);
    global->AddReal("NaN", JS_NaN(), 0);
    global->AddReal("Infinity", HUGE_VAL, 0);
    Function_DefineMethod(global, "isNaN", JS_IsNaNFunction, 0);
    Function_DefineMethod(global, "isFinite", JS_IsFiniteFunction, 0);
    Function_DefineMethod(global, "parseInt", JS_ParseInt, 0);
    Function_DefineMethod(global, "parseFloat", JS_ParseFloat, 0);
    for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
        Function_DefineMethod(global, name, JS_Unimplemented, 0);
    JS_DefineEngineObjectAccessor();
    // The global object refers to itself here, with the enumerable bit that the constants and
    // functions above lack, so code that walks its members in depth meets the same object again.
    global->AddObject("global", global, kValueFlagEnumerable);
}
