// External calls into the test extension library: every argument count from 0 to 16 and every kind of
// argument and result, the refusals of external_define and external_call, definitions shared and
// replaced, external_free, the -ext switch, where libraries may come from, and the handlers a
// "RegisterCallbacks" entry receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/library/async_request.h"
#include "engine/storage/ini_file.h"
#include "tests/library/async_events_support.h"
#include "tests/library/external_library_fixture.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"

namespace {

namespace fs = std::filesystem;
using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::Owned;

constexpr int kReal = 0;
constexpr int kString = 1;

std::string TextOf(const Owned& r) {
    if (r.v.Kind() != VALUE_STRING) return "<" + std::string(RValue_KindName(r.get())) + ">";
    const char* text = RValue_GetCString(r.get());
    return text ? text : "";
}

double RealOf(const Owned& r) { return r.v.Kind() == VALUE_REAL ? r.v.real : -12345; }

class ExternalCalls : public ExternalLibraryFixture {
protected:
    void SetUp() override {
        ExternalLibraryFixture::SetUp();
        Install("libexttest.so");
        library = program + "libexttest.so";
    }
    double Def(const char* function, int result, const std::vector<int>& types) {
        return Define("libexttest.so", function, result, types);
    }
    std::string library; // the resolved path definitions record
};

TEST_F(ExternalCalls, RealArgumentsFromNoneToSixteenArriveInOrder) {
    struct Row {
        const char* function;
        int count;
    };
    const Row rows[] = {{"ext_w1", 1}, {"ext_w2", 2}, {"ext_w4", 4}, {"ext_w5", 5}, {"ext_w16", 16}};
    for (const Row& row : rows) {
        const double id = Def(row.function, kReal, std::vector<int>(static_cast<size_t>(row.count), kReal));
        ASSERT_GE(id, 0) << row.function;
        std::vector<double> reals = {id};
        double expected = 0; // the library sums (i + 1) * argument i
        for (int i = 0; i < row.count; ++i) {
            reals.push_back(i + 1.5);
            expected += (i + 1) * (i + 1.5);
        }
        EXPECT_EQ(RealOf(builtincall::CallReals("external_call", reals)), expected) << row.function;
    }
    const double zero = Def("ext_zero", kReal, {});
    EXPECT_EQ(RealOf(CallArgs("external_call", {zero})), 42);
}

TEST_F(ExternalCalls, StringArgumentsAndResultsInEveryPlace) {
    const double length = Def("ext_length", kReal, {kString});
    const double join = Def("ext_join", kString, {kString, kString});
    const double mix = Def("ext_mix", kString, {kReal, kString, kReal, kString});
    const double none = Def("ext_none", kString, {});
    EXPECT_EQ(RealOf(CallArgs("external_call", {length, "héllo"})), 6);
    EXPECT_EQ(RealOf(CallArgs("external_call", {length, ""})), 0);
    EXPECT_EQ(TextOf(CallArgs("external_call", {join, "ab", "cd"})), "ab+cd");
    EXPECT_EQ(TextOf(CallArgs("external_call", {mix, 1.5, "x", -2, "yz"})), "1.5|x|-2|yz");
    // A null text comes back as a string without text, which reads as empty.
    EXPECT_EQ(TextOf(CallArgs("external_call", {none})), "");
    // Integers and bools count as reals.
    Owned seven = valuetext::Raw(VALUE_INT32, 7);
    Owned truth;
    RValue_SetBool(truth.get(), true);
    EXPECT_EQ(TextOf(CallArgs("external_call", {mix, std::move(seven), "a", std::move(truth), "b"})), "7|a|1|b");
}

TEST_F(ExternalCalls, DefinitionsThatAreRefused) {
    auto define = [](std::initializer_list<Arg> args) { return ErrorOfArgs("external_define", args); };
    EXPECT_EQ(define({"libexttest.so", "ext_w16", 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
              "DLL functions can have at most 16 arguments");
    EXPECT_EQ(define({"libexttest.so", "ext_w5", 0, 0, 5, 0, 0, 1, 0, 0}),
              "DLL functions with more than 4 arguments cannot have string arguments");
    EXPECT_EQ(define({"libexttest.so", "ext_w5", 0, 0, 5, 0, 0, 0, 0, 0}), "<no error>");
    EXPECT_EQ(define({"libexttest.so", "ext_w2", 0, 0, 2, 0}), "Wrong number of arguments to external_define()");
    EXPECT_EQ(define({"libexttest.so", "ext_w2", 0, 0, 2, 0, 0, 0}), "Wrong number of arguments to external_define()");
    EXPECT_EQ(define({"libexttest.so", "ext_w2", 0, 0}), "Wrong number of arguments to external_define()");
    EXPECT_EQ(define({"libexttest.so", "no_such_export", 0, 0, 0}), "Error defining an external function.");
    EXPECT_EQ(define({"missing.so", "ext_zero", 0, 0, 0}), "Error defining an external function.");
}

TEST_F(ExternalCalls, LibrariesComeFromTheProgramFolderOnly) {
    CapturingConsole release(ReleaseConsole);
    InstallAt(save, "saved.so");         // a file the game could have downloaded
    InstallAt(root + "/", "outside.so"); // beside the program folder
    Install("sub/inner.so");
    for (const std::string& name : std::vector<std::string>{save + "saved.so", std::string("saved.so"), std::string("../outside.so"),
                                   root + "/outside.so"})
        EXPECT_EQ(Define(name, "ext_zero", kReal, {}), -1) << name;
    EXPECT_EQ(release.pieces.front(), "LoadLibraryW " + save + "saved.so failed with error code 2\n");
    EXPECT_GE(Define("sub/inner.so", "ext_zero", kReal, {}), 0);
    EXPECT_GE(Define("sub\\inner.so", "ext_zero", kReal, {}), 0);
}

TEST_F(ExternalCalls, WindowsNamesFindTheirSharedObjects) {
    // "exttest.dll" is not in the folder; its base name is found as libexttest.so, and the name as
    // given is what the definition records.
    const double id = Define("exttest.dll", "ext_zero", kReal, {});
    ASSERT_GE(id, 0);
    EXPECT_STREQ(DLL_LibraryPath(static_cast<int32_t>(id)), "exttest.dll");
    EXPECT_EQ(RealOf(CallArgs("external_call", {id})), 42);
    CallArgs("external_free", {"exttest.dll"});
    EXPECT_EQ(RealOf(CallArgs("external_call", {id})), 0);
}

TEST_F(ExternalCalls, CallsThatDoNotMatchTheDefinition) {
    const double join = Def("ext_join", kString, {kString, kString});
    const double w2 = Def("ext_w2", kReal, {kReal, kReal});
    EXPECT_EQ(RealOf(CallArgs("external_call", {-3})), -1);
    EXPECT_EQ(RealOf(CallArgs("external_call", {99})), 0);
    // A count that differs from the definition gives 0 without calling (1 + 2 x 2 = 5 had it been called).
    EXPECT_EQ(RealOf(CallArgs("external_call", {w2, 1, 2, 3})), 0);
    EXPECT_EQ(RealOf(CallArgs("external_call", {w2, 1})), 0);
    EXPECT_EQ(RealOf(CallArgs("external_call", {w2, 1, 2})), 5);
    EXPECT_EQ(ErrorOfArgs("external_call", {join, "a", 5}),
              "external_call(): argument 2 of function 0 has the wrong type (number)");
    EXPECT_EQ(ErrorOfArgs("external_call", {w2, "1", 2}),
              "external_call(): argument 1 of function 1 has the wrong type (string)");
    EXPECT_EQ(ErrorOfArgs("external_call", {w2, Owned(), 2}),
              "external_call(): argument 1 of function 1 has the wrong type (undefined)");
}

TEST_F(ExternalCalls, DefiningAgainGivesTheSameIdWithTheNewTypes) {
    const double first = Def("ext_w2", kReal, {kReal, kReal});
    const double again = Def("ext_w2", kReal, {kReal});
    EXPECT_EQ(first, again);
    EXPECT_EQ(DLL_ArgCount(static_cast<int32_t>(first)), 1);
    EXPECT_EQ(DLL_Count(), 1);
}

TEST_F(ExternalCalls, FreeUnloadsTheLibraryForEveryFunctionOfIt) {
    Install("libother.so");
    const double zero = Def("ext_zero", kReal, {});
    const double w1 = Def("ext_w1", kReal, {kReal});
    const double other = Define("libother.so", "ext_zero", kReal, {});
    CallArgs("external_free", {"libexttest.so"}); // the short name is not the recorded path
    EXPECT_EQ(RealOf(CallArgs("external_call", {zero})), 42);
    CallArgs("external_free", {library});
    EXPECT_EQ(RealOf(CallArgs("external_call", {zero})), 0);
    EXPECT_EQ(RealOf(CallArgs("external_call", {w1, 3})), 0);
    EXPECT_EQ(RealOf(CallArgs("external_call", {other})), 42);
    CallArgs("external_free", {library});
    // Defined again, the function is served by the library loaded anew.
    EXPECT_EQ(Def("ext_zero", kReal, {}), zero);
    EXPECT_EQ(RealOf(CallArgs("external_call", {zero})), 42);
}

TEST_F(ExternalCalls, TheExtSwitchTurnsCallsOff) {
    const double init = Def("ext_init", kReal, {});
    const double final = Def("ext_final", kReal, {});
    const double state = Def("ext_state", kReal, {});
    CallArgs("external_call", {final});
    g_Settings.noExternalCalls = true;
    EXPECT_EQ(RealOf(CallArgs("external_call", {init})), 0);
    g_Settings.noExternalCalls = false;
    EXPECT_EQ(RealOf(CallArgs("external_call", {state})), -1); // ext_init never ran
}

// Under -ext no library is opened: none of its code runs, not even its initialisers or a
// "RegisterCallbacks" entry, while definitions still succeed and calls answer 0.
TEST_F(ExternalCalls, TheExtSwitchLoadsNoLibrary) {
    EnvironmentScope environment;
    const std::string mark = root + "/loaded-mark";
    environment.Set("DOREVU_EXTTEST_LOADED", mark.c_str());
    Install("libfresh.so"); // a copy no earlier test has loaded
    g_Settings.noExternalCalls = true;
    const double zero = Define("libfresh.so", "ext_zero", kReal, {});
    const double join = Define("libfresh.so", "ext_join", kString, {kString, kString});
    EXPECT_GE(Define("libfresh.so", "ext_RegisterCallbacks", kReal, {}), 0);
    ASSERT_GE(zero, 0);
    ASSERT_GE(join, 0);
    EXPECT_EQ(Def("ext_zero", kReal, {}), zero + 3);
    EXPECT_EQ(RealOf(CallArgs("external_call", {zero})), 0);
    EXPECT_EQ(RealOf(CallArgs("external_call", {join, "a", "b"})), 0);
    EXPECT_EQ(ErrorOfArgs("external_call", {join, "a", 5}),
              "external_call(): argument 2 of function 1 has the wrong type (number)");
    EXPECT_EQ(DLL_ArgCount(static_cast<int32_t>(join)), 2);
    CallArgs("external_free", {program + "libfresh.so"});
    EXPECT_FALSE(Exists(mark));
    // The mark works: with the switch off the same definition loads the library.
    g_Settings.noExternalCalls = false;
    EXPECT_EQ(Define("libfresh.so", "ext_zero", kReal, {}), zero);
    EXPECT_EQ(RealOf(CallArgs("external_call", {zero})), 42);
    EXPECT_EQ(Get(mark), "loaded\n");
}

// A library a game could have written (anything inside the runtime's folder: this game's save area,
// another game's, the crash reports' folder, also when they lie below the program folder) or one
// reached through a link inside the program folder is not loaded.
TEST_F(ExternalCalls, LibrariesInTheRuntimesFolderOrBehindLinksAreNotLoaded) {
    SaveArea_SetProgramFolder(root); // the save areas in data/dorevu/ now lie below it
    for (const char* folder : {"data/dorevu/DorevuTest/", "data/dorevu/Other Game/",
                               "data/dorevu/crash-reports/", "data/dorevu/", "data/", "outside/", ""})
        InstallAt(root + "/" + folder, "lib.so");
    fs::create_symlink(root + "/outside/lib.so", root + "/linked.so");
    fs::create_directory_symlink(root + "/outside", root + "/libs");
    fs::create_directory_symlink(root + "/data", root + "/d");
    CapturingConsole release(ReleaseConsole);
    const struct {
        const char* name;
        bool loads;
    } cases[] = {
        {"data/dorevu/DorevuTest/lib.so", false},
        {"d/dorevu/DorevuTest/lib.so", false},
        {"data/dorevu/Other Game/lib.so", false},
        {"data/dorevu/crash-reports/lib.so", false},
        {"data/dorevu/lib.so", false},
        {"linked.so", false},
        {"libs/lib.so", false},
        {"data/lib.so", true}, // another program's data
        {"lib.so", true},
    };
    for (const auto& c : cases) {
        const double id = Define(c.name, "ext_zero", kReal, {});
        EXPECT_EQ(id >= 0, c.loads) << c.name << " gave " << id;
        EXPECT_TRUE(id >= 0 || id == -1) << c.name << " gave " << id;
    }
}

// A name is taken only from the library itself, never from a library it depends on (the C library's
// "system" is reachable through every library's lookup).
TEST_F(ExternalCalls, OnlyTheLibrarysOwnFunctionsAreDefined) {
    for (const char* function : {"system", "strlen", "getenv", "dlopen"})
        EXPECT_EQ(Def(function, kReal, {kString}), -1) << function;
    EXPECT_GE(Def("ext_length", kReal, {kString}), 0);
}

TEST_F(ExternalCalls, ARegisterCallbacksEntryCanPostEvents) {
    asyncevents::FakePerformerScope performer;
    ASSERT_GE(Def("ext_RegisterCallbacks", kReal, {}), 0);
    const double post = Def("ext_post", kReal, {kReal});
    CallArgs("external_call", {post, 5});
    AsyncRequest_RunEvents();
    ASSERT_EQ(asyncevents::g_performed.size(), 1u);
    EXPECT_EQ(asyncevents::g_performed[0].subtype, 70);
    EXPECT_EQ(asyncevents::g_performed[0].text, R"({ "event_type": "ext_post", "from": "extension", "value": 5.0 })");
}

TEST_F(ExternalCalls, ExtensionOptionsComeFromTheOptionsFile) {
    IniFile options;
    options.LoadFromString("[MyExt]\nkey=value\n");
    ExtensionOptions_Set(options);
    EXPECT_EQ(TextOf(CallArgs("extension_get_string", {"MyExt", "key"})), "value");
    EXPECT_EQ(TextOf(CallArgs("extension_get_string", {"MyExt", "other"})), "<none>");
    EXPECT_EQ(ErrorOfArgs("extension_get_string", {"Nope", "key"}),
              "extension_get_string() - Extension not found, extension name not listed with options");
    EXPECT_EQ(ErrorOfArgs("extension_get_string", {"MyExt"}), "extension_get_string() - should be passed two parameters");
    ExtensionOptions_Set(IniFile());
}

} // namespace
