/*
 * Implements the script String type: construction, index access on String objects, fromCharCode
 * and the prototype's methods, which JS_InitStringPrototype registers. A String object holds its
 * text twice, as a UTF-8 primitive and as UTF-16 units that serve index access and the length.
 * Most methods first turn self into text through SelfText, so they also accept objects of other
 * classes, and they return early when a conversion fails. Position methods such as indexOf and
 * slice count UTF-16 units, while split, replace and the regular-expression methods walk UTF-8
 * bytes.
 */
#include "engine/core/script/string_prototype.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/char_classes.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/global_functions.h"
#include "engine/core/script/held_value.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/number_text.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/regexp_pattern.h"
#include "engine/core/script/regexp_prototype.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/script/utf16_string.h"

namespace {

constexpr const char kPrimitive[] = "[[PrimitiveValue]]";
constexpr const char kUnits[] = "[[PrimitiveValue_UTF16]]";

// Argument i, or undefined when fewer were passed.
RValue Argument(int argc, RValue* args, int i) { return i < argc ? args[i] : RValue_MakeUndefined(); }

// S: self converted by ToString; false when the method must stop.
bool SelfText(PLObjectBase* self, HeldValue& text) {
    const RValue value = RValue_MakeObject(self);
    if (!self) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return JS_ToStringOrThrow(&text.v, &value, "NoMessage");
}

void SetText(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

void SetNull(RValue& result) {
    result.Free();
    result = RValue_MakeUndefined();
    result.kind = VALUE_NULL;
}

// A position argument by ToInteger, clamped into [low, high].
int32_t Clamped(const RValue* value, int32_t low, int32_t high) {
    // The comparisons run on the double, so a huge or infinite position is replaced by a bound
    // before the cast, which is undefined for a value outside int32_t.
    const double n = JS_ToInteger(value);
    return n < low ? low : n > high ? high : static_cast<int32_t>(n);
}

// The UTF-16 unit of a fromCharCode argument: 0 for 0, NaN and infinities, else the number truncated
// and reduced to its low 16 bits.
uint32_t UnitOf(const RValue* value) {
    double x = 0;
    JS_ToDouble(&x, value);
    if (!std::isfinite(x) || x == 0) return 0;
    // The truncated number is wrapped into 0..65535: 65601 gives 65, and -1 stays -1 after fmod,
    // which the next line lifts to 65535.
    double u = std::fmod(std::trunc(x), 65536.0);
    if (u < 0) u += 65536.0;
    return static_cast<uint32_t>(u);
}

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The string of one UTF-16 unit ("" for unit 0), kept for the program's life: the get-own operation
// hands out values it does not own.
const RValue& UnitString(uint32_t unit) {
    // One cell per possible unit, filled on first use; a cell that is not yet a string marks a
    // unit not asked for so far.
    static std::vector<RValue> strings(65536, RValue_MakeUndefined());
    RValue& cell = strings[unit & 0xFFFF];
    if (cell.Kind() != VALUE_STRING) {
        std::string text;
        if (unit) Utf8_Append(text, unit);
        RValue_InitString(&cell, text.c_str());
    }
    return cell;
}

// Returns the UTF-16 units a String object carries, still owned by the object, or null when it has
// none, as for the prototype object. The cast goes through OwnedObject because String_Construct
// stored the pointer as that base.
C_UTF16String* UnitsOf(PLObjectBase* object) {
    RValue units = RValue_MakeUndefined();
    JS_DefaultGetOwnProperty(object, &units, kUnits);
    const bool owned = units.Kind() == VALUE_PTR && (units.flags & kValueFlagOwned) && units.ptr;
    return owned ? static_cast<C_UTF16String*>(static_cast<OwnedObject*>(units.ptr)) : nullptr;
}

// The index a property name stands for: the name must be the decimal text of a non-negative
// integer exactly as numbers print.
bool CanonicalIndex(const char* name, double* index) {
    if (!name || !*name || std::strlen(name) > 400) return false;
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    *index = std::strtod(name, nullptr);
    // Printing the number back and comparing rejects other spellings of the same value: "01"
    // parses as 1 but prints as "1", so it is no index.
    char text[256];
    return Number_FormatShortest(text, *index, sizeof text) && std::strcmp(text, name) == 0;
}

// The regular expression of match and search: argument 0 when it is a RegExp, else a new one made
// from it (held by `made`). Null when the construction threw and errors are suppressed.
PLObjectBase* RegExpArgument(int argc, RValue* args, HeldValue& made) {
    // A string given to match or search is used as a pattern, so "a.c" also finds "abc";
    // String_Replace and String_Split look for a string argument literally instead.
    RValue pattern = Argument(argc, args, 0);
    if (RegExp_IsRegExpValue(&pattern)) return pattern.obj;
    RegExp_Construct(made.v, nullptr, nullptr, 1, &pattern);
    return RegExp_IsRegExpValue(&made.v) ? made.v.obj : nullptr;
}

// Appends a slice of a larger text to a script array. The slice has no terminator of its own,
// hence the copy into a std::string.
void AppendString(PLObjectBase* array, const char* bytes, size_t count) {
    HeldValue value;
    RValue_InitString(&value.v, std::string(bytes, count).c_str());
    PLObjectBase* store = JS_ArrayStore(array);
    JS_ArraySetElement(store, JS_ArrayStoreLength(store), &value.v);
}

uint32_t CountOf(PLObjectBase* array) { return JS_ArrayStoreLength(JS_ArrayStore(array)); }

// Case conversion code point by code point.
template <typename Map>
void MapCase(RValue& result, PLObjectBase* self, Map map) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    // A zero from Next ends the loop. Values above 0x10FFFF are copied without mapping, and the
    // byte length may change with the case.
    Utf8Cursor cursor{Utf8_Text(&s.v), Utf8_Text(&s.v)};
    std::string text;
    while (uint32_t c = cursor.Next()) Utf8_Append(text, c <= 0x10FFFF ? map(c) : c);
    SetText(result, text);
}

bool IsTrimSpace(uint32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

// Expands the "$" patterns of a string replace's template: $$, $& (the found text), $' (the text after
// it), $` (the text before it); any other "$x" stays, as does a "$" at the end.
void ExpandTemplate(std::string& out, const std::string& replacement, const std::string& found,
                    const std::string& before, const std::string& after) {
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '$' || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        // Moving past the partner keeps it from being read twice: "$$&" becomes "$&", because the
        // second "$" is used up before the "&" is reached.
        const char next = replacement[++i];
        if (next == '$') out += '$';
        else if (next == '&') out += found;
        else if (next == '\'') out += after;
        else if (next == '`') out += before;
        else {
            out += '$';
            out += next;
        }
    }
}

void ReplaceWithRegExp(RValue& result, const HeldValue& s, PLObjectBase* rx, const RValue& replacement) {
    GCRootScope root(rx);
    const bool isFunction = JS_IsCallable(&replacement);
    HeldValue replacementText;
    if (!isFunction && !JS_ToStringOrThrow(&replacementText.v, &replacement, "NoMessage")) return;
    const char* text = Utf8_Text(&s.v);
    const int64_t length = Utf8_ByteLength(&s.v);
    // Matches are gathered in full before any output is built, so the replacement, which may be a
    // script function, is applied only when the searching is over. With "abab" and /b/g the
    // searches start at 0, 2 and 4, and the third fails.
    std::vector<RegExpMatchRecord> matches;
    RegExpMatchRecord match;
    if (RegExp_Flag(rx, "global")) {
        const RValue zero = RValue_MakeReal(0);
        JS_Put(rx, "lastIndex", &zero, false);
        int64_t start = 0, previousEnd = 0; // where the last search left off
        for (;;) {
            const int64_t end = RegExp_ExecAt(rx, text, length, &match, start);
            if (end < 0) break;
            matches.push_back(match);
            // After an empty match at the position the last search left off, the next one starts a
            // byte further on (so no match is found twice).
            start = end == previousEnd ? end + 1 : end;
            previousEnd = start;
        }
    } else if (RegExp_ExecAt(rx, text, length, &match, 0) >= 0) {
        matches.push_back(match);
    }
    if (matches.empty()) {
        result.Free();
        RValue_Copy(&result, &s.v);
        return;
    }
    RegExpPattern* pattern = RegExp_Pattern(rx);
    std::string out;
    RegExp_BuildReplacement(out, &s.v, isFunction, isFunction ? &replacement : &replacementText.v, 0, matches,
                            pattern ? pattern->GroupCount() : 0);
    SetText(result, out);
}

} // namespace

