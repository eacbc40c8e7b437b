// The program entry and the fixed sequences it runs.
//
// One run of the program is one or more launches. A launch finds the game data file, reads the
// command line, initialises the engine (Game_Init), reads the game data file and opens the window
// (StartUp), prepares the game (PrepareGame), runs the main loop until the run flag drops, and tears
// everything down (Run_Finish, ShutDown). A launch started with -exit and a file is followed by one
// more launch that runs that file as its game and then ends the process (Game_SwitchToExitGame).
//
// Linux form of the entry: Dorevu_Main takes main's argc and argv. The argument vector is kept as it
// is, already split into tokens, and read by ParseCommandLineTokens; the next launch's command line is
// the two tokens -game and the exit file. The program folder is the folder of /proc/self/exe.
// Windows-only steps have no meaning here and are left out: the DPI-awareness declaration, the
// common-controls and GDI+ start-up and shutdown, and the process error-mode flags.
//
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The entry: returns the exit code. A game file that cannot be found or read ends the process with
// exit code 1 and a message (headless runs never ask with a dialog). A game file that is read but
// fails to load (either pass over its chunks) is reported with its reason on stderr (and in a message
// box when a display is at hand); that launch runs no main loop, shuts down and ends the process with
// exit code 1, windowed or headless.
int Dorevu_Main(int argc, char** argv);

// Launch steps (each exception-guarded where the sequence says so).
bool Game_Init();
void StartUp();
bool PrepareGame();
void Run_Finish();
void ShutDown();
void Game_SwitchToExitGame();
// Finds the game file (the settings' game file path, from data.win beside the program or -game),
// reads options.ini beside it and reads the file; the bytes wait for the first pass.
void RunnerLoadGame();

// The memory manager's allocation-failure reporter: raises a runtime error with the text.
void OnAllocationFailure(const char* text, int flag);

// The main thread's id, taken first thing in Dorevu_Main.
uint64_t Program_MainThreadId();
// The start time of this launch (seconds since 1970), taken right after the game file is read.
int64_t Program_StartTime();
// The command line of the next launch (its tokens).
const std::vector<std::string>& Program_CommandLine();

// Tests follow the sequences through this observer: it receives the name of every step as it begins
// (for example "Game_Init", "HighScore_Save"), in order. Null (the default) observes nothing.
using ProgramStepObserver = void (*)(const char* step);
void Program_SetStepObserver(ProgramStepObserver observer);
