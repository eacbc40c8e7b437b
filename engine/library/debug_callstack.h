// The built-in debug_get_callstack: the script call stack as an array of texts.
#pragma once

struct RValue;
class PLObjectBase;

// debug_get_callstack([depth]): an array of min(frames, depth) + 1 elements (depth 100 when not given),
// innermost frame first: the frame's name, or the name, a colon and its line counted from 1 when the
// frame has a line; the last element is the real 0.
void F_DebugGetCallstack(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
