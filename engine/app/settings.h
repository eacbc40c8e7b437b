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
    // Version-2 mode: the game data file's major version is 2 or more (set when its header is read).
    bool version2Mode = false;
};

extern StartupSettings g_Settings;