// Builds a String object. The argument is converted before anything is created, so a failed
// conversion leaves no half-made object. argc decides the default: no argument gives "", while an
// explicit undefined is converted like any other value.
void String_Construct(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    HeldValue text;
    if (argc > 0 && !JS_ToStringOrThrow(&text.v, &args[0], "Could not convert argument to a string in new String")) return;
    if (argc <= 0) RValue_InitString(&text.v, "");
    result.Free();
    PLObjectBase* object =
        JS_NewPlainObjectWithPrototype(&result, JS_GetStandardPrototype(StandardPrototype::String), "String");
    if (!object) return;
    GCRootScope root(object);
    object->flags |= kObjectFlagExtensible;
    object->SetGetOwnPropertyFunction(String_GetOwnProperty);
    object->AddValue(kPrimitive, &text.v, 0);
    auto* units = new C_UTF16String(Utf8_Text(&text.v));
    // Read before AddPtr hands the units to the object under the owned flag. It counts UTF-16
    // units, so a character above 0xFFFF adds 2.
    const int32_t length = units->length;
    object->AddPtr(kUnits, static_cast<OwnedObject*>(units), kValueFlagOwned);
    object->AddReal("length", length, 0);
}

// Own-property lookup for String objects: a stored property wins, and only a name that is missing
// or undefined is tried as an index. For "abc", "1" gives "b", "3" gives undefined and "01" gives
// unset. Characters come from the shared UnitString table.
void String_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name) {
    JS_DefaultGetOwnProperty(object, result, name);
    const uint32_t kind = result->Kind();
    if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED) return;
    double index = 0;
    if (!CanonicalIndex(name, &index)) {
        RValue_SetUnset(result);
        return;
    }
    const C_UTF16String* units = UnitsOf(object);
    if (units && index < units->length) {
        *result = UnitString(units->units[static_cast<int32_t>(index)]);
        result->flags = kValueFlagEnumerable;
    } else {
        *result = RValue_MakeUndefined();
    }
}

