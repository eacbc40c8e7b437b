#include "engine/world/object_names.h"

// No object resources are loaded yet, so every index is without object. The object table replaces
// this when it takes over object lookups.
const char* Object_GetName(int /*index*/) {
    return "<undefined>";
}
