// A fixture for the File family's built-ins: the temporary save area and program folder of
// SaveAreaFixture, and a built-in table holding just the File family. Calls go through the table by
// name; Num, Str and Err read a call's real, text or runtime error.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/library/file_builtins.h"
#include "engine/library/file_io_builtins.h"
#include "engine/library/file_registration.h"
#include "engine/library/ini_builtins.h"
#include "tests/library/builtin_call_support.h"
#include "tests/storage/save_area_fixture.h"

class FileBuiltinFixture : public SaveAreaFixture {
protected:
    using Arg = builtincall::Arg;

    void SetUp() override {
        SaveAreaFixture::SetUp();
        Code_Function_FreeAll();
        File_RegisterFunctions();
    }
    void TearDown() override {
        FileTables_Reset();
        FileFind_Reset();
        Ini_ResetCurrent();
        Code_Function_FreeAll();
        SaveAreaFixture::TearDown();
    }

    // The real result of a call (a test failure when it gives another kind).
    static double Num(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned r = builtincall::CallArgs(name, args);
        EXPECT_EQ(r.v.Kind(), VALUE_REAL) << name;
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345.0;
    }
    // The text of a string result ("<not a string>" for another kind).
    static std::string Str(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned r = builtincall::CallArgs(name, args);
        if (r.v.Kind() != VALUE_STRING) return "<not a string>";
        const char* text = RValue_GetCString(r.get());
        return text != nullptr ? text : "";
    }
    // Calls for the effect; true when the result is undefined.
    static bool Do(const char* name, std::initializer_list<Arg> args) {
        return builtincall::CallArgs(name, args).v.Kind() == VALUE_UNDEFINED;
    }
    // The runtime error's message, "<no error>" when there is none.
    static std::string Err(const char* name, std::initializer_list<Arg> args) {
        return builtincall::ErrorOfArgs(name, args);
    }
};
