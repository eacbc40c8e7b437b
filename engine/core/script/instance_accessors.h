// The built-in accessor properties of instances under the object runtime: every built-in variable of
// the table that the engine object does not expose as a global one (x, image_index, ...) becomes an
// accessor property of each new instance, of the variable's getter and setter, with attribute bits 1
// (enumerable only), so that object-runtime code reads and writes them as properties.
//
// Main thread only.
#pragma once

class PLObjectBase;

// Adds the accessor properties to a new instance (done by the instance constructor when the game's
// header has the object-runtime flag).
void Instance_AddBuiltinAccessors(PLObjectBase* instance);
