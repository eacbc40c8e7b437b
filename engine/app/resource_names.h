// The object runtime's resource-name object: the global object's "resource", a plain object whose
// properties name every asset of the game with its index.
//
// Main thread only.
#pragma once

// Builds the object and stores it on the global object as "resource" (attribute enumerable). The
// kinds are taken in the order objects, sprites, sounds, backgrounds, paths, fonts, timelines,
// scripts, rooms, shaders; each asset that exists sets the property of its name to its index
// (enumerable), so a later kind's asset of the same name overwrites an earlier one's. Nothing without
// a global object or without the object runtime's standard objects.
void Resources_CreateNameObject();
