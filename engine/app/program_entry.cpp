#include "engine/app/program_entry.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/app/builtin_variable_families.h"
#include "engine/app/builtin_registration.h"
#include "engine/app/error_display.h"
#include "engine/app/draw_pass.h"
#include "engine/app/debugger_start.h"
#include "engine/app/flattened_files.h"
#include "engine/app/game_data_file.h"
#include "engine/app/game_file_header.h"
#include "engine/app/game_options.h"
#include "engine/app/game_variables.h"
#include "engine/app/graphics_start.h"
#include "engine/app/input_hookup.h"
#include "engine/app/load_limits.h"
#include "engine/app/options_ini.h"
#include "engine/core/code/debug_symbols.h"
#include "engine/app/particle_steps.h"
#include "engine/app/paths.h"
#include "engine/world/mp_grid.h"
#include "engine/world/path_table.h"
#include "engine/app/program_parameters.h"
#include "engine/app/run_state.h"
#include "engine/app/scheduler_resolution.h"
#include "engine/app/sprite_chunk.h"
#include "engine/app/splash.h"
#include "engine/app/view_mapping.h"
#include "engine/app/virtual_key_overlay.h"
#include "engine/base/crc32.h"
#include "engine/base/debug_console.h"
#include "engine/base/heap_tuning.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"
#include "engine/base/thread.h"
#include "engine/input/gestures.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/input/virtual_keys.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/constants.h"
#include "engine/core/code/vm_debug.h"
#include "engine/core/profiler.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/gc.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/script_exception.h"
#include "engine/gpu/builtin_images.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/library/async_request.h"
#include "engine/library/camera_builtins.h"
#include "engine/library/ds_engine.h"
#include "engine/library/external_builtins.h"
#include "engine/library/file_io_builtins.h"
#include "engine/library/hiscore.h"
#include "engine/platform/crash_handler.h"
#include "engine/platform/descriptor_limit.h"
#include "engine/platform/main_window.h"
#include "engine/platform/regular_file.h"
#include "engine/platform/message_box.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_messages.h"
#include "engine/platform/window_sources.h"
#include "engine/render/background_table.h"
#include "engine/render/draw_state.h"
#include "engine/render/font_table.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/text.h"
#include "engine/services/platform_registration.h"
#include "engine/services/script_callbacks.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/ini_file.h"
#include "engine/storage/save_area.h"
#include "engine/world/event_pumps.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"
#include "engine/audio/sound_assets.h"
#include "engine/net/socket_table.h"
#include "engine/sequence/sequence.h"
#include "engine/services/platform_service_state.h"
#include "engine/services/steam_layer.h"
#include "engine/world/timelines.h"

bool g_RestartFlag = false;
int32_t g_ExitCode = 0;

