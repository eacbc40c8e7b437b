// The program runner: runs a game-language program file headless, as the game runs a program, and
// reports what it printed and the errors it met.
//
//   morb-run [--steps N] [--errors-json] program.morb
//
// The file is read (tools/morb_run/program_file.h) and each line scanned on its own with its line
// number, as the code editor scans it; the lines are compiled as one page (Compiler_CompileLines, which
// makes no token records). A program that compiled runs its top level once; when it defines both
// `update` and `draw` at the top level, each of N steps (default 0) then calls update() and then
// draw(), and ends with a step of the collector as the game's frame does. Natives of hardware the
// runner does not have (drawing, sound, music) do nothing; keys, mouse buttons and the mouse position
// read 0.
//
// Output: the console lines each run added, oldest first, one per line on stdout, exactly as the
// console holds them (the print statement ends each printed value with a space). The console keeps at
// most its last 128 lines, so of a run that prints more only those reach stdout (a note on stderr says
// so). Compile and runtime error records go to stderr one per line: their message, or with
// --errors-json one JSON object per line with the fields line, column, width (null when the record has
// none), message and short. A runtime error's trace deeper than 16 frames (a runaway recursion) comes
// shortened from the machine (game/lang/vm.h): its 10 innermost and 5 outermost frames, and between
// them the line " ... N more frames ... " for the N left out.
//
// The game starts on M-ORB's data file as the build writes it from the game's manifest (MORB_DATA_FILE);
// a missing data file is a bad input.
//
// Exit status: 0 the program ran, 1 compile errors, 2 a runtime error, 3 a bad command line or a file
// that cannot be a program (a clear message on stderr).
#pragma once

namespace morbrun {

inline constexpr int kExitRan = 0;
inline constexpr int kExitCompileError = 1;
inline constexpr int kExitRuntimeError = 2;
inline constexpr int kExitBadInput = 3;

int Main(int argc, char** argv);

} // namespace morbrun
