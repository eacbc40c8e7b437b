// Watch code: an expression the debugger compiled to bytecode, run in the frame of the paused run.
//
// The form, little-endian: the expression's text (u32 length, bytes); u32 code size and the code;
// variable fix-ups (u32 name count; per name its text, u32 position count and per position u32 kind
// and u32 offset: the word at offset + 4 takes the name's id (looked up by kind) in its low 27 bits);
// function fix-ups (u32 name count; per name its text, u32 offset count and per offset the word at
// offset + 4 set to the built-in's index); u32 string count and the strings; u32 exit count and per
// exit an offset whose preceding word becomes 0xC0070000. A fix-up outside the code, a name that is not
// found or a short form makes the evaluation fail. The code then runs as any other bytecode: checked
// when it is prepared, with runtime errors suppressed, as the code "watch" with the innermost run's
// self and other (a watch also with its locals; without a run, an empty instance of its own as self
// and other and new locals).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;

// A watch's result when it cannot be evaluated.
inline constexpr const char* kWatchFailedText = "Unable to evaluate";

// Runs watch code as a breakpoint's condition: true when the run should stop there (the evaluation
// failed or raised an error, or its value read as a real is above 0.5).
bool VMWatch_ConditionHolds(const uint8_t* bytes, size_t size);
// Evaluates the watch code at the start of the bytes into `result` (initialised; released first): the
// value the code leaves, or the string kWatchFailedText when a fix-up fails or the run raises an
// error. Returns the form's length, or 0 (result untouched) when the bytes hold no whole form.
size_t VMWatch_Evaluate(const uint8_t* bytes, size_t size, RValue* result);
// The evaluation string list: the string of that index of the expression being evaluated (or tested
// as a condition), which `push` of a debugger string (type 7) reads; null outside its strings and
// outside an evaluation.
const char* VMWatch_String(int32_t index);
