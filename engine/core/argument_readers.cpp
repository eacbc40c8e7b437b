/*
 * Converts the arguments of a built-in to C++ types. An exported reader picks the element of the
 * argument array and switches on its kind: plain numbers convert directly, the number readers turn
 * digit-led strings and objects into a number value and read that again, and unsupported kinds
 * raise an error that names the current built-in. Text made from numbers and objects lives in one
 * shared scratch, so CallStack_Reset may run only once no such text is in use.
 */
#include "engine/core/argument_readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/number_conversion.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/value_conversion.h"
#include "engine/core/value_text.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Argument text scratch
//
// One block {begin, top, capacity}. Reserving n bytes when top - begin + n exceeds the capacity grows
// the capacity to 3/2 of the larger of the old capacity and top - begin + n. Texts already handed out
// must stay where they are until the scratch is reset, so a full block is not moved: the new block is
// taken fresh and the old one is kept, chained behind it, until CallStack_Reset frees it.

struct ScratchBlockHeader {
    ScratchBlockHeader* previous; // a full block whose texts are still in use
    int64_t padding;              // keeps the texts 16-byte aligned
};

// The bytes from begin to top hold texts already handed out; capacity counts from begin and leaves
// out the block header. All members are null or zero until the first reservation.
struct ArgumentScratch {
    ScratchBlockHeader* block = nullptr;
    char* begin = nullptr;
    char* top = nullptr;
    int64_t capacity = 0;
};

ArgumentScratch g_Scratch;

// Returns room for n bytes at top but does not claim it: the caller must move top past what it
// wrote, or the next reservation returns the same place.
char* Scratch_Reserve(size_t n) {
    const int64_t used = g_Scratch.top - g_Scratch.begin;
    const int64_t needed = used + static_cast<int64_t>(n);
    if (needed > g_Scratch.capacity) {
        // From an empty scratch, 6 bytes give a capacity of 9. With those 6 used, 5 more need 11,
        // so the new block gets 11 * 3 / 2 = 16. The result is never below `needed`, so the
        // request fits in the fresh block.
        const int64_t grown = std::max(g_Scratch.capacity, needed) * 3 / 2;
        auto* block = static_cast<ScratchBlockHeader*>(MemoryManager_Alloc(
            sizeof(ScratchBlockHeader) + static_cast<size_t>(grown), __FILE__, __LINE__, false));
        // The scratch has not been touched yet, so after a failed allocation the earlier texts and
        // the old block remain usable.
        if (!block) return nullptr;
        // A copied text takes at least its terminator, so used == 0 means the current block holds
        // no text. Older blocks chained behind it may still hold some, which is why its `previous`
        // link is carried over before it is freed.
        if (g_Scratch.block && used == 0) {
            // Nothing of the old block is in use: it goes now.
            block->previous = g_Scratch.block->previous;
            MemoryManager_Free(g_Scratch.block);
        } else {
            block->previous = g_Scratch.block;
        }
        g_Scratch.block = block;
        g_Scratch.begin = reinterpret_cast<char*>(block + 1);
        g_Scratch.top = g_Scratch.begin;
        g_Scratch.capacity = grown;
    }
    return g_Scratch.top;
}

// Copies a text of n bytes into the scratch; the empty text when no room can be had.
const char* Scratch_Copy(const char* text, size_t n) {
    // The extra byte is for the terminator, so even an empty text takes up one byte.
    char* at = Scratch_Reserve(n + 1);
    if (!at) return String_Empty();
    std::memcpy(at, text, n);
    at[n] = '\0';
    g_Scratch.top = at + n + 1;
    return at;
}

// ---------------------------------------------------------------------------------------------------
// Helpers