int64_t String_UnitCount(PLObjectBase* object) {
    const C_UTF16String* units = JS_IsClass(object, "String") ? UnitsOf(object) : nullptr;
    return units ? units->length : -1;
}

// Serves both toString and valueOf. It takes only String objects and reads the stored primitive
// directly; converting self with SelfText could call toString and so come back here.
void String_ValueOf(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!JS_IsClass(self, "String")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue primitive = RValue_MakeUndefined();
    JS_DefaultGetOwnProperty(self, &primitive, kPrimitive);
    RValue_SetString(&result, Utf8_Text(&primitive));
}

void String_FromCharCode(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        const uint32_t unit = UnitOf(&args[i]);
        // Script strings are read as null-terminated text, so a zero unit ends the result: codes
        // 65, 0, 66 give "A".
        if (unit == 0) break;
        if (IsHigh(unit) && i + 1 < argc) {
            const uint32_t next = UnitOf(&args[i + 1]);
            if (IsLow(next)) {
                // Joins a surrogate pair into one code point, so that it is written as one UTF-8
                // sequence: 0xD83D and 0xDE00 give 0x10000 + 61 * 1024 + 512 = 0x1F600. The extra
                // increment skips the low unit just used.
                Utf8_Append(text, 0x10000 + (unit - 0xD800) * 1024 + (next - 0xDC00));
                ++i;
            }
            continue;
        }
        Utf8_Append(text, unit);
    }
    SetText(result, text);
}

