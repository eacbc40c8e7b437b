// A started Steam layer over the stand-in library, for the tests of the Steam parts: a temporary
// folder with a program folder and a save area, the library loaded (so its state, reached through
// `fake`, lives for the whole test), the Steam built-ins registered with app id 480, and a fake event
// performer that records every asynchronous event. Frame() runs one frame's Steam service and
// asynchronous events and gives the lines logged meanwhile.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/library/async_request.h"
#include "engine/services/steam_builtins.h"
#include "engine/services/steam_layer.h"
#include "engine/storage/save_area.h"
#include "tests/library/async_events_support.h"
#include "tests/library/builtin_call_support.h"
#include "tests/services/fake_steam/fake_steam.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"

namespace steamtest {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

inline void NoSleep(int64_t) {}

// The top-level values of an event's map as texts (strings as they are, numbers as JSON writes them,
// nested lists as their JSON text).
inline std::map<std::string, std::string> Fields(const asyncevents::Performed& event) {
    std::map<std::string, std::string> fields;
    json_object* root = json_tokener_parse(event.text.c_str());
    if (!root) return fields;
    json_object_object_foreach(root, key, value) {
        if (json_object_is_type(value, json_type_string)) {
            fields[key] = json_object_get_string(value);
        } else if (json_object_is_type(value, json_type_double)) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", json_object_get_double(value));
            fields[key] = text;
        } else {
            fields[key] = json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN);
        }
    }
    json_object_put(root);
    return fields;
}

class SteamOn : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("dorevu-steam-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "program");
        fs::create_directories(dir / "save");
        environment.Set("XDG_DATA_HOME", (dir / "save").c_str());
        savedProgramFolder = SaveArea_GetProgramFolder();
        SaveArea_SetProgramFolder((dir / "program").string());
        SaveArea_SetGameName("steam-test");
        library = ::dlopen(DOREVU_FAKE_STEAM, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr);
        fake = reinterpret_cast<FakeSteam* (*)()>(::dlsym(library, "fake_steam_state"))();
        fake->Reset();
        Steam_ResetForTests();
        Steam_SetAppIdFolder(dir.string());
        Steam_SetSleepHook(NoSleep);
        Code_Function_FreeAll();
        events = std::make_unique<asyncevents::FakePerformerScope>();
    }
    void TearDown() override {
        Steam_ResetForTests();
        events.reset();
        Code_Function_FreeAll();
        CallStack_Reset();
        StringList_ClearAll();
        GameHeader_Reset();
        g_Settings.steamLibraryPath.clear();
        Steam_SetSleepHook(nullptr);
        if (library) ::dlclose(library);
        SaveArea_SetProgramFolder(savedProgramFolder);
        SaveArea_SetGameName("");
        fs::remove_all(dir);
    }
    // Starts the layer and registers the built-ins; the start's lines.
    Lines Start() {
        GameHeader_Facts().steamAppId = 480;
        g_Settings.steamLibraryPath = DOREVU_FAKE_STEAM;
        CapturingConsole console;
        Steam_RegisterFunctions();
        EXPECT_TRUE(Steam_IsInitialised());
        return console.pieces;
    }
    Lines Frame() {
        CapturingConsole console;
        Steam_StoreStatsIfDirty();
        AsyncRequest_RunEvents();
        return console.pieces;
    }
    // The fields of the events performed so far (then forgotten).
    std::vector<std::map<std::string, std::string>> TakeEvents() {
        std::vector<std::map<std::string, std::string>> taken;
        for (const asyncevents::Performed& e : asyncevents::g_performed) {
            EXPECT_EQ(e.subtype, kAsyncSteam);
            taken.push_back(Fields(e));
        }
        asyncevents::g_performed.clear();
        return taken;
    }
    std::string SaveArea() { return SaveArea_GetSavePrePend(); }

    fs::path dir;
    EnvironmentScope environment;
    std::string savedProgramFolder;
    void* library = nullptr;
    FakeSteam* fake = nullptr;
    std::unique_ptr<asyncevents::FakePerformerScope> events;
};

} // namespace steamtest
