#include "game/console/native_limits.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/library/array_builtins.h"
#include "game/lang/program_limits.h"

namespace console {

namespace {

// How an argument is measured against the limit: an index must lie below it, a size or count may
// reach it.
enum class Measure : uint8_t { kIndex, kCount };

struct CheckedArgument {
    int position = -1; // -1: no more
    const char* what = nullptr;
    Measure measure = Measure::kIndex;
};

// The number an argument gives the built-in's 32-bit conversion, when the conversion truncates one;
// false for every other value (the built-in reads or refuses it itself).
bool NumberOf(const RValue& value, double& number) {
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        number = value.real;
        return true;
    case VALUE_INT32:
        number = value.i32;
        return true;
    case VALUE_INT64:
        number = static_cast<double>(value.i64);
        return true;
    case VALUE_STRING: {
        // The conversion reads a string that begins with a digit as its number; one that gives no
        // number (NaN) it refuses itself.
        const char* text = RValue_GetCString(&value);
        if (!text || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
        RValue converted;
        if (!RValue_ToNumberValue(&value, &converted)) return false;
        const bool isNumber =
            converted.Kind() != VALUE_STRING && NumberOf(converted, number) && !std::isnan(number);
        RValue_FreeToUndefined(&converted);
        return isNumber;
    }
    default:
        return false;
    }
}

// The argument at `position` as the built-in will read it, when it is a number; 0 otherwise (a
// value the built-in reads or refuses itself). Only for arguments CheckArgument has passed.
int64_t Truncated(int count, const RValue* arguments, int position) {
    double number = 0;
    if (position >= count || !NumberOf(arguments[position], number)) return 0;
    return static_cast<int64_t>(std::trunc(number));
}

// The value CheckArrayNativeCall gives for a refused call (after the error, which only returns while
// errors are suppressed).
constexpr int64_t kRefused = -1;

// False, after the error, for an argument the native refuses.
bool CheckArgument(const char* native, const CheckedArgument& checked, int count, const RValue* arguments) {
    double number = 0;
    if (checked.position >= count || !NumberOf(arguments[checked.position], number)) return true;
    if (std::isnan(number)) {
        Error_Runtime("%s :: %s nan is not a number", native, checked.what);
        return false;
    }
    const double limit = static_cast<double>(lang::MaxArrayItems());
    const double size = std::fabs(std::trunc(number)); // an infinity stays one
    if (checked.measure == Measure::kIndex ? size < limit : size <= limit) return true;
    Error_Runtime("%s :: %s %.15g is out of range (an array holds at most %lld items)", native, checked.what,
                  number, static_cast<long long>(lang::MaxArrayItems()));
    return false;
}

// False, after the error, for a call that would leave the array with `length` items, past the limit.
bool CheckGrowth(const char* native, int64_t length) {
    if (length <= lang::MaxArrayItems()) return true;
    Error_Runtime("%s :: the array would hold %lld items (an array holds at most %lld items)", native,
                  static_cast<long long>(length), static_cast<long long>(lang::MaxArrayItems()));
    return false;
}

// The length of the array an argument holds; -1 when it holds none.
int64_t LengthOf(int count, const RValue* arguments, int position) {
    if (position >= count) return -1;
    const RefDynamicArrayOfRValue* array = RValue_GetArray(&arguments[position]);
    return array ? array->length : -1;
}

// The growth checks and the work of each native, once its arguments have passed.
int64_t CreateWork(const char*, int count, const RValue* arguments) {
    return std::max<int64_t>(0, Truncated(count, arguments, 0));
}

int64_t SetWork(const char*, int count, const RValue* arguments) {
    const int64_t length = LengthOf(count, arguments, 0);
    const int64_t index = Truncated(count, arguments, 1);
    return length >= 0 && index >= length ? index + 1 - length : 0;
}

int64_t CopyWork(const char* native, int count, const RValue* arguments) {
    const int64_t destinationLength = LengthOf(count, arguments, 0);
    const int64_t sourceLength = LengthOf(count, arguments, 2);
    if (count != 5 || destinationLength < 0 || sourceLength < 0) return 0;
    const int64_t destinationIndex = Truncated(count, arguments, 1);
    const int64_t sourceIndex = Truncated(count, arguments, 3);
    const int64_t length = Truncated(count, arguments, 4);
    // The offsets whose source position exists, as the built-in copies them.
    const int64_t first = std::max<int64_t>(0, -sourceIndex);
    const int64_t end = std::min<int64_t>(length, sourceLength - sourceIndex);
    if (end <= first) return 0;
    const int64_t newLength = std::max(destinationLength, destinationIndex + end);
    if (!CheckGrowth(native, newLength)) return kRefused;
    return (end - first) + (newLength - destinationLength);
}

int64_t DeleteWork(const char*, int count, const RValue* arguments) {
    const int64_t length = LengthOf(count, arguments, 0);
    const int64_t index = Truncated(count, arguments, 1);
    if (length < 0 || index < 0 || index >= length || Truncated(count, arguments, 2) <= 0) return 0;
    return length - index;
}

int64_t PushWork(const char* native, int count, const RValue* arguments) {
    const int64_t length = LengthOf(count, arguments, 0);
    if (length < 0 || count < 2) return 0;
    if (!CheckGrowth(native, length + count - 1)) return kRefused;
    return count - 1;
}

struct ArrayNative {
    BuiltinFunctionPtr body;
    const char* name;
    CheckedArgument arguments[3];
    int64_t (*work)(const char* native, int count, const RValue* arguments);
};

const ArrayNative kArrayNatives[] = {
    {F_ArrayCreate, "array", {{0, "size", Measure::kCount}}, CreateWork},
    {F_ArrayGet, "get", {{1, "index", Measure::kIndex}}, nullptr},
    {F_ArraySet, "set", {{1, "index", Measure::kIndex}}, SetWork},
    {F_ArrayCopy,
     "copy",
     {{1, "destination index", Measure::kIndex},
      {3, "source index", Measure::kIndex},
      {4, "length", Measure::kCount}},
     CopyWork},
    {F_ArrayDelete, "delete", {{1, "index", Measure::kIndex}, {2, "count", Measure::kCount}}, DeleteWork},
    {F_ArrayPush, "push", {}, PushWork},
};

} // namespace

int64_t CheckArrayNativeCall(BuiltinFunctionPtr body, int count, const RValue* arguments) {
    for (const ArrayNative& native : kArrayNatives) {
        if (native.body != body) continue;
        for (const CheckedArgument& checked : native.arguments) {
            if (checked.position < 0) break;
            if (!CheckArgument(native.name, checked, count, arguments)) return kRefused;
        }
        return native.work ? native.work(native.name, count, arguments) : 0;
    }
    return 0;
}

} // namespace console
