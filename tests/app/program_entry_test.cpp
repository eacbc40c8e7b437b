// The program entry: a headless launch's start-up and shutdown order, the -exit relaunch, the built-in
// family order, what shutdown leaves open, and a missing game file.
#include "engine/app/program_entry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/builtin_registration.h"
#include "engine/app/draw_pass.h"
#include "engine/base/debug_console.h"
#include "engine/app/game_file_header.h"
#include "engine/app/program_parameters.h"
#include "engine/base/settings.h"
#include "engine/core/code/debug_symbols.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/constants.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/gc.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/script/struct_object.h"
#include "engine/render/nine_slice.h"
#include "engine/core/object_container.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_tables.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/builtin_images.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/input/input_state.h"
#include "engine/app/splash.h"
#include "engine/base/memory_manager.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_sources.h"
#include "engine/platform/window_appearance.h"
#include "engine/platform/window_messages.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/save_area.h"
#include "engine/world/room.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/built_file_bytes.h"
#include "tests/support/game_data_writer.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/manifest.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_Steps;

class ProgramEntry : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Make("entry"));
        setenv("XDG_DATA_HOME", (dir / "save").c_str(), 1);
        g_Steps.clear();
        g_Settings = StartupSettings{}; // -headless outlives a launch; each test starts afresh
        Program_SetStepObserver([](const char* step) { g_Steps.push_back(step); });
        m_savedRelease = ReleaseConsole;
        ReleaseConsole = &release;
    }
    void TearDown() override {
        Program_SetStepObserver(nullptr);
        ReleaseConsole = m_savedRelease;
        dir.Remove();
    }
    std::string GameFile(const std::string& name) {
        const std::vector<uint8_t> bytes = GameDataWriter().Header(17, 2).Build();
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    }
    static int Run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return Dorevu_Main(static_cast<int>(argv.size()), argv.data());
    }
    static size_t CountOf(const char* step) { return static_cast<size_t>(std::count(g_Steps.begin(), g_Steps.end(), step)); }
    // The steps from `first` (inclusive) to `last` (exclusive) of the first run of `first`.
    static std::vector<std::string> Between(const char* first, const char* last) {
        auto a = std::find(g_Steps.begin(), g_Steps.end(), first);
        auto b = std::find(a, g_Steps.end(), last);
        return std::vector<std::string>(a, b);
    }
    // True when `expected` appear in g_Steps in this order (other steps may lie between).
    static bool InOrder(const std::vector<std::string>& expected) {
        auto at = g_Steps.begin();
        for (const std::string& e : expected) {
            at = std::find(at, g_Steps.end(), e);
            if (at == g_Steps.end()) return false;
            ++at;
        }
        return true;
    }

    TempDir dir;
    RecordingConsole release;

private:
    tagIConsole* m_savedRelease = nullptr;
};