void String_CharAt(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    const RValue position = Argument(argc, args, 0);
    const double k = JS_ToInteger(&position);
    // The range test comes before the cast, so negative and huge positions never reach it; they
    // select unit 0, which UnitString maps to the empty string.
    const uint32_t unit = k >= 0 && k <= INT32_MAX ? Utf8_UnitAt(&s.v, static_cast<int32_t>(k)) : 0;
    result.Free();
    RValue_Copy(&result, &UnitString(unit));
    result.flags = 0;
}

void String_CharCodeAt(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    const RValue position = Argument(argc, args, 0);
    const double k = JS_ToInteger(&position);
    RValue_SetReal(&result, k >= 0 && k <= INT32_MAX ? Utf8_UnitAt(&s.v, static_cast<int32_t>(k)) : 0);
}

void String_Concat(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    std::string text = Utf8_Text(&s.v);
    for (int i = 0; i < argc; ++i) {
        HeldValue part;
        if (!JS_ToStringOrThrow(&part.v, &args[i], "NoMessage")) return;
        text += Utf8_Text(&part.v);
    }
    SetText(result, text);
}

void String_IndexOf(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s, t;
    const RValue search = Argument(argc, args, 0);
    if (!SelfText(self, s) || !JS_ToStringOrThrow(&t.v, &search, "NoMessage")) return;
    // Both texts become UTF-16 first, so the answer counts units and not bytes: "a" in "éa" is at
    // 1, although it is the third byte.
    const C_UTF16String units(Utf8_Text(&s.v)), target(Utf8_Text(&t.v));
    const int32_t start = argc >= 2 ? Clamped(&args[1], 0, units.length) : 0;
    RValue_SetReal(&result, units.IndexOf(target, start));
}

void String_LastIndexOf(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s, t;
    const RValue search = Argument(argc, args, 0);
    if (!SelfText(self, s) || !JS_ToStringOrThrow(&t.v, &search, "NoMessage")) return;
    const C_UTF16String units(Utf8_Text(&s.v)), target(Utf8_Text(&t.v));
    const int64_t n = units.length, m = target.length;
    const double p = argc >= 2 ? JS_ToInteger(&args[1]) : static_cast<double>(n);
    // n - m is the last place the target fits, so the compare below stays inside the units. For
    // "abab" and "ab" without a position, p is 4 and the scan starts at 2, where it matches. A
    // longer target makes the start negative and skips the loop.
    const int64_t start = p < static_cast<double>(n - m) ? (p < -1 ? -1 : static_cast<int64_t>(p)) : n - m;
    for (int64_t i = start; i >= 0; --i)
        if (m == 0 || std::memcmp(units.units + i, target.units, static_cast<size_t>(m) * sizeof(uint16_t)) == 0)
            return RValue_SetReal(&result, static_cast<double>(i));
    RValue_SetReal(&result, -1);
}

void String_LocaleCompare(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s, that;
    const RValue other = Argument(argc, args, 0);
    if (!SelfText(self, s) || !JS_ToStringOrThrow(&that.v, &other, "NoMessage")) return;
    // Compares the UTF-8 bytes, which sorts by code point and ignores locale: "Z" (90) comes
    // before "a" (97) and gives -1. strcmp promises only a sign, hence the reduction to -1, 0 or
    // 1.
    const int order = std::strcmp(Utf8_Text(&s.v), Utf8_Text(&that.v));
    RValue_SetReal(&result, order < 0 ? -1 : order > 0 ? 1 : 0);
}

