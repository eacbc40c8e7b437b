// Names of object resources, as shown in error reports and debug output (engine/world/object_table.cpp).
#pragma once

// The name of the object with this index, or "<undefined>" for an index without object.
const char* Object_GetName(int index);