// The game name in the data file's header chooses only a folder inside the runtime's own folder of the
// data home, whatever it names.
TEST_F(ProgramEntry, AGameHeadersNameChoosesNoFolderOutsideTheRuntimesOwn) {
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {{"applications", "applications"},
                 {"../../.ssh", "_._.._.ssh~f2589844"},
                 {"keyrings/..", "keyrings_..~f9dda6d9"},
                 {"", "unnamed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::GameDataContents contents;
        contents.header.gameName = c.name;
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(contents);
        const std::string game = (dir / "named.win").string();
        std::ofstream(game, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        release.pieces.clear();
        g_Settings = StartupSettings{};
        EXPECT_EQ(Run({"dorevu", "-headless", "-game", game}), 0);
        std::string line = "<no line>";
        for (const std::string& p : release.pieces)
            if (p.rfind("SavePrePend = ", 0) == 0) line = p;
        EXPECT_EQ(line, "SavePrePend = " + (dir / "save" / "dorevu" / c.folder).string() + "/\n");
    }
}

TEST_F(ProgramEntry, HeadlessLaunchRunsStartUpAndShutDownInOrder) {
    const std::string game = GameFile("game.win");
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", game}), 0);

    EXPECT_TRUE(InOrder({"RestoreFlattenedFiles", "ParseCommandLineTokens", "Crash_InstallHandlers", "Game_Init",
                         "BuiltinImages_Init", "Timing_Init", "Crc32_InitTable", "IO_ClearLiveTouch",
                         "Paths_InitTempDirectory", "Draw_SetDefaultCirclePrecision", "Code_Constant_RegisterAll",
                         "Window_InitViewMapping", "Particle_Init", "Caption_InitLabels", "Variable_BuiltIn_Init",
                         "Path_ResetTable", "HighScore_Reset", "Run_ClearPendingLists", "Camera_RegisterFunctions",
                         "ProcessMessages", "Scheduler_SetResolution", "StartUp", "ErrorForm_Create",
                         "RunnerLoadGame", "Code_LoadPreScan", "InitTWCFunctions",
                         "Window_Create", "DirectInput_CreateSlots", "DirectInput_Init", "Graphics_Start",
                         "IO_Init", "ProcessMessages",
                         "Splash_Show", "Graphics_StartFrame", "Particle_CreateTextures", "Debugger_InitHook",
                         "Breakpoints_Clear", "PrepareGame", "Crc32_InitTable", "LoadGameData",
                         "VarStorage_InitFlags", "PrepareGame_Finish", "Options_Apply", "Extension_Prepare",
                         "Code_Constant_Prepare", "Script_Prepare", "TimeLine_Prepare", "Object_Prepare",
                         "Room_Prepare", "Audio_Init", "Sequence_Prepare", "Audio_PrepareAll", "InitGraphics",
                         "Run_Start", "Audio_PostSystemStatus", "Window_TakeFocus", "Run_Finish", "IO_Shutdown",
                         "Profiler_Finish", "Window_PostQuit", "ShutDown", "Game_SwitchToExitGame",
                         "Runner_ResetGlobals", "Scheduler_Release"}));
    // Headless: no main loop, and the run flag never dropped, so the game was not ended through it.
    EXPECT_EQ(CountOf("MainLoop"), 0u);
    EXPECT_EQ(CountOf("Game_EndAll"), 0u);
    EXPECT_EQ(CountOf("RunnerLoadGame"), 1u);

    const std::vector<std::string> shutdown = {
        "ShutDown", "Gesture_Shutdown", "PellarinFunctions_Free", "Network_FreeAllSockets", "AsyncRequest_FreeAll",
        "Steam_Shutdown", "Sequence_FreeAll", "HighScore_Save", "Code_Constant_FreeAll", "Code_Function_FreeAll",
        "Value_ShutdownHook", "Variable_ShutdownHook", "MPGrid_FreeAll", "Room_Shutdown", "Instance_DeleteAll",
        "Run_FreeInstances", "ObjectLists_FreeAll", "Object_FreeHashTable", "Object_ShutdownHook",
        "Particle_FreeAll", "Sprite_ShutdownHook", "Sprite_FreeAll", "VertexFormat_FreeAll",
        "Graphics_ShutdownHook", "Background_FreeAll", "TexturePages_FreeAll", "Script_Free", "VarStorage_FreeAll",
        "Font_FreeAll", "Text_Free", "File_CloseAll", "TimeLine_FreeAll", "GameFile_Free",
        "Path_FreeAll", "GameData_Free", "Profiler_Free", "Graphics_Shutdown", "Window_Destroy", "GC_ShutdownHook", "Buffer_FreeAll",
        "GC_DropGlobalRoots", "DS_FreeAll", "GC_CollectAll", "GC_ResetGenerations",
    };
    EXPECT_EQ(Between("ShutDown", "Game_SwitchToExitGame"), shutdown);

    // The release console's start-up lines, the family labels among them (the save area's one-time
    // line may come in between and is left out).
    std::string lines;
    for (const std::string& p : release.pieces)
        if (p.rfind("SavePrePend", 0) != 0) lines += p + "|";
    EXPECT_NE(lines.find("Create Error Form\n|RunnerLoadGame: " + game), std::string::npos) << lines;
    EXPECT_NE(lines.find("Get Resolution\n|"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Get Header Information\n|InitTWCFunctions\n|HighScore..|Game..|Math..|"
                         "Graphic..|Action..|File..|Resource..|Interaction..|3D..|Particle..|Misc..|DS..|Sound..|"
                         "Physics..|Gamepad..|Buffers..|Networking..|Shaders..|InitPushFunctions...|Pellarin..|Fini\n|Create Window\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Do The Work\n|LoadGameData()\n|"), std::string::npos) << lines;
    EXPECT_NE(lines.find("|Process Chunk: GEN8   132\n|PrepareGame()\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Finished PrepareGame() \n|Run_Start\n"), std::string::npos) << lines;
}

// A windowed start on the offscreen driver opens the window with the header's caption and size, and
// a quit event ends the launch with status 0.
TEST_F(ProgramEntry, WindowedStartShowsTheHeadersCaptionAndQuitsCleanly) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gamedata::GameDataContents contents;
    std::string error;
    ASSERT_TRUE(gamedata::ReadManifest(
        R"({"header": {"name": "Caption", "displayName": "A Caption Game", "windowWidth": 320, "windowHeight": 240}})",
        dir.string(), &contents, &error)) << error;
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(contents);
    const std::string game = (dir / "caption.win").string();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    static std::string caption;
    static bool windowSeen;
    caption.clear();
    windowSeen = false;
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        if (std::string(step) != "MainLoop") return;
        windowSeen = Window_Exists();
        caption = Window_GetCaption();
        Window_PostQuit();
    });
    EXPECT_EQ(Run({"dorevu", "-game", game}), 0);
    EXPECT_TRUE(windowSeen);
    EXPECT_EQ(caption, "A Caption Game");
    EXPECT_TRUE(InOrder({"MainLoop", "Game_EndAll", "ShutDown", "Window_Destroy"}));
    EXPECT_FALSE(Window_Exists());
}

