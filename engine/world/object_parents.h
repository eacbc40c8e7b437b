// Changing an object's parent at run time (object_set_parent). The object's map drops the handlers it
// inherited and takes those of its new ancestors; its descendants, which inherited through it, take
// theirs again in the same way; then the object event lists are rebuilt. The object's instances stay
// in the instance lists they are in.
//
// Main thread only.
#pragma once

#include <cstdint>

// Nothing when object and parent are the same index or the object does not exist. A negative parent
// leaves the object without one. A parent that does not exist raises "Setting a non-existing parent.",
// one that descends from the object raises "Creating a cycle in the parent relation."; either way the
// parent stays as it was, the object keeps only its own handlers (its descendants inherit accordingly)
// and the event lists are rebuilt before the error is raised.
void Object_SetParent(int32_t object, int32_t parent);
