// Calling the data-structure built-ins in tests with mixed arguments (numbers, texts and owned values),
// and a fixture that registers the list and map families on an empty built-in table and leaves every
// data-structure table empty before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_list_builtins.h"
#include "engine/library/ds_map_builtins.h"
#include "engine/library/ds_tables.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace ds_calls {

using builtincall::Arg;
using valuetext::Owned;

inline Owned Call(const char* name, std::initializer_list<Arg> args) { return builtincall::CallArgs(name, args); }
inline std::string ErrorOf(const char* name, std::initializer_list<Arg> args) {
    return builtincall::ErrorOfArgs(name, args);
}

// The real a call gives (-12345.678 and a test failure for any other kind word).
inline double RealOf(const char* name, std::initializer_list<Arg> args) {
    Owned result = Call(name, args);
    EXPECT_EQ(result.v.kind, static_cast<uint32_t>(VALUE_REAL)) << name;
    return result.v.kind == VALUE_REAL ? result.v.real : -12345.678;
}

// An owned copy of a value (for reading a result twice).
inline Owned CopyOf(const RValue* value) {
    Owned o;
    RValue_Copy(&o.v, value);
    return o;
}

class DsBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DS_FreeAll();
        Code_Function_FreeAll();
        DsList_RegisterFunctions();
        DsMap_RegisterFunctions();
    }
    void TearDown() override {
        DS_FreeAll();
        Code_Function_FreeAll();
    }
};

} // namespace ds_calls
