// Set-up of the object runtime's standard objects, run while the game data's header is read and only
// when the header has the object-runtime flag (info flag 0x8000); without it nothing here runs and
// every standard prototype stays null.
//
// The steps run in a fixed order, each linking its objects to the prototypes made before it:
// 1 the Function prototype and constructor, 2 the global object's values and functions, 3 the Object
// prototype and constructor (which becomes the prototype of the Function prototype and the global
// object), then 4 the Array prototype and constructor, 5 the String prototype and constructor, 6 the
// Math object, 7 the Boolean prototype and constructor, 8 the seven error types, 9 the Number
// prototype and constructor, 10 the Date prototype and constructor, 11 the RegExp prototype and
// constructor, and 12 the JSON object.
//
// Main thread only.
#pragma once

// Forgets the previous game's standard objects, then runs the set-up when `objectRuntime` is set.
void JS_InitPrototypes(bool objectRuntime);

// The JSON object's set-up, the last step. It lives with the engine's JSON reader and writer, so
// start-up installs it; without it the runtime has no JSON object.
void JS_SetJsonObjectSetup(void (*setup)());
