// Start-up settings: process-wide switches that the command line and options set before the engine
// starts, and that later steps read. The command-line parser fills them.
#pragma once

#include <cstdint>
#include <string>

struct StartupSettings {
    // -headless: no dialogs, no message boxes, no main loop, collector disabled.
    bool headless = false;
    // No message boxes (set together with headless).
    bool noMessageBoxes = false;
    // -outputdebugstring: console lines also go to the debugger output.
    bool debugOutputString = false;
    // -output <file>: the error console (and the release console once it prints) append to it.
    bool outputLog = false;
    std::string outputLogFile;
    // -debugoutput <file>: the debug console appends to it.
    bool debugOutputLog = false;
    std::string debugOutputLogFile;
    // -minidump / -fullminidump / -headless: crash reports on; -fullminidump: the full form.
    bool minidumps = false;
    bool fullMinidumps = false;
    // -minidumpdir <folder>: where crash reports go (empty: the default folder).
    std::string minidumpFolder;
    // -game <file>: the game data file (empty: none known yet).
    std::string gameFilePath;
    // -exit <file>: the game to run when this one ends (empty: none).
    std::string exitFilePath;
    // -sleepmargin <ms>: the busy-wait margin of frame waiting, and whether it was given.
    int sleepMargin = 10;
    bool sleepMarginGiven = false;
    // No splash and no main loop (headless sets both).
    bool noSplash = false;
    bool noMainLoop = false;
    // The collector runs (headless turns it off).
    bool collectorEnabled = true;
    // Version-2 mode: the game data file's major version is 2 or more (set when its header is read).
    bool version2Mode = false;

    // The fields below are set by the command line (ParseCommandLine) and options.ini. "Reset" marks
    // the ones each parse sets back to their start value before it reads the tokens.
    // -debug (reset): debug mode; overlayFlags (reset) the debug overlay's display bits (2 frame rate,
    // 0x10 audio, from -audiodebug).
    bool debugMode = false;
    uint32_t overlayFlags = 0;
    // -trace / -vmtrace: running code prints the scripts it calls; the VM trace.
    bool trace = false;
    bool vmTrace = false;
    // -ext (reset): calls into external functions return at once.
    bool noExternalCalls = false;
    // -noerrors: the error dialog is not shown.
    bool errorDialogEnabled = true;
    // -oldexec (reset to true before each parse): the code runner's newer path.
    bool newCodeRunner = true;
    // -noaudio (reset): the audio engine's operations do nothing.
    bool audioOff = false;
    // -inawindow (reset): the header's full-screen flag is cleared when the header is read.
    bool inAWindow = false;
    // -record / -playback <file> (both reset): input recording or playback; one file name serves both.
    bool recordInput = false;
    bool playbackInput = false;
    std::string recordFile;
    // -steam, -networkdebug.
    bool steamEnabled = false;
    bool networkDebug = false;
    // -debugger <port>: the debug server listens on 127.0.0.1:port (-1: no server).
    int32_t debuggerPort = -1;
    // -steamlib <path>: the Steam API library to load; without it the Steam layer has no library.
    std::string steamLibraryPath;
    // -profiledump <file> <count>.
    std::string profileDumpFile;
    int32_t profileDumpCount = 0;
    // -nodirectinput: gamepads through the older interface are not used.
    bool noDirectInput = false;
    // -dir / -pldebugpath <text>: taken and kept, no further effect.
    std::string dirArgument;
    std::string plDebugPath;
    // Switches that options.ini readers look at: -multivb, -novb, -manualvsync.
    bool multiVertexBuffers = false;
    bool noVertexBuffers = false;
    bool manualVsync = false;
};

extern StartupSettings g_Settings;

// Sets the sleep margin of the settings and of frame waiting (engine/platform/timing.h) together.
void StartupSettings_SetSleepMargin(int32_t milliseconds);
