// Calling built-ins by name through the built-in table in tests: arguments given as numbers (or as
// owned values of any kind), results read back as a real, a text or the error raised.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "tests/core/value_text_support.h"

namespace builtincall {

using valuetext::Owned;

// The function id of a registered name (a test failure, and -1, when there is none).
inline int32_t IdOf(const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    return id;
}

// Calls the built-in with copies of the values, with the given self and other; the result is owned by
// the caller.
inline Owned CallValuesOn(PLObjectBase* self, PLObjectBase* other, const char* name,
                          const std::vector<const RValue*>& values) {
    std::vector<RValue> copies(values.size());
    std::vector<RValue*> pointers(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        RValue_Copy(&copies[i], values[i]);
        pointers[i] = &copies[i];
    }
    Owned result;
    struct Release {
        std::vector<RValue>& values;
        ~Release() {
            for (RValue& v : values) v.Free();
            CallStack_Reset();
        }
    } release{copies};
    Builtin_CallByIndex(self, other, result.v, static_cast<int>(pointers.size()), IdOf(name), pointers.data());
    return result;
}

// Calls the built-in with copies of the values (no self or other); the result is owned by the caller.
inline Owned CallValues(const char* name, const std::vector<const RValue*>& values) {
    return CallValuesOn(nullptr, nullptr, name, values);
}

inline Owned Call(const char* name, std::initializer_list<double> numbers) {
    std::vector<Owned> owned;
    std::vector<const RValue*> values;
    owned.reserve(numbers.size());
    for (double n : numbers) owned.push_back(valuetext::Real(n));
    for (const Owned& o : owned) values.push_back(o.get());
    return CallValues(name, values);
}

// The real a call gives with real arguments (the test fails when it gives another kind).
inline double Real(const char* name, std::initializer_list<double> numbers) {
    Owned result = Call(name, numbers);
    EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
    return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.678;
}

// The text of a string result.
inline std::string Text(const char* name, std::initializer_list<double> numbers) {
    Owned result = Call(name, numbers);
    EXPECT_EQ(result.v.Kind(), VALUE_STRING) << name;
    const char* text = RValue_GetCString(result.get());
    return text ? text : "";
}

// The message of the runtime error a call raises; "<no error>" when it raises none.
inline std::string Error(const char* name, std::initializer_list<double> numbers) {
    try {
        Call(name, numbers);
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

// One argument of a call: a number, a text, or an owned value (a borrowed one is copied).
struct Arg {
    Owned value;
    Arg(double d) : value(valuetext::Real(d)) {}
    Arg(int n) : value(valuetext::Real(n)) {}
    Arg(const char* text) : value(valuetext::Str(text)) {}
    Arg(const std::string& text) : value(valuetext::Str(text.c_str())) {}
    Arg(Owned&& v) : value(std::move(v)) {}
    Arg(const Owned& v) { RValue_Copy(&value.v, v.get()); }
};

// Calls the built-in with arguments of any kind; the result is owned by the caller.
inline Owned CallArgs(const char* name, std::initializer_list<Arg> args) {
    std::vector<const RValue*> values;
    for (const Arg& a : args) values.push_back(a.value.get());
    return CallValues(name, values);
}

// The message of the runtime error such a call raises; "<no error>" when it raises none.
inline std::string ErrorOfArgs(const char* name, std::initializer_list<Arg> args) {
    try {
        CallArgs(name, args);
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

// Calls the built-in with real arguments given at run time; the result is owned by the caller.
inline Owned CallReals(const char* name, const std::vector<double>& reals) {
    std::vector<Owned> owned;
    for (double r : reals) owned.push_back(valuetext::Real(r));
    std::vector<const RValue*> values;
    for (const Owned& o : owned) values.push_back(o.get());
    return CallValues(name, values);
}

// The message of the runtime error such a call raises; "<no error>" when it raises none.
inline std::string ErrorOfReals(const char* name, const std::vector<double>& reals) {
    try {
        CallReals(name, reals);
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

// The names of the table's entries from position `first` on, with their declared argument counts.
inline std::vector<std::pair<std::string, int32_t>> EntriesFrom(int32_t first) {
    std::vector<std::pair<std::string, int32_t>> entries;
    for (int32_t i = first; i < Code_Function_GetCount(); ++i) {
        const BuiltinFunction* entry = Code_Function_GetEntry(i);
        entries.emplace_back(entry->name, entry->argumentCount);
    }
    return entries;
}

// The reals of an array result (a test failure when the result is no array of reals).
inline std::vector<double> RealsOf(const Owned& result) {
    std::vector<double> reals;
    EXPECT_EQ(result.v.Kind(), VALUE_ARRAY);
    if (result.v.Kind() != VALUE_ARRAY) return reals;
    for (int32_t i = 0; i < Array_GetLength(result.v.arr); ++i) {
        const RValue* item = Array_GetItem(result.v.arr, i);
        EXPECT_EQ(item->Kind(), VALUE_REAL) << "item " << i;
        reals.push_back(item->real);
    }
    return reals;
}

} // namespace builtincall