// A windowed start of a game that asks for the built-in splash shows it: the picture (made now, once)
// fitted into the frame between black bars, the lettering across its middle.
TEST_F(ProgramEntry, WindowedStartShowsTheBuiltinSplash) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gamedata::GameDataContents contents;
    std::string error;
    ASSERT_TRUE(gamedata::ReadManifest(
        R"({"header": {"name": "Splash", "infoFlags": ["builtin_splash"], "windowWidth": 320, "windowHeight": 240}})",
        dir.string(), &contents, &error)) << error;
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(contents);
    const std::string game = (dir / "splash.win").string();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    static std::vector<uint32_t> frame;
    static int32_t drawn;
    frame.clear();
    drawn = Splash_DrawCount();
    Splash_SetSleepFunction([](int32_t) {});
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        const std::string name = step;
        if (name == "Graphics_StartFrame" && frame.empty()) {
            // Right after the splash: its last frame is still in the frame texture.
            drawn = Splash_DrawCount() - drawn;
            if (uint32_t* pixels = Screen_ReadPixels(0, 0, 320, 240)) {
                frame.assign(pixels, pixels + 320 * 240);
                MemoryManager_Free(pixels);
            }
        }
        if (name == "MainLoop") Window_PostQuit();
    });
    EXPECT_EQ(Run({"dorevu", "-game", game}), 0);
    Splash_SetSleepFunction(nullptr);
    if (frame.empty()) GTEST_SKIP() << "no GL context: nothing was drawn";
    EXPECT_EQ(drawn, 5);
    EXPECT_EQ(BuiltinImages_TimesMade(kBuiltinSplashImage), 1);
    // 16:9 in 4:3: the picture spans rows 30 to 209.
    for (const int y : {0, 29, 210, 239})
        for (int x = 0; x < 320; ++x) ASSERT_EQ(frame[size_t(y) * 320 + x], 0xFF000000u) << x << "," << y;
    int lettered = 0;
    for (int x = 0; x < 320; ++x) lettered += (frame[size_t(120) * 320 + x] & 0xFF) > 128;
    EXPECT_GT(lettered, 0);
    for (const int y : {31, 208}) EXPECT_EQ(frame[size_t(y) * 320 + 5] >> 24, 0xFFu) << y; // opaque picture
}

// -inawindow clears the header's full-screen flag before the window is made from it.
TEST_F(ProgramEntry, InAWindowClearsTheHeadersFullScreenFlag) {
    gamedata::GameDataContents contents;
    std::string error;
    ASSERT_TRUE(gamedata::ReadManifest(R"({"header": {"name": "Full", "infoFlags": ["full_screen", "show_cursor"]}})",
                                       dir.string(), &contents, &error)) << error;
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(contents);
    const std::string game = (dir / "full.win").string();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    static uint32_t flags;
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        if (std::string(step) == "Window_Create") flags = GameHeader_GetInfoFlags();
    });
    for (const bool inAWindow : {false, true}) {
        flags = 0;
        std::vector<std::string> args = {"dorevu", "-headless", "-game", game};
        if (inAWindow) args.push_back("-inawindow");
        EXPECT_EQ(Run(args), 0);
        EXPECT_EQ((flags & 0x1u) != 0, !inAWindow) << inAWindow;
        EXPECT_NE(flags & 0x20u, 0u) << inAWindow; // other flags stay
    }
}

