// Every registered built-in, called with every argument count from none to one past its declared count
// (a variadic one with a few counts), all arguments of one kind from a small table, in a headless
// world: a small game in its first room with a physics world, a graphics back end without a context,
// and a temporary save area and program folder. Each call gets an argument block exactly as long as
// what the call passes or the declared count (Builtin_SetExactArgumentBlocks), so under the address
// sanitizer a body that reads past what it was given stops the sweep's process with the built-in on the
// stack. Outside the sanitizers the sweep still runs every body with every count, and nothing may
// crash or hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/app/builtin_registration.h"
#include "engine/app/game_data_file.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/gpu/gpu_device.h"
#include "engine/library/ds_engine.h"
#include "engine/render/sprite_table.h"
#include "engine/world/physics_room.h"
#include "engine/world/room.h"
#include "tests/app/game_family_world.h"
#include "tests/gpu/recording_backend.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/sanitizer.h"
#include "tools/game_data_builder/game_data_image.h"

#if defined(DOREVU_TEST_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// Built-ins the sweep does not call, each for a reason a test cannot live with; every other entry of
// the table is called.
const std::map<std::string, const char*> kNotCalled = {
    {"url_open", "hands a file of the save area to the desktop's URL opener"},
    {"Pellarin_OpenURL", "hands a file of the save area to the desktop's URL opener"},
    {"url_open_ext", "hands a file of the save area to the desktop's URL opener"},
    {"Pellarin_OpenURL_ext", "hands a file of the save area to the desktop's URL opener"},
    {"url_open_full", "hands a file of the save area to the desktop's URL opener"},
    {"Pellarin_OpenURL_full", "hands a file of the save area to the desktop's URL opener"},
    {"external_define", "loads a native library of the program folder and calls into it"},
    {"audio_start_recording", "opens the machine's capture device"},
    {"audio_get_recorder_count", "asks the machine's capture devices"},
    {"audio_get_recorder_info", "asks the machine's capture devices"},
    {"network_create_server", "listens on the any-address"},
    {"network_create_server_raw", "listens on the any-address"},
    {"network_create_socket_ext", "binds a port on the any-address"},
    {"network_connect", "connects to the host the arguments name"},
    {"network_connect_raw", "connects to the host the arguments name"},
    {"network_connect_async", "connects to the host the arguments name"},
    {"network_connect_raw_async", "connects to the host the arguments name"},
    {"network_send_packet", "sends to the peer the arguments name"},
    {"network_send_raw", "sends to the peer the arguments name"},
    {"network_send_broadcast", "sends to the local network"},
    {"network_send_udp", "sends to the host the arguments name"},
    {"network_send_udp_raw", "sends to the host the arguments name"},
    {"network_resolve", "asks the name resolver"},
};

// The argument kinds: each call passes its arguments all of one kind, made afresh for the call.
enum class Kind { Real, String, Undefined, Array, Struct };
constexpr Kind kKinds[] = {Kind::Real, Kind::String, Kind::Undefined, Kind::Array, Kind::Struct};

RValue Make(Kind kind) {
    RValue v = RValue_MakeUndefined();
    switch (kind) {
    case Kind::Real: v = RValue_MakeReal(1); break;
    case Kind::String: RValue_InitString(&v, "1"); v.flags = 0; break;
    case Kind::Undefined: break;
    case Kind::Array: {
        v.arr = Array_Create();
        v.kind = VALUE_ARRAY;
        v.arr->owner = Array_GetCurrentOwner();
        RValue one = RValue_MakeReal(1);
        Array_SetValue(&v, &one, nullptr, 0);
        break;
    }
    case Kind::Struct: {
        PLObjectBase* object = RValue_NewStruct(&v);
        RValue one = RValue_MakeReal(1);
        object->AddValue("a", &one, kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable);
        break;
    }
    }
    return v;
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Real: return "reals";
    case Kind::String: return "strings";
    case Kind::Undefined: return "undefined";
    case Kind::Array: return "arrays";
    case Kind::Struct: return "structs";
    }
    return "?";
}

// The counts a built-in is called with.
std::vector<int> Counts(int32_t declared) {
    if (declared < 0) return {0, 1, 2, 3, 6};
    std::vector<int> counts;
    for (int n = 0; n <= declared + 1; ++n) counts.push_back(n);
    return counts;
}

