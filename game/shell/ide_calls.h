// What the IDE and its tabs share: the calls of a tab's methods, the screen's size and the pointer of
// the controller read and written through the objects, the drawing wrappers and the mouse in room
// coordinates, written as the IDE's own code reaches them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/code/script_helpers.h"
#include "game/lang/script_support.h"

namespace shell {

// Object indices of the game data.
inline constexpr int32_t kIdeHudObject = 11;
// The icon sheet: one frame per tab, in tab order; the browsers list their entries with frame 3.
inline constexpr int32_t kIconSprite = 3;

using lang::Builtin;

// The pre-create handler every object of the game has: the parent's pre-create, if any.
void InheritedPreCreate(const ScriptEntry& s, const char* script);

// Whether the value names an instance that is neither marked deleted nor deactivated (an instance id,
// or an object index with such an instance); undefined names none.
bool InstanceExists(const ScriptEntry& s, const ScriptValue& id);

// `target.method(args)`: the method held in that field of the instance the target names, run with
// that instance as self and the caller's self as other. A target without an instance raises the
// engine's error for it; a field that holds no method (a tab that does not offer that method) is
// passed over and gives undefined.
ScriptValue CallMethodOf(const ScriptEntry& s, const ScriptValue& target, const NameIdRef& method,
                         std::initializer_list<ScriptValue> args);
// A method of self (a method value bound to it in its create event).
ScriptValue CallOwnMethod(const ScriptEntry& s, const NameIdRef& method, std::initializer_list<ScriptValue> args);

// `Control.mouse = 9`: every controller instance shows the clickable pointer this frame.
void ShowClickablePointer();

// The console's drawing wrappers, called with the caller's self.
void DrawText(const ScriptEntry& s, double x, double y, double colour, const ScriptValue& text);
void DrawSprite(const ScriptEntry& s, double sprite, double frame, double x, double y, double colour);

// The mouse of device 0 in room coordinates (the screen's pixels).
struct MousePosition {
    ScriptValue x, y;
};
MousePosition MouseAt(const ScriptEntry& s, const char* script);
// Whether the left button of device 0 went down in this frame / is held.
bool LeftPressed(const ScriptEntry& s, const char* script);
bool LeftHeld(const ScriptEntry& s, const char* script);

// from <= v < from + size, with the engine's value comparison.
bool InSpan(const ScriptValue& v, double from, double size);

} // namespace shell