// The built-in images are only recorded at start: a launch that shows no splash never makes the
// splash picture, even when the header asks for the built-in one. (Within one process the picture,
// once made by an earlier test, stays made; the count then only shows that the launch made no other.)
TEST_F(ProgramEntry, StartWithoutSplashNeverMakesTheSplashPicture) {
    gamedata::GameDataContents contents;
    std::string error;
    ASSERT_TRUE(gamedata::ReadManifest(R"({"header": {"name": "NoSplash", "infoFlags": ["builtin_splash"]}})",
                                       dir.string(), &contents, &error)) << error;
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(contents);
    const std::string game = (dir / "nosplash.win").string();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const int32_t before = BuiltinImages_TimesMade(kBuiltinSplashImage);
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", game}), 0);
    EXPECT_EQ(CountOf("BuiltinImages_Init"), 1u);
    EXPECT_EQ(BuiltinImages_TimesMade(kBuiltinSplashImage), before);
}

TEST_F(ProgramEntry, WithoutHeadlessTheMainLoopRunsUntilAQuitArrives) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string game = GameFile("game.win");
    // The quit arrives as the main loop begins (as when the window is closed).
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        if (std::string(step) == "MainLoop") Window_PostQuit();
    });
    EXPECT_EQ(Run({"dorevu", "-game", game}), 0);
    EXPECT_TRUE(InOrder({"Splash_Show", "Window_TakeFocus", "MainLoop", "Game_EndAll", "Run_Finish", "ShutDown"}));
    EXPECT_EQ(CountOf("Crash_InstallHandlers"), 0u); // no crash reports asked for
}

TEST_F(ProgramEntry, OptionsIniBesideTheGameIsRead) {
    const std::string game = GameFile("game.win");
    std::ofstream(dir / "options.ini") << "[DEFAULT]\nTrace=1\n";
    g_Settings.trace = false;
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", game}), 0);
    EXPECT_TRUE(g_Settings.trace);
    EXPECT_TRUE(InOrder({"RunnerLoadGame", "Options_ReadIni", "LoadPreScan"}));
    const std::string ini = (dir / "options.ini").string();
    EXPECT_NE(std::find(release.pieces.begin(), release.pieces.end(), "INIFile " + ini + " Exists, loading....\n"),
              release.pieces.end());
}

// The debug-symbol file beside the game (its extension replaced by ".pldebug") is read at start and
// let go at shutdown.
TEST_F(ProgramEntry, TheDebugSymbolFileBesideTheGameIsRead) {
    const std::string game = GameFile("game.win");
    const char symbols[] = {'F', 'O', 'R', 'M', 8, 0, 0, 0, 'S', 'K', 'I', 'P', 0, 0, 0, 0};
    std::ofstream(dir / "game.pldebug", std::ios::binary).write(symbols, sizeof symbols);
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", game}), 0);
    EXPECT_NE(std::find(release.pieces.begin(), release.pieces.end(), "Process Chunk: SKIP   0\n"), release.pieces.end());
    EXPECT_EQ(DebugSymbols_Data(), nullptr) << "freed with the game file";
}

TEST_F(ProgramEntry, ExitFileLeadsToOneMoreLaunchThatEndsTheProcess) {
    const std::string first = GameFile("first.win");
    const std::string second = GameFile("second.win");
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", first, "-exit", second}), 0);
    EXPECT_EQ(CountOf("RunnerLoadGame"), 2u);
    EXPECT_EQ(CountOf("ShutDown"), 2u);
    EXPECT_EQ(CountOf("Scheduler_Release"), 1u);
    EXPECT_EQ(Program_CommandLine(), (std::vector<std::string>{"-game", second}));
    EXPECT_EQ(ProgramParameters_Count(), 2);
    EXPECT_TRUE(g_Settings.exitFilePath.empty());
    std::string lines;
    for (const std::string& p : release.pieces) lines += p;
    const size_t a = lines.find("RunnerLoadGame: " + first), b = lines.find("RunnerLoadGame: " + second);
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
}

// A touch held when a launch ends (or when the first one starts) is not down in the next launch: each
// launch's start-up empties the live touch block before the game is read.
TEST_F(ProgramEntry, EachLaunchStartsWithNoTouchDown) {
    const std::string first = GameFile("first.win");
    const std::string second = GameFile("second.win");
    static std::vector<uint32_t> touchAtStartUp;
    touchAtStartUp.clear();
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        const std::string name(step);
        if (name == "StartUp") touchAtStartUp.push_back(IO_LiveTouchPoints()[0].state);
        if (name == "ShutDown") IO_OnMouseDown(1, 12, 34);
    });
    IO_OnMouseDown(1, 5, 6);
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", first, "-exit", second}), 0);
    EXPECT_EQ(touchAtStartUp, (std::vector<uint32_t>{0u, 0u}));
    IO_ResetState();
}