// The call under way, written out when a sanitizer stops the program.
std::string g_call;

class BuiltinArgumentSweepDeathTest : public SaveAreaFixture {
protected:
    void SetUp() override {
        SaveAreaFixture::SetUp();
        m_debug = DebugConsole;
        m_error = ErrorConsole;
        m_release = ReleaseConsole;
        DebugConsole = ErrorConsole = ReleaseConsole = &m_silent;
        m_headless = g_Settings.headless;
        g_Settings.headless = true; // dialogs show nothing and answer as cancelled
        ASSERT_TRUE(GR_Init(&m_backend, 64, 48, 0));
        GameCodeLink_SetFillFunction(testsupport::HandlerLink<game_family::Handler>::Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(game_family::Game());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        m_sprites = Sprite_SetFactsProvider(game_family::Sprites);
        Code_Function_FreeAll();
        InitTWCFunctions();
        Run_Start();
        Physics_CreateRoomWorld(Room_GetCurrent(), 0.1f, 60);
    }
    void TearDown() override {
        Builtin_SetExactArgumentBlocks(false);
        CallStack_Reset();
        g_ErrorsSuppressed = false;
        g_ErrorPending = false;
        Game_EndAll();
        DS_FreeAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        Code_Function_FreeAll();
        Sprite_SetFactsProvider(m_sprites);
        GR_Shutdown();
        g_Settings.headless = m_headless;
        DebugConsole = m_debug;
        ErrorConsole = m_error;
        ReleaseConsole = m_release;
        SaveAreaFixture::TearDown();
    }

private:
    DummyConsole m_silent;
    tagIConsole* m_debug = nullptr;
    tagIConsole* m_error = nullptr;
    tagIConsole* m_release = nullptr;
    bool m_headless = false;
    RecordingBackend m_backend;
    SpriteFactsProvider m_sprites = nullptr;
};

// The sweep: every entry but those kept out, with every count and kind. The number of calls made.
int Sweep(PLObjectBase* self) {
    Builtin_SetExactArgumentBlocks(true);
    const int32_t count = Code_Function_GetCount();
    int calls = 0;
    for (int32_t index = 0; index < count; ++index) {
        const BuiltinFunction* entry = Code_Function_GetEntry(index);
        if (kNotCalled.count(entry->name)) continue;
        for (const int argc : Counts(entry->argumentCount)) {
            for (const Kind kind : kKinds) {
                g_call = std::string(entry->name) + " with " + std::to_string(argc) + " " + KindName(kind);
                std::vector<RValue> values;
                for (int i = 0; i < argc; ++i) values.push_back(Make(kind));
                std::vector<RValue*> pointers;
                for (RValue& v : values) pointers.push_back(&v);
                RValue result = RValue_MakeUndefined();
                try {
                    Builtin_CallByIndex(self, self, result, argc, index, pointers.data());
                } catch (const ScriptRuntimeError&) {
                    // A runtime error: what a script's try would catch.
                }
                CallStack_Reset();
                g_ErrorsSuppressed = false;
                g_ErrorPending = false;
                RValue_FreeToUndefined(&result);
                for (RValue& v : values) RValue_FreeToUndefined(&v);
                ++calls;
            }
        }
    }
    g_call.clear();
    return calls;
}

// The sweep changes whatever state the built-ins reach, so it runs in a process of its own, which ends
// with status 0 and its count once every call has returned.
TEST_F(BuiltinArgumentSweepDeathTest, NoBuiltinReadsPastTheArgumentsItWasGiven) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PLObjectBase* self = Instance_FindFirst(nullptr, nullptr, game_family::kBase);
    ASSERT_NE(self, nullptr);
    EXPECT_EXIT(
        {
#if defined(DOREVU_TEST_ASAN)
            __sanitizer_set_death_callback([] { std::fprintf(stderr, "during the call of %s\n", g_call.c_str()); });
#endif
            const int calls = Sweep(self);
            std::fprintf(stderr, "swept with %d calls\n", calls);
            std::fflush(stderr);
            std::_Exit(calls > 5 * Code_Function_GetCount() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "swept with [0-9]+ calls");
    // Every name the table keeps out is a registered built-in.
    for (const auto& [name, reason] : kNotCalled) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name.c_str(), &id)) << name << ": " << reason;
    }
}

} // namespace