namespace {

uint64_t s_mainThreadId = 0;
std::vector<std::string> s_commandLine;
int64_t s_startTime = 0;
ProgramStepObserver s_observer = nullptr;

// The frame's asynchronous step: the push notifications' step, the queued script callbacks, then the
// finished requests' events.
void RunAsyncEvents() {
    Push_NoOp();
    ScriptCallbacks_Drain();
    AsyncRequest_RunEvents();
}

// The game file as read by RunnerLoadGame, until the first pass takes it over.
std::vector<uint8_t> s_fileBytes;
bool s_prescanned = false;
// The game data file could not be loaded (either pass failed): the launch runs no game and the
// process ends with exit code 1.
bool s_loadFailed = false;

void Step(const char* name) {
    if (s_observer) s_observer(name);
}

#define DOREVU_STEP(fn, ...) (Step(#fn), fn(__VA_ARGS__))

// Script exceptions escaping a guarded sequence end the process through the unhandled-exception path.
template <typename F> void Guarded(F body) {
    try {
        body();
    } catch (const PLTWCException& e) {
        Exception_Unhandled(&e.Value());
    }
}

// The running executable's folder with a trailing '/' (empty when /proc/self/exe cannot be read).
std::string ExecutableFolder() {
    const std::string& path = GetExecutablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The collector thread runs from the first load until the process ends; it is stopped before the
// process exits so that it never runs while the program's static state is torn down.
void EndProcess(int code) {
    GC_StopThread();
    std::fflush(stdout);
    std::exit(code);
}

// The first pass calls this right after the header was read: version-2 mode (which decides the
// families registered) and the game name (the save area's folder, read by the high scores) are known.
void RegisterBuiltinsAfterHeader() {
    g_Settings.version2Mode = GameHeader_IsVersionTwoMode();
    const char* name = GameHeader_GetGameName();
    SaveArea_SetGameName(name ? name : "");
    DOREVU_STEP(InitTWCFunctions);
}

// A game data file that cannot be loaded is no game to run: the reason goes to the error console and
// into a message box (which also writes it to stderr), and the launch ends with exit code 1.
void ReportLoadFailure(const std::string& reason) {
    s_loadFailed = true;
    ErrorConsole->Output("%s\n", reason.c_str());
    std::string message = "Failed to load the game " + g_Settings.gameFilePath + ":\n" + reason;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    Platform_ShowMessageBox("Dorevu", message.c_str());
}

// The loader's first pass over the file read by RunnerLoadGame (it keeps its own writable copy).
void LoadPreScan() {
    GameHeader_SetInAWindow(g_Settings.inAWindow);
    Options_SetInAWindow(g_Settings.inAWindow);
    GameHeader_SetSteamSwitch(g_Settings.steamEnabled);
    GameFile_SetBuiltinRegistration(RegisterBuiltinsAfterHeader);
    std::string error;
    // The loader keeps the bytes read as its own copy of the file.
    s_prescanned = DOREVU_STEP(Code_LoadPreScan, std::move(s_fileBytes), &error);
    if (!s_prescanned) ReportLoadFailure(error);
    GameFile_SetBuiltinRegistration(nullptr);
    s_fileBytes = std::vector<uint8_t>();
}

// The loader's second pass, only after a first pass that succeeded.
bool LoadGameDataStep() {
    if (!s_prescanned) return false;
    std::string error;
    const bool ok = LoadGameData(&error);
    if (!ok) ReportLoadFailure(error);
    return ok;
}

// Runner_ResetGlobals: the game file path, the game name and the display state go; garbage is
// collected.
void Runner_ResetGlobals() {
    g_Settings.gameFilePath.clear();
    SaveArea_SetGameName(std::string());
    DOREVU_STEP(Render_ResetDrawState);
    DOREVU_STEP(GC_CollectAll);
}

void RunLaunch() {
    g_RestartFlag = false;
    s_loadFailed = false;
    Program_SetRunning(true);
    Program_SetQuitReceived(false);
    Window_ClearQuit();

    // data.win beside the executable is the game unless -game names another.
    const std::string beside = ExecutableFolder() + "data.win";
    // (Looked at without a blocking open: a FIFO of that name is no game.)
    if (RegularFile().Open(beside.c_str(), nullptr) == RegularFileOpen::Opened) g_Settings.gameFilePath = beside;

    DOREVU_STEP(ParseCommandLineTokens, s_commandLine);
    GC_ApplyStartupSettings();
    if (g_Settings.minidumps) DOREVU_STEP(Crash_InstallHandlers);
    if (!g_Settings.gameFilePath.empty()) {
        std::error_code ec;
        const auto full = std::filesystem::absolute(g_Settings.gameFilePath, ec);
        if (!ec) g_Settings.gameFilePath = full.lexically_normal().string();
    }

    DOREVU_STEP(Game_Init);
    DOREVU_STEP(Scheduler_SetResolution, Scheduler_SmallestPeriod());
    DOREVU_STEP(StartUp);
    DOREVU_STEP(Window_TakeFocus);

    if (!g_Settings.noMainLoop && !s_loadFailed) {
        Step("MainLoop");
        // Each iteration takes the touch snapshot for its frame (the frame loop, before the frame runs).
        while (Program_IsRunning()) {
            Run_MainLoopIteration();
            ProcessMessages();
        }
    }
    if (!Program_IsRunning()) DOREVU_STEP(Game_EndAll);
    DOREVU_STEP(Run_Finish);
    DOREVU_STEP(Window_PostQuit);
    DOREVU_STEP(ShutDown);
    // A game that failed to load ends the process: no further launch follows.
    if (s_loadFailed) {
        g_ExitCode = 1;
    } else {
        DOREVU_STEP(Game_SwitchToExitGame);
    }
    DOREVU_STEP(Runner_ResetGlobals);
}

} // namespace

void OnAllocationFailure(const char* text, int /*flag*/) {
    Error_Runtime("%s", text ? text : "");
}

uint64_t Program_MainThreadId() {
    return s_mainThreadId;
}

int64_t Program_StartTime() {
    return s_startTime;
}

const std::vector<std::string>& Program_CommandLine() {
    return s_commandLine;
}

void Program_SetStepObserver(ProgramStepObserver observer) {
    s_observer = observer;
    GameFile_SetStepObserver(observer);
}

int Dorevu_Main(int argc, char** argv) {
    Heap_KeepFreedBlocks();
    // Every file, pipe and socket (a server's clients too) takes a descriptor.
    Descriptors_RaiseLimit();
    g_ExitCode = 0;
    s_mainThreadId = static_cast<uint64_t>(::pthread_self());
    s_commandLine.clear();
    for (int i = 0; i < argc; ++i) s_commandLine.emplace_back(argv[i] ? argv[i] : "");

    DOREVU_STEP(RestoreFlattenedFiles, ExecutableFolder());
    do {
        RunLaunch();
    } while (g_RestartFlag);
    DOREVU_STEP(Scheduler_Release);
    GC_StopThread();
    return g_ExitCode;
}

bool Game_Init() {
    Guarded([] {
        MemoryManager_SetFailureHandler(OnAllocationFailure);
        DOREVU_STEP(BuiltinImages_Init);
        DOREVU_STEP(Timing_Init);
        DOREVU_STEP(Crc32_InitTable);
        DOREVU_STEP(IO_ClearLiveTouch); // the rest of the platform start-up has no Linux meaning
        DOREVU_STEP(Paths_InitTempDirectory);
        DOREVU_STEP(Draw_SetDefaultCirclePrecision);
        DOREVU_STEP(Code_Constant_RegisterAll);
        DOREVU_STEP(Window_InitViewMapping);
        DOREVU_STEP(Particle_Init);
        DOREVU_STEP(Caption_InitLabels);
        BuiltinVariables_InstallFamilies();
        DOREVU_STEP(Variable_BuiltIn_Init);
        DOREVU_STEP(Path_ResetTable);
        DOREVU_STEP(HighScore_Reset);
        DOREVU_STEP(Run_ClearPendingLists);
        DOREVU_STEP(Camera_RegisterFunctions);
        DOREVU_STEP(ProcessMessages);
    });
    return true;
}

// The debug-symbol file beside the game file (its extension replaced by ".pldebug"), when there is
// one: kept for the debugger. Anything but a regular file of at most kDebugSymbolsMaxBytes is passed
// over with a line on the error console.
void LoadDebugSymbols(const std::string& gamePath) {
    const std::string symbols = std::filesystem::path(gamePath).replace_extension(".pldebug").string();
    std::string bytes, why;
    switch (RegularFile_ReadWhole(symbols.c_str(), kDebugSymbolsMaxBytes, &bytes, &why)) {
    case RegularFileOpen::Opened:
        DebugSymbols_Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        break;
    case RegularFileOpen::Refused:
        ErrorConsole->Output("%s is not read: %s\n", symbols.c_str(), why.c_str());
        break;
    case RegularFileOpen::Missing:
        break;
    }
}

void RunnerLoadGame() {
    StartupSettings& s = g_Settings;
    ReleaseConsole->Output("RunnerLoadGame: %s\n", s.gameFilePath.c_str());

    // The path is absolute by now (data.win beside the program, or -game made absolute) and is read
    // where it is.
    std::string path = s.gameFilePath;
    if (path.empty() && s.headless) {
        Platform_ShowMessageBox("Dorevu", "No game file: there is no data.win beside the program and no -game <file>");
        EndProcess(1);
    } else if (path.empty()) {
        path = File_OpenDialog();
        if (path.empty()) {
            Platform_ShowMessageBox("Dorevu", "No game file chosen");
            EndProcess(1);
        }
        std::error_code ec;
        const auto full = std::filesystem::absolute(path, ec);
        if (!ec) path = full.lexically_normal().string();
    }
    ReleaseConsole->Output("RunnerLoadGame() - %s\n", path.c_str());

    s.gameFilePath = path;
    Variable_BuiltIn_SetWorkingDirectory(path.c_str());
    const std::string folder = Paths_ProgramFolderOf(path);
    if (!folder.empty()) {
        SaveArea_SetProgramFolder(folder);
        SaveArea_SetWorkingDirectory(SaveArea_GetProgramFolder());
    }
    ReleaseConsole->Output("PLG Game launching. Game file: %s\n", path.c_str());

    if (!folder.empty()) {
        const std::string ini = folder + "options.ini";
        ReleaseConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
        // Only a regular file of settings is read: anything else in its place (a FIFO would hold
        // start-up for ever) is passed over with a line on the error console.
        std::string text, why;
        switch (RegularFile_ReadWhole(ini.c_str(), kOptionsIniMaxBytes, &text, &why)) {
        case RegularFileOpen::Opened: {
            ReleaseConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
            IniFile options;
            options.LoadFromString(text.c_str());
            IO_ReadOptions(options);
            ExtensionOptions_Set(options);
            DOREVU_STEP(Options_ReadIni, options);
            break;
        }
        case RegularFileOpen::Refused:
            ErrorConsole->Output("options.ini is not read: %s\n", why.c_str());
            break;
        case RegularFileOpen::Missing:
            break;
        }
    }

    LoadDebugSymbols(path);

    ReleaseConsole->Output("Reading File %s\n", path.c_str());
    s_fileBytes.clear();
    std::string why;
    switch (GameData_ReadFile(path.c_str(), &s_fileBytes, &why)) {
    case GameFileRead::Read:
        ReleaseConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(s_fileBytes.size()));
        break;
    case GameFileRead::Missing: {
        ErrorConsole->Output("FAILED to load File %s\n", path.c_str());
        char message[1024];
        std::snprintf(message, sizeof message, "Unable to find game!!: %s", path.c_str());
        Platform_ShowMessageBox("Dorevu", message);
        EndProcess(1);
        break;
    }
    case GameFileRead::Refused:
        // Not a regular file, too large, a container header that is wrong, or a failed read: no game
        // to run, and the launch ends as for a file the loader refuses.
        ErrorConsole->Output("FAILED to load File %s\n", path.c_str());
        ReportLoadFailure(why);
        return;
    }
    if (s_fileBytes.size() >= 4 &&
        (std::memcmp(s_fileBytes.data(), "FORM", 4) == 0 || std::memcmp(s_fileBytes.data(), "MROF", 4) == 0))
        ReleaseConsole->Output("IFF wad found\n");
}