// The end of a launch puts the display state back at its start values, whatever the last frame left:
// the application surface on, drawn automatically, of no size and with no resize pending, and the
// frame state (view index, pushed view surface) cleared.
TEST_F(ProgramEntry, ALaunchEndsWithTheDisplayStateAtItsStartValues) {
    const std::string game = GameFile("game.win");
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        if (std::string(step) != "ShutDown") return;
        g_WindowSources.appSurfaceEnabled = false;
        g_WindowSources.appSurfaceAutoDraw = false;
        Surface_SetPendingApplicationSize(16, 8);
        g_AppSurfaceSize = AppSurfaceSize{20, 10, 40, 30};
        Render_AppSurface().enabledLastFrame = false;
        Render_FrameState().viewIndex = 3;
        Render_FrameState().viewSurfacePushed = true;
    });
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", game}), 0);
    EXPECT_TRUE(g_WindowSources.appSurfaceEnabled);
    EXPECT_TRUE(g_WindowSources.appSurfaceAutoDraw);
    int32_t width = 0, height = 0;
    EXPECT_FALSE(Surface_TakePendingApplicationSize(width, height));
    EXPECT_EQ(g_AppSurfaceSize.width, -1);
    EXPECT_EQ(g_AppSurfaceSize.height, -1);
    EXPECT_EQ(g_AppSurfaceSize.savedWidth, -1);
    EXPECT_EQ(g_AppSurfaceSize.savedHeight, -1);
    EXPECT_EQ(Surface_GetApplicationSurface(), kNoApplicationSurface);
    EXPECT_TRUE(Render_AppSurface().enabledLastFrame);
    EXPECT_EQ(Render_FrameState().viewIndex, 0);
    EXPECT_FALSE(Render_FrameState().viewSurfacePushed);
}

TEST_F(ProgramEntry, ShutDownLeavesNoDataStructuresBuffersOrFilesOpen) {
    SaveArea_SetGameName("entry-test");
    Code_Constant_RegisterAll();
    Code_Function_FreeAll();
    InitTWCFunctions();
    using builtincall::CallArgs;
    const double file = RValue_ToReal(CallArgs("file_bin_open", {"out.bin", 1}).get());
    ASSERT_GE(file, 0);
    CallArgs("file_bin_write_byte", {file, 65});
    CallArgs("ds_list_create", {});
    CallArgs("ds_map_create", {});
    CallArgs("buffer_create", {16, 1, 1});
    ASSERT_GT(DsList_LiveCount() + DsMap_LiveCount(), 0);
    ASSERT_GT(Buffer_CountLive(), 0);
    const std::string saved = SaveArea_GetSavePrePend() + "out.bin";
    ASSERT_FALSE(fs::exists(saved));

    ShutDown();
    EXPECT_EQ(DsList_LiveCount(), 0);
    EXPECT_EQ(DsMap_LiveCount(), 0);
    EXPECT_EQ(Buffer_CountLive(), 0);
    EXPECT_EQ(Code_Function_GetCount(), 0);
    // The binary file opened for writing was closed, which writes it.
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "A");
}

TEST_F(ProgramEntry, FamiliesRegisterInTheirOrder) {
    Code_Function_FreeAll();
    InitTWCFunctions();
    const char* inOrder[] = {"sqrt",           "file_bin_open", "variable_global_exists", "date_current_datetime",
                             "ds_set_precision", "buffer_create"};
    int32_t previous = -1;
    for (const char* name : inOrder) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
    // The platform family ends with the operator built-ins; the live-tile names follow it.
    int32_t liveTiles = -1;
    ASSERT_TRUE(Code_Function_Find("win8_livetile_tile_notification", &liveTiles));
    EXPECT_GT(liveTiles, previous);
    const BuiltinFunction* lastOperator = Code_Function_GetEntry(liveTiles - 1);
    ASSERT_NE(lastOperator, nullptr);
    EXPECT_EQ(std::string(lastOperator->name).rfind("@@", 0), 0u) << lastOperator->name;
    Code_Function_FreeAll();
}

