// The global object: the script object that holds every global variable as a property keyed by its
// variable id (100000 + global slot). It is self and other of code that runs outside any instance, and
// the first object of the global scope chain (the global object, then the objects linked behind it
// through their scope links), which the bytecode interpreter's global reads, writes and deletes walk.
//
// It is created once at load with max(globals, instance variables) as its slot count, unset as the
// default kind of new properties and no slot array, and lives until shutdown.
#pragma once

#include <cstdint>

class PLObjectBase;

// The global object, or null before the game is loaded (and after shutdown cleared it).
PLObjectBase* Variable_GetGlobalObject();

// Creates the global object with that slot count (negative counts as 0) and makes it current. An
// earlier global object is dropped (the collector frees it when nothing else holds it).
PLObjectBase* Variable_CreateGlobalObject(int32_t slotCount);

// Shutdown: forgets the global object (the collector frees it).
void Variable_ClearGlobalObject();
