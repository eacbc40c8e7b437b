// Options of the game data (the options chunk) that the runtime reads.
//
// First form: the flags keep their start values until the options loader sets them.
#pragma once

#include <string>
#include <vector>

// The game asks for every runtime error to end the game (no Ignore in the error dialog).
extern bool g_OptionAbortOnAllErrors;

// The game's named constants in option order: their names and, at the same positions, their value
// texts (the options "@@SleepMargin" and "@@DrawColour" are not among them).
extern std::vector<std::string> g_OptionConstantNames;
extern std::vector<std::string> g_OptionConstantValues;

// Bit 15 (0x8000) of the game data header's info flags: the object runtime is on (standard
// prototypes, instance accessors, "dispose" members of dying structs). First form: stays false until
// the game data loader sets it from the header.
extern bool g_HeaderObjectRuntime;