const char* TextOf(const RValue* value) {
    return value->str ? value->str->text : nullptr;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A string the readers accept as a number: its text begins with a decimal digit.
bool IsNumericString(const RValue* value) {
    // Only the first character is tested: "12abc" passes, while "-5", ".5" and " 5" do not.
    const char* text = TextOf(value);
    return text && IsDigit(text[0]);
}

// `index` counts from 0 but the message counts from 1, so index 0 is reported as argument 1. The
// name comes from the current built-in, which must therefore be set before a reader runs.
void RaiseTypeError(const RValue* value, int index, const char* expecting) {
    Error_Runtime("%s argument %d incorrect type (%s) expecting a %s", Builtin_GetCurrentName(), index + 1,
                  RValue_KindName(value), expecting);
}

// The limit is halfway between the largest float and 2^128, where rounding to even already gives
// infinity, hence >= and <=. Testing first avoids a cast of an out-of-range double, which C++
// leaves undefined. A NaN fails both tests and reaches the cast.
float RealToFloat(double real) {
    // Beyond the float range (past the point where rounding would still give the largest float) the
    // result is an infinity, as the hardware conversion gives.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (real >= kOverflow) return HUGE_VALF;
    if (real <= -kOverflow) return -HUGE_VALF;
    return static_cast<float>(real);
}

// Drops the upper 32 bits instead of clamping: 4294967301 (2^32 + 5) gives 5.
int32_t LowBits(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// ---------------------------------------------------------------------------------------------------
// Readers of one value

double ReadReal(const RValue* value, int index) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return value->real;
    case VALUE_INT32:
        return static_cast<double>(value->i32);
    case VALUE_INT64:
        return static_cast<double>(value->i64);
    case VALUE_STRING:
        // The break leads to the type error below the switch; a string that starts with a digit
        // shares the object path.
        if (!IsNumericString(value)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue number;
        // The converted value passes through the same switch, so its own kind decides the last
        // step. A failed conversion gives 0 without a type error from this reader.
        return RValue_ToNumberValue(value, &number) ? ReadReal(&number, index) : 0.0;
    }
    default:
        break;
    }
    RaiseTypeError(value, index, "Number (PLGR)");
    return 0.0;
}

float ReadFloat(const RValue* value, int index) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return RealToFloat(value->real);
    case VALUE_INT32:
        return static_cast<float>(value->i32);
    case VALUE_INT64:
        return static_cast<float>(value->i64);
    case VALUE_STRING: {
        const char* text = TextOf(value);
        // Unlike IsNumericString, this test also takes a minus sign followed by a digit, so "-5"
        // is accepted but "-.5" is not. text[1] is read only after a '-', so at worst it is the
        // terminator.
        const bool numeric = text && (IsDigit(text[0]) || (text[0] == '-' && IsDigit(text[1])));
        if (!numeric) break;
        [[fallthrough]];
    }
    case VALUE_OBJECT: {
        RValue number;
        return RValue_ToNumberValue(value, &number) ? ReadFloat(&number, index) : 0.0f;
    }
    default:
        break;
    }
    RaiseTypeError(value, index, "Number (PLGF)");
    return 0.0f;
}

// Fractional and 64-bit values are narrowed without an error; the NaN report covers only numbers
// converted from strings or objects, not a real passed directly.
int32_t ReadInt32(const RValue* value, int index) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return Real_TruncateToInt32Through64(value->real);
    case VALUE_INT32:
        return value->i32;
    case VALUE_INT64:
        return LowBits(value->i64);
    case VALUE_STRING:
        if (!IsNumericString(value)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue number;
        if (!RValue_ToNumberValue(value, &number)) return 0;
        // This must come before the recursive read, which sees only a plain real and no longer
        // knows what it was made from.
        if (number.Kind() == VALUE_REAL && JS_IsConversionNaN(number.real)) {
            // Only a string has text to quote, and IsNumericString has already shown that text to
            // be non-null.
            if (value->Kind() == VALUE_STRING) {
                Error_Runtime("%s argument %d unable to convert to integer from provided string (%s), result is nan",
                              Builtin_GetCurrentName(), index + 1, TextOf(value));
            } else {
                Error_Runtime("%s argument %d unable to convert to integer, result is nan", Builtin_GetCurrentName(),
                              index + 1);
            }
        }
        return ReadInt32(&number, index);
    }
    default:
        break;
    }
    RaiseTypeError(value, index, "Number (PLGI32)");
    return 0;
}

int64_t ReadInt64(const RValue* value, int index) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return Real_TruncateToInt64(value->real);
    case VALUE_INT32:
        return value->i32;
    case VALUE_INT64:
        return value->i64;
    case VALUE_STRING:
        if (!IsNumericString(value)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue number;
        return RValue_ToNumberValue(value, &number) ? ReadInt64(&number, index) : 0;
    }
    default:
        break;
    }
    RaiseTypeError(value, index, "Number");
    return 0;
}

uint32_t ReadUint32(const RValue* value, int index) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Negative reals are truncated as signed and then reinterpreted, so a truncated -1 becomes
        // 4294967295, the same result as an int32 of -1. A NaN fails the comparison and takes the
        // unsigned path.
        if (value->real < 0.0) return static_cast<uint32_t>(Real_TruncateToInt32(value->real));
        return Real_TruncateToUint32(value->real);
    case VALUE_INT32:
        return static_cast<uint32_t>(value->i32);
    case VALUE_INT64:
        return static_cast<uint32_t>(static_cast<uint64_t>(value->i64));
    case VALUE_STRING:
        if (!IsNumericString(value)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue number;
        return RValue_ToNumberValue(value, &number) ? ReadUint32(&number, index) : 0u;
    }
    default:
        break;
    }
    RaiseTypeError(value, index, "Number (PLGU32)");
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Readers

