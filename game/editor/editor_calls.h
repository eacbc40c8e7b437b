// Calls and reads shared by the code editor object and its views: the methods of the editor's records,
// the console's drawing functions through their global values, the fields of the shell's objects that
// the editor reaches through the object (Screen, Control), and the view origin.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/code/script_helpers.h"

namespace editor {

// Object indices of the game data.
inline constexpr int32_t kEditorCodeObject = 2;
inline constexpr int32_t kControlObject = 5;

// A field of a record or instance value; undefined, without an error, when the value holds no object
// or the object has no such field.
ScriptValue FieldOrUndefined(const ScriptValue& target, const NameIdRef& var);

// Calls the method `method` of a record (read from the record, so found on its constructor's shared
// table) with the record as self and the calling script's self as other. A record that holds no such
// method is passed over.
ScriptValue CallRecordMethod(const ScriptEntry& caller, const ScriptValue& record, const NameIdRef& method,
                             std::initializer_list<ScriptValue> args);

// Calls the global function that a global variable holds (a method value bound by its script file)
// with the calling script's self as other, as a compiled call of that function does.
ScriptValue CallGlobalFunction(const ScriptEntry& caller, const NameIdRef& function,
                               std::initializer_list<ScriptValue> args);

// The virtual screen's `width` and `height`, read through the object Screen (its first instance); a
// missing screen raises the variable read's error.
double ScreenWidth();
double ScreenHeight();

// The pointer frame of Control for something clickable under the mouse.
inline constexpr double kPointerClickable = 9;

// Sets `mouse` of the controller Control (the pointer frame) when a controller exists.
void SetPointerFrame(double frame);

// The views' origin: ox = x + xScroll * wSep, oy = y - yScroll * hSep of the editor instance `self`.
void ViewOrigin(const ScriptEntry& s, double* ox, double* oy);

} // namespace editor