void StartUp() {
    Guarded([] {
        ReleaseConsole->Output("Create Error Form\n");
        DOREVU_STEP(ErrorForm_Create);
        // The memory manager's locks need no making here: they are constant-initialised, ready before main.
        Thread_SetTlsValue(kThreadTlsMainThreadMarker, reinterpret_cast<void*>(uintptr_t{1}));
        DOREVU_STEP(RunnerLoadGame);
        if (s_loadFailed) return;
        s_startTime = static_cast<int64_t>(std::time(nullptr));

        ReleaseConsole->Output("Get Resolution\n");
        DOREVU_STEP(LoadPreScan);
        if (s_loadFailed) return;
        ReleaseConsole->Output("Create Window\n");
        g_WindowSources.releaseLog = ReleaseConsole;
        g_WindowSources.errorLog = ErrorConsole;
        g_WindowSources.debugLog = DebugConsole;
        g_WindowSources.infoFlags = GameHeader_GetInfoFlags();
        g_WindowSources.displayName = GameHeader_GetDisplayName();
        const int width = GameHeader_GetDefaultWindowWidth(), height = GameHeader_GetDefaultWindowHeight();
        DOREVU_STEP(Window_Create, width, height);
        DOREVU_STEP(DirectInput_CreateSlots);
        DOREVU_STEP(DirectInput_Init);
        Splash_SetWindowSize(width, height);
        ReleaseConsole->Output("Init Graphics\n");
        if (!DOREVU_STEP(Graphics_Start)) return;
        ReleaseConsole->Output("IO Init\n");
        Input_ConnectWindow();
        VirtualKeyOverlay_Install();
        if (g_Settings.recordInput) IO_SetRecordFile(g_Settings.recordFile.c_str());
        if (g_Settings.playbackInput) IO_SetPlaybackFile(g_Settings.recordFile.c_str());
        DOREVU_STEP(IO_Init);
        ReleaseConsole->Output("Process Messages\n");
        DOREVU_STEP(ProcessMessages);
        ReleaseConsole->Output("Splash!\n");
        DOREVU_STEP(Splash_Show);
        ReleaseConsole->Output("Start Frame\n");
        DOREVU_STEP(Graphics_StartFrame);
        ReleaseConsole->Output("Part Create Textures\n");
        DOREVU_STEP(Particle_CreateTextures);
        ReleaseConsole->Output("Debug Init Remote Interface\n");
        DOREVU_STEP(Debugger_InitHook);
        DOREVU_STEP(Profiler_StartFromSettings);
        ReleaseConsole->Output("VM Init\n");
        DOREVU_STEP(Breakpoints_Clear);
        ReleaseConsole->Output("Create Load Form\n");
        ReleaseConsole->Output("Do The Work\n");
        DOREVU_STEP(PrepareGame);
        if (const int32_t errors = Spine_ErrorCount(); errors > 0) {
            char message[1536];
            std::snprintf(message, sizeof message,
                          "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                          errors, Spine_LastError());
            Error_Runtime("%s", message);
        }
    });
}

bool PrepareGame() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    DOREVU_STEP(Crc32_InitTable);
    Step("LoadGameData");
    if (!LoadGameDataStep()) {
        DebugConsole->Output("Failed to load the game\n");
        return false;
    }
    DOREVU_STEP(VarStorage_InitFlags);
    ReleaseConsole->Output("PrepareGame()\n");
    if (!DOREVU_STEP(PrepareGame_Finish)) return false;
    ReleaseConsole->Output("Run_Start\n");
    Run_SetAsyncDrain(RunAsyncEvents);
    AsyncRequest_SetEventPerformer(Event_PerformOther);
    DOREVU_STEP(Run_Start);
    DOREVU_STEP(Audio_PostSystemStatus);
    return true;
}