double Arg_GetReal(const RValue* args, int index) {
    // The index is passed along with the element only so that error texts can name the argument's
    // position.
    return ReadReal(&args[index], index);
}

float Arg_GetFloat(const RValue* args, int index) {
    return ReadFloat(&args[index], index);
}

int32_t Arg_GetInt32(const RValue* args, int index) {
    return ReadInt32(&args[index], index);
}

int64_t Arg_GetInt64(const RValue* args, int index) {
    return ReadInt64(&args[index], index);
}

uint32_t Arg_GetUint32(const RValue* args, int index) {
    return ReadUint32(&args[index], index);
}

// Reads truth by kind without converting to a number first. Strings are not parsed, so even "1"
// raises the type error, while undefined is quietly false.
bool Arg_GetBool(const RValue* args, int index) {
    const RValue* value = &args[index];
    switch (value->Kind()) {
    case VALUE_REAL:
        // The threshold is strict: 0.5 is false and 0.6 is true, and negative numbers are false,
        // as they are for the integer kinds below.
        return value->real > 0.5;
    case VALUE_BOOL:
        return value->real != 0.0;
    case VALUE_INT32:
        return value->i32 > 0;
    case VALUE_INT64:
        return value->i64 > 0;
    case VALUE_UNDEFINED:
        return false;
    case VALUE_OBJECT:
        return value->obj != nullptr;
    default:
        RaiseTypeError(value, index, "Boolean (PLGB)");
        return false;
    }
}

// Strings, booleans and objects are not converted here; they raise the type error, whose fallback
// result is -1 rather than 0.
intptr_t Arg_GetPtrOrInt(const RValue* args, int index) {
    const RValue* value = &args[index];
    switch (value->Kind()) {
    case VALUE_REAL:
        return static_cast<intptr_t>(Real_TruncateToInt64(value->real));
    case VALUE_INT32:
        return value->i32;
    case VALUE_INT64:
        // A pointer-sized integer keeps the whole 64 bits on this build.
        return static_cast<intptr_t>(value->i64);
    case VALUE_PTR:
        return reinterpret_cast<intptr_t>(value->ptr);
    default:
        RaiseTypeError(value, index, "Number or Pointer");
        return -1;
    }
}

const char* Arg_GetString(const RValue* args, int index) {
    const RValue* value = &args[index];
    switch (value->Kind()) {
    case VALUE_STRING: {
        const char* text = TextOf(value);
        // A string's text is returned in place without a copy, so it lasts only as long as the
        // string the argument refers to.
        return text ? text : String_Empty();
    }
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64: {
        char text[kScalarTextCapacity];
        const int n = ValueText_FormatScalar(text, value);
        // The local buffer ends with this scope, so the caller gets a copy that stays valid until
        // CallStack_Reset.
        return Scratch_Copy(text, static_cast<size_t>(n));
    }
    case VALUE_OBJECT: {
        // A growing temporary text, freed also when making the text raises.
        struct Temporary {
            char* start = static_cast<char*>(MemoryManager_Alloc(16, __FILE__, __LINE__, true));
            ~Temporary() { MemoryManager_Free(start); }
        } temporary;
        char* position = temporary.start;
        // Capacity has to match the real buffer, so it is 0 when the first allocation failed.
        int32_t capacity = temporary.start ? 16 : 0;
        // The address of the member itself is passed, so if the text moves to a bigger buffer, the
        // destructor frees that one and not the old pointer.
        RValue_ToText(&position, &temporary.start, &capacity, value);
        if (!temporary.start) return String_Empty();
        // The length is measured from the final start and position, and the copy is finished
        // before the destructor frees the temporary.
        return Scratch_Copy(temporary.start, static_cast<size_t>(position - temporary.start));
    }
    default:
        RaiseTypeError(value, index, "String (PLGS)");
        return String_Empty();
    }
}

// Ends the life of all texts in the scratch. The newest block is kept for reuse because it is at
// least as large as those chained behind it; the older ones are freed.
void CallStack_Reset() {
    ScratchBlockHeader* kept = g_Scratch.block;
    if (kept) {
        for (ScratchBlockHeader* old = kept->previous; old;) {
            ScratchBlockHeader* previous = old->previous;
            MemoryManager_Free(old);
            old = previous;
        }
        kept->previous = nullptr;
    }
    // With no block yet, both pointers are null and this changes nothing.
    g_Scratch.top = g_Scratch.begin;
}
