// Start-up settings: process-wide switches that the command line and options set before the engine
// starts, and that later steps read. The command-line parser fills them.
#pragma once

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
};

extern StartupSettings g_Settings;