void Run_Finish() {
    Guarded([] {
        DOREVU_STEP(IO_Shutdown);
        DOREVU_STEP(Profiler_Finish);
    });
}

void ShutDown() {
    Guarded([] {
        DOREVU_STEP(Gesture_Shutdown);
        DOREVU_STEP(PellarinFunctions_Free);
        DOREVU_STEP(Network_FreeAllSockets);
        DOREVU_STEP(AsyncRequest_FreeAll);
        DOREVU_STEP(Steam_Shutdown);
        DOREVU_STEP(Sequence_FreeAll);
        DOREVU_STEP(HighScore_Save);
        DOREVU_STEP(Code_Constant_FreeAll);
        DOREVU_STEP(Code_Function_FreeAll);
        DOREVU_STEP(Value_ShutdownHook);
        DOREVU_STEP(Variable_ShutdownHook);
        DOREVU_STEP(MPGrid_FreeAll);
        DOREVU_STEP(Room_Shutdown);
        DOREVU_STEP(Instance_DeleteAll);
        DOREVU_STEP(Run_FreeInstances);
        DOREVU_STEP(ObjectLists_FreeAll);
        DOREVU_STEP(Object_FreeHashTable);
        DOREVU_STEP(Object_ShutdownHook);
        DOREVU_STEP(Particle_FreeAll);
        DOREVU_STEP(Sprite_ShutdownHook);
        DOREVU_STEP(Sprite_FreeAll);
        DOREVU_STEP(VertexFormat_FreeAll);
        DOREVU_STEP(Graphics_ShutdownHook);
        DOREVU_STEP(Background_FreeAll);
        DOREVU_STEP(TexturePages_FreeAll);
        DOREVU_STEP(Script_Free);
        DOREVU_STEP(VarStorage_FreeAll);
        DOREVU_STEP(Font_FreeAll);
        DOREVU_STEP(Text_Free);
        DOREVU_STEP(File_CloseAll);
        DOREVU_STEP(TimeLine_FreeAll);
        DOREVU_STEP(GameFile_Free);
        DOREVU_STEP(Profiler_Free);
        DOREVU_STEP(Graphics_Shutdown);
        if (Window_Exists()) DOREVU_STEP(Window_Destroy);
        DOREVU_STEP(GC_ShutdownHook);
        DOREVU_STEP(Buffer_FreeAll);
        DOREVU_STEP(GC_DropGlobalRoots);
        DOREVU_STEP(DS_FreeAll);
        DOREVU_STEP(GC_CollectAll);
        DOREVU_STEP(GC_ResetGenerations);
    });
}

void Game_SwitchToExitGame() {
    StartupSettings& s = g_Settings;
    if (s.exitFilePath.empty()) return;
    g_ErrorShown = false;
    s_commandLine = {"-game", s.exitFilePath};
    g_RestartFlag = true;
    s.exitFilePath.clear();
    SaveArea_SetGameName(std::string());
}