// A game file that is read but cannot be loaded runs no main loop, still shuts down, and ends the
// process with exit code 1: an exit file named with it is not run.
TEST_F(ProgramEntry, AGameFileThatFailsToLoadEndsTheProcessWithExitCodeOne) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string good = GameFile("good.win");
    std::vector<uint8_t> unknown = GameDataWriter().Header(17, 2).Build();
    const uint8_t chunk[12] = {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0, 1, 2, 3, 4};
    unknown.insert(unknown.end(), chunk, chunk + sizeof chunk);
    const uint32_t formLength = static_cast<uint32_t>(unknown.size() - 8);
    std::memcpy(unknown.data() + 4, &formLength, 4);
    struct Case {
        const char* name;
        std::string bytes;
        bool secondPass; // the first pass reads it; the second fails
    };
    const Case cases[] = {
        {"not a container", "no game data here", false},
        {"unknown chunk", std::string(unknown.begin(), unknown.end()), true},
    };
    for (const Case& c : cases) {
        for (const bool headless : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (headless ? ", headless" : ", windowed"));
            std::ofstream(dir / "broken.win", std::ios::binary | std::ios::trunc) << c.bytes;
            g_Steps.clear();
            std::vector<std::string> args = {"dorevu", "-game", (dir / "broken.win").string(), "-exit", good};
            if (headless) args.push_back("-headless");
            EXPECT_EQ(Run(args), 1);
            EXPECT_EQ(CountOf("RunnerLoadGame"), 1u);
            EXPECT_EQ(CountOf("MainLoop"), 0u);
            EXPECT_EQ(CountOf("Game_SwitchToExitGame"), 0u);
            EXPECT_EQ(CountOf("ShutDown"), 1u);
            EXPECT_EQ(CountOf("Window_Create"), c.secondPass ? 1u : 0u);
            EXPECT_EQ(CountOf("Run_Start"), 0u);
        }
    }
}

// Skeleton data that fails to load stops the start once the game is prepared: the report counts the
// failures and shows the last one's report line, and the process ends through the unhandled error.
TEST_F(ProgramEntry, SkeletonsThatFailToLoadEndTheStartWithTheSkeletonReport) {
    gamedata::GameDataContents contents;
    for (const char* name : {"spr_bones", "spr_wings"}) {
        auto& frames = contents.sprites[static_cast<size_t>(buildersprites::AddSprite(contents, name, 4, 4, 0, 0))]->frames;
        frames.push_back(frames[0]); // room for the payload
    }
    std::vector<uint8_t> bytes = gamedata::WriteGameData(contents);
    const auto [sprt, length] = testsupport::Chunk(bytes, "SPRT");
    ASSERT_GT(length, 0u);
    for (size_t k = 0; k < 2; ++k) testsupport::MakeEmptySkeletonRecord(bytes, testsupport::Get(bytes, sprt + 4 + 4 * k));
    const std::string game = (dir / "bones.win").string();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    EXPECT_EXIT(Run({"dorevu", "-headless", "-game", game}), testing::ExitedWithCode(1),
                "Spine Errors Detected: 2 errors found - last error:\nSpine Error Detected: spr_wings - the skeleton "
                "text is empty\n\n see console output for further errors");
}