void String_Match(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s, made;
    if (!SelfText(self, s)) return;
    PLObjectBase* rx = RegExpArgument(argc, args, made);
    if (!rx) return;
    GCRootScope rootRx(rx);
    if (!RegExp_Flag(rx, "global")) return RegExp_Exec(result, rx, rx, 1, &s.v);
    // Exec after exec from lastIndex, each whole match appended; an empty match moves lastIndex one
    // byte on. The searches run here directly, without exec's result arrays.
    const RValue zero = RValue_MakeReal(0);
    JS_Put(rx, "lastIndex", &zero, false);
    HeldValue all;
    PLObjectBase* array = JS_CreateArrayObject(all.v, 8);
    GCRootScope rootArray(array);
    const char* text = Utf8_Text(&s.v);
    const int64_t length = Utf8_ByteLength(&s.v);
    RegExpMatchRecord match;
    int64_t start = 0, previous = 0;
    // Only the whole match, entry 0, goes into the array; groups are left out. For "a1b2" and
    // /[0-9]/g the rounds end at 2 and 4 and append "1" and "2".
    while (RegExp_Search(RegExp_Pattern(rx), text, length, start, &match) > 0) {
        const int64_t end = match[0].end;
        const RValue at = RValue_MakeReal(static_cast<double>(end));
        JS_Put(rx, "lastIndex", &at, true);
        start = previous = end == previous ? end + 1 : end;
        if (start != end) {
            const RValue next = RValue_MakeReal(static_cast<double>(start));
            JS_Put(rx, "lastIndex", &next, false);
        }
        AppendString(array, match[0].text.data(), match[0].text.size());
    }
    // Puts lastIndex back to the beginning for the next use of the expression. With nothing found,
    // the answer is null and not an empty array.
    JS_Put(rx, "lastIndex", &zero, false);
    if (CountOf(array) == 0) return SetNull(result);
    result.Free();
    all.MoveTo(&result);
}

// Hands a regular expression to ReplaceWithRegExp; a plain string replaces its first occurrence
// alone, so "a-b-c" with "-" and "+" gives "a+b-c". An empty search text is found at 0, which puts
// the replacement in front.
void String_Replace(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    const RValue search = Argument(argc, args, 0);
    const RValue replacement = Argument(argc, args, 1);
    if (RegExp_IsRegExpValue(&search)) return ReplaceWithRegExp(result, s, search.obj, replacement);
    HeldValue t;
    if (!JS_ToStringOrThrow(&t.v, &search, "NoMessage")) return;
    const std::string text(Utf8_Text(&s.v), static_cast<size_t>(Utf8_ByteLength(&s.v)));
    const std::string found(Utf8_Text(&t.v), static_cast<size_t>(Utf8_ByteLength(&t.v)));
    const size_t at = text.find(found);
    if (at == std::string::npos) {
        result.Free();
        RValue_Copy(&result, &s.v);
        return;
    }
    const std::string before = text.substr(0, at), after = text.substr(at + found.size());
    std::string out = before;
    if (JS_IsCallable(&replacement)) {
        // The replacement function gets the found text, its offset and the whole text, with the
        // global object as self. Its answer is inserted as it is, without "$" expansion.
        HeldValues arguments(3);
        RValue_Copy(&arguments.v[0], &t.v);
        arguments.v[1] = RValue_MakeReal(static_cast<double>(at));
        RValue_Copy(&arguments.v[2], &s.v);
        HeldValue answer, answerText;
        PLObjectBase* global = Variable_GetGlobalObject();
        const int code = Method_TryCall(global, &answer.v, &replacement, 3, arguments.v.data());
        if (code == 2 || !JS_ToStringOrThrow(&answerText.v, &answer.v, "NoMessage")) return;
        out += Utf8_Text(&answerText.v);
    } else {
        HeldValue r;
        if (!JS_ToStringOrThrow(&r.v, &replacement, "NoMessage")) return;
        ExpandTemplate(out, Utf8_Text(&r.v), found, before, after);
    }
    out += after;
    SetText(result, out);
}

void String_Search(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s, made;
    if (!SelfText(self, s)) return;
    PLObjectBase* rx = RegExpArgument(argc, args, made);
    if (!rx) return;
    GCRootScope root(rx);
    RegExpMatchRecord match;
    // The search starts at 0 whatever lastIndex or the global flag says; this method neither reads
    // nor writes them.
    const int count =
        RegExp_Search(RegExp_Pattern(rx), Utf8_Text(&s.v), Utf8_ByteLength(&s.v), 0, &match, "unknown error\n");
    RValue_SetReal(&result, count > 0 ? static_cast<double>(match[0].start) : -1);
}

