// Debug views of the script world: the sections of the debugger link's answers that describe
// instances, variables, objects, the interpreter's call stack and the render state.
//
// Counted sections: a u32 placeholder, the entries, then the entry count written over the placeholder;
// a section that is not included is the placeholder 0 alone. Values are written as debug_views.h
// writes them, names as the link's strings.
//
// Main thread only.
#pragma once

#include <cstdint>

class DebugAnswer;
class PLObjectBase;
struct VMState;

// At most this many calls of one run are shown in the call stack.
inline constexpr int32_t kDebugCallStackFrames = 100;

// An instance as u32 id; any other object as u32 0xFFFFFFFF followed by the object as a value (an
// object value, or unset for null).
void DebugBuffer_WriteInstanceRef(DebugAnswer& out, PLObjectBase* object);
// The built-in state of an instance, each field as its built-in variable reads it: id, object index,
// motion, image, alarms, path, start, flags and depth, bounding box, sprite measures, physics (zeros
// without a physics body), timeline, the layer (games of major version 2 or more), then its own
// variables (Debug_WriteInstanceVars).
void DebugLink_WriteInstance(DebugAnswer& out, PLObjectBase* instance);

// The global variables (user variables only, ids less 100000), leaving out unset values, null
// objects, methods and containers: s32 id, value.
void Debug_WriteGlobals(DebugAnswer& out, bool include);
// An instance's own variables that are set: s32 (id + idOffset), value.
void Debug_WriteInstanceVars(DebugAnswer& out, PLObjectBase* instance, bool include, int32_t idOffset);
// All of an object's variables (its slots first, then its properties), unset ones included: s32 id,
// value. Used for locals objects and structs.
void Debug_WriteStructVars(DebugAnswer& out, PLObjectBase* object, bool include);
// An object's variables and those of its prototypes in turn, by name: the name, then the value.
// Method prototypes are left out.
void Debug_WriteObjectChain(DebugAnswer& out, PLObjectBase* object, bool include);

// The interpreter's call stack from the given run outward: not included, u32 0xFFFFFFFF alone;
// otherwise u32 the current argument count and the arguments, then a counted list of entries, one for
// each older run (code address, pc, self and other, arguments, locals) and one for each call's caller
// (at most 100 per run), the same fields.
void DebugLink_WriteVMCallStack(DebugAnswer& out, const VMState* state, bool include);
// The render section: not included, u32 0; otherwise u32 38, render states 1 to 35, the draw colour,
// the draw alpha (0-255) and whether the depth test is on.
void DebugLink_WriteRenderState(DebugAnswer& out, bool include);