// A FIFO, a folder or a device named as the game file is refused from what its name shows, before
// anything opens it for reading: the launch ends with exit code 1 and the reason. (The test holds the
// FIFO's other end open, so a launch that did open it could not wait there.)
TEST_F(ProgramEntry, AGameFileThatIsNoRegularFileIsRefusedWithoutBlocking) {
    const std::string fifo = (dir / "fifo.win").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int holder = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    fs::create_directory(dir / "folder.win");
    struct Case {
        std::string path;
        const char* kind;
    };
    const Case cases[] = {
        {fifo, "is a FIFO, not a regular file"},
        {(dir / "folder.win").string(), "is a folder, not a regular file"},
        {"/dev/zero", "is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        g_Steps.clear();
        CapturingConsole errors(ErrorConsole);
        EXPECT_EQ(Run({"dorevu", "-headless", "-game", c.path}), 1);
        EXPECT_EQ(CountOf("ShutDown"), 1u);
        EXPECT_EQ(CountOf("Code_LoadPreScan"), 0u);
        std::string lines;
        for (const std::string& p : errors.pieces) lines += p;
        EXPECT_NE(lines.find("The game file " + c.path + " " + c.kind), std::string::npos) << lines;
    }
    close(holder);
}

// options.ini is optional: one that is no regular file is passed over with a line on the error console,
// and the game starts as without it.
TEST_F(ProgramEntry, AnOptionsIniThatIsNoRegularFileIsPassedOver) {
    const std::string game = GameFile("game.win");
    const std::string ini = (dir / "options.ini").string();
    struct Case {
        const char* what;
        const char* kind;
    };
    const Case cases[] = {{"FIFO", "is a FIFO, not a regular file"}, {"folder", "is a folder, not a regular file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ini);
        int holder = -1;
        if (std::string(c.what) == "FIFO") {
            ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
            holder = open(ini.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(holder, 0);
        } else {
            fs::create_directory(ini);
        }
        g_Steps.clear();
        release.pieces.clear();
        CapturingConsole errors(ErrorConsole);
        EXPECT_EQ(Run({"dorevu", "-headless", "-game", game}), 0);
        EXPECT_EQ(CountOf("Options_ReadIni"), 0u);
        EXPECT_EQ(CountOf("Run_Start"), 1u);
        std::string lines;
        for (const std::string& p : errors.pieces) lines += p;
        EXPECT_NE(lines.find("options.ini is not read: " + ini + " " + c.kind), std::string::npos) << lines;
        if (holder >= 0) close(holder);
    }
}

TEST_F(ProgramEntry, MissingGameFileEndsWithExitCodeOne) {
    const std::string missing = (dir / "missing.win").string();
    EXPECT_EXIT(Run({"dorevu", "-headless", "-game", missing}), testing::ExitedWithCode(1),
                "Unable to find game!!: .*missing.win");
    EXPECT_EXIT(Run({"dorevu", "-headless"}), testing::ExitedWithCode(1), "No game file");
}

// What a launch leaves behind: a headless launch ends without the game being ended, so shutdown itself
// must free the running room and take every instance out of the tables and the collector's registry;
// the launch that follows (-exit) starts its room afresh.
struct LaunchRecord {
    int32_t active = -1;                 // instances of the current room after the first room started
    std::vector<int32_t> ids;            // their ids
    std::vector<PLObjectBase*> instances;
    int32_t registered = -1;             // of them, members of the collector's registry
    // Right after the instances were deleted at shutdown:
    int32_t leftInLists = -1;
    int32_t leftFound = -1;              // instances still found by id
    int32_t leftRegistered = -1;         // instances still members of the registry
    int32_t roomsLeft = -1;
    bool roomCurrent = true;
};
std::vector<LaunchRecord> g_Launches;

// A compiled game with no code: enough for the load to make the global object and its registry.
NameIdRef* g_NoReferences[] = {nullptr};
ScriptStackFrame* g_NoStack = nullptr;
GameCodeLink* FillEmptyLink(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 0, g_NoReferences, g_NoReferences, nullptr, &g_NoStack};
    return link;
}

// One room of three instances (two of a plain object, one of a persistent one), written as first.win
// and second.win in the test's folder.
void WriteTwoGames(const fs::path& dir) {
    gamedata::GameDataContents g;
    g.header.roomOrder = {0};
    gamedata::ObjectDef plain, kept;
    plain.name = "obj_plain";
    kept.name = "obj_kept";
    kept.persistent = true;
    g.objects = {plain, kept};
    gamedata::RoomDef room;
    room.name = "rm_only";
    room.width = 320;
    room.height = 200;
    room.instances = {{10, 10, 0}, {20, 20, 0}, {30, 30, 1}};
    g.rooms = {room};
    ASSERT_EQ(gamedata::CheckGameData(g), "");
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(g);
    for (const char* name : {"first.win", "second.win"})
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ProgramEntry, ShutDownLeavesNoInstanceAndTheNextLaunchStartsClean) {
    WriteTwoGames(dir);
    g_Launches.clear();
    GameCodeLink_SetFillFunction(FillEmptyLink);
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        const std::string s = step;
        if (s == "Audio_PostSystemStatus") { // the first room has started
            LaunchRecord r;
            r.active = InstanceList_Count(InstanceListKind::RoomActive);
            for (PLObjectBase* i : Room_ActiveSnapshot()) {
                r.instances.push_back(i);
                r.ids.push_back(Instance_GetId(i));
            }
            GCObjectContainer* registry = ObjectContainer_GetGlobal();
            r.registered = 0;
            for (PLObjectBase* i : r.instances) r.registered += registry && registry->Contains(i);
            g_Launches.push_back(r);
        } else if (s == "Run_FreeInstances" && !g_Launches.empty()) { // after Room_Shutdown, Instance_DeleteAll
            LaunchRecord& r = g_Launches.back();
            r.leftInLists = 0;
            for (InstanceListKind k : {InstanceListKind::RoomActive, InstanceListKind::PendingChange,
                                       InstanceListKind::PendingActivation, InstanceListKind::RoomDeactivated})
                r.leftInLists += InstanceList_Count(k);
            r.leftFound = 0;
            for (int32_t id : r.ids) r.leftFound += CInstance_Find(id) != nullptr;
            r.leftRegistered = 0;
            GCObjectContainer* registry = ObjectContainer_GetGlobal();
            for (PLObjectBase* i : r.instances) r.leftRegistered += registry && registry->Contains(i);
            r.roomsLeft = Room_Count();
            r.roomCurrent = g_WindowSources.roomCurrent || Room_GetCurrent() != nullptr;
        }
    });
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", (dir / "first.win").string(), "-exit",
                   (dir / "second.win").string()}),
              0);
    GameCodeLink_SetFillFunction(nullptr);
    ASSERT_EQ(g_Launches.size(), 2u);
    for (size_t k = 0; k < g_Launches.size(); ++k) {
        SCOPED_TRACE("launch " + std::to_string(k + 1));
        const LaunchRecord& r = g_Launches[k];
        // Each launch starts with exactly the room's three instances, none left over from before.
        EXPECT_EQ(r.active, 3);
        EXPECT_EQ(r.registered, 3);
        EXPECT_EQ(r.leftInLists, 0);
        EXPECT_EQ(r.leftFound, 0);
        EXPECT_EQ(r.leftRegistered, 0);
        EXPECT_EQ(r.roomsLeft, 0);
        EXPECT_FALSE(r.roomCurrent);
    }
}

