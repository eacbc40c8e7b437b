// Value descriptions for table-driven tests of the value operators and the comparison: a ValueDesc
// names a kind and payload in a static table; a DescribedValues pool turns descriptions into real
// values and frees them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace valuedesc {

struct ValueDesc {
    uint32_t kind = VALUE_UNDEFINED;
    double real = 0.0;
    int64_t integer = 0;
    const char* text = nullptr; // string: its text (null: a record with a null text)
    bool nullRecord = false;    // string: no record at all
    uintptr_t address = 0;      // pointer, object
    int array = -1;             // array: index of a pool array (0 or 1); -1 a null array
};

inline ValueDesc Real(double d) {
    ValueDesc s;
    s.kind = VALUE_REAL;
    s.real = d;
    return s;
}
inline ValueDesc Bool(double d) {
    ValueDesc s;
    s.kind = VALUE_BOOL;
    s.real = d;
    return s;
}
inline ValueDesc Int32(int32_t n) {
    ValueDesc s;
    s.kind = VALUE_INT32;
    s.integer = n;
    return s;
}
inline ValueDesc Int64(int64_t n) {
    ValueDesc s;
    s.kind = VALUE_INT64;
    s.integer = n;
    return s;
}
inline ValueDesc Str(const char* text) {
    ValueDesc s;
    s.kind = VALUE_STRING;
    s.text = text;
    return s;
}
inline ValueDesc NullRecordStr() {
    ValueDesc s;
    s.kind = VALUE_STRING;
    s.nullRecord = true;
    return s;
}
inline ValueDesc Undefined() { return ValueDesc{}; }
inline ValueDesc Unset() {
    ValueDesc s;
    s.kind = VALUE_UNSET;
    return s;
}
inline ValueDesc Ptr(uintptr_t address) {
    ValueDesc s;
    s.kind = VALUE_PTR;
    s.address = address;
    return s;
}
// An object value that is only compared, never dereferenced.
inline ValueDesc Obj(uintptr_t address) {
    ValueDesc s;
    s.kind = VALUE_OBJECT;
    s.address = address;
    return s;
}
inline ValueDesc Arr(int index) {
    ValueDesc s;
    s.kind = VALUE_ARRAY;
    s.array = index;
    return s;
}
inline ValueDesc NullArr() { return Arr(-1); }
// A kind without payload (vec3, vec4, matrix, accessor, null, iterator, or an unknown kind number).
inline ValueDesc OfKind(uint32_t kind) {
    ValueDesc s;
    s.kind = kind;
    return s;
}

// Makes values from descriptions and frees them all at the end. Holds two arrays with equal contents (one
// item, the real 1) so that identity and content can be told apart.
class DescribedValues {
public:
    DescribedValues() {
        for (RValue& base : m_arrays) {
            base.arr = Array_Create();
            base.flags = 0;
            base.kind = VALUE_ARRAY;
            base.arr->Grow(1);
            base.arr->items[0].real = 1.0;
        }
    }
    ~DescribedValues() {
        for (RValue& v : m_values) v.Free();
        for (RValue& base : m_arrays) base.Free();
    }
    DescribedValues(const DescribedValues&) = delete;
    DescribedValues& operator=(const DescribedValues&) = delete;

    RValue* Make(const ValueDesc& s) {
        RValue& v = m_values.emplace_back();
        v.i64 = 0;
        v.flags = 0;
        v.kind = s.kind;
        switch (s.kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
            v.real = s.real;
            break;
        case VALUE_INT32:
            v.i32 = static_cast<int32_t>(s.integer);
            break;
        case VALUE_INT64:
            v.i64 = s.integer;
            break;
        case VALUE_STRING:
            if (s.nullRecord) v.str = nullptr;
            else RValue_InitString(&v, s.text);
            break;
        case VALUE_PTR:
        case VALUE_OBJECT:
            v.ptr = reinterpret_cast<void*>(s.address);
            break;
        case VALUE_ARRAY:
            if (s.array < 0) {
                v.arr = nullptr;
            } else {
                v.kind = VALUE_UNDEFINED;
                RValue_Copy(&v, &m_arrays[s.array]);
            }
            break;
        default:
            break;
        }
        return &v;
    }

    RefDynamicArrayOfRValue* Array(int index) const { return m_arrays[index].arr; }

private:
    std::deque<RValue> m_values;
    RValue m_arrays[2];
};

inline std::string Describe(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_REAL:
        return "real " + std::to_string(v.real);
    case VALUE_BOOL:
        return "bool " + std::to_string(v.real);
    case VALUE_INT32:
        return "int32 " + std::to_string(v.i32);
    case VALUE_INT64:
        return "int64 " + std::to_string(v.i64);
    case VALUE_STRING: {
        const char* text = RValue_GetCString(&v);
        return text ? "string \"" + std::string(text) + "\"" : "string (absent text)";
    }
    default:
        return "kind " + std::to_string(v.Kind());
    }
}

// Checks kind and payload. NaN matches NaN; a string with a null text matches Str(nullptr).
inline void ExpectValue(const RValue& actual, const ValueDesc& expected) {
    ASSERT_EQ(actual.Kind(), expected.kind) << Describe(actual);
    switch (expected.kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        if (std::isnan(expected.real)) EXPECT_TRUE(std::isnan(actual.real)) << Describe(actual);
        else EXPECT_EQ(actual.real, expected.real) << Describe(actual);
        break;
    case VALUE_INT32:
        EXPECT_EQ(actual.i32, static_cast<int32_t>(expected.integer));
        break;
    case VALUE_INT64:
        EXPECT_EQ(actual.i64, expected.integer);
        break;
    case VALUE_STRING: {
        const char* text = RValue_GetCString(&actual);
        if (expected.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, expected.text);
        } else {
            EXPECT_EQ(text, nullptr) << Describe(actual);
        }
        break;
    }
    default:
        break;
    }
}

// Runs f and returns the message of the runtime error it raised ("<no error>" when none).
template <typename F>
std::string RaisedMessage(F&& f) {
    try {
        f();
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

// Sets the errors-suppressed flag and clears the pending flag for a scope; restores both after.
class SuppressedErrors {
public:
    SuppressedErrors() : m_pending(g_ErrorPending) { g_ErrorPending = false; }
    ~SuppressedErrors() { g_ErrorPending = m_pending; }
    bool Pending() const { return g_ErrorPending; }

private:
    ErrorSuppressionScope m_scope;
    bool m_pending;
};

} // namespace valuedesc
