// Debug message output: show_debug_message and its body, which the compile-error list also calls.
//
// A message goes to the output console (ErrorConsole: standard output, the connected debugger, the
// debugger output when enabled and the -output file) as one line; in version-2 games whose debugger
// log is active (the header's debug byte clear) the whole text is also added to the debugger's
// message log at level 1.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Longest text written as a single line; longer texts go out in pieces of kDebugMessagePieceLength
// bytes and a last piece (never empty) that carries the line end.
inline constexpr int kDebugMessageLineLength = 1024;
inline constexpr int kDebugMessagePieceLength = 1023;

// Writes the value as a line: a string (kind word exactly string) as its own text (a null string as
// the empty text), any other value in its text form.
void ShowDebugMessage(const RValue* value);

// The built-in body of show_debug_message (1 argument, any kind); the result stays undefined.
void F_ShowDebugMessage(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
