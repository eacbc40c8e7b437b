// Options of the game data (the options chunk) that the runtime reads.
//
// First form: the flags keep their start values until the options loader sets them.
#pragma once

// The game asks for every runtime error to end the game (no Ignore in the error dialog).
extern bool g_OptionAbortOnAllErrors;