void String_Slice(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    const C_UTF16String units(Utf8_Text(&s.v));
    const double n = units.length;
    // Negative positions count from the end, others stop at the length. For "hello", slice(-3, -1)
    // gives from 2 and to 4, so two units: "ll". Staying in double until the cast lets infinities
    // fall on 0 or n.
    auto position = [n](double v) { return v < 0 ? (n + v < 0 ? 0 : n + v) : (v > n ? n : v); };
    const RValue start = Argument(argc, args, 0), end = Argument(argc, args, 1);
    const double from = position(JS_ToInteger(&start));
    const double to = end.Kind() == VALUE_UNDEFINED ? n : position(JS_ToInteger(&end));
    result.Free();
    units.ToUTF8(&result, static_cast<int32_t>(from), to > from ? static_cast<int32_t>(to - from) : 0);
}

void String_Substring(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    const C_UTF16String units(Utf8_Text(&s.v));
    const RValue start = Argument(argc, args, 0), end = Argument(argc, args, 1);
    // Negative positions become 0 here, and reversed bounds are swapped where String_Slice would
    // give "": for "hello", substring(4, 1) takes 3 units from 1, giving "ell".
    const int32_t a = Clamped(&start, 0, units.length);
    const int32_t b = end.Kind() == VALUE_UNDEFINED ? units.length : Clamped(&end, 0, units.length);
    result.Free();
    units.ToUTF8(&result, a < b ? a : b, a < b ? b - a : a - b);
}

// Cuts the text at each separator, a plain string or a regular expression. The array is placed in
// result before the arguments are converted, so a failed conversion leaves it there without
// elements.
void String_Split(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    PLObjectBase* array = JS_CreateArrayObject(result, 8);
    GCRootScope root(array);
    uint64_t limit = UINT64_MAX;
    if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED) {
        HeldValue n;
        if (JS_ToUint32(&n.v, &args[1]) != kJSConvertOk) return;
        limit = static_cast<uint64_t>(n.v.real);
    }
    const char* text = Utf8_Text(&s.v);
    const int64_t length = Utf8_ByteLength(&s.v);
    const RValue separator = Argument(argc, args, 0);
    if (separator.Kind() == VALUE_UNDEFINED) return AppendString(array, text, static_cast<size_t>(length));
    const bool isRegExp = RegExp_IsRegExpValue(&separator);
    HeldValue r;
    if (!isRegExp && !JS_ToStringOrThrow(&r.v, &separator, "NoMessage")) return;
    // Tested after the separator has been converted, so a conversion that throws does so even with
    // a limit of 0.
    if (limit == 0) return;
    if (!isRegExp) {
        const char* sep = Utf8_Text(&r.v);
        const int64_t sepLength = Utf8_ByteLength(&r.v);
        // An empty text needs its own answer because the loop never runs for it: an empty
        // separator gives no elements, any other gives one empty string.
        if (length == 0) {
            if (sepLength != 0) AppendString(array, text, 0);
            return;
        }
        int64_t p = 0;
        for (int64_t q = 0; q < length;) {
            const bool matches = q + sepLength <= length && std::memcmp(text + q, sep, static_cast<size_t>(sepLength)) == 0;
            const int64_t e = q + sepLength;
            // e == p means an empty separator right where the current piece begins; accepting it
            // would add empty pieces without advancing. For "ab" and "", q steps to 1, "a" is cut
            // off, q steps to 2 and the loop ends, leaving "b".
            if (!matches || e == p) {
                ++q;
                continue;
            }
            AppendString(array, text + p, static_cast<size_t>(q - p));
            // Tested after each append, so "a,b,c" with a limit of 2 returns at "b" and the
            // closing append is not reached.
            if (CountOf(array) >= limit) return;
            p = q = e;
        }
        return AppendString(array, text + p, static_cast<size_t>(length - p));
    }
    PLObjectBase* rx = separator.obj;
    RegExpPattern* pattern = RegExp_Pattern(rx);
    RegExpMatchRecord match;
    if (length == 0) {
        if (RegExp_Search(pattern, text, 0, 0, &match) <= 0) AppendString(array, text, 0);
        return;
    }
    int64_t p = 0;
    for (int64_t q = 0; q < length;) {
        const int count = RegExp_Search(pattern, text, length, q, &match);
        if (count <= 0) break;
        // q moves on before the empty-match test, so the continue below searches one byte further
        // and cannot stay on the same spot; an accepted match overwrites q with its end.
        ++q;
        const int64_t b = match[0].start, e = match[0].end;
        if (e == p) continue;
        AppendString(array, text + p, static_cast<size_t>(b - p));
        if (CountOf(array) >= limit) return;
        // Captured groups follow the piece in front of them and count toward the limit: "a1b" with
        // /([0-9])/ gives "a", "1", "b".
        for (int k = 1; k < count; ++k) {
            AppendString(array, match[static_cast<size_t>(k)].text.data(), match[static_cast<size_t>(k)].text.size());
            if (CountOf(array) >= limit) return;
        }
        p = q = e;
    }
    AppendString(array, text + p, static_cast<size_t>(length - p));
}