// The toString of a shared prototype called on `self`, and whether the prototype is a member of the
// global container of the game now running.
struct PrototypeSeen {
    std::string text;
    bool kept = false;
};
std::vector<std::vector<PrototypeSeen>> g_PrototypesSeen;

PrototypeSeen CallToString(PLObjectBase* prototype, PLObjectBase* self) {
    PrototypeSeen seen;
    GCObjectContainer* registry = ObjectContainer_GetGlobal();
    seen.kept = prototype && registry && registry->Contains(prototype);
    const RValue* toString = prototype ? prototype->FindSlotByName("toString") : nullptr;
    if (!toString) return seen;
    RValue result;
    RValue_SetUndefinedRaw(&result);
    Method_Call(self, self, result, 0, toString, nullptr);
    if (const char* text = RValue_GetCString(&result)) seen.text = text;
    RValue_FreeToUndefined(&result);
    return seen;
}

// The shared prototypes of method values, plain structs, instances and native classes (objects every game in the process
// uses, kept by the game's global container) belong to one launch: the collector frees them with the
// global roots at shutdown, and the next launch in the process makes its own instead of calling through
// freed ones.
TEST_F(ProgramEntry, EachLaunchMakesTheSharedPrototypesAnew) {
    WriteTwoGames(dir);
    g_PrototypesSeen.clear();
    GameCodeLink_SetFillFunction(FillEmptyLink);
    Program_SetStepObserver([](const char* step) {
        g_Steps.push_back(step);
        if (std::string(step) != "Audio_PostSystemStatus") return; // the first room has started
        std::vector<PrototypeSeen> seen;
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find("is_string", &id));
        RValue target, method, plain;
        RValue_SetUndefinedRaw(&target);
        RValue_SetUndefinedRaw(&method);
        ASSERT_TRUE(Method_MakeFromFunctionId(&method, &target, id));
        GCRootScope keepMethod(method.obj);
        seen.push_back(CallToString(method.obj->prototype, method.obj));
        PLObjectBase* object = RValue_NewStruct(&plain);
        GCRootScope keepStruct(object);
        InitStructObject(object);
        seen.push_back(CallToString(object->prototype, object));
        const std::vector<PLObjectBase*> instances = Room_ActiveSnapshot();
        ASSERT_FALSE(instances.empty());
        seen.push_back(CallToString(instances.front()->prototype, instances.front()));
        // A native class's prototype (nine-slice settings) is shared the same way.
        auto* nineSlice = new CNineSliceData();
        GCRootScope keepNineSlice(nineSlice);
        seen.push_back(CallToString(nineSlice->prototype, nineSlice));
        RValue_FreeToUndefined(&method);
        RValue_FreeToUndefined(&plain);
        g_PrototypesSeen.push_back(seen);
    });
    EXPECT_EQ(Run({"dorevu", "-headless", "-game", (dir / "first.win").string(), "-exit",
                   (dir / "second.win").string()}),
              0);
    GameCodeLink_SetFillFunction(nullptr);
    ASSERT_EQ(g_PrototypesSeen.size(), 2u);
    for (size_t launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch + 1));
        const std::vector<PrototypeSeen>& seen = g_PrototypesSeen[launch];
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].text, "function is_string");
        for (const PrototypeSeen& s : seen) {
            EXPECT_TRUE(s.kept);
            EXPECT_FALSE(s.text.empty());
        }
        for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k].text, g_PrototypesSeen[0][k].text) << k;
    }
}

} // namespace
