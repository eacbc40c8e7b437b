// A fixture for the external calls: the temporary program folder and save area of SaveAreaFixture,
// the test extension library (external_library/external_test_library.c) copied in under the names a
// test asks for, and the external-call built-ins in the built-in table. Every definition's library is
// unloaded at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/library/external_builtins.h"
#include "engine/library/external_calls.h"
#include "tests/library/builtin_call_support.h"
#include "tests/storage/save_area_fixture.h"

class ExternalLibraryFixture : public SaveAreaFixture {
protected:
    using Arg = builtincall::Arg;

    void SetUp() override {
        SaveAreaFixture::SetUp();
        Code_Function_FreeAll();
        Code_Function_Add("external_define", F_ExternalDefine, -1);
        Code_Function_Add("external_call", F_ExternalCall, -1);
        Code_Function_Add("external_free", F_ExternalFree, 1);
        Code_Function_Add("extension_get_string", F_ExtensionGetString, 2);
        g_Settings.noExternalCalls = false;
    }
    void TearDown() override {
        for (int32_t id = 0; id < DLL_Count(); ++id) DLL_Free(DLL_LibraryPath(id));
        DLL_FreeAll();
        g_Settings.noExternalCalls = false;
        Code_Function_FreeAll();
        SaveAreaFixture::TearDown();
    }

    // Copies the test library to `folder` + `name` (its folders made).
    static void InstallAt(const std::string& folder, const std::string& name) {
        const std::filesystem::path to = folder + name;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(DOREVU_EXTERNAL_TEST_LIBRARY, to, std::filesystem::copy_options::overwrite_existing);
    }
    void Install(const std::string& name) { InstallAt(program, name); }

    // external_define (library, function, convention 0, result type, argument types...): the id, or
    // -1 after the error it raised.
    static double Define(const std::string& library, const char* function, int result, const std::vector<int>& types) {
        std::vector<builtincall::Owned> owned;
        owned.push_back(valuetext::Str(library.c_str()));
        owned.push_back(valuetext::Str(function));
        for (int n : {0, result, static_cast<int>(types.size())}) owned.push_back(valuetext::Real(n));
        for (int t : types) owned.push_back(valuetext::Real(t));
        std::vector<const RValue*> values;
        for (const auto& o : owned) values.push_back(o.get());
        try {
            builtincall::Owned r = builtincall::CallValues("external_define", values);
            return r.v.Kind() == VALUE_REAL ? r.v.real : -12345;
        } catch (const ScriptRuntimeError&) {
            return -1;
        }
    }
};