void String_ToLowerCase(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) { MapCase(result, self, Char_ToLower); }
void String_ToUpperCase(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) { MapCase(result, self, Char_ToUpper); }

void String_Trim(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    HeldValue s;
    if (!SelfText(self, s)) return;
    // Trimming works on whole code points, so a space that takes several UTF-8 bytes is removed
    // entirely. For blanks alone, first reaches last and the result is empty.
    std::vector<uint32_t> points;
    Utf8Cursor cursor{Utf8_Text(&s.v), Utf8_Text(&s.v)};
    while (uint32_t c = cursor.Next()) points.push_back(c);
    size_t first = 0, last = points.size();
    while (first < last && IsTrimSpace(points[first])) ++first;
    while (last > first && IsTrimSpace(points[last - 1])) --last;
    std::string text;
    for (size_t i = first; i < last; ++i) Utf8_Append(text, points[i]);
    SetText(result, text);
}

// Builds the String prototype and its constructor, then binds the constructor to the global name
// "String". The Object prototype has to be set beforehand, since it is read here as the parent.
void JS_InitStringPrototype() {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "[[String]]");
    if (!prototype) return;
    // Storing the prototype now makes it a root of each collection, so it survives the allocations
    // of the properties and method objects that follow.
    JS_SetStandardPrototype(StandardPrototype::String, prototype);
    prototype->AddReal("length", 0, 0);
    prototype->AddString(kPrimitive, "", 0);
    const struct {
        const char* name;
        BuiltinFunctionPtr routine;
        int length;
    } methods[] = {
        {"toString", String_ValueOf, 0},       {"valueOf", String_ValueOf, 0},
        {"charAt", String_CharAt, 1},          {"charCodeAt", String_CharCodeAt, 1},
        {"concat", String_Concat, 1},          {"indexOf", String_IndexOf, 1},
        {"lastIndexOf", String_LastIndexOf, 1}, {"localeCompare", String_LocaleCompare, 1},
        {"match", String_Match, 1},            {"replace", String_Replace, 2},
        {"search", String_Search, 1},          {"slice", String_Slice, 2},
        {"split", String_Split, 2},            {"substring", String_Substring, 2},
        {"toLowerCase", String_ToLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
        {"toUpperCase", String_ToUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0},
        {"trim", String_Trim, 0},
    };
    for (const auto& m : methods) Function_DefineMethod(prototype, m.name, m.routine, m.length);
    CScriptRef* constructor = Function_CreateConstructor(JS_StringFunction, String_Construct, 1, prototype, 0);
    if (!constructor) return;
    constructor->FindOrAddSlot(0)->flags = 0;
    Function_DefineMethod(constructor, "fromCharCode", String_FromCharCode, 1, 0);
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("String", constructor, 0);
}
