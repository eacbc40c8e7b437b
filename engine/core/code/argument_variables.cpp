/*
 * Lets script code read and write the arguments of whichever call is current, through one shared
 * area, count and capacity. A call publishes these with Argument_SetCurrent or a
 * CurrentArgumentsScope, and the getters and setters then work on whatever is published at that
 * moment. Reads are bounded by the count and writes by the capacity, so a padded slot can be
 * written and still reads as not passed. The constants need none of this state and only fill the
 * output value.
 */
#include "engine/core/code/argument_variables.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "engine/core/code/game_header.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace argument_current {
RValue* g_Area = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;
} // namespace argument_current

using namespace argument_current;

namespace {

constexpr const char* kNotProvided = "illegal access of argument, argument is not provided to script";
constexpr int kNumberedArguments = 16;

// Separate from the call arguments: CurrentArgumentsScope neither saves nor restores it.
bool g_Relative = false;

// Every getter of the family releases what out held before writing it.
void SetReal(RValue* out, double value) {
    RValue_SetReal(out, value);
}

void SetPointer(RValue* out, void* pointer) {
    out->Free();
    out->ptr = pointer;
    out->flags = 0;
    out->kind = VALUE_PTR;
}

// The argument slot a write may use: one inside the area; otherwise raises (null while errors are
// suppressed).
RValue* WritableArgument(int32_t n) {
    // Capacity, not count, is the limit. With 2 arguments passed and a capacity of 4, argument3
    // can be stored, but argument_count stays 2 and reading argument3 still gives undefined.
    if (!g_Area || n < 0 || n >= g_Capacity) {
        Error_Runtime("%s", kNotProvided);
        return nullptr;
    }
    return &g_Area[n];
}

bool GetRelative(PLObjectBase*, int32_t, RValue* out) {
    SetReal(out, g_Relative ? 1.0 : 0.0);
    return true;
}

bool GetArgument(PLObjectBase*, int32_t arrayIndex, RValue* out) {
    if (arrayIndex < 0 || arrayIndex >= g_Count || !g_Area) {
        Error_Runtime("%s", kNotProvided);
        return false;
    }
    // Copy first: out may be the argument itself.
    RValue copy;
    RValue_Copy(&copy, &g_Area[arrayIndex]);
    out->Free();
    *out = copy;
    return true;
}

bool SetArgument(PLObjectBase* self, int32_t arrayIndex, const RValue* value) {
    const int32_t n = arrayIndex >= 0 && arrayIndex < kNumberedArguments ? arrayIndex : 0;
    RValue* slot = WritableArgument(n);
    if (!slot) return false;
    // The array index has already picked the argument, so kNoIndex is passed in its place.
    RValue_SetElement(slot, value, self, kNoIndex);
    return true;
}

template <int N>
bool GetNumbered(PLObjectBase* self, int32_t arrayIndex, RValue* out) {
    RValue_FreeToUndefined(out);
    // A missing argument is a successful read here, where GetArgument raises. With a count of 2,
    // argument1 goes on to the element read and argument2 stops here as undefined.
    if (g_Count <= N || !g_Area) return true;
    return RValue_GetElement(out, &g_Area[N], self, arrayIndex, false, false);
}

template <int N>
bool SetNumbered(PLObjectBase* self, int32_t arrayIndex, const RValue* value) {
    RValue* slot = WritableArgument(N);
    if (!slot) return false;
    RValue_SetElement(slot, value, self, arrayIndex);
    return true;
}

// The getter signature has no room for the argument number, so each N gets its own pair of
// functions. The comma fold runs left to right, which registers argument0 first, and one name
// buffer serves all because Variable_BuiltIn_Add copies the name.
template <int... N>
void AddNumbered(std::integer_sequence<int, N...>) {
    char name[16];
    ((std::snprintf(name, sizeof(name), "argument%d", N), Variable_BuiltIn_Add(name, GetNumbered<N>, SetNumbered<N>)),
     ...);
}

bool GetArgumentCount(PLObjectBase*, int32_t, RValue* out) {
    SetReal(out, g_Count);
    return true;
}

bool GetDebugMode(PLObjectBase*, int32_t, RValue* out) {
    SetReal(out, GameHeader_IsDebuggerDisabled() ? 0.0 : 1.0);
    return true;
}

bool GetPointerInvalid(PLObjectBase*, int32_t, RValue* out) {
    SetPointer(out, reinterpret_cast<void*>(~uintptr_t{0}));
    return true;
}

bool GetPointerNull(PLObjectBase*, int32_t, RValue* out) {
    SetPointer(out, nullptr);
    return true;
}

bool GetUndefined(PLObjectBase*, int32_t, RValue* out) {
    RValue_FreeToUndefined(out);
    return true;
}

bool GetNaN(PLObjectBase*, int32_t, RValue* out) {
    SetReal(out, std::bit_cast<double>(uint64_t{0xFFF8000000000000}));
    return true;
}

bool GetInfinity(PLObjectBase*, int32_t, RValue* out) {
    SetReal(out, std::bit_cast<double>(uint64_t{0x7FF0000000000000}));
    return true;
}

} // namespace

RValue* Argument_GetCurrentArea() {
    return g_Area;
}

int32_t Argument_GetCurrentCount() {
    return g_Count;
}

int32_t Argument_GetCurrentCapacity() {
    return g_Capacity;
}

// The initialisers save the previous values before the body overwrites them, so this order
// matters.
CurrentArgumentsScope::CurrentArgumentsScope(RValue* area, int32_t count, int32_t capacity)
    : m_area(g_Area), m_count(g_Count), m_capacity(g_Capacity) {
    Argument_SetCurrent(area, count, capacity);
}

CurrentArgumentsScope::~CurrentArgumentsScope() {
    // Put back exactly as saved, without the clamping of Argument_SetCurrent. Scopes must end in
    // the reverse order of their start, or an outer call's arguments are lost.
    g_Area = m_area;
    g_Count = m_count;
    g_Capacity = m_capacity;
}

bool Argument_GetRelative() {
    return g_Relative;
}

void Argument_SetRelative(bool relative) {
    g_Relative = relative;
}

void Variable_Argument_Register() {
    Variable_BuiltIn_Add("argument_relative", GetRelative, nullptr);
    Variable_BuiltIn_Add("argument", GetArgument, SetArgument);
    // Ids are table positions, so moving any of these registrations shifts the ids of those after
    // it.
    AddNumbered(std::make_integer_sequence<int, kNumberedArguments>{});
    Variable_BuiltIn_Add("argument_count", GetArgumentCount, nullptr);
    Variable_BuiltIn_Add("debug_mode", GetDebugMode, nullptr);
    Variable_BuiltIn_Add("pointer_invalid", GetPointerInvalid, nullptr);
    Variable_BuiltIn_Add("pointer_null", GetPointerNull, nullptr);
    Variable_BuiltIn_Add("undefined", GetUndefined, nullptr);
    Variable_BuiltIn_Add("NaN", GetNaN, nullptr);
    Variable_BuiltIn_Add("infinity", GetInfinity, nullptr);
}
